#pragma once
// Two 12-bit words of Hamming terms over 512 bytes (codecs/Hamming.h): the even word holds
// CP0, CP2, CP4, LP0, LP2, .., LP16 in bits 0 .. 11, the odd word CP1, CP3, CP5, LP1, LP3,
// .., LP17; bits 12 .. 15 are 0. Two byte packings of them are written to flash.
#include <array>
#include <cstdint>

struct Hamming2x12Words {
    uint16_t even = 0;
    uint16_t odd = 0;
};

struct HammingTerms;

// The two words of terms of a block of up to 512 bytes (index bits 0 .. 8). Reentrant.
Hamming2x12Words Hamming2x12_Pack(const HammingTerms& terms);

// The two words of the 512 bytes at data, terms as they are. Reentrant.
Hamming2x12Words Hamming512_2x12Words(const unsigned char* data);

// Four bytes, terms not complemented: the even word little-endian, then the odd word
// little-endian. An erased or all-zero sector gives 00 00 00 00. Reentrant.
std::array<unsigned char, 4> Hamming512_2x12(const unsigned char* data);
// ecc[0 .. 3] = Hamming512_2x12 of data[0 .. 511].
void GetECCVal(const unsigned char* data, unsigned char* ecc);

// Four bytes, every bit complemented: the odd word high byte first, then the even word
// high byte first (the upper four bits of bytes 0 and 2 are always 1). An erased or
// all-zero sector gives FF FF FF FF. Reentrant.
std::array<unsigned char, 4> ComputeECC_V1(const unsigned char* data);
// code[0 .. 3] = ComputeECC_V1 of data[0 .. 511].
void ComputeECC_V1(const unsigned char* data, unsigned char* code);

// The Lexmark sector code of 512 bytes, read with the four bytes of every 32-bit group
// reversed (bytes 3, 2, 1, 0, 7, 6, ...): the 2 x 12 terms with the even word in bits
// 16 .. 27 and the odd word in bits 0 .. 11, and the CRC-16/MCRF4XX of the reversed bytes.
struct LexmarkSectorCode {
    uint32_t ecc = 0;
    uint16_t crc = 0;
};
LexmarkSectorCode GenerateECCandCRC_512(const unsigned char* data);
