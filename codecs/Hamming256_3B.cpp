#include "codecs/Hamming256_3B.h"

#include "codecs/Hamming.h"

std::array<unsigned char, 3> Hamming256_3B_Pack(const HammingTerms& terms) {
    // The 512-byte packing of 256 bytes: LP16 and LP17 (index bit 8) are 0 and take the
    // two low bits of the column byte, which inverted become the fixed 1 1.
    const std::array<unsigned char, 3> plain = Hamming512_3B_Pack(terms);
    return {static_cast<unsigned char>(~plain[0]), static_cast<unsigned char>(~plain[1]),
            static_cast<unsigned char>(~plain[2] | 0x03)};
}

std::array<unsigned char, 3> Hamming256_3B(const unsigned char* data) {
    return Hamming256_3B_Pack(HammingTermsOf(data, 256));
}

void SmartMediaEcc21(const unsigned char* data, unsigned char* out1, unsigned char* out2,
                     unsigned char* out3) {
    const std::array<unsigned char, 3> code = Hamming256_3B(data);
    *out1 = code[1];
    *out2 = code[0];
    *out3 = code[2];
}
