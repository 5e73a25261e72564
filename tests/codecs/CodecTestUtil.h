#pragma once
// Helpers for the codec tests: byte strings, hex, deterministic random data.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<uint8_t>;

inline Bytes Filled(size_t n, uint8_t value) { return Bytes(n, value); }

// The value of a hexadecimal digit; false for any other character.
inline bool HexDigit(char ch, unsigned& d) {
    if (ch >= '0' && ch <= '9') d = static_cast<unsigned>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') d = static_cast<unsigned>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') d = static_cast<unsigned>(ch - 'A' + 10);
    else return false;
    return true;
}

// "0a 1B ff" or "0a1bff" -> bytes.
inline Bytes FromHex(const std::string& text) {
    Bytes out;
    int nibbles = 0;
    unsigned v = 0;
    for (char ch : text) {
        unsigned d;
        if (!HexDigit(ch, d)) continue;
        v = (v << 4) | d;
        if (++nibbles == 2) {
            out.push_back(static_cast<uint8_t>(v));
            nibbles = 0;
            v = 0;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0xF];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// A polynomial written as a hexadecimal number (bit i = coefficient of x^i, spaces allowed)
// -> coefficients, x^0 first, up to the highest set bit.
inline std::vector<uint8_t> PolyFromHex(const std::string& text) {
    std::vector<uint8_t> bits;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char ch = *it;
        unsigned d;
        if (!HexDigit(ch, d)) continue;
        for (int k = 0; k < 4; ++k) bits.push_back(static_cast<uint8_t>((d >> k) & 1));
    }
    while (!bits.empty() && bits.back() == 0) bits.pop_back();
    return bits;
}

// The same bytes on every platform (mt19937's output is fixed by the standard).
inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen() >> 24);
    return out;
}

inline Bytes Xor(const Bytes& a, const Bytes& b) {
    Bytes out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
    return out;
}

inline int BitCount(const uint8_t* p, size_t n) {
    int c = 0;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) c += (p[i] >> k) & 1;
    return c;
}

}  // namespace codectest
