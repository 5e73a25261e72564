#pragma once
// A slow BCH reference written from the code's definition: the message polynomial built bit
// by bit, the parity as the remainder of m(x) * x^r by g(x) by plain long division, and the
// parity bytes filled coefficient by coefficient. It shares nothing with the encoder under
// test.
#include <cstdint>
#include <utility>
#include <set>
#include <vector>

#include "CodecTestUtil.h"

namespace codectest {

using Poly = std::vector<uint8_t>;  // coefficients 0/1, index = power

// Byte j bit k of n bytes: with msbFirst the coefficient of x^(8n - 1 - 8j - (7 - k)),
// otherwise of x^(8n - 1 - 8j - k).
inline Poly MessagePoly(const Bytes& data, bool msbFirst) {
    const size_t n = data.size() * 8;
    Poly m(n, 0);
    for (size_t j = 0; j < data.size(); ++j)
        for (unsigned k = 0; k < 8; ++k) {
            const size_t pos = 8 * j + (msbFirst ? 7 - k : k);  // place in the bit stream
            m[n - 1 - pos] = static_cast<uint8_t>((data[j] >> k) & 1);
        }
    return m;
}

// Remainder of message(x) * x^r divided by g(x), r = deg g; r coefficients.
inline Poly Remainder(const Poly& message, const Poly& g) {
    const size_t r = g.size() - 1;
    Poly work(message.size() + r, 0);
    for (size_t i = 0; i < message.size(); ++i) work[i + r] = message[i];
    for (size_t p = work.size(); p-- > r;) {
        if (work[p] == 0) continue;
        for (size_t j = 0; j <= r; ++j) work[p - r + j] ^= g[j];
    }
    return Poly(work.begin(), work.begin() + static_cast<long>(r));
}

enum class RefOrder { HighFirstMsb, HighFirstMsbRightAligned, HighFirstLsb, LowFirstMsb, LowFirstLsb };

inline Bytes PackParity(const Poly& rem, RefOrder order, size_t bytes) {
    const size_t r = rem.size();
    Bytes out(bytes, 0);
    auto set = [&](size_t byte, unsigned bit) {
        out[byte] = static_cast<uint8_t>(out[byte] | (1u << bit));
    };
    for (size_t c = 0; c < r; ++c) {
        if (!rem[c]) continue;
        const size_t fromTop = r - 1 - c;  // 0 for x^(r-1)
        switch (order) {
        case RefOrder::HighFirstMsb: set(fromTop / 8, 7 - fromTop % 8); break;
        case RefOrder::HighFirstLsb: set(fromTop / 8, fromTop % 8); break;
        case RefOrder::LowFirstMsb: set(c / 8, 7 - c % 8); break;
        case RefOrder::LowFirstLsb: set(c / 8, c % 8); break;
        case RefOrder::HighFirstMsbRightAligned: set(bytes - 1 - c / 8, c % 8); break;
        }
    }
    return out;
}

// GF(2^m) multiplication by shift and reduce, for checking generator roots.
inline uint32_t GfMul(uint32_t a, uint32_t b, unsigned m, uint32_t poly) {
    uint32_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        b >>= 1;
        a <<= 1;
        if (a >> m) a ^= poly;
    }
    return p;
}

// g(alpha^e) by Horner's rule.
inline uint32_t EvalAtPower(const Poly& g, uint32_t e, unsigned m, uint32_t poly) {
    uint32_t x = 1;
    for (uint32_t i = 0; i < e; ++i) x = GfMul(x, 2, m, poly);
    uint32_t v = 0;
    for (size_t i = g.size(); i-- > 0;) v = GfMul(v, x, m, poly) ^ g[i];
    return v;
}

// The narrow-sense generator of a t-bit-correcting BCH code over GF(2^m) with field
// polynomial `poly` (x^m term included), from its definition: the product of the distinct
// minimal polynomials of alpha^1 .. alpha^2t, each minimal polynomial the product of
// (x - alpha^j) over the cyclotomic coset of its exponent, multiplied out in GF(2^m).
// Empty when a product has a coefficient outside GF(2) (poly is not a field polynomial).
inline Poly RefGenerator(unsigned m, uint32_t poly, unsigned t) {
    const uint32_t order = (1u << m) - 1;
    std::vector<uint32_t> power(order);  // power[j] = alpha^j
    uint32_t a = 1;
    for (uint32_t j = 0; j < order; ++j, a = GfMul(a, 2, m, poly)) power[j] = a;
    Poly g{1};
    std::set<uint32_t> used;
    for (uint32_t i = 1; i <= 2 * t; ++i) {
        if (used.count(i % order) != 0) continue;
        // Minimal polynomial of alpha^i, coefficients in GF(2^m), x^0 first.
        std::vector<uint32_t> mp{1};
        uint32_t e = i % order;
        do {
            used.insert(e);
            std::vector<uint32_t> next(mp.size() + 1, 0);
            for (size_t k = 0; k < mp.size(); ++k) {
                next[k + 1] ^= mp[k];                          // x * mp
                next[k] ^= GfMul(mp[k], power[e], m, poly);    // alpha^e * mp (minus = plus)
            }
            mp = next;
            e = (2 * e) % order;
        } while (used.count(e) == 0);
        Poly bits(mp.size());
        for (size_t k = 0; k < mp.size(); ++k) {
            if (mp[k] > 1) return {};
            bits[k] = static_cast<uint8_t>(mp[k]);
        }
        // g = g * bits over GF(2).
        Poly prod(g.size() + bits.size() - 1, 0);
        for (size_t x = 0; x < g.size(); ++x)
            if (g[x] != 0)
                for (size_t y = 0; y < bits.size(); ++y) prod[x + y] ^= bits[y];
        g = prod;
    }
    return g;
}

// The i.MX51 forms from their definition: every little-endian 16-bit word from bit 15
// down, every bit complemented, the first bit the highest coefficient; the complemented
// remainder x^(r-1) first, 1 bits up to outBytes, then every byte pair exchanged.
inline Bytes ImxReference(const Bytes& data, const Poly& g, size_t outBytes) {
    const size_t n = data.size() * 8;
    Poly m(n, 0);
    size_t pos = 0;
    for (size_t w = 0; w + 1 < data.size(); w += 2) {
        const unsigned v = data[w] | (unsigned{data[w + 1]} << 8);
        for (int b = 15; b >= 0; --b) m[n - 1 - pos++] = static_cast<uint8_t>(((v >> b) & 1u) ^ 1u);
    }
    const Poly rem = Remainder(m, g);
    const size_t r = rem.size();
    Bytes stream(outBytes, 0);
    for (size_t i = 0; i < outBytes * 8; ++i) {
        const unsigned bit = i < r ? rem[r - 1 - i] ^ 1u : 1u;
        if (bit) stream[i / 8] = static_cast<uint8_t>(stream[i / 8] | (0x80u >> (i % 8)));
    }
    for (size_t i = 0; i + 1 < outBytes; i += 2) std::swap(stream[i], stream[i + 1]);
    return stream;
}

}  // namespace codectest
