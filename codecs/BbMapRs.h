#pragma once
// The check bytes of a bad-block map sector: RS over GF(2^10) (x^10 + x^3 + 1), roots
// alpha^1 .. alpha^8, the 512 data bytes one symbol each (byte 0 the highest coefficient);
// the check symbols P0 (x^0) .. P7 as one 80-bit number, P0 in bits 0-9, written low byte
// first. Shares the RS10_T4 field and generator. Reentrant.
#include <cstddef>

constexpr size_t kBbMapDataBytes = 512;
constexpr size_t kBbMapCheckBytes = 10;
void BbMapSectorCheck(const unsigned char* data, unsigned char* check);
