#pragma once
// Sector codes of the reserved-block-area table pages, each a row over a shared encoder:
//
//   row       code                                   message                     check
//   BCH14_T4  BCH, GF(2^14) x^14+x^12+x^11+x+1, t 4  sector + nine 0xFF, MSB 1st 7 B, x^55 first
//   BCH13_T4  BCH, GF(2^13) x^13+x^4+x^3+x+1, t 4    sector + nine 0xFF + 0000   7 B, right-aligned
//   RS10_T4   RS, GF(2^10) x^10+x^3+1, a^1..a^8      518 byte symbols, pairs     5 LE words of
//                                                    read high byte first        the 80-bit string
//   RS10_T3   RS, GF(2^10) x^10+x^3+1, a^0..a^5      520 bytes, each bit-        0000 + symbols
//                                                    reversed into bits 9..2     bit 0 first, 8 B
//
// BCH14_T4 is the same code as the HUMAX UBI spare code (codecs/UbiSpareBch.h), whose
// encoder it shares. Each encoder is built once, on first use; all functions are reentrant.
#include <cstddef>
#include <cstdint>

class BchEncoder;
class ReedSolomonEncoder;

constexpr size_t kRbaSectorBytes = 512;
constexpr size_t kRbaSpareStride = 16;     // spare bytes per sector
constexpr size_t kRbaSpareFillBytes = 9;   // 0xFF bytes after the sector in the message
constexpr size_t kRbaBchParityBytes = 7;   // at spare bytes 16i + 9 .. 16i + 15

enum class RbaBch { Bch14T4, Bch13T4 };

const BchEncoder& RbaBchEncoder(RbaBch row);

// The 7 parity bytes of one 512-byte sector (followed by nine 0xFF bytes in the message).
void RbaSectorParity(RbaBch row, const unsigned char* sector, unsigned char* parity);

// Sectors a main area of mainBytes is cut into (rounded up), and whether their parity
// fits a spare area of spareBytes.
size_t RbaSectors(size_t mainBytes);
bool RbaSpareCodeFits(size_t mainBytes, size_t spareBytes);
// Every sector of main[0 .. mainBytes - 1] (a last partial sector read as 0x00 past the
// end) coded into spare bytes 16i + 9 .. 16i + 15; the other spare bytes are left. False,
// and nothing written, when the parity does not fit.
bool RbaSpareCode(RbaBch row, const unsigned char* main, size_t mainBytes, unsigned char* spare,
                  size_t spareBytes);

// RS10_T4: one 528-byte sector, 512 data bytes then 16 spare bytes; the check of bytes
// 0 .. 517 goes to bytes 518 .. 527.
constexpr size_t kRs10SectorBytes = 528;
constexpr size_t kRs10MessageBytes = 518;
constexpr size_t kRs10CheckBytes = 10;
const ReedSolomonEncoder& Rs10T4Encoder();
void RS10_T4(unsigned char* sector);

// RS10_T3: the 8 check bytes of a 520-byte unit (the bytes as given, highest coefficient
// first): four 0 bits, then the six check symbols from the x^5 coefficient down, each from
// its bit 0 to its bit 9, read most significant bit first.
constexpr size_t kRs10T3UnitBytes = 520;
constexpr size_t kRs10T3CheckBytes = 8;
const ReedSolomonEncoder& Rs10T3Encoder();
void RS10_T3(const unsigned char* unit, unsigned char* check);

// The WSP spare code: each 256-byte chunk of the first 2048 main bytes gives two 11-bit
// values over its bit index 8i + k (byte i, bit k): E1 bit t the parity of the bits whose
// index has bit t set, E2 of those with it clear. Chunk j's E1 and E2 (16-bit LE, E1
// first) go to spare bytes 8, 12, 24, 28, 40, 44, 56, 60 for j = 0 .. 7.
constexpr size_t kWspChunkBytes = 256;
constexpr size_t kWspCodedMainBytes = 2048;
constexpr size_t kWspSpareBytes = 64;
void WspChunkCode(const unsigned char* chunk, uint16_t& e1, uint16_t& e2);
void WspSpareCode(const unsigned char* main, unsigned char* spare);
