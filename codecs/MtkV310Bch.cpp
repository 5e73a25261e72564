#include "codecs/MtkV310Bch.h"

#include "codecs/BchEncoder.h"

const BchEncoder& MtkV310BchEncoder() {
    static const BchEncoder encoder([] {
        BchParams p;
        p.m = 13;
        p.primitivePoly = 0x201B;
        p.t = 4;
        p.dataBytes = kMtkV310MessageBytes;
        p.dataOrder = BchBitOrder::LsbFirst;
        p.parityOrder = BchParityOrder::HighFirstLsb;
        p.parityBytes = 7;
        return p;
    }());
    return encoder;
}

void MtkV310SectorBch(unsigned char* sector) {
    unsigned char parity[7] = {};
    MtkV310BchEncoder().Encode(sector, parity);
    unsigned char* out = sector + kMtkV310MessageBytes;
    for (int k = 0; k < 6; ++k) out[k] = parity[k];
    out[6] = static_cast<unsigned char>((out[6] & 0xF0u) | (parity[6] & 0x0Fu));
}
