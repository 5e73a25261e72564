#include "codecs/Ecc13BBch.h"

#include <array>
#include <utility>

#include "codecs/BchEncoder.h"

namespace {

const BchEncoder& Encoder() {
    static const BchEncoder encoder([] {
        BchParams p;
        p.m = 13;
        p.primitivePoly = 0x201B;
        p.t = 8;
        p.dataBytes = kEcc13BchSectorBytes;
        p.dataOrder = BchBitOrder::LsbFirst;
        p.parityOrder = BchParityOrder::LowFirstLsb;
        p.parityBytes = 13;
        return p;
    }());
    return encoder;
}

}  // namespace

bool Ecc_13B_BCH(const unsigned char* data, unsigned char* ecc, int len) {
    if (data == nullptr || ecc == nullptr || len < 3 || len > kEcc13BchMaxBytes || len % 2 == 0) return false;
    const BchEncoder& enc = Encoder();
    if (!enc.Valid()) return false;
    std::array<unsigned char, kEcc13BchMaxBytes> c{};
    const size_t n = static_cast<size_t>(len);
    const size_t paired = n - 3;
    for (size_t i = 0; i < paired; i += 2) {
        c[i] = data[i + 1];
        c[i + 1] = data[i];
    }
    c[paired] = data[paired + 2];
    c[paired + 1] = data[paired + 1];
    c[paired + 2] = data[paired];
    enc.Encode(c.data(), n, ecc);
    return true;
}
