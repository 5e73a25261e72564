/*
 * Packs the line and column terms from HammingTermsOf into two fixed bit layouts, a 16-bit code
 * with its own check bit for a 256-byte chunk and a 32-bit code for shorter blocks.
 */
#include "codecs/TableHamming.h"

#include "codecs/Hamming.h"

namespace {

// Each step folds the upper half onto the lower by XOR, so bit 0 ends as the parity of v: 0x6
// gives 0, 0x7 gives 1.
unsigned Parity32(uint32_t v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

}  // namespace

uint16_t NandEcc1Of256(const unsigned char* chunk) {
    const HammingTerms t = HammingTermsOf(chunk, 256);
    // Bit k of the bit number a: k = 0 .. 2 select the bit in the byte, 3 .. 10 the index.
    uint32_t code = (t.columnOdd & 0x7u) | ((t.lineOdd & 0xFFu) << 3);
    code |= uint32_t{t.CP(0)} << 12 | uint32_t{t.CP(2)} << 13;
    code |= Parity32(code & 0x27FEu) << 15;
    return static_cast<uint16_t>(code);
}

void NAND_m_Ecc1Calculate(const unsigned char* data, uint16_t* out, size_t length) {
    if (data == nullptr || out == nullptr) return;
    for (size_t c = 0; c + 256 <= length; c += 256) *out++ = NandEcc1Of256(data + c);
}

uint32_t tools_calculate_ecc(const unsigned char* data, size_t n) {
    if (data == nullptr || n == 0 || n > 128) return 0;
    unsigned indexBits = 0;
    while ((size_t{1} << indexBits) < n) ++indexBits;
    const HammingTerms t = HammingTermsOf(data, n);
    const uint32_t mask = (1u << indexBits) - 1u;
    const uint32_t odd = t.lineOdd & mask, even = t.lineEven & mask;
    uint32_t line = 0;  // bit i = LP(i)
    // Even and odd terms interleave: even = 1 and odd = 2 give line = 1 + 8 = 9.
    for (unsigned k = 0; k < indexBits; ++k)
        line |= ((even >> k) & 1u) << (2 * k) | ((odd >> k) & 1u) << (2 * k + 1);
    uint32_t column = 0;  // bit i = CP(i)
    for (unsigned j = 0; j < 3; ++j)
        column |= ((t.columnEven >> j) & 1u) << (2 * j) | ((t.columnOdd >> j) & 1u) << (2 * j + 1);
    return column << 16 | (line >> 8 & 0x3Fu) << 8 | (line & 0xFFu);
}
