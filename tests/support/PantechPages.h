#pragma once
// Test side of the Pantech system block: the 16384-byte source block from the bad-block
// lists of the three partitions, and its eight 2112-byte pages as the target reads them.
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "codecs/RbaCodes.h"
#include "include/ByteOrder.h"

namespace pantechtest {

using Bytes = std::vector<uint8_t>;

// The 16384-byte source block as the target's file system reads it.
inline Bytes SourceBlock(const std::vector<uint32_t> (&lists)[3]) {
    Bytes b(16384, 0xFF);
    const char name[] = "OKNFS_SYS_FAT_100S";
    std::memcpy(&b[0], name, sizeof name);
    std::memcpy(&b[15872], name, sizeof name);
    const std::map<size_t, uint32_t> words = {{512, 3},     {516, 13},   {520, 11},    {528, 0x00010001},
                                              {532, 16},    {536, 6128}, {692, 0x00010001},
                                              {696, 6144},  {700, 10240}, {856, 0x00010001},
                                              {860, 16384}, {864, 16384}};
    for (auto [at, v] : words) StoreLE32(&b[at], v);
    for (size_t m = 0; m < 3; ++m) {
        std::memcpy(&b[2560 + 2048 * m], "OKNFS1S0", 8);
        StoreLE32(&b[2568 + 2048 * m], static_cast<uint32_t>(lists[m].size()));
        for (size_t i = 0; i < lists[m].size(); ++i) StoreLE32(&b[2572 + 2048 * m + 4 * i], lists[m][i] * 16);
        std::memcpy(&b[4600 + 2048 * m], "OKNFS1S0", 8);
    }
    return b;
}

// System page i: four sectors of 512 source bytes and 16 bytes of 0xFF, each sector's first
// 520 bytes with every 4-byte group reversed and then their check.
inline Bytes SystemPage(const Bytes& src, size_t i) {
    Bytes page(2112, 0xFF);
    for (size_t q = 0; q < 4; ++q) {
        uint8_t* sec = &page[528 * q];
        std::memcpy(sec, &src[2048 * i + 512 * q], 512);
        for (size_t g = 0; g < 520; g += 4) {
            std::swap(sec[g], sec[g + 3]);
            std::swap(sec[g + 1], sec[g + 2]);
        }
        RS10_T3(sec, sec + 520);
    }
    return page;
}

}  // namespace pantechtest
