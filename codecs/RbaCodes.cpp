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
