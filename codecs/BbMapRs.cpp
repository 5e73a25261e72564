#include "codecs/BbMapRs.h"

#include <algorithm>

#include "codecs/ReedSolomon.h"

namespace {
const ReedSolomonEncoder& BbMapEncoder() {
    static const ReedSolomonEncoder encoder([] {
        RsParams p;
        p.m = 10;
        p.primitivePoly = 0x409;
        p.firstRoot = 1;
        p.rootCount = 8;
        p.dataBytes = kBbMapDataBytes;
        p.cut = RsSymbolCut::BytePerSymbol;
        p.pack = RsParityPack::MsbStream;
        return p;
    }());
    return encoder;
}
}  // namespace

void BbMapSectorCheck(const unsigned char* data, unsigned char* check) {
    // Most significant bit first, P7 first, is the 80-bit number big-endian: reversed, it
    // is the same number low byte first.
    BbMapEncoder().Encode(data, check);
    std::reverse(check, check + kBbMapCheckBytes);
}
