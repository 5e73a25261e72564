#pragma once
// The short Hamming codes of the version-2 spare layout, every term complemented (1 when
// the bits it covers hold an even number of ones); terms as in codecs/Hamming.h.
#include <array>

// Three bytes over 256 bytes, bit 0 first:
//   [0] = ~LP2 ~LP4 ~LP6 ~LP8 ~LP10 ~LP12 ~LP14 0
//   [1] = ~LP11 ~LP13 ~LP15 0 ~CP0 ~CP2 ~CP4 ~LP0
//   [2] = ~CP1 ~CP3 ~CP5 ~LP1 ~LP3 ~LP5 ~LP7 ~LP9
// An erased or all-zero piece gives 7F F7 FF. Reentrant.
std::array<unsigned char, 3> Hamming256_ECC2(const unsigned char* data);
// ecc[0 .. 2] = Hamming256_ECC2 of data[0 .. 255].
void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);

// Two bytes over 8 bytes, bit 0 first, where LP6 is the parity of all eight bytes and LP7
// (no byte) is 0:
//   [0] = ~CP0 ~CP2 ~CP4 ~LP0 ~LP2 ~LP4 ~LP6 0
//   [1] = ~CP1 ~CP3 ~CP5 ~LP1 ~LP3 ~LP5 1 0
// Eight bytes 0x00 or 0xFF give 7F 7F. Reentrant.
std::array<unsigned char, 2> Hamming8_ECC2(const unsigned char* data);
// ecc[0 .. 1] = Hamming8_ECC2 of data[0 .. 7].
void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);
