#pragma once
// Good-block searches over a socket's listed bad blocks, shared by the schemes that place
// tables or boot areas in the highest good blocks of a device. (The search upward from a
// start block is mpf::NthGoodBlock, schemes/multipartition/MpfCore.h.)
#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The (rank + 1)-th highest block below devBlocks that is not in `sorted` (ascending,
// repeats allowed; entries at or past devBlocks are ignored): rank 0 is the highest good
// block. BadBlockMgr::kNoBlock when the device has no rank + 1 good blocks.
uint32_t NthHighestGood(const uint32_t* sorted, uint32_t count, uint32_t devBlocks, uint32_t rank);

// The same over socket s's listed bad blocks on the scheme's device (m_dev_blocks).
// Uses the scheme's scratch list (GetBadBlockTable).
uint32_t NthHighestGood(BadBlockMgr& scheme, int s, uint32_t rank);

// Socket s's listed bad blocks in ascending order, in the scheme's scratch list (valid
// until the next use of it); count set.
const uint32_t* SortedBadBlocks(BadBlockMgr& scheme, int s, uint32_t& count);
