#include "codecs/ReedSolomon.h"

#include <array>
#include <utility>

#include "codecs/GaloisField.h"

namespace {

uint32_t Mul(const GaloisField& field, uint32_t a, uint32_t b) {
    if (a == 0 || b == 0) return 0;
    return static_cast<uint32_t>(field.Power(field.Multiply(field.Log(static_cast<int>(a)),
                                                            field.Log(static_cast<int>(b)))));
}

}  // namespace

void RsPackSymbols(RsParityPack pack, unsigned m, const uint32_t* s, unsigned count,
                   uint8_t* out) {
    const size_t bytes = (size_t{m} * count + 7) / 8;
    for (size_t i = 0; i < bytes; ++i) out[i] = 0;
    size_t pos = 0;  // stream bit
    for (unsigned k = 0; k < count; ++k)
        for (unsigned b = 0; b < m; ++b, ++pos) {
            if (pack == RsParityPack::LsbStream) {
                const uint32_t bit = (s[k] >> b) & 1;
                out[pos / 8] = static_cast<uint8_t>(out[pos / 8] | (bit << (pos % 8)));
            } else {
                const uint32_t bit = (s[k] >> (m - 1 - b)) & 1;
                out[pos / 8] = static_cast<uint8_t>(out[pos / 8] | (bit << (7 - pos % 8)));
            }
        }
}

ReedSolomonEncoder::ReedSolomonEncoder(const RsParams& params) : params_(params) {
    const GaloisField field(params.m, params.primitivePoly);
    if (!field.Valid()) return;
    const unsigned m = params.m;
    const unsigned R = params.rootCount;
    const uint64_t order = static_cast<uint64_t>(field.Zero());
    if (R == 0 || R > kMaxRoots || R >= order) return;
    if (params.cut != RsSymbolCut::LsbStream && m < 8) return;
    if (params.dataByteXor > 1 || params.parityByteXor > 1) return;
    if (params.dataBytes % (params.dataByteXor + 1) != 0) return;
    const uint64_t symbols = params.cut == RsSymbolCut::LsbStream
                                 ? (uint64_t{params.dataBytes} * 8 + m - 1) / m
                                 : uint64_t{params.dataBytes};
    if (symbols + R > order) return;
    const size_t parityBytes = (size_t{m} * R + 7) / 8;
    if (parityBytes % (params.parityByteXor + 1) != 0) return;

    // g(x) = product of (x + alpha^(b + i)), built up one factor at a time.
    std::vector<uint32_t> g(1, 1);
    for (unsigned i = 0; i < R; ++i) {
        const uint32_t root = static_cast<uint32_t>(
            field.Power(static_cast<int>((uint64_t{params.firstRoot} + i) % order)));
        std::vector<uint32_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= Mul(field, root, g[k]);
        }
        g.swap(next);
    }

    const unsigned W = (R + 3) / 4;
    const size_t rows = size_t{1} << m;
    feedback_.assign(rows * W, 0);
    for (size_t f = 1; f < rows; ++f)
        for (unsigned j = 0; j < R; ++j) {
            const unsigned lane = R - 1 - j;
            feedback_[f * W + lane / 4] |=
                uint64_t{Mul(field, static_cast<uint32_t>(f), g[j])} << (48 - 16 * (lane % 4));
        }
    words_ = W;

    generator_ = std::move(g);
    symbols_ = static_cast<size_t>(symbols);
    parityBytes_ = parityBytes;
    valid_ = true;
}

namespace {

constexpr unsigned kMaxWords = (ReedSolomonEncoder::kMaxRoots + 3) / 4;

// The remainder of the message by g(x) into reg[0 .. W - 1] (zero on entry).
template <unsigned W>
void Divide(const uint64_t* table, const RsParams& p, const uint8_t* data, uint64_t* reg) {
    const unsigned m = p.m;
    const uint32_t mask = (uint32_t{1} << m) - 1;
    const uint8_t invert = p.invertData ? 0xFF : 0x00;
    const size_t swap = p.dataByteXor;
    uint64_t r[W] = {};
    auto step = [&](uint32_t symbol) {
        const uint64_t* row = table + size_t{(symbol ^ static_cast<uint32_t>(r[0] >> 48)) & mask} * W;
        for (unsigned w = 0; w + 1 < W; ++w) r[w] = ((r[w] << 16) | (r[w + 1] >> 48)) ^ row[w];
        r[W - 1] = (r[W - 1] << 16) ^ row[W - 1];
    };

    const size_t n = p.dataBytes;
    if (p.cut == RsSymbolCut::BytePerSymbol) {
        for (size_t i = 0; i < n; ++i) step(static_cast<uint8_t>(data[i ^ swap] ^ invert));
    } else if (p.cut == RsSymbolCut::ByteReversedHigh) {
        for (size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<uint8_t>(data[i ^ swap] ^ invert);
            uint32_t reversed = 0;
            for (unsigned b = 0; b < 8; ++b) reversed |= uint32_t{(byte >> b) & 1u} << (7 - b);
            step(reversed << (m - 8));
        }
    } else {
        uint32_t acc = 0;
        unsigned bits = 0;
        for (size_t i = 0; i < n; ++i) {
            acc |= uint32_t{static_cast<uint8_t>(data[i ^ swap] ^ invert)} << bits;
            bits += 8;
            while (bits >= m) {
                step(acc & mask);
                acc >>= m;
                bits -= m;
            }
        }
        if (bits != 0) step(acc);
    }
    for (unsigned w = 0; w < W; ++w) reg[w] = r[w];
}

using DivideFn = void (*)(const uint64_t*, const RsParams&, const uint8_t*, uint64_t*);

template <size_t... I>
constexpr std::array<DivideFn, sizeof...(I)> DivideTable(std::index_sequence<I...>) {
    return {&Divide<static_cast<unsigned>(I + 1)>...};
}

constexpr std::array<DivideFn, kMaxWords> kDivide = DivideTable(std::make_index_sequence<kMaxWords>{});

}  // namespace

void ReedSolomonEncoder::Encode(const uint8_t* data, uint8_t* parity) const {
    if (!valid_) return;
    const unsigned R = params_.rootCount;
    std::array<uint64_t, kMaxWords> reg{};
    kDivide[words_ - 1](feedback_.data(), params_, data, reg.data());

    // The check symbols, highest coefficient first (lane k holds x^(R-1-k)).
    std::array<uint32_t, kMaxRoots> symbols{};
    for (unsigned k = 0; k < R; ++k)
        symbols[k] = static_cast<uint32_t>((reg[k / 4] >> (48 - 16 * (k % 4))) & 0xFFFF);
    std::array<uint8_t, (16 * kMaxRoots + 7) / 8> out{};
    RsPackSymbols(params_.pack, params_.m, symbols.data(), R, out.data());
    const uint8_t invertParity = params_.invertParity ? 0xFF : 0x00;
    for (size_t i = 0; i < parityBytes_; ++i)
        parity[i ^ params_.parityByteXor] = static_cast<uint8_t>(out[i] ^ invertParity);
}
