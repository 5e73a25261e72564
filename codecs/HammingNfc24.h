#pragma once
// The 24-bit sector code of the i.MX NAND flash controller over 512 data bytes, as the
// controller itself writes it: the classic line and column parities, every term stored
// complemented (an all-0x00 or all-0xFF sector gives every bit 1). The same code read
// as 256 little-endian 16-bit words (word k = byte 2k + 256 * byte 2k+1, bit b of a
// word at bit address 16k + b) is the partition-structure page's sector code.
#include <cstdint>

// The code value of data[0 .. 511], bits 24..31 zero:
//   bits 0..15  LP2, LP3, .., LP17 (bit n holds LP(n + 2))
//   bits 16..21 CP0 .. CP5
//   bit 22 LP0, bit 23 LP1
// A sector stores it as three bytes, value bits 0-7, 8-15, 16-23. Reentrant.
uint32_t Hamming512_NFC24(const unsigned char* data);

// The controller's name for the code value of data[0 .. 511].
inline unsigned long make_ecc_512byte(const unsigned char* data) { return Hamming512_NFC24(data); }

// The controller's short code over the first spare bytes data[0 .. 2], bits 10..31 zero,
// every term complemented:
//   bit 0 LP2 (bytes 0 and 1), bit 1 LP3 (byte 2), bits 2..7 CP0 .. CP5,
//   bit 8 LP0 (bytes 0 and 2), bit 9 LP1 (byte 1).
// A sector stores it as value bits 0-7 and 8-9 (upper six bits 0). Reentrant.
unsigned long make_ecc_3byte(const unsigned char* data);
