#pragma once
// The HiFFS block-map page: 512 bytes, all fields little-endian 32-bit words: the magic
// 0E C7 B3 5D, a sequence number, the page number within the map, 120 entries (FF FF FF
// FF past the map's end), 16 zero bytes and the sum modulo 2^32 of the 127 words before it.
// An entry describes one block of the area the map covers: free, bad, a map block, or the
// number of the bad block it replaces.
#include <cstddef>
#include <cstdint>

namespace hiffs {

constexpr uint32_t kEntriesPerPage = 120;
constexpr uint32_t kMapPageBytes = 512;
constexpr uint32_t kFree = 0x00FFFFFF;
constexpr uint32_t kBad = 0x00FFFFF9;
constexpr uint32_t kMapBlock = 0x00FFFFFC;

// Writes page[0 .. 511] from entries[0 .. count - 1] (at most kEntriesPerPage are used).
void MapPageWrite(unsigned char* page, uint32_t sequence, uint32_t pageNo, const uint32_t* entries, size_t count);

}  // namespace hiffs
