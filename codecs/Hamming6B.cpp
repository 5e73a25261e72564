#include "codecs/Hamming6B.h"

#include <array>

#include "codecs/Hamming.h"

namespace {

// For a byte y: low nibble = its even bits 0, 2, 4, 6; high nibble = its odd bits 1, 3, 5, 7.
constexpr std::array<unsigned char, 256> MakeSplitTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned y = 0; y < 256; ++y) {
        unsigned even = 0, odd = 0;
        for (unsigned r = 0; r < 4; ++r) {
            even |= ((y >> (2 * r)) & 1) << r;
            odd |= ((y >> (2 * r + 1)) & 1) << r;
        }
        table[y] = static_cast<unsigned char>(even | (odd << 4));
    }
    return table;
}
constexpr std::array<unsigned char, 256> kSplit = MakeSplitTable();

// Splits v = low + 256 * high into its odd and even bit planes.
inline void SplitWord(unsigned low, unsigned high, unsigned char& odd, unsigned char& even) {
    const unsigned l = kSplit[low], h = kSplit[high];
    odd = static_cast<unsigned char>((h & 0xF0) | (l >> 4));
    even = static_cast<unsigned char>(((h & 0x0F) << 4) | (l & 0x0F));
}

// Two terms, A's first, as two bits.
constexpr unsigned Pair(unsigned a, unsigned b) { return (a << 1) | b; }

constexpr unsigned char Byte(unsigned p3, unsigned p2, unsigned p1, unsigned p0) {
    return static_cast<unsigned char>((p3 << 6) | (p2 << 4) | (p1 << 2) | p0);
}

// The six interleaved code bytes of two 256-byte planes, in spare order 8 .. 13.
std::array<unsigned char, 6> PlanePairCode(const unsigned char* a, const unsigned char* b) {
    const HammingTerms A = HammingTermsOf(a, 256);
    const HammingTerms B = HammingTermsOf(b, 256);
    auto lp = [&](unsigned i) { return Pair(A.LP(i), B.LP(i)); };
    auto cp = [&](unsigned i) { return Pair(A.CP(i), B.CP(i)); };
    return {Byte(lp(8), lp(6), lp(4), lp(2)),   Byte(lp(0), cp(4), cp(2), cp(0)),
            Byte(lp(3), lp(1), cp(5), cp(3)),   Byte(cp(1), lp(14), lp(12), lp(10)),
            Byte(0, 0, lp(15), lp(13)),         Byte(lp(11), lp(9), lp(7), lp(5))};
}

}  // namespace

void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare) {
    const std::array<unsigned char, 6> code = PlanePairCode(a, b);
    for (unsigned k = 0; k < 16; ++k) spare[k] = 0xFF;
    for (unsigned k = 0; k < 6; ++k) spare[8 + k] = code[k];
}

int stream_split(const unsigned char* words, unsigned char* odd, unsigned char* even) {
    for (unsigned i = 0; i < 256; ++i) SplitWord(words[2 * i], words[2 * i + 1], odd[i], even[i]);
    return 0;
}

void EccGen_IMI6B(const unsigned char* words, unsigned char* spare) {
    unsigned char odd[256], even[256];
    stream_split(words, odd, even);
    yaffs_ECCCalculate(odd, even, spare);
}

void ECC_Monahans_6BYTE(const unsigned char* sector, unsigned char* ecc, int order) {
    unsigned char odd[256], even[256];
    const bool bigEndianWords = order == 2;
    for (unsigned w = 0; w < 256; ++w) {
        const unsigned first = sector[2 * w], second = sector[2 * w + 1];
        if (bigEndianWords)
            SplitWord(second, first, odd[w], even[w]);
        else
            SplitWord(first, second, odd[w], even[w]);
    }
    // The same terms as the spare image of yaffs_ECCCalculate (O as A, E as B), with the
    // bytes of each pair exchanged.
    const std::array<unsigned char, 6> code = PlanePairCode(odd, even);
    ecc[0] = code[1];
    ecc[1] = code[0];
    ecc[2] = code[3];
    ecc[3] = code[2];
    ecc[4] = code[5];
    ecc[5] = code[4];
}
