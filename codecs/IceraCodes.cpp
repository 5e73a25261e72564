#include "codecs/IceraCodes.h"

#include "codecs/BchEncoder.h"

uint32_t CalculateChecksumI4(const unsigned char* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= length; i += 4)
        sum += (uint32_t{data[i + 1]} << 16) + (uint32_t{data[i]} << 8) + data[i + 2];
    while ((sum >> 16) != 0) sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

uint16_t mphalnand_ECCCalculate(const unsigned char* chunk) {
    unsigned a = 0;
    unsigned b = 0;
    for (unsigned i = 0; i < kIceraChunkBytes; ++i) {
        unsigned v = chunk[i];
        a ^= v;
        v ^= v >> 4;
        v ^= v >> 2;
        v ^= v >> 1;
        if ((v & 1u) != 0) b ^= i;
    }
    const auto bit = [a](unsigned k) { return (a >> k) & 1u; };
    const unsigned low = (bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7)) | ((bit(1) ^ bit(3) ^ bit(4) ^ bit(7)) << 1) |
                         ((bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6)) << 2) | ((bit(0) ^ bit(2) ^ bit(3) ^ bit(5)) << 3);
    return static_cast<uint16_t>(low | (b << 4));
}

namespace {
const BchEncoder& IceraEncoder() {
    static const BchEncoder encoder(BchParams{13, 0x25AF, 4, kIceraChunkBytes, 0, BchBitOrder::LsbFirst,
                                              BchParityOrder::HighFirstLsb, kIceraParityBytes, false, false});
    return encoder;
}
}  // namespace

void IceraBch4Parity(const unsigned char* data, size_t length, unsigned char* parity) {
    IceraEncoder().Encode(data, length, parity);
}
