#include "codecs/RbaCodes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/BchEncoder.h"
#include "codecs/Hamming.h"
#include "codecs/ReedSolomon.h"
#include "codecs/UbiSpareBch.h"
#include "include/ByteOrder.h"

namespace {

BchParams Bch13T4Params() {
    BchParams p;
    p.m = 13;
    p.primitivePoly = 0x201B;
    p.t = 4;
    p.dataBytes = kRbaSectorBytes + kRbaSpareFillBytes;
    p.trailingZeroBits = 4;
    p.dataOrder = BchBitOrder::MsbFirst;
    p.parityOrder = BchParityOrder::HighFirstMsbRightAligned;
    p.parityBytes = kRbaBchParityBytes;
    return p;
}

RsParams Rs10T4Params() {
    RsParams p;
    p.m = 10;
    p.primitivePoly = 0x409;
    p.firstRoot = 1;
    p.rootCount = 8;
    p.dataBytes = kRs10MessageBytes;
    p.cut = RsSymbolCut::BytePerSymbol;
    p.dataByteXor = 1;
    p.pack = RsParityPack::MsbStream;
    p.parityByteXor = 1;
    return p;
}

RsParams Rs10T3Params() {
    RsParams p;
    p.m = 10;
    p.primitivePoly = 0x409;
    p.firstRoot = 0;
    p.rootCount = 6;
    p.dataBytes = kRs10T3UnitBytes;
    p.cut = RsSymbolCut::ByteReversedHigh;
    p.pack = RsParityPack::LsbStream;
    return p;
}

}  // namespace

const BchEncoder& RbaBchEncoder(RbaBch row) {
    if (row == RbaBch::Bch14T4) return HumaxSpareBch();
    static const BchEncoder encoder(Bch13T4Params());
    return encoder;
}

void RbaSectorParity(RbaBch row, const unsigned char* sector, unsigned char* parity) {
    static constexpr std::array<unsigned char, kRbaSpareFillBytes> kFill = [] {
        std::array<unsigned char, kRbaSpareFillBytes> a{};
        for (auto& b : a) b = 0xFF;
        return a;
    }();
    const BchEncoder& enc = RbaBchEncoder(row);
    BchEncoder::State state = enc.Begin();
    enc.Update(state, sector, kRbaSectorBytes);
    enc.Update(state, kFill.data(), kFill.size());
    enc.Finish(state, parity);
}

size_t RbaSectors(size_t mainBytes) { return (mainBytes + kRbaSectorBytes - 1) / kRbaSectorBytes; }

bool RbaSpareCodeFits(size_t mainBytes, size_t spareBytes) {
    return RbaSectors(mainBytes) * kRbaSpareStride <= spareBytes;
}

bool RbaSpareCode(RbaBch row, const unsigned char* main, size_t mainBytes, unsigned char* spare,
                  size_t spareBytes) {
    if (main == nullptr || spare == nullptr || !RbaSpareCodeFits(mainBytes, spareBytes)) return false;
    for (size_t i = 0; i < RbaSectors(mainBytes); ++i) {
        std::array<unsigned char, kRbaSectorBytes> sector{};
        const size_t n = std::min(kRbaSectorBytes, mainBytes - i * kRbaSectorBytes);
        std::memcpy(sector.data(), main + i * kRbaSectorBytes, n);
        RbaSectorParity(row, sector.data(), spare + kRbaSpareStride * i + kRbaSpareFillBytes);
    }
    return true;
}

const ReedSolomonEncoder& Rs10T4Encoder() {
    static const ReedSolomonEncoder encoder(Rs10T4Params());
    return encoder;
}

void RS10_T4(unsigned char* sector) { Rs10T4Encoder().Encode(sector, sector + kRs10MessageBytes); }

const ReedSolomonEncoder& Rs10T3Encoder() {
    static const ReedSolomonEncoder encoder(Rs10T3Params());
    return encoder;
}

void RS10_T3(const unsigned char* unit, unsigned char* check) {
    // The symbols bit 0 first as a stream read from its bit 0 (60 bits in 8 bytes), moved
    // behind four 0 bits; each byte then holds its 8 stream bits from its top bit down.
    std::array<unsigned char, kRs10T3CheckBytes> lsb{};
    Rs10T3Encoder().Encode(unit, lsb.data());
    uint64_t stream = 0;
    for (size_t i = 0; i < kRs10T3CheckBytes; ++i) stream |= uint64_t{lsb[i]} << (8 * i);
    stream <<= 4;
    for (size_t i = 0; i < kRs10T3CheckBytes; ++i) {
        const auto byte = static_cast<uint8_t>(stream >> (8 * i));
        uint8_t out = 0;
        for (unsigned b = 0; b < 8; ++b) out = static_cast<uint8_t>(out | (((byte >> b) & 1u) << (7 - b)));
        check[i] = out;
    }
}

void WspChunkCode(const unsigned char* chunk, uint16_t& e1, uint16_t& e2) {
    const HammingTerms t = HammingTermsOf(chunk, kWspChunkBytes);
    e1 = static_cast<uint16_t>((t.columnOdd & 7) | ((t.lineOdd & 0xFF) << 3));
    e2 = static_cast<uint16_t>((t.columnEven & 7) | ((t.lineEven & 0xFF) << 3));
}

void WspSpareCode(const unsigned char* main, unsigned char* spare) {
    static constexpr size_t kAt[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (size_t j = 0; j < kWspCodedMainBytes / kWspChunkBytes; ++j) {
        uint16_t e1 = 0;
        uint16_t e2 = 0;
        WspChunkCode(main + j * kWspChunkBytes, e1, e2);
        StoreLE16(spare + kAt[j], e1);
        StoreLE16(spare + kAt[j] + 2, e2);
    }
}
