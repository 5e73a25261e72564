#pragma once
// The SmartMedia-style 3-byte Hamming code of a 256-byte piece: line parities LP0 .. LP15
// over the byte index, column parities CP0 .. CP5 over the bit position (codecs/Hamming.h),
// every bit stored inverted, the two low bits of the column byte always 1.
#include <array>

struct HammingTerms;

// The three bytes of the 256 bytes at data, in the order the spare area keeps them:
//   [0] = LP7 .. LP0, [1] = LP15 .. LP8, [2] = CP5 .. CP0 1 1 (most significant bit first),
// each term inverted. 256 bytes of 0x00 or 0xFF give FF FF FF. Reentrant.
std::array<unsigned char, 3> Hamming256_3B(const unsigned char* data);

// The three bytes above from the terms of a 256-byte piece (HammingTermsOf of 256 bytes,
// any index numbering). Reentrant.
std::array<unsigned char, 3> Hamming256_3B_Pack(const HammingTerms& terms);

// The same code as three outputs: *out1 = LP15 .. LP8, *out2 = LP7 .. LP0,
// *out3 = CP5 .. CP0 1 1, each inverted. Reentrant.
void SmartMediaEcc21(const unsigned char* data, unsigned char* out1, unsigned char* out2,
                     unsigned char* out3);
