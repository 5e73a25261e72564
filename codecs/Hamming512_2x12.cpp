#include "codecs/Hamming512_2x12.h"

#include "codecs/Crc.h"
#include "codecs/Hamming.h"

Hamming2x12Words Hamming2x12_Pack(const HammingTerms& t) {
    Hamming2x12Words w;
    w.even = static_cast<uint16_t>((t.columnEven & 0x7u) | ((t.lineEven & 0x1FFu) << 3));
    w.odd = static_cast<uint16_t>((t.columnOdd & 0x7u) | ((t.lineOdd & 0x1FFu) << 3));
    return w;
}

Hamming2x12Words Hamming512_2x12Words(const unsigned char* data) {
    return Hamming2x12_Pack(HammingTermsOf(data, 512));
}

std::array<unsigned char, 4> Hamming512_2x12(const unsigned char* data) {
    const Hamming2x12Words w = Hamming512_2x12Words(data);
    return {static_cast<unsigned char>(w.even & 0xFF), static_cast<unsigned char>(w.even >> 8),
            static_cast<unsigned char>(w.odd & 0xFF), static_cast<unsigned char>(w.odd >> 8)};
}

void GetECCVal(const unsigned char* data, unsigned char* ecc) {
    const std::array<unsigned char, 4> code = Hamming512_2x12(data);
    for (size_t k = 0; k < 4; ++k) ecc[k] = code[k];
}

std::array<unsigned char, 4> ComputeECC_V1(const unsigned char* data) {
    const Hamming2x12Words w = Hamming512_2x12Words(data);
    return {static_cast<unsigned char>(~(w.odd >> 8)), static_cast<unsigned char>(~w.odd),
            static_cast<unsigned char>(~(w.even >> 8)), static_cast<unsigned char>(~w.even)};
}

void ComputeECC_V1(const unsigned char* data, unsigned char* code) {
    const std::array<unsigned char, 4> c = ComputeECC_V1(data);
    for (size_t k = 0; k < 4; ++k) code[k] = c[k];
}

LexmarkSectorCode GenerateECCandCRC_512(const unsigned char* data) {
    unsigned char reversed[512];
    for (size_t i = 0; i < 512; ++i) reversed[i] = data[i ^ 3u];
    const Hamming2x12Words w = Hamming2x12_Pack(HammingTermsOf(data, 512, 3));
    LexmarkSectorCode c;
    c.ecc = (uint32_t{w.even} << 16) | w.odd;
    c.crc = Crc16Mcrf4xx(reversed, sizeof reversed);
    return c;
}
