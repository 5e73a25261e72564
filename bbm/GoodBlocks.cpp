#include "bbm/GoodBlocks.h"

#include <algorithm>

uint32_t NthHighestGood(const uint32_t* sorted, uint32_t count, uint32_t devBlocks, uint32_t rank) {
    if (rank >= devBlocks) return BadBlockMgr::kNoBlock;
    const uint32_t* end = sorted == nullptr ? sorted : std::lower_bound(sorted, sorted + count, devBlocks);
    // Each distinct listed block at or above the candidate pushes it one block down.
    uint32_t p = devBlocks - 1 - rank;
    for (const uint32_t* e = end; e != sorted;) {
        --e;
        if (*e < p) break;
        if (e + 1 != end && *e == e[1]) continue;
        if (p == 0) return BadBlockMgr::kNoBlock;
        --p;
    }
    return p;
}

uint32_t NthHighestGood(BadBlockMgr& scheme, int s, uint32_t rank) {
    uint32_t count = 0;
    const uint32_t* sorted = SortedBadBlocks(scheme, s, count);
    return NthHighestGood(sorted, count, scheme.m_dev_blocks, rank);
}

const uint32_t* SortedBadBlocks(BadBlockMgr& scheme, int s, uint32_t& count) {
    uint32_t* list = nullptr;
    const int n = scheme.GetBadBlockTable(s, &list);
    count = list != nullptr && n > 0 ? static_cast<uint32_t>(n) : 0;
    if (count != 0) std::sort(list, list + count);
    return list;
}
