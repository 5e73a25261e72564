#include "codecs/MbbsBch4.h"

#include <cstddef>

#include "codecs/BchEncoder.h"

const BchEncoder& MbbsBch4Encoder() {
    static const BchEncoder encoder([] {
        BchParams p;
        p.m = 13;
        p.primitivePoly = 0x2E91;
        p.t = 4;
        p.dataBytes = 512;
        p.dataOrder = BchBitOrder::MsbFirst;
        p.parityOrder = BchParityOrder::HighFirstMsb;
        p.parityBytes = kMbbsBch4CheckBytes;
        return p;
    }());
    return encoder;
}

bool BCH_4bits_m13(const unsigned char* data, unsigned char* check, int len, int checkBytes) {
    if ((data == nullptr && len != 0) || check == nullptr || len < 0 || len > kMbbsBch4MaxBytes ||
        checkBytes < 1 || checkBytes > kMbbsBch4CheckBytes)
        return false;
    const BchEncoder& enc = MbbsBch4Encoder();
    if (!enc.Valid()) return false;
    unsigned char full[kMbbsBch4CheckBytes];
    enc.Encode(data, static_cast<size_t>(len), full);
    for (int k = 0; k < checkBytes; ++k) check[k] = full[k];
    return true;
}
