#include "codecs/HammingEcc2.h"

#include "codecs/Hamming.h"

std::array<unsigned char, 3> Hamming256_ECC2(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 256);
    const unsigned even = ~t.lineEven, odd = ~t.lineOdd;  // complemented, bit k = LP(2k[+1])
    const unsigned ce = ~t.columnEven & 0x7u, co = ~t.columnOdd & 0x7u;
    return {static_cast<unsigned char>((even >> 1) & 0x7Fu),
            static_cast<unsigned char>(((odd >> 5) & 0x7u) | (ce << 4) | ((even & 1u) << 7)),
            static_cast<unsigned char>(co | ((odd & 0x1Fu) << 3))};
}

void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
    const std::array<unsigned char, 3> code = Hamming256_ECC2(data);
    for (size_t k = 0; k < 3; ++k) ecc[k] = code[k];
}

std::array<unsigned char, 2> Hamming8_ECC2(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 8);
    // The two halves of any index bit together cover every byte: LP0 ^ LP1 is the parity
    // of the whole block, LP6.
    const unsigned lp6 = (t.lineEven ^ t.lineOdd) & 1u;
    const unsigned even = ~t.lineEven & 0x7u, odd = ~t.lineOdd & 0x7u;
    const unsigned ce = ~t.columnEven & 0x7u, co = ~t.columnOdd & 0x7u;
    return {static_cast<unsigned char>(ce | (even << 3) | ((lp6 ^ 1u) << 6)),
            static_cast<unsigned char>(co | (odd << 3) | 0x40u)};
}

void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
    const std::array<unsigned char, 2> code = Hamming8_ECC2(data);
    ecc[0] = code[0];
    ecc[1] = code[1];
}
