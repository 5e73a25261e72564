#pragma once
// The Reed-Solomon sector code of the i.MX NAND flash controller (RS9_NFC): GF(2^9) on
// x^9 + x^4 + 1, roots alpha^1 .. alpha^8 (four symbol errors per sector). A 528-byte
// sector is 512 data bytes and 16 spare bytes; the message is the complement of sector
// bytes 0 .. 518 read as one bit stream from bit 0 of byte 0 and cut into 462 9-bit
// symbols (the last holds 3 bits); the eight check symbols, highest coefficient first and
// each from bit 0, continue that stream and are stored complemented in the nine bytes
// 519 .. 527. An erased sector (all 0xFF) is a code word: its check bytes are 0xFF.
class ReedSolomonEncoder;

constexpr int kRs9NfcSectorBytes = 528;
constexpr int kRs9NfcMessageBytes = 519;
constexpr int kRs9NfcCheckBytes = 9;

// The nine check bytes of sector[0 .. 518] into check[0 .. 8]. Reentrant.
void RS9_NFC(const unsigned char* sector, unsigned char* check);

// The same for the sector that starts at page[offset] (offset 0, 528, 1056 or 1584 in a
// 2048 + 64-byte page; offset >= 0 and page[offset .. offset + 518] readable): reads those
// bytes, writes ecc[0 .. 8], nothing else.
void ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char* ecc, int offset);
void ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char* ecc, int offset);

// Packs the 2n check symbols parity[0] = b0 .. parity[2n - 1] (9-bit values; higher bits
// ignored), b(2n-1) first, into 9n / 4 bytes (rounded up, unused high bits of the last
// byte 0) and stores them complemented at sector[519 ..]: with n = 4 the bytes 519 .. 527.
// n outside 1 .. 4 writes nothing and answers false.
bool calc_spare(int n, const unsigned long* parity, unsigned char* sector);

// The encoder behind RS9_NFC, built on first use (thread-safe).
const ReedSolomonEncoder& Rs9NfcEncoder();
