#pragma once
// Codes of the ICERA header pages: the header checksum, the 2-byte chunk code and the
// 4-bit-correcting BCH parity of the 4-bit-ECC layout. Reentrant.
#include <cstddef>
#include <cstdint>

constexpr size_t kIceraChunkBytes = 528;

// Over length / 4 groups b0 b1 b2 b3: the sum of (b1 << 16) + (b0 << 8) + b2, folded while
// it has bits above bit 15 as (sum & 0xFFFF) | (sum >> 16), then complemented (the upper
// 16 bits are always ones; all-zero data gives 0xFFFFFFFF).
uint32_t CalculateChecksumI4(const unsigned char* data, size_t length);

// The 2-byte code of 528 bytes: a = XOR of all bytes, B = XOR of the indexes of the bytes
// with an odd number of one bits; bit 0 = a0^a1^a5^a6^a7, bit 1 = a1^a3^a4^a7, bit 2 =
// a0^a1^a2^a4^a6, bit 3 = a0^a2^a3^a5, bits 4 and up B.
uint16_t mphalnand_ECCCalculate(const unsigned char* chunk);

// BCH over GF(2^13) (x^13+x^10+x^8+x^7+x^5+x^3+x^2+x+1), t 4, 52 parity bits: the bytes
// in order, each least significant bit first; the remainder's highest coefficient in bit 0
// of parity byte 0, bits 52 .. 63 zero (8 bytes).
constexpr size_t kIceraParityBytes = 8;
void IceraBch4Parity(const unsigned char* data, size_t length, unsigned char* parity);
