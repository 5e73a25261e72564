#pragma once
// Images of the UBI container schemes, written field by field: the container header in
// block 0 (count at byte 4, entries of four little-endian words at 512 + 16p, flags at
// 752 + p; on a 16-bit device the 240 entry bytes stored pair-swapped), the image's EC
// header pages after it (UbiEcPages.h), and the maps the schemes must build, derived from the layout
// with the replacement oracle.
#include <cstdint>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "ReplacementOracle.h"

namespace testsupport {

struct UbiEntry {
    uint32_t lStart, lSize, pStart, pSize;
    uint8_t flag;  // 1 = UBI
};

inline void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Writes the header into block 0 of image (which must hold at least 1024 bytes); the
// rest of block 0 is left as it is.
inline void PutUbiContainer(std::vector<uint8_t>& image, uint32_t count, const std::vector<UbiEntry>& entries,
                            bool x16 = false) {
    PutLE32(image, 4, count);
    std::vector<uint8_t> table(240, 0);
    for (size_t p = 0; p < entries.size() && p < 15; ++p) {
        PutLE32(table, 16 * p, entries[p].lStart);
        PutLE32(table, 16 * p + 4, entries[p].lSize);
        PutLE32(table, 16 * p + 8, entries[p].pStart);
        PutLE32(table, 16 * p + 12, entries[p].pSize);
        image[752 + p] = entries[p].flag;
    }
    for (size_t i = 0; i < 240; ++i) image[512 + i] = table[x16 ? i ^ 1u : i];
}

// Logical blocks of the container: the data blocks, then each UBI partition's blank
// blocks (unbounded: the caller cuts at the logical space).
struct UbiLayout {
    uint32_t real = 1;   // header + data
    uint32_t total = 1;  // + blank blocks
    std::vector<std::pair<uint32_t, uint32_t>> blank;  // per entry: [start, end)
};

inline UbiLayout UbiLayoutOf(const std::vector<UbiEntry>& e) {
    UbiLayout l;
    for (const UbiEntry& p : e) l.real += p.lSize;
    l.total = l.real;
    for (const UbiEntry& p : e) {
        if (p.flag == 1) {
            l.blank.push_back({l.total, l.total + p.pSize - p.lSize});
            l.total += p.pSize - p.lSize;
        } else {
            l.blank.push_back({0, 0});
        }
    }
    return l;
}

// The map of one socket over imgBlocks logical blocks: data block k of entry p on the
// k-th unlisted block from PStart (unbounded, up to devBlocks), blank block j on the
// (LSize + j)-th unlisted block inside the range; none elsewhere.
inline std::vector<uint32_t> UbiExpectedMap(const std::vector<UbiEntry>& e, const std::set<uint32_t>& bad,
                                            uint32_t imgBlocks, uint32_t devBlocks) {
    std::vector<uint32_t> m(imgBlocks, kNoReplacement);
    const UbiLayout l = UbiLayoutOf(e);
    for (size_t p = 0; p < e.size(); ++p) {
        for (uint32_t k = 0; k < e[p].lSize; ++k)
            m[e[p].lStart + 1 + k] = KthUnlisted(e[p].pStart, devBlocks - e[p].pStart, bad, k, false);
        for (uint32_t b = l.blank[p].first; b < l.blank[p].second && b < imgBlocks; ++b)
            m[b] = KthUnlisted(e[p].pStart, e[p].pSize, bad, e[p].lSize + (b - l.blank[p].first), false);
    }
    return m;
}

}  // namespace testsupport
