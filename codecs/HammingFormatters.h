#pragma once
// The Hamming codes of the replacement-block, XSR, relocation-table and block-map layouts.
// Each is a packing of the line and column parities of codecs/Hamming.h (LPk, CPk over
// the byte index and the bit position) and an inversion; none keeps a result between
// calls, all are reentrant. "Pair k" below is LP(2k + 1) LP(2k), most significant first.
#include <array>
#include <cstddef>
#include <cstdint>

// Code of a 512-byte sector seen as 256 big-endian 16-bit words (the byte lane is index
// bit 0, so the terms are those of the byte index), returned as {E0, E1, E2}:
//   E0 = LP9 .. LP2, E1 = LP17 .. LP10, E2 = LP0 LP1 CP5 .. CP0 (most significant first),
// each byte inverted. An all-zero or all-0xFF sector gives FF FF FF. The layouts store
// the bytes as E1, E0, FF, E2.
std::array<unsigned char, 3> ECC_GenM(const unsigned char* sector);

// Four bytes over 512 bytes: the inverted 3-byte code of Hamming512_3B, then 0xF0 when the
// data hold an even number of one bits and 0xA0 when odd. 512 zero bytes give FF FF FF F0.
std::array<unsigned char, 4> Hamming512_4B(const unsigned char* data);

// Three bytes over 512 bytes, every bit inverted (all 0x00 or all 0xFF give FF FF FF).
// devWordSize 2, units of 16-bit words (word i = byte 2i + 256 x byte 2i+1; its bit 3
// is the byte lane, index bit 0 of the bytes):
//   byte 0 = pairs 6 5 4 3, byte 1 = CP3 CP2 CP1 CP0 pairs 8 7,
//   byte 2 = pairs 2 1 0, CP5 CP4.
// Any other devWordSize, units of bytes:
//   byte 0 = pairs 5 4 3 2, byte 1 = CP1 CP0 pairs 8 7 6, byte 2 = pairs 1 0, CP5 .. CP2.
std::array<unsigned char, 3> Hamming512_3B_ADI(const unsigned char* data, unsigned devWordSize);

// The SmartMedia 3-byte code of 256 bytes (Hamming256_3B of codecs/Hamming256_3B.h) with
// the line bytes in the other order: LP15 .. LP8, LP7 .. LP0, CP5 .. CP0 1 1, each term
// inverted. Byte 0 bit 0 alone gives AA AA AB.
std::array<unsigned char, 3> Compute256(const unsigned char* data);
// code[0 .. 2] = Compute256 of data[0 .. 255].
void Compute256(const unsigned char* data, unsigned char* code);

// Six bytes over a 512-byte sector: Compute256 of each 256-byte half with the two bytes of
// every 16-bit pair exchanged (byte i counted as index i ^ 1), half 0 first. The caller's
// sector is not changed.
std::array<unsigned char, 6> ECC_Monahans_2_3BByte(const unsigned char* sector);
// code[0 .. 5] = ECC_Monahans_2_3BByte of sector[0 .. 511].
void ECC_Monahans_2_3BByte(const unsigned char* sector, unsigned char* code);

// The 32-bit code of length bytes (up to 8192), every bit inverted: CP0 .. CP5 in bits
// 0 .. 5, LP(2k) in bit 6 + 2k and LP(2k + 1) in bit 7 + 2k for index bits k = 0 .. 12
// (an index bit no byte has set gives LP(2k) = parity of all data, LP(2k + 1) = 0). The
// terms of index bits 13 and up of a longer block have no place and are left out.
// All-zero and all-0xFF data give 0xFFFFFFFF.
uint32_t DclEccGenerate(const unsigned char* data, unsigned int length);
// The header form of a code v of DclEccGenerate: bits 21 .. 14, bits 13 .. 6, then
// bits 5 .. 0 followed by two one bits.
std::array<unsigned char, 3> DclHeaderEccBytes(uint32_t v);
// The header form of DclEccGenerate over the 512 bytes at unit.
std::array<unsigned char, 3> DclHeaderEcc(const unsigned char* unit);

// The two 12-bit words of codecs/Hamming512_2x12.h over length bytes (up to 512), not
// inverted: the odd word in bits 0 .. 11, the even word in bits 12 .. 23 (terms of index
// bits 9 and up of a longer block are left out). All-0xFF data give 0.
uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length);
// The stored form of a code c of NANDCalcSwEcc: the complements of bits 0 .. 7, 8 .. 15
// and 16 .. 23.
std::array<unsigned char, 3> NANDSwEccBytes(uint32_t c);
// The two stored bytes of the code of a spare head: NANDCalcSwEcc over 512 bytes that
// begin with count bytes of head (at most 512 are taken) and are 0xFF after them; with
// k the complement of that code: k bits 0 .. 7, then a byte of k bits 12 .. 15 in its low
// nibble and k bits 16 .. 19 in its high nibble.
std::array<unsigned char, 2> NANDSwEccTagCode(const unsigned char* head, size_t count);
