#include "codecs/Hamming.h"

#include <bit>

#include "include/ByteOrder.h"

namespace {

constexpr unsigned Parity8(unsigned v) {
    v ^= v >> 4;
    return (0x6996u >> (v & 0xF)) & 1;
}

inline unsigned Parity64(uint64_t x) {
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    return Parity8(static_cast<unsigned>(x & 0xFF));
}

// Lane l of the value is the byte at offset l, on every host.
inline uint64_t LoadLE64(const unsigned char* p) {
    return uint64_t{LoadLE32(p)} | (uint64_t{LoadLE32(p + 4)} << 32);
}

// Bits 0..3 of x to the even bit positions 0, 2, 4, 6.
constexpr unsigned Spread4(unsigned x) {
    x &= 0xF;
    x = (x | (x << 2)) & 0x33;
    x = (x | (x << 1)) & 0x55;
    return x;
}

// The pairs (even, odd) of four terms as one byte: even term k at bit 2k, odd at 2k + 1.
constexpr unsigned char Interleave(unsigned even, unsigned odd) {
    return static_cast<unsigned char>(Spread4(even) | (Spread4(odd) << 1));
}

}  // namespace

HammingTerms HammingTermsOf(const unsigned char* data, size_t size, uint32_t indexXor) {
    // A 64-byte block is eight little-endian words: byte index bits 0..2 are the lane in
    // the word, bits 3..5 the word's place in the block, bits 6 and up the block. The XOR
    // of all blocks, lane by lane, gives the terms of index bits 0..2; the XOR of the words
    // whose place has bit 0, 1 or 2 set those of index bits 3, 4 or 5; a block of odd
    // parity adds its base index to the XOR of the odd bytes' indices. The words of a last,
    // partial block go one at a time, then any trailing bytes.
    uint64_t lanes = 0, words1 = 0, words2 = 0, words4 = 0;
    uint32_t oddIndices = 0;  // XOR of the indices of the bytes of odd parity
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const unsigned char* p = data + i;
        const uint64_t x0 = LoadLE64(p), x1 = LoadLE64(p + 8), x2 = LoadLE64(p + 16),
                       x3 = LoadLE64(p + 24), x4 = LoadLE64(p + 32), x5 = LoadLE64(p + 40),
                       x6 = LoadLE64(p + 48), x7 = LoadLE64(p + 56);
        const uint64_t x13 = x1 ^ x3, x57 = x5 ^ x7, x23 = x2 ^ x3, x67 = x6 ^ x7, x45 = x4 ^ x5;
        words1 ^= x13 ^ x57;
        words2 ^= x23 ^ x67;
        words4 ^= x45 ^ x67;
        const uint64_t block = x0 ^ x1 ^ x23 ^ x45 ^ x67;
        lanes ^= block;
        oddIndices ^= static_cast<uint32_t>(i) & (0u - Parity64(block));
    }
    // Whole words of a last, partial block: each goes to the sums its place selects.
    for (; i + 8 <= size; i += 8) {
        const uint64_t x = LoadLE64(data + i);
        const uint32_t place = static_cast<uint32_t>(i);
        words1 ^= x & (0 - uint64_t{(place >> 3) & 1});
        words2 ^= x & (0 - uint64_t{(place >> 4) & 1});
        words4 ^= x & (0 - uint64_t{(place >> 5) & 1});
        lanes ^= x;
        oddIndices ^= (place & ~63u) & (0u - Parity64(x));
    }
    unsigned column = 0;
    for (; i < size; ++i) {
        column ^= data[i];
        oddIndices ^= static_cast<uint32_t>(i) & (0u - Parity8(data[i]));
    }
    // The eight lanes at once: the parity of lane l at bit 8l, then the XOR of the lane
    // numbers of odd parity bit by bit (a multiply sums the selected lanes into the top byte).
    uint64_t lanePar = lanes ^ (lanes >> 4);
    lanePar ^= lanePar >> 2;
    lanePar ^= lanePar >> 1;
    lanePar &= 0x0101010101010101ULL;
    constexpr uint64_t kSum = 0x0101010101010101ULL;
    oddIndices ^= static_cast<uint32_t>(((lanePar & 0x0100010001000100ULL) * kSum) >> 56) & 1u;
    oddIndices ^= (static_cast<uint32_t>(((lanePar & 0x0101000001010000ULL) * kSum) >> 56) & 1u) << 1;
    oddIndices ^= (static_cast<uint32_t>(((lanePar & 0x0101010100000000ULL) * kSum) >> 56) & 1u) << 2;
    uint64_t fold = lanes ^ (lanes >> 32);
    fold ^= fold >> 16;
    fold ^= fold >> 8;
    column ^= static_cast<unsigned>(fold & 0xFF);
    oddIndices ^= (8u & (0u - Parity64(words1))) | (16u & (0u - Parity64(words2))) |
                  (32u & (0u - Parity64(words4)));

    // Renumbering every index by XOR moves the XOR of the odd bytes' indices only when
    // their count (the parity of all the data) is odd.
    const unsigned total = Parity8(column);
    if (total != 0) oddIndices ^= indexXor;

    uint32_t span = indexXor;
    if (size > 1) span |= static_cast<uint32_t>(size - 1);
    const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << std::bit_width(span)) - 1);

    HammingTerms terms;
    terms.lineOdd = oddIndices & mask;
    terms.lineEven = (total != 0 ? ~oddIndices : oddIndices) & mask;
    terms.columnOdd = Parity8(column & 0xAA) | (Parity8(column & 0xCC) << 1) |
                      (Parity8(column & 0xF0) << 2);
    terms.columnEven = Parity8(column & 0x55) | (Parity8(column & 0x33) << 1) |
                       (Parity8(column & 0x0F) << 2);
    return terms;
}

std::array<unsigned char, 3> Hamming512_3B_Pack(const HammingTerms& t) {
    return {Interleave(t.lineEven, t.lineOdd), Interleave(t.lineEven >> 4, t.lineOdd >> 4),
            static_cast<unsigned char>((Interleave(t.columnEven, t.columnOdd) << 2) |
                                       Interleave((t.lineEven >> 8) & 1, (t.lineOdd >> 8) & 1))};
}

std::array<unsigned char, 3> Hamming512_3B_EO_Pack(const HammingTerms& t) {
    return {static_cast<unsigned char>(((t.lineEven & 0x1Fu) << 3) | (t.columnEven & 0x7u)),
            static_cast<unsigned char>(((t.lineOdd & 0x1Fu) << 3) | (t.columnOdd & 0x7u)),
            static_cast<unsigned char>((((t.lineOdd >> 5) & 0xFu) << 4) | ((t.lineEven >> 5) & 0xFu))};
}

std::array<unsigned char, 3> Hamming512_3B_EO(const unsigned char* data) {
    return Hamming512_3B_EO_Pack(HammingTermsOf(data, 512));
}

std::array<unsigned char, 3> Hamming512_3B(const unsigned char* data) {
    return Hamming512_3B_Pack(HammingTermsOf(data, 512));
}

std::array<unsigned char, 3> Hamming512_3B_W32(const unsigned char* data) {
    return Hamming512_3B_Pack(HammingTermsOf(data, 512, 3));
}

constinit unsigned char ecc_gen[3] = {0, 0, 0};

namespace {
void StoreEccGen(const std::array<unsigned char, 3>& code, unsigned char invert) {
    for (size_t k = 0; k < 3; ++k) ecc_gen[k] = static_cast<unsigned char>(code[k] ^ invert);
}
}  // namespace

void EccGen3(const unsigned char* data, bool invert) {
    StoreEccGen(Hamming512_3B(data), invert ? 0xFF : 0x00);
}

void EccGen_S(const unsigned char* data, unsigned char* ecc) {
    const std::array<unsigned char, 3> code = Hamming512_3B(data);
    for (size_t k = 0; k < 3; ++k) ecc[k] = static_cast<unsigned char>(~code[k]);
}

void make_ecc_512(const unsigned char* data) { StoreEccGen(Hamming512_3B_W32(data), 0x00); }

std::array<unsigned char, 3> EccGenResult() { return {ecc_gen[0], ecc_gen[1], ecc_gen[2]}; }
