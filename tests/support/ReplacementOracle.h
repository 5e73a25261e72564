#pragma once
// Where a replacement block lands, written from the rule alone: the k-th block of an area
// that is not listed bad, counted from one end. Every replacement walk (upward single
// pass, descending pass, chained downward, rank iteration) must agree with it.
#include <cstdint>
#include <set>

namespace testsupport {

inline constexpr uint32_t kNoReplacement = 0xFFFFFFFFu;

// The k-th (k = 0 is the first) unlisted block of [first, first + count), counted upward
// from `first` or, with `downward`, from first + count - 1 down; kNoReplacement when the
// area holds no more than k unlisted blocks.
inline uint32_t KthUnlisted(uint32_t first, uint32_t count, const std::set<uint32_t>& listed, uint32_t k,
                            bool downward) {
    uint32_t seen = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t blk = downward ? uint64_t{first} + count - 1 - i : uint64_t{first} + i;
        if (listed.count(static_cast<uint32_t>(blk)) != 0) continue;
        if (seen++ == k) return static_cast<uint32_t>(blk);
    }
    return kNoReplacement;
}

}  // namespace testsupport
