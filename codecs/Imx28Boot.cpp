#include "codecs/Imx28Boot.h"

#include "codecs/BchEncoder.h"

const BchEncoder& Imx28Bch8Encoder() {
    static const BchEncoder encoder([] {
        BchParams p;
        p.m = 13;
        p.primitivePoly = 0x201B;
        p.t = 8;
        p.dataBytes = kImx28MetaBytes + kImx28ChunkData;
        p.dataOrder = BchBitOrder::LsbFirst;
        p.parityOrder = BchParityOrder::HighFirstLsb;
        p.parityBytes = kImx28ChunkParity;
        return p;
    }());
    return encoder;
}

void Imx28Bch8Chunk(unsigned char* page, uint32_t chunk) {
    if (page == nullptr || chunk >= kImx28Chunks) return;
    const uint32_t data = kImx28MetaBytes + chunk * kImx28ChunkStride;
    const uint32_t first = chunk == 0 ? 0 : data;
    const uint32_t length = data + kImx28ChunkData - first;
    Imx28Bch8Encoder().Encode(page + first, length, page + data + kImx28ChunkData);
}

void Imx28Bch8Page(unsigned char* page) {
    for (uint32_t l = 0; l < kImx28Chunks; ++l) Imx28Bch8Chunk(page, l);
}

uint8_t Imx28Hamming13_8(uint8_t d) {
    auto bit = [d](int i) { return (d >> i) & 1; };
    const int p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const int p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const int p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const int p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const int p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<uint8_t>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

uint32_t Imx28CheckSum(const unsigned char* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return ~sum;
}
