#include "codecs/Hamming512_3B_XIL.h"

#include <cstdint>

#include "codecs/Hamming.h"

std::array<unsigned char, 3> Hamming512_3B_XIL(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 512);
    const uint32_t even = (t.columnEven & 0x7u) | ((t.lineEven & 0x1FFu) << 3);
    const uint32_t odd = (t.columnOdd & 0x7u) | ((t.lineOdd & 0x1FFu) << 3);
    // Each bit lies in exactly one of E(0) and O(0): their sum is the parity of all bits.
    const uint32_t total = (t.columnEven ^ t.columnOdd) & 1u;
    const uint32_t v = (even | (odd << 12)) ^ (total != 0 ? 0u : 0xFFFFFFu);
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16)};
}

void Compute512_Xil(const unsigned char* page, unsigned char* ecc, int offset) {
    const std::array<unsigned char, 3> code = Hamming512_3B_XIL(page + offset);
    for (size_t k = 0; k < 3; ++k) ecc[k] = code[k];
}

void Compute512_MPC8313(const unsigned char* page, unsigned char* ecc, int offset) {
    EccGen_S(page + offset, ecc);
}
