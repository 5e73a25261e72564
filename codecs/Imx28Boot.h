#pragma once
// The codes of the i.MX28 boot structures.
//
// Page code (BCH13_T8 in the i.MX28 form): a binary BCH code over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) correcting 8 bit errors, generator of degree 104. A 2112-byte
// page holds 10 metadata bytes and four chunks of 512 data bytes, each followed by its 13
// parity bytes; chunk 0's message is the metadata and its data (522 bytes), the others'
// their 512 data bytes. Messages are read from bit 0 of each byte, bit 0 of the first byte
// the highest coefficient; the 104 remainder bits continue that stream (x^103 in bit 0 of
// the first parity byte).
//
// Hamming13_8: one parity byte per FCB byte (five check bits). The FCB checksum: the
// inverted 32-bit sum of the bytes, stored least significant byte first.
#include <cstddef>
#include <cstdint>

class BchEncoder;

inline constexpr uint32_t kImx28MetaBytes = 10;
inline constexpr uint32_t kImx28ChunkData = 512;
inline constexpr uint32_t kImx28ChunkParity = 13;
inline constexpr uint32_t kImx28Chunks = 4;
inline constexpr uint32_t kImx28ChunkStride = kImx28ChunkData + kImx28ChunkParity;  // 525
inline constexpr uint32_t kImx28CodedBytes = kImx28MetaBytes + kImx28Chunks * kImx28ChunkStride;  // 2110

// The encoder (messages of up to 522 bytes, 13 parity bytes), built on first use
// (thread-safe).
const BchEncoder& Imx28Bch8Encoder();

// Parity of chunk l (0..3) of the page into its 13 parity bytes (page + 522 + 525 l).
// The page must hold at least kImx28CodedBytes bytes; bytes past them are not touched.
void Imx28Bch8Chunk(unsigned char* page, uint32_t chunk);
// Parity of all four chunks.
void Imx28Bch8Page(unsigned char* page);

// The Hamming13_8 parity byte of d (bits 5..7 zero).
uint8_t Imx28Hamming13_8(uint8_t d);

// NOT (sum of bytes[0 .. count-1]) modulo 2^32.
uint32_t Imx28CheckSum(const unsigned char* bytes, size_t count);
