#pragma once
// The classic NAND Hamming code: line parities over the byte index and column parities
// over the bit position, and the 3-byte sector code that packs them for 512 bytes.
#include <array>
#include <cstddef>
#include <cstdint>

// Parity terms of a block of bytes d[0 .. size - 1], all by XOR.
//   LP(2k + 1): parity of all bits of the bytes whose index has bit k set,
//   LP(2k):     the same over the bytes whose index has bit k clear,
//   CP(2j + 1): parity, over all bytes, of the bit positions (0 = least significant)
//               whose number has bit j set; CP(2j) those with bit j clear.
struct HammingTerms {
    uint32_t lineOdd = 0;    // bit k = LP(2k + 1)
    uint32_t lineEven = 0;   // bit k = LP(2k), for the index bits a block of size has
    // Full words, so that the whole result comes back in registers.
    uint32_t columnOdd = 0;   // bit j = CP(2j + 1), j = 0 .. 2
    uint32_t columnEven = 0;  // bit j = CP(2j)
    unsigned LP(unsigned i) const { return (((i & 1) ? lineOdd : lineEven) >> (i / 2)) & 1; }
    unsigned CP(unsigned i) const { return (((i & 1) ? columnOdd : columnEven) >> (i / 2)) & 1; }
};

// The terms of size bytes at data (size up to 2^24). The byte at offset i counts as index
// i ^ indexXor: with indexXor 3 the bytes are numbered by their lane in big-endian 32-bit
// words (lanes from the least significant byte). Reentrant.
HammingTerms HammingTermsOf(const unsigned char* data, size_t size, uint32_t indexXor = 0);

// Packing of the 3-byte sector code of 512 bytes, most significant bit first:
//   byte 0 = LP7 .. LP0, byte 1 = LP15 .. LP8, byte 2 = CP5 .. CP0 LP17 LP16.
std::array<unsigned char, 3> Hamming512_3B_Pack(const HammingTerms& terms);

// The even/odd packing of the terms of 512 bytes, most significant bit first, nothing
// complemented (512 bytes of 0xFF give 00 00 00):
//   byte 0 = LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0, byte 1 = LP9 LP7 LP5 LP3 LP1 CP5 CP3 CP1,
//   byte 2 = LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10.
std::array<unsigned char, 3> Hamming512_3B_EO_Pack(const HammingTerms& terms);
std::array<unsigned char, 3> Hamming512_3B_EO(const unsigned char* data);

// Plain 3-byte code of the 512 bytes at data (512 bytes of 0x00 or 0xFF give 00 00 00);
// the inverted form is each byte XOR 0xFF. Reentrant.
std::array<unsigned char, 3> Hamming512_3B(const unsigned char* data);
// Plain code of the 512 bytes read as 128 big-endian 32-bit words: the line parities over
// index i ^ 3, so byte 0 is LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1. Reentrant.
std::array<unsigned char, 3> Hamming512_3B_W32(const unsigned char* data);

// Shared result of EccGen3 and make_ecc_512: each call overwrites it. Not safe for
// concurrent use; a caller copies it (EccGenResult) before the next call.
extern unsigned char ecc_gen[3];

// The 3-byte code of the 512 bytes at data into ecc_gen, inverted when invert is true.
void EccGen3(const unsigned char* data, bool invert);
// The inverted 3-byte code of the 512 bytes at data into ecc[0 .. 2]; ecc_gen untouched.
void EccGen_S(const unsigned char* data, unsigned char* ecc);
// The plain 3-byte code of the 512 bytes at data read as big-endian 32-bit words, into
// ecc_gen.
void make_ecc_512(const unsigned char* data);

// A copy of the three bytes now in ecc_gen.
std::array<unsigned char, 3> EccGenResult();
