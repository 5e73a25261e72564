#pragma once
// Test side of the ADI HiFFS map page: a page of main + spare bytes written from the entries
// of a map of rn entries (the others 0x00FFFFFF), for one copy and page.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "codecs/HammingFormatters.h"
#include "include/ByteOrder.h"

namespace hiffstest {

using Bytes = std::vector<uint8_t>;

// Map page `page` of copy `copy` from the entries (rn of them).
inline Bytes MapPage(const std::map<uint32_t, uint32_t>& entries, uint32_t rn, uint32_t copy, uint32_t page,
                     size_t mainBytes = 2048, size_t spareBytes = 64) {
    const uint32_t pages = (rn + 119) / 120;
    Bytes p(mainBytes + spareBytes, 0xFF);
    p[0] = 0x0E, p[1] = 0xC7, p[2] = 0xB3, p[3] = 0x5D;
    StoreLE32(&p[4], page + copy * pages);
    StoreLE32(&p[8], page);
    for (uint32_t i = 0; i < 120; ++i) {
        const uint32_t e = page * 120 + i;
        const auto it = entries.find(e);
        StoreLE32(&p[12 + 4 * i], e >= rn ? 0xFFFFFFFF : it != entries.end() ? it->second : 0x00FFFFFF);
    }
    std::memset(&p[492], 0, 16);
    uint32_t sum = 0;
    for (size_t at = 0; at < 508; at += 4) sum += LoadLE32(&p[at]);
    StoreLE32(&p[508], sum);
    const auto ecc = Hamming512_3B_ADI(p.data(), 1);
    std::memcpy(&p[mainBytes + 8], ecc.data(), 3);
    p[mainBytes + 14] = 0x00;
    return p;
}

}  // namespace hiffstest
