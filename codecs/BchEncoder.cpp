#include "codecs/BchEncoder.h"

#include "codecs/GaloisField.h"
#include "include/ByteOrder.h"

// The division register holds the remainder left-aligned in W 64-bit words (word 0 most
// significant, x^(r-1) in bit 63 of word 0; the 64W - r bits below x^0 stay 0). With the
// generator shifted the same way this is division by g(x) * x^(64W - r), which gives the
// same remainder, shifted; so one step of 64 message bits is a move by one word plus eight
// table look-ups, whatever r is:
//   R' = (R * x^64 + D * x^64W) mod g~ = (R_low << 64) + sum over bytes i of T_i[(R_top ^ D)_i]
// where T_i[b] = b(x) * x^(8 (7 - i)) * x^64W mod g~.
namespace {

constexpr unsigned kSlices = 8;

uint64_t LoadBE64(const uint8_t* p) {
    return (uint64_t{LoadBE32(p)} << 32) | LoadBE32(p + 4);
}

constexpr uint8_t Reverse8(uint8_t b) {
    b = static_cast<uint8_t>(((b & 0xF0) >> 4) | ((b & 0x0F) << 4));
    b = static_cast<uint8_t>(((b & 0xCC) >> 2) | ((b & 0x33) << 2));
    b = static_cast<uint8_t>(((b & 0xAA) >> 1) | ((b & 0x55) << 1));
    return b;
}

constexpr uint64_t ReverseBitsInBytes(uint64_t x) {
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
    x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
    return x;
}

template <unsigned W, bool LsbFirst>
void UpdateKernel(const uint64_t* tables, uint64_t* state, const uint8_t* p, size_t n,
                  uint64_t invert) {
    uint64_t r[W];
    for (unsigned w = 0; w < W; ++w) r[w] = state[w];

    for (; n >= 8; n -= 8, p += 8) {
        uint64_t d = LoadBE64(p) ^ invert;
        if constexpr (LsbFirst) d = ReverseBitsInBytes(d);
        const uint64_t top = r[0] ^ d;
        const uint64_t* e[kSlices];
        for (unsigned s = 0; s < kSlices; ++s)
            e[s] = tables + (size_t{s} * 256 + ((top >> (56 - 8 * s)) & 0xFF)) * W;
        // A balanced XOR tree keeps the loop-carried chain (word 0) short.
        for (unsigned w = 0; w < W; ++w) {
            const uint64_t next = w + 1 < W ? r[w + 1] : 0;
            r[w] = ((e[0][w] ^ e[1][w]) ^ (e[2][w] ^ e[3][w])) ^
                   ((e[4][w] ^ e[5][w]) ^ (e[6][w] ^ e[7][w])) ^ next;
        }
    }

    // The last bytes one at a time through the shift-0 table.
    const uint64_t* last = tables + size_t{kSlices - 1} * 256 * W;
    for (; n > 0; --n, ++p) {
        uint8_t b = static_cast<uint8_t>(*p ^ static_cast<uint8_t>(invert));
        if constexpr (LsbFirst) b = Reverse8(b);
        const unsigned idx = static_cast<unsigned>(r[0] >> 56) ^ b;
        for (unsigned w = 0; w + 1 < W; ++w) r[w] = (r[w] << 8) | (r[w + 1] >> 56);
        r[W - 1] <<= 8;
        const uint64_t* e = last + size_t{idx} * W;
        for (unsigned w = 0; w < W; ++w) r[w] ^= e[w];
    }

    for (unsigned w = 0; w < W; ++w) state[w] = r[w];
}

template <unsigned W>
constexpr std::array<void (*)(const uint64_t*, uint64_t*, const uint8_t*, size_t, uint64_t), 2>
KernelPair() {
    return {&UpdateKernel<W, false>, &UpdateKernel<W, true>};
}

void ShiftLeft(uint64_t* v, unsigned words, unsigned bits) {
    for (unsigned w = 0; w + 1 < words; ++w) v[w] = (v[w] << bits) | (v[w + 1] >> (64 - bits));
    v[words - 1] <<= bits;
}

}  // namespace

BchEncoder::BchEncoder(const BchParams& params) : params_(params) {
    const GaloisField field(params.m, params.primitivePoly);
    const std::vector<uint8_t> g = field.BchGenerator(params.t);
    if (g.empty()) return;
    Build(g.data(), static_cast<unsigned>(g.size() - 1));
}

BchEncoder::BchEncoder(const BchParams& params, const uint8_t* generator, unsigned degree)
    : params_(params) {
    if (generator == nullptr) return;
    Build(generator, degree);
}

void BchEncoder::Build(const uint8_t* generator, unsigned degree) {
    if (params_.m < gf::kMinM || params_.m > gf::kMaxM) return;
    if (degree == 0 || degree > kMaxParityBits || generator[degree] != 1) return;
    for (unsigned i = 0; i <= degree; ++i)
        if (generator[i] > 1) return;
    const uint64_t codeBits = static_cast<uint64_t>(gf::Order(params_.m));
    if (params_.dataBytes > codeBits / 8 ||
        uint64_t{params_.dataBytes} * 8 + params_.trailingZeroBits + degree > codeBits)
        return;
    const size_t parityBytes = params_.parityBytes != 0 ? params_.parityBytes : (degree + 7) / 8;
    if (parityBytes * 8 < degree || parityBytes > kMaxParityBits / 4) return;

    degree_ = degree;
    words_ = (degree + 63) / 64;
    parityBytes_ = parityBytes;
    generator_.assign(generator, generator + degree + 1);

    // g~ without its top term: coefficient c of g at bit c + shift of the register.
    const unsigned W = words_;
    const unsigned shift = 64 * W - degree;
    uint64_t* const poly = poly_.data();
    for (unsigned c = 0; c < degree; ++c) {
        if (generator[c] == 0) continue;
        const unsigned q = c + shift;
        poly[W - 1 - q / 64] |= uint64_t{1} << (q % 64);
    }

    tables_.assign(size_t{kSlices} * 256 * W, 0);
    uint64_t* const base = tables_.data();
    uint64_t* last = base + size_t{kSlices - 1} * 256 * W;
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t v[kMaxWords] = {};
        v[0] = uint64_t{b} << 56;
        for (int step = 0; step < 8; ++step) {
            const bool top = (v[0] >> 63) != 0;
            ShiftLeft(v, W, 1);
            if (top)
                for (unsigned w = 0; w < W; ++w) v[w] ^= poly[w];
        }
        for (unsigned w = 0; w < W; ++w) last[size_t{b} * W + w] = v[w];
    }
    for (int s = static_cast<int>(kSlices) - 2; s >= 0; --s) {
        const uint64_t* above = base + size_t(s + 1) * 256 * W;
        uint64_t* here = base + size_t(s) * 256 * W;
        for (unsigned b = 0; b < 256; ++b) {
            uint64_t v[kMaxWords] = {};
            for (unsigned w = 0; w < W; ++w) v[w] = above[size_t{b} * W + w];
            const unsigned idx = static_cast<unsigned>(v[0] >> 56);
            ShiftLeft(v, W, 8);
            for (unsigned w = 0; w < W; ++w)
                here[size_t{b} * W + w] = v[w] ^ last[size_t{idx} * W + w];
        }
    }

    static constexpr std::array<std::array<Kernel, 2>, kMaxWords> kKernels = {
        KernelPair<1>(), KernelPair<2>(), KernelPair<3>(), KernelPair<4>(),
        KernelPair<5>(), KernelPair<6>(), KernelPair<7>(), KernelPair<8>()};
    kernel_ = kKernels[W - 1][params_.dataOrder == BchBitOrder::LsbFirst ? 1 : 0];
    valid_ = true;
}

void BchEncoder::Update(State& state, const uint8_t* data, size_t length) const {
    if (!valid_ || length == 0) return;
    kernel_(tables_.data(), state.reg.data(), data, length,
            params_.invertData ? ~uint64_t{0} : 0);
}

void BchEncoder::Finish(const State& fed, uint8_t* parity) const {
    if (!valid_) return;
    const unsigned W = words_;
    State state = fed;
    for (unsigned z = 0; z < params_.trailingZeroBits; ++z) {  // one zero bit at a time
        const bool top = (state.reg[0] >> 63) != 0;
        ShiftLeft(state.reg.data(), W, 1);
        if (top)
            for (unsigned w = 0; w < W; ++w) state.reg[w] ^= poly_[w];
    }
    const size_t regBytes = size_t{W} * 8;
    const size_t n = parityBytes_;
    auto regByte = [&](size_t k) -> uint8_t {
        return k < regBytes ? static_cast<uint8_t>(state.reg[k / 8] >> (56 - 8 * (k % 8))) : 0;
    };

    const BchParityOrder order = params_.parityOrder;
    if (order == BchParityOrder::HighFirstMsb) {
        for (size_t k = 0; k < n; ++k) parity[k] = regByte(k);
    } else if (order == BchParityOrder::HighFirstLsb) {
        for (size_t k = 0; k < n; ++k) parity[k] = Reverse8(regByte(k));
    } else if (order == BchParityOrder::LowFirstMsb && degree_ % 8 == 0) {
        const size_t full = degree_ / 8;
        for (size_t k = 0; k < n; ++k) parity[k] = k < full ? Reverse8(regByte(full - 1 - k)) : 0;
    } else if (order == BchParityOrder::LowFirstLsb && degree_ % 8 == 0) {
        const size_t full = degree_ / 8;
        for (size_t k = 0; k < n; ++k) parity[k] = k < full ? regByte(full - 1 - k) : 0;
    } else {
        // Bit by bit: stream position p (byte p / 8, bit 7 - p % 8; bit p % 8 for
        // LowFirstLsb) holds coefficient c.
        const unsigned shift = 64 * W - degree_;
        const size_t bits = n * 8;
        for (size_t k = 0; k < n; ++k) parity[k] = 0;
        for (size_t p = 0; p < bits; ++p) {
            long c;
            if (order == BchParityOrder::LowFirstMsb || order == BchParityOrder::LowFirstLsb)
                c = static_cast<long>(p);
            else  // right-aligned
                c = static_cast<long>(degree_) - 1 - (static_cast<long>(p) -
                                                      static_cast<long>(bits - degree_));
            if (c < 0 || c >= static_cast<long>(degree_)) continue;
            const unsigned q = static_cast<unsigned>(c) + shift;
            if ((state.reg[W - 1 - q / 64] >> (q % 64)) & 1) {
                const unsigned bit = order == BchParityOrder::LowFirstLsb ? 1u << (p % 8) : 0x80u >> (p % 8);
                parity[p / 8] = static_cast<uint8_t>(parity[p / 8] | bit);
            }
        }
    }
    if (params_.invertParity)
        for (size_t k = 0; k < n; ++k) parity[k] = static_cast<uint8_t>(~parity[k]);
}

void BchEncoder::Encode(const uint8_t* data, size_t length, uint8_t* parity) const {
    if (!valid_) return;
    State state;
    Update(state, data, length);
    Finish(state, parity);
}

void BchEncoder::Encode(const uint8_t* data, uint8_t* parity) const {
    Encode(data, params_.dataBytes, parity);
}
