#pragma once
// The 3-byte Hamming sector codes of the Xilinx and MPC8313 NAND controllers over 512
// bytes. Both hold the classic line and column parities (codecs/Hamming.h) and differ in
// packing and complement.
#include <array>

// Xilinx order: a 24-bit value v with bits 0..11 = CP0 CP2 CP4 LP0 LP2 .. LP16 (the terms
// of the bits whose address bit k is 0, k = 0..11) and bits 12..23 = CP1 CP3 CP5 LP1 LP3
// .. LP17 (address bit k 1); complemented as a whole when the 512 bytes hold an even
// number of one bits. Bytes v bits 0-7, 8-15, 16-23. Reentrant.
std::array<unsigned char, 3> Hamming512_3B_XIL(const unsigned char* data);

// The Xilinx-order bytes of page[offset .. offset + 511] into ecc[0 .. 2] (offset >= 0).
void Compute512_Xil(const unsigned char* page, unsigned char* ecc, int offset);

// The MPC8313 order, the inverted 3-byte code of EccGen_S (codecs/Hamming.h), of
// page[offset .. offset + 511] into ecc[0 .. 2] (offset >= 0).
void Compute512_MPC8313(const unsigned char* page, unsigned char* ecc, int offset);
