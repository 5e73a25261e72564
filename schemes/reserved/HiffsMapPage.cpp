#include "schemes/reserved/HiffsMapPage.h"

#include <cstring>

#include "include/ByteOrder.h"

namespace hiffs {

void MapPageWrite(unsigned char* page, uint32_t sequence, uint32_t pageNo, const uint32_t* entries, size_t count) {
    static constexpr unsigned char kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
    constexpr size_t kEntriesAt = 12;
    constexpr size_t kZeroAt = kEntriesAt + 4 * kEntriesPerPage;  // 492
    constexpr size_t kSumAt = kMapPageBytes - 4;                  // 508
    std::memcpy(page, kMagic, sizeof kMagic);
    StoreLE32(page + 4, sequence);
    StoreLE32(page + 8, pageNo);
    for (size_t i = 0; i < kEntriesPerPage; ++i)
        StoreLE32(page + kEntriesAt + 4 * i, i < count ? entries[i] : 0xFFFFFFFFu);
    std::memset(page + kZeroAt, 0, kSumAt - kZeroAt);
    uint32_t sum = 0;
    for (size_t at = 0; at < kSumAt; at += 4) sum += LoadLE32(page + at);
    StoreLE32(page + kSumAt, sum);
}

}  // namespace hiffs
