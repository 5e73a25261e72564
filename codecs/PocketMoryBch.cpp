#include "codecs/PocketMoryBch.h"

#include <cstdint>

#include "codecs/BchEncoder.h"

namespace {

constexpr uint64_t kGenerator = 0x3CF650C4FC8BFDull;
constexpr unsigned kDegree = 53;

}  // namespace

const BchEncoder& PocketMoryBchEncoder() {
    static const BchEncoder encoder = [] {
        BchParams p;
        p.m = 13;
        p.dataBytes = kPocketMoryDataBytes;
        p.dataOrder = BchBitOrder::MsbFirst;
        p.parityOrder = BchParityOrder::HighFirstMsb;
        p.parityBytes = kPocketMoryParityBytes;
        uint8_t g[kDegree + 1];
        for (unsigned k = 0; k <= kDegree; ++k) g[k] = static_cast<uint8_t>((kGenerator >> k) & 1);
        return BchEncoder(p, g, kDegree);
    }();
    return encoder;
}

void PocketMoryParity(const unsigned char* data, unsigned char* parity) { PocketMoryBchEncoder().Encode(data, parity); }
