#pragma once
// The spare-area codes of the UBI erase-counter header pages, one 512-byte sector of the
// main area at a time:
//
// - HUMAX (BCH14_T4 in its HUMAX arrangement): GF(2^14) with x^14 + x^12 + x^11 + x + 1,
//   4 bits corrected, generator of degree 56. The message is the sector followed by nine
//   bytes 0xFF (521 bytes, each byte from bit 7); the 7 parity bytes hold the remainder as
//   a big-endian number. Sector i's parity goes to spare bytes 16i + 9 .. 16i + 15; bytes
//   16i .. 16i + 8 are left as they are (0xFF, the nine bytes the code covers).
// - IP8855E (BCH13_T8 in its IP8855E arrangement): GF(2^13) with x^13 + x^4 + x^3 + x + 1,
//   8 bits corrected, generator of degree 104. The message is the sector's 512 bytes, each
//   from bit 0; the 13 parity bytes continue that bit stream (x^103 in bit 0 of byte 0).
//   Sector i's parity goes to spare bytes 12 + 13i .. 24 + 13i; bytes 0 .. 11 are left.
//
// Each encoder is built once, on first use; all functions are reentrant.
#include <cstddef>
#include <cstdint>

class BchEncoder;

constexpr size_t kUbiSpareSectorBytes = 512;

constexpr size_t kHumaxSpareParityBytes = 7;
constexpr size_t kHumaxSpareFillBytes = 9;  // 0xFF bytes that follow the sector in the message
constexpr size_t kHumaxSpareStride = 16;    // spare bytes per sector

constexpr size_t kIp8855eSpareParityBytes = 13;
constexpr size_t kIp8855eSpareFirst = 12;   // spare byte of sector 0's parity

// The encoders (the HUMAX one over the 521-byte message).
const BchEncoder& HumaxSpareBch();
const BchEncoder& Ip8855eSpareBch();

// The parity of one 512-byte sector into parity[0 .. 6] / parity[0 .. 12].
void HumaxSectorParity(const unsigned char* sector, unsigned char* parity);
void Ip8855eSectorParity(const unsigned char* sector, unsigned char* parity);

// The spare code of a page: every sector of main[0 .. mainBytes - 1] coded into its place
// in spare[0 .. spareBytes - 1]. mainBytes must be a whole number of sectors and the spare
// must hold the last sector's parity (the Fits answers); otherwise nothing is written and
// the answer is false.
bool HumaxSpareDataFits(size_t mainBytes, size_t spareBytes);
bool Ip8855eSpareDataFits(size_t mainBytes, size_t spareBytes);
bool HumaxSpareDataCalculate(const unsigned char* main, size_t mainBytes, unsigned char* spare,
                             size_t spareBytes);
bool Ip8855eSpareDataCalculate(const unsigned char* main, size_t mainBytes, unsigned char* spare,
                               size_t spareBytes);
