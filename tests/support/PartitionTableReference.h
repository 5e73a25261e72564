#pragma once
// The paired-plane partition table layout derived from its definition, shared by the
// scheme and job tests: each socket's map from pairs (a pair is good when neither block
// is bad; the leading area takes the good pairs from pair 0, the table partition and then
// the free pool those from pair T / 2), the bad-pair count, and each table page patched
// from the field table with the 13-byte sector code at its spare offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "codecs/Ecc13BBch.h"

namespace ptref {

constexpr uint32_t kBlocks = 4096;
constexpr uint32_t kPpb = 128;
constexpr uint32_t kMain = 4096;
constexpr uint32_t kSpare = 128;
constexpr uint32_t kPage = kMain + kSpare;
constexpr uint32_t kNo = 0xFFFFFFFFu;

struct Layout {
    uint32_t T = 64, L = 3776, D = 112, F = 208;
};

// The map a socket gets; fits is false when the table partition's last block or the last
// programmed block lands past the device end.
struct Reference {
    Layout lay;
    std::set<uint32_t> bad;
    std::vector<uint32_t> map = std::vector<uint32_t>(kBlocks, kNo);
    uint32_t freePairs = 0;
    uint32_t badPairBlocks = 0;
    bool fits = true;

    Reference(const Layout& l, const std::set<uint32_t>& b, uint32_t progBlocks) : lay(l), bad(b) {
        auto goodPairsFrom = [&](uint32_t first) {
            std::vector<uint32_t> g;
            for (uint32_t q = first; q < kBlocks / 2; ++q)
                if (bad.count(2 * q) == 0 && bad.count(2 * q + 1) == 0) g.push_back(q);
            return g;
        };
        auto place = [&](uint32_t k, const std::vector<uint32_t>& g, size_t q) {
            const uint32_t phys = q < g.size() ? 2 * g[q] : kBlocks + 2 * static_cast<uint32_t>(q - g.size());
            map[k] = phys;
            map[k + 1] = phys + 1;
        };
        const std::vector<uint32_t> low = goodPairsFrom(0);
        for (uint32_t k = 0; k < l.T; k += 2) place(k, low, k / 2);
        const std::vector<uint32_t> high = goodPairsFrom(l.T / 2);
        const uint32_t poolStart = kBlocks - l.F;
        for (uint32_t k = l.T; k < poolStart; k += 2) place(k, high, (k - l.T) / 2);
        if (map[l.T + l.L - 1] >= kBlocks) fits = false;
        if (fits) {
            for (uint32_t k = poolStart; k < kBlocks; k += 2) {
                const size_t q = (k - l.T) / 2;
                place(k, high, q);
                if (q >= high.size()) break;
                ++freePairs;
            }
        }
        if (progBlocks > 0 && map[progBlocks - 1] >= kBlocks) fits = false;
        std::set<uint32_t> pairs;
        for (uint32_t x : bad)
            if (x >= l.T) pairs.insert(x / 2);
        badPairBlocks = 2 * static_cast<uint32_t>(pairs.size());
    }
    uint32_t Good() const { return kBlocks - lay.T - badPairBlocks; }
    uint32_t At(uint64_t k) const { return k < kBlocks ? map[k] : kNo; }
};

inline void Field(std::vector<uint8_t>& page, uint32_t off, uint32_t v) {
    page[off] = static_cast<uint8_t>(v);
    page[off + 1] = static_cast<uint8_t>(v >> 8);
    page[off + 2] = 0;
    page[off + 3] = 0;
}

inline void Code(std::vector<uint8_t>& page, uint32_t k) {
    std::vector<uint8_t> m(page.begin() + 512 * k, page.begin() + 512 * (k + 1));
    m.insert(m.end(), page.begin() + kMain + 16 * k, page.begin() + kMain + 16 * k + 3);
    ASSERT_TRUE(Ecc_13B_BCH(m.data(), page.data() + kMain + 16 * k + 3, 515));
}

// What socket ref's table page (blk, page) holds, from the image page and the reference.
inline std::vector<uint8_t> ExpectedPage(const Reference& r, const uint8_t* image, uint32_t blk, uint32_t page) {
    std::vector<uint8_t> p(image, image + kPage);
    const uint32_t T = r.lay.T;
    if (blk < T || blk >= T + 8) return p;
    const uint32_t e = (blk - T) / 2 * 64 + page / 2;  // 64 page pairs per block pair
    if (e > 235) return p;
    const uint64_t first = uint64_t{r.lay.D} + 16 * e;
    if (page % 2 == 1) {
        for (uint32_t m = 0; m < 8; ++m) Field(p, 16 + 4 * m, r.At(first + 2 * m));
        Code(p, 0);
        return p;
    }
    for (uint32_t m = 0; m < 24; ++m) Field(p, 12 + 4 * m, r.At(64 + 2 * m));
    for (uint32_t m = 0; m < 8; ++m) Field(p, 1208 + 4 * m, r.At(first + 2 * m));
    Field(p, 1804, r.At(blk & ~1u));
    Field(p, 3284, r.Good());
    Field(p, 3288, r.badPairBlocks);
    if (e == 235) {
        Field(p, 2256, r.freePairs);
        for (uint32_t j = 0; j < r.freePairs; ++j) Field(p, 2260 + 4 * j, r.At(kBlocks - r.lay.F + 2 * j));
        for (uint32_t k = 0; k < 8; ++k) Code(p, k);
    } else {
        for (uint32_t k : {0u, 2u, 3u, 6u}) Code(p, k);
    }
    return p;
}

}  // namespace ptref
