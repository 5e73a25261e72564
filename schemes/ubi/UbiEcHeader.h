#pragma once
// The UBI erase-counter (EC) header that the UBI schemes write into page 0 of every blank
// eraseblock, and the IP8855E boot-parameter record of physical block 0.
//
// EC header, 64 bytes, standard form (big-endian numbers):
//   0..3 magic 0x55424923 ("UBI#"), 4 version 1, 5..7 zero, 8..15 erase counter 0,
//   16..19 VID header offset 2048, 20..23 data offset 4096, 24..27 image sequence number,
//   28..59 zero, 60..63 CRC32_R from 0xFFFFFFFF over bytes 0..59.
// The HUMAX form holds every aligned 32-bit group byte-reversed (little-endian numbers);
// its CRC is still taken over the standard form.
#include <cstddef>
#include <cstdint>

constexpr size_t kUbiEcHeaderBytes = 64;
constexpr uint32_t kUbiEcMagic = 0x55424923u;
constexpr uint32_t kUbiEcVidHeaderOffset = 2048;
constexpr uint32_t kUbiEcDataOffset = 4096;
// Where the image sequence number stands in page 0 of a UBI volume's first data block
// (the EC header the image carries) and in the header written here.
constexpr size_t kUbiImageSeqOffset = 24;

enum class UbiEcHeaderForm : uint8_t {
    Standard,    // big-endian numbers
    Reversed32,  // every 4-byte group reversed (HUMAX)
};

// Writes the 64 header bytes into out. imgSeq are the four image sequence bytes as they
// stand in the image (which holds them in the same form as the header written), copied
// unchanged into bytes 24..27. The CRC is computed last.
void BuildUbiEcHeader(unsigned char* out, const unsigned char* imgSeq, UbiEcHeaderForm form);

// The two EC header pages the schemes build, each with its header form and spare code
// (codecs/UbiSpareBch.h): HUMAX (reversed form, HUMAX code) and IP8855E (standard form,
// IP8855E code).
enum class UbiEcPageKind : uint8_t { Humax, Ip8855e };

// A whole EC header page: pageBytes of 0xFF, the header in bytes 0..63, the kind's spare
// code of main[0 .. mainBytes - 1] written into the spare bytes after it. The 16-bit
// device's pair swap is the caller's. False, with nothing written, when the page cannot
// hold the header and the code (mainBytes below 64 or not whole sectors, a spare too
// small for the code).
bool BuildUbiEcPage(unsigned char* page, size_t pageBytes, size_t mainBytes,
                    const unsigned char* imgSeq, UbiEcPageKind kind);

// ---- IP8855E boot-parameter record ----

constexpr size_t kIp8855eBootRecordBytes = 60;
constexpr uint32_t kIp8855eBootPagesPerBlock = 64;

// The socket's 60-byte record: constant bytes, then at 24..27 and 28..31 little-endian
// (pStart + b) x 64 for the first physical blocks of container entries 1 and 2, b the
// number of distinct listed bad blocks below that pStart; 0xFF in the unused bytes.
// bad[0 .. badCount - 1] is the socket's list in any order.
void BuildIp8855eBootRecord(unsigned char* out, uint32_t pStart1, uint32_t pStart2,
                            const uint32_t* bad, size_t badCount);

// The socket's boot page: 2112 bytes of 0xFF, the record in bytes 0..59, the IP8855E
// spare code of the 2048 main bytes in the spare.
constexpr size_t kIp8855ePageBytes = 2112;
constexpr size_t kIp8855eMainBytes = 2048;
void BuildIp8855eBootPage(unsigned char* page, uint32_t pStart1, uint32_t pStart2,
                          const uint32_t* bad, size_t badCount);
