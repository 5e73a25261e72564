#pragma once
// The sector BCH codes of the skip table schemes, each a row over the shared BchEncoder:
//
//   row         field poly, t   message          bit order       parity
//   Mx51T8      0x201B, 8       524 bytes        16-bit LE words 13 B + 0xFF, pairs exchanged
//   Imx51T4     0x201B, 4       520 bytes        16-bit LE words 7 B (+ 1111) + 0xFF, pairs exchanged
//   Ecc7Byte    0x201B, 4       up to 520 bytes  MSB first       7 B, x^51 first
//   Bch12       0x201B, 12      518 bytes        MSB first       20 B, x^155 first
//   Sns         0x4443, 12      1033 bytes       LSB first       21 B, continuing the stream
//   Sg18        0x402B, 18      1024 bytes       LSB first       32 B, continuing the stream
//
// Every generator is the narrow-sense one of its field and t. The two i.MX51 forms feed
// the data as little-endian 16-bit words from bit 15 down, with data and parity
// complemented, so an erased unit codes to all 0xFF. (The 8-bit-correcting code of a
// plain 512-byte sector is the BTSS row, codecs/BtssBch.h.)
#include <cstddef>
#include <cstdint>

class BchEncoder;

enum class SkipTableBch { Mx51T8, Imx51T4, Ecc7Byte, Bch12, Sns, Sg18 };

// The encoder of a row, built on first use (thread-safe) and read-only afterwards.
const BchEncoder& SkipTableBchEncoder(SkipTableBch row);

// i.MX51 4K-page boot sectors: ecc[0 .. 13] = the code of data[0 .. 523]. Byte 0 holds
// x^95 .. x^88, byte 1 x^103 .. x^96, byte 12 is 0xFF, byte 13 x^7 .. x^0. Reentrant.
void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* ecc);

// i.MX51 2K-page table sectors: ecc[0 .. 7] = the code of data[0 .. 519]. Byte 1 holds
// x^51 .. x^44, byte 0 x^43 .. x^36, .., byte 6 is 0xFF, byte 7 x^3 .. x^0 then 1111.
// Reentrant.
void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc);

// Boot and table pages: code[0 .. 6] = the 52 parity bits of data[0 .. length - 1], x^51
// first, then 4 zero bits. Returns 0; a length above 520 (or a null buffer) returns -1
// and writes nothing. Reentrant.
constexpr size_t kEccCaculatorMaxBytes = 520;
int ecc_caculator(const unsigned char* data, size_t length, unsigned char* code);

// Replacement-table sectors: parity[0 .. 19] = the code of sector[0 .. 517], the last
// 4 bits of byte 19 zero. Reentrant.
void BCH12_Encode(const unsigned char* sector, unsigned char* parity);

// Serial-number units: the message is data[0 .. 1023] followed by spare[0 .. 8]; its 21
// parity bytes go to spare[9 .. 29] (byte b bit t = x^(167 - 8b - t)). Other spare bytes
// are left alone. Reentrant.
void iGenBch(const unsigned char* data, unsigned char* spare);

// Table pages V2: parity[0 .. 31] = the code of data[0 .. 1023] (byte k bit j = x^(251 -
// 8k - j); bits 4 .. 7 of byte 31 zero). Reentrant.
void Ecc_bch_1kIn_Out32Byte(const unsigned char* data, unsigned char* parity);

// A 2048 + 64-byte table page in place: bytes 0 .. 2047 are the data; afterwards 0 .. 1023
// the first half, 1024 .. 1055 its parity, 1056 .. 2079 the second half and 2080 .. 2111
// its parity (both parities of the data as it was). Reentrant.
constexpr size_t kGenEccPageBytes = 2112;
void GenEccReConstruct(unsigned char* page);
