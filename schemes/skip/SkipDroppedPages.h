#pragma once
// The skip layout of BBMgr_Skip with some pages of logical block 0 left unprogrammed:
// the target's boot loader or file system expects them erased. Programming gets no data
// for those pages on any socket; reading and its comparisons still see the image pages
// (the base PageDataGetRead). Each registered scheme names its own pages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "schemes/skip/BBMgr_Skip.h"

class SkipDroppedPages : public BBMgr_Skip {
public:
    // The linear image page on every socket, none for a dropped page of logical block 0.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;

    // The pages the MLC target keeps erased, and those of the MLC2 family.
    static constexpr uint32_t kMlcPages[] = {2, 3, 4, 5, 126, 127};
    static constexpr uint32_t kMlc2Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

protected:
    // dropped: pages of logical block 0 left erased (static storage, kept by reference).
    SkipDroppedPages(BB_SCHEME_CTOR_PARAMS, const char* file, const char* dtorLine,
                     std::span<const uint32_t> dropped);

private:
    std::span<const uint32_t> m_dropped;
};
