#include "codecs/HammingFormatters.h"

#include <algorithm>
#include <bit>

#include "codecs/Hamming.h"
#include "codecs/Hamming256_3B.h"
#include "codecs/Hamming512_2x12.h"

namespace {

// Index numbering that exchanges the two bytes of every 16-bit pair.
constexpr uint32_t kByte256Swap = 1;

unsigned DataParity(const HammingTerms& t) { return t.CP(0) ^ t.CP(1); }

// Line pair k: LP(2k + 1) in bit 1, LP(2k) in bit 0.
unsigned LinePair(const HammingTerms& t, unsigned k) { return (t.LP(2 * k + 1) << 1) | t.LP(2 * k); }
// Column pair j: CP(2j + 1) in bit 1, CP(2j) in bit 0.
unsigned ColumnPair(const HammingTerms& t, unsigned j) {
    return (t.CP(2 * j + 1) << 1) | t.CP(2 * j);
}

// Four pairs into one byte, the first in bits 7 and 6; the byte inverted.
unsigned char InvertedPairs(unsigned p3, unsigned p2, unsigned p1, unsigned p0) {
    return static_cast<unsigned char>(~((p3 << 6) | (p2 << 4) | (p1 << 2) | p0));
}

// The terms of length bytes with the line terms of index bits up to indexBits: an index
// bit beyond the block's is clear in every byte, so its even term is the parity of all
// data and its odd term 0.
HammingTerms TermsOver(const unsigned char* data, size_t length, unsigned indexBits) {
    HammingTerms t = HammingTermsOf(data, length);
    const uint32_t all = (uint32_t{1} << indexBits) - 1;
    const unsigned have = length > 1 ? static_cast<unsigned>(std::bit_width(length - 1)) : 0;
    const uint32_t present = have >= indexBits ? all : (uint32_t{1} << have) - 1;
    t.lineOdd &= present;
    t.lineEven &= present;
    if (DataParity(t) != 0) t.lineEven |= all & ~present;
    return t;
}

// Bits 0 .. 15 of x to the even bit positions 0 .. 30.
constexpr uint32_t Spread16(uint32_t x) {
    x &= 0xFFFF;
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

std::array<unsigned char, 3> Compute256Of(const HammingTerms& t) {
    const std::array<unsigned char, 3> c = Hamming256_3B_Pack(t);
    return {c[1], c[0], c[2]};
}

}  // namespace

std::array<unsigned char, 3> ECC_GenM(const unsigned char* sector) {
    const HammingTerms t = HammingTermsOf(sector, 512);
    const unsigned lowPairReversed = (t.LP(0) << 1) | t.LP(1);
    return {InvertedPairs(LinePair(t, 4), LinePair(t, 3), LinePair(t, 2), LinePair(t, 1)),
            InvertedPairs(LinePair(t, 8), LinePair(t, 7), LinePair(t, 6), LinePair(t, 5)),
            InvertedPairs(lowPairReversed, ColumnPair(t, 2), ColumnPair(t, 1), ColumnPair(t, 0))};
}

std::array<unsigned char, 4> Hamming512_4B(const unsigned char* data) {
    const HammingTerms t = HammingTermsOf(data, 512);
    const std::array<unsigned char, 3> plain = Hamming512_3B_Pack(t);
    return {static_cast<unsigned char>(~plain[0]), static_cast<unsigned char>(~plain[1]),
            static_cast<unsigned char>(~plain[2]),
            static_cast<unsigned char>(DataParity(t) != 0 ? 0xA0 : 0xF0)};
}

std::array<unsigned char, 3> Hamming512_3B_ADI(const unsigned char* data, unsigned devWordSize) {
    const HammingTerms t = HammingTermsOf(data, 512);
    if (devWordSize == 2) {
        // Word index bit n is byte index bit n + 1; word bit 3 is byte index bit 0 and
        // word bits 0 .. 2 the bit in the byte.
        return {InvertedPairs(LinePair(t, 6), LinePair(t, 5), LinePair(t, 4), LinePair(t, 3)),
                InvertedPairs(ColumnPair(t, 1), ColumnPair(t, 0), LinePair(t, 8), LinePair(t, 7)),
                InvertedPairs(LinePair(t, 2), LinePair(t, 1), LinePair(t, 0), ColumnPair(t, 2))};
    }
    return {InvertedPairs(LinePair(t, 5), LinePair(t, 4), LinePair(t, 3), LinePair(t, 2)),
            InvertedPairs(ColumnPair(t, 0), LinePair(t, 8), LinePair(t, 7), LinePair(t, 6)),
            InvertedPairs(LinePair(t, 1), LinePair(t, 0), ColumnPair(t, 2), ColumnPair(t, 1))};
}

std::array<unsigned char, 3> Compute256(const unsigned char* data) {
    return Compute256Of(HammingTermsOf(data, 256));
}

void Compute256(const unsigned char* data, unsigned char* code) {
    const std::array<unsigned char, 3> c = Compute256(data);
    std::copy(c.begin(), c.end(), code);
}

std::array<unsigned char, 6> ECC_Monahans_2_3BByte(const unsigned char* sector) {
    const std::array<unsigned char, 3> h0 = Compute256Of(HammingTermsOf(sector, 256, kByte256Swap));
    const std::array<unsigned char, 3> h1 =
        Compute256Of(HammingTermsOf(sector + 256, 256, kByte256Swap));
    return {h0[0], h0[1], h0[2], h1[0], h1[1], h1[2]};
}

void ECC_Monahans_2_3BByte(const unsigned char* sector, unsigned char* code) {
    const std::array<unsigned char, 6> c = ECC_Monahans_2_3BByte(sector);
    std::copy(c.begin(), c.end(), code);
}

uint32_t DclEccGenerate(const unsigned char* data, unsigned int length) {
    const HammingTerms t = TermsOver(data, length, 13);
    const uint32_t columns = Spread16(t.columnEven & 0x7) | (Spread16(t.columnOdd & 0x7) << 1);
    const uint32_t lines = Spread16(t.lineEven) | (Spread16(t.lineOdd) << 1);
    return ~(columns | (lines << 6));
}

std::array<unsigned char, 3> DclHeaderEccBytes(uint32_t v) {
    return {static_cast<unsigned char>(v >> 14), static_cast<unsigned char>(v >> 6),
            static_cast<unsigned char>(((v & 0x3F) << 2) | 0x03)};
}

std::array<unsigned char, 3> DclHeaderEcc(const unsigned char* unit) {
    return DclHeaderEccBytes(DclEccGenerate(unit, 512));
}

uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length) {
    const Hamming2x12Words w = Hamming2x12_Pack(TermsOver(data, length, 9));
    return uint32_t{w.odd} | (uint32_t{w.even} << 12);
}

std::array<unsigned char, 3> NANDSwEccBytes(uint32_t c) {
    return {static_cast<unsigned char>(~c), static_cast<unsigned char>(~c >> 8),
            static_cast<unsigned char>(~c >> 16)};
}

std::array<unsigned char, 2> NANDSwEccTagCode(const unsigned char* head, size_t count) {
    std::array<unsigned char, 512> work;
    work.fill(0xFF);
    std::copy_n(head, std::min(count, work.size()), work.begin());
    const uint32_t k = ~NANDCalcSwEcc(work.data(), work.size());
    return {static_cast<unsigned char>(k),
            static_cast<unsigned char>((((k >> 8) & 0xFF) >> 4) | (((k >> 16) << 4) & 0xF0))};
}
