#include "codecs/HammingNfc24.h"

#include "codecs/Hamming.h"

uint32_t Hamming512_NFC24(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 512);
    uint32_t v = 0;
    for (unsigned n = 0; n < 16; ++n) v |= uint32_t{t.LP(n + 2)} << n;
    for (unsigned j = 0; j < 6; ++j) v |= uint32_t{t.CP(j)} << (16 + j);
    v |= uint32_t{t.LP(0)} << 22;
    v |= uint32_t{t.LP(1)} << 23;
    return ~v & 0xFFFFFFu;
}

unsigned long make_ecc_3byte(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 3);
    uint32_t v = uint32_t{t.LP(2)} | (uint32_t{t.LP(3)} << 1);
    for (unsigned j = 0; j < 6; ++j) v |= uint32_t{t.CP(j)} << (2 + j);
    v |= uint32_t{t.LP(0)} << 8;
    v |= uint32_t{t.LP(1)} << 9;
    return ~v & 0x3FFu;
}
