#pragma once
// Two-plane Hamming codes: 256 16-bit words split into the plane of their odd bits and the
// plane of their even bits, each plane coded like a 256-byte block (line parities over the
// word number, column parities over the bit's place in the plane).
//
// The words are passed as their 512 bytes in memory order, never as a wider type, so the
// result does not depend on the host's byte order.

// Fills a 16-byte spare image: bytes 0-7, 14 and 15 = 0xFF; bytes 8-13 the line parities
// LP0 .. LP15 and column parities CP0 .. CP5 of the 256-byte blocks a and b, interleaved
// (A = a, B = b, most significant bit first):
//   8: A.LP8 B.LP8 A.LP6 B.LP6 A.LP4 B.LP4 A.LP2 B.LP2
//   9: A.LP0 B.LP0 A.CP4 B.CP4 A.CP2 B.CP2 A.CP0 B.CP0
//  10: A.LP3 B.LP3 A.LP1 B.LP1 A.CP5 B.CP5 A.CP3 B.CP3
//  11: A.CP1 B.CP1 A.LP14 B.LP14 A.LP12 B.LP12 A.LP10 B.LP10
//  12: 0 0 0 0 A.LP15 B.LP15 A.LP13 B.LP13
//  13: A.LP11 B.LP11 A.LP9 B.LP9 A.LP7 B.LP7 A.LP5 B.LP5
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare);

// For each of 256 words v = byte 2i + 256 * byte 2i+1: odd[i] = bits 15, 13, .., 1 of v
// (as bits 7 .. 0), even[i] = bits 14, 12, .., 0. Returns 0.
int stream_split(const unsigned char* words, unsigned char* odd, unsigned char* even);

// stream_split of the 256 words, then yaffs_ECCCalculate of the odd plane (as a) and the
// even plane (as b) into the 16-byte spare image.
void EccGen_IMI6B(const unsigned char* words, unsigned char* spare);

// The 6-byte code of a 512-byte sector read as 256 16-bit words: with order 2 (16-bit
// devices) W[w] = 256 * byte 2w + byte 2w+1, with any other order (1, 8-bit devices)
// W[w] = byte 2w + 256 * byte 2w+1. E codes the even bits, O the odd bits of every word;
// result bytes, most significant bit first:
//   0: LPO0 LPE0 CPO4 CPE4 CPO2 CPE2 CPO0 CPE0     1: LPO8 LPE8 .. LPO2 LPE2
//   2: CPO1 CPE1 LPO14 LPE14 .. LPO10 LPE10         3: LPO3 LPE3 LPO1 LPE1 CPO5 CPE5 CPO3 CPE3
//   4: LPO11 LPE11 .. LPO5 LPE5                     5: 0 0 0 0 LPO15 LPE15 LPO13 LPE13
// Nothing is inverted: an all-0x00 or all-0xFF sector gives six zero bytes.
void ECC_Monahans_6BYTE(const unsigned char* sector, unsigned char* ecc, int order);
