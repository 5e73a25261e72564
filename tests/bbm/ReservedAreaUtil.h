#pragma once
// Helpers of the reserved-area scheme tests: a numbered image window, the pages a scheme
// hands out, random ascending bad-block lists and the end-of-test buffer ledger check.
#include <random>
#include <set>
#include <vector>

#include "SkipSchemeUtil.h"

namespace bbmtest {

class ReservedAreaTest : public SkipSchemeTest {
protected:
    // An image of `blocks` blocks of the geometry, every byte numbered.
    ImagePageInfo Window(const BadBlockMgr::BB_SCHEME_PARAMS& p, uint32_t blocks) {
        const size_t pageBytes = size_t{p.dwMainWords + p.dwSpareWords} * p.ucBusWidth / 8;
        image.assign(pageBytes * p.dwPagesPerBlk * blocks, 0);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + i / 2112 + 1);
        ImagePageInfo w{};
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.num_sectors = 1;
        return w;
    }
    const uint8_t* ImagePage(uint32_t blk, uint32_t page, uint32_t pageBytes = kPageBytes) const {
        return image.data() + (size_t{blk} * kPagesPerBlock + page) * pageBytes;
    }
    struct Handed {
        BadBlockMgr::DATA_MODE_E mode;
        std::vector<const uint8_t*> data;
    };
    Handed Pages(BadBlockMgr* s, uint32_t blk, uint32_t page, ImagePageInfo& w) {
        Handed h{BadBlockMgr::DATA_MODE_GANG, {}};
        unsigned char* data[4] = {};
        s->PageDataGet(blk, page, h.mode, data, w);
        h.data.assign(data, data + 4);
        return h;
    }
    std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t blk) {
        uint32_t phys[4] = {1, 1, 1, 1};
        s->BlockNumTranslate(blk, phys);
        return {phys[0], phys[1], phys[2], phys[3]};
    }
    void ExpectNoBufferLeft() {
        DestroyAll();
        for (const auto& b : host.LiveBuffers()) ADD_FAILURE() << b.bytes << "-byte buffer #" << b.seq << " left";
        for (const auto& v : host.Violations()) ADD_FAILURE() << v;
    }
    std::vector<uint8_t> image;
};

// `count` distinct blocks drawn from the ranges, as a set (ascending).
inline std::set<uint32_t> RandomBad(std::mt19937& rng, uint32_t count,
                                    const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    std::set<uint32_t> out;
    uint64_t total = 0;
    for (auto [lo, hi] : ranges) total += hi - lo;
    if (count > total) count = static_cast<uint32_t>(total);
    while (out.size() < count) {
        uint64_t r = std::uniform_int_distribution<uint64_t>(0, total - 1)(rng);
        for (auto [lo, hi] : ranges) {
            if (r < hi - lo) {
                out.insert(static_cast<uint32_t>(lo + r));
                break;
            }
            r -= hi - lo;
        }
    }
    return out;
}

}  // namespace bbmtest
