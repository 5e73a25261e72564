#pragma once
// The seven parity bytes of the PocketMory spare areas: the remainder of m(x) * x^53 by
// g(x) = 0x3CF650C4FC8BFD (the 4-bit-correcting BCH generator over GF(2^13) with
// x^13 + x^4 + x^3 + x + 1, times x + 1), the message MSB first, the 53 remainder bits
// left-aligned in seven bytes (x^52 in bit 7 of byte 0; the low three bits of byte 6 are
// 0). 512 zero bytes give seven zero bytes.
#include <cstddef>

class BchEncoder;

constexpr size_t kPocketMoryDataBytes = 512;
constexpr size_t kPocketMoryParityBytes = 7;

// parity[0 .. 6] = the parity of data[0 .. 511]. Reentrant.
void PocketMoryParity(const unsigned char* data, unsigned char* parity);

// The encoder behind PocketMoryParity, built on first use (thread-safe).
const BchEncoder& PocketMoryBchEncoder();
