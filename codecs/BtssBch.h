#pragma once
// The 13 check bytes of a 512-byte sector of the BTSS list and status pages: a binary BCH
// code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting 8 bit errors, generator of
// degree 104. The message is the sector, byte 0 first, each byte most significant bit
// first; the check bytes are the remainder of m(x) * x^104, x^103 in bit 7 of byte 0.
class BchEncoder;

constexpr int kBtssBchDataBytes = 512;
constexpr int kBtssBchCheckBytes = 13;

// checks[0 .. 12] = the check bytes of data[0 .. 511]. Reentrant.
void Compute512_ECC_TYPE_18(const unsigned char* data, unsigned char* checks);

// The encoder behind Compute512_ECC_TYPE_18, built on first use (thread-safe).
const BchEncoder& BtssBchEncoder();
