#include "codecs/BtssBch.h"

#include "codecs/BchEncoder.h"

const BchEncoder& BtssBchEncoder() {
    static const BchEncoder encoder([] {
        BchParams p;
        p.m = 13;
        p.primitivePoly = 0x201B;
        p.t = 8;
        p.dataBytes = kBtssBchDataBytes;
        p.dataOrder = BchBitOrder::MsbFirst;
        p.parityOrder = BchParityOrder::HighFirstMsb;
        p.parityBytes = kBtssBchCheckBytes;
        return p;
    }());
    return encoder;
}

void Compute512_ECC_TYPE_18(const unsigned char* data, unsigned char* checks) {
    BtssBchEncoder().Encode(data, checks);
}
