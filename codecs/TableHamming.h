#pragma once
// Two packings of the classic Hamming terms (codecs/Hamming.h) written by the table
// schemes: the 16-bit code of each 256-byte chunk of a bad-block-table page, and the
// 32-bit code of a management-page half or of a 4-byte pointer.
#include <cstddef>
#include <cstdint>

// The 16-bit code of the 256 bytes at chunk. With a = 8 x byte index + bit index (bit 0
// the least significant) numbering the 2048 data bits:
//   bits 0 .. 10: XOR of the data bits whose a has bit k set (CP1 CP3 CP5 LP1 LP3 .. LP15),
//   bit 12: those whose a has bit 0 clear (CP0), bit 13: bit 1 clear (CP2),
//   bit 15: XOR of code bits 1 .. 10 and 13; bits 11 and 14 are 0.
// All-0x00 and all-0xFF chunks give 0. Reentrant.
uint16_t NandEcc1Of256(const unsigned char* chunk);

// out[i] = NandEcc1Of256(data + 256 i) for every whole chunk of the length bytes; a
// partial last chunk gets no code.
void NAND_m_Ecc1Calculate(const unsigned char* data, uint16_t* out, size_t length);

// The plain (not complemented) code of n bytes (the management pages use 128, the
// pointers 4), stored most significant byte first:
//   byte 0 = 0, byte 1 = 0 0 CP5 .. CP0, byte 2 = 0 0 LP13 .. LP8, byte 3 = LP7 .. LP0,
// with a line pair for each index bit a block of n bytes has (7 for 128, 2 for 4; the
// other line bits 0). n outside 1 .. 128 gives 0. Reentrant.
uint32_t tools_calculate_ecc(const unsigned char* data, size_t n);
