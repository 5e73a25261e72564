#pragma once
// The FMD 5.x layout-1 layout of the MTK WCT tests: its settings and image, the map-table
// indexes of the code blocks on a socket, and the pages that name them, derived here.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MtkTestUtil.h"
#include "support/MtkWctImage.h"

namespace mtktest {

using testsupport::Fmd5Entry;
using testsupport::Fmd5Region;

constexpr uint32_t kWctMain = 2048;
constexpr uint32_t kWctSpare = 64;
constexpr size_t kWctBlockBytes = size_t{2112} * 64;

constexpr uint32_t kT = 2048 - 12;  // the map table: entries 2.. behind page 0's spare area
constexpr uint32_t kExAddr = 2048 - 64;  // the ex-header record across the end of page 0

// Partitions: 0 {0,2}, 1 {2,2} (the ex-header blocks 2 and 3), 2 {4,2} (list pages),
// 3 {6,2}, 4 {8,3} a table partition, 5 {11,2} the U-Image; the file-system partition
// 6 {16,11}: region 0 at 16 (map block 17, data 18..21), region 1 at 22 (map block 23,
// data 24..26).
inline std::map<std::string, uint32_t> Settings(uint32_t exAddr = kExAddr) {
    auto s = testsupport::WctSettings(
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 3, 0x01}, {11, 2, 0x10}, {16, 11, 0x04}}, 1, 0x500);
    s["Ex-Header Block"] = 2 | 3u << 16;
    s["Ex-Header Addr"] = exAddr;
    s["Map Table Offset"] = kT;
    return s;
}

inline const Fmd5Region kRegion0 = {1, 2, 4, 4, 64, [] {
    std::vector<uint32_t> t(40);
    for (uint32_t j = 0; j < 4; ++j) t[j] = Fmd5Entry(100 + j, j % 2);
    const uint32_t groups[] = {1, 0, 0, 1, 1, 0};
    for (uint32_t k = 4; k < 10; ++k) t[k] = Fmd5Entry(110 + k - 4, groups[k - 4]);
    for (uint32_t k = 10; k < 37; ++k) t[k] = Fmd5Entry(120 + k, 1);
    t[37] = Fmd5Entry(152, 0);
    t[38] = Fmd5Entry(151, 0);
    t[39] = Fmd5Entry(150, 1);
    return t;
}()};
inline const Fmd5Region kRegion1 = {1, 1, 3, 3, 32, {Fmd5Entry(200, 0), Fmd5Entry(201, 0), Fmd5Entry(202, 0),
                                             Fmd5Entry(210, 0), Fmd5Entry(211, 0), Fmd5Entry(220, 0)}};

inline Bytes Fmd5Image(Bytes img) {
    std::vector<uint32_t> entries(40);
    for (uint32_t i = 0; i < 40; ++i) entries[i] = i;
    testsupport::PutFmd5MapTable(img, kWctMain, 64, kT, 0, entries);
    testsupport::PutFmd5Region(img, kWctBlockBytes, 16, kRegion0);
    testsupport::PutFmd5Region(img, kWctBlockBytes, 22, kRegion1);
    return img;
}

// The map-table entry index of each code block on a socket with these bad blocks: the
// reference walk of the placement rule.
inline std::map<uint32_t, uint32_t> CodeIndexes(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> idx;
    uint32_t last = 0;
    for (uint32_t b = 0, n = 0; n < 2; ++b)
        if (bad.count(b) == 0) last = b, ++n;
    uint32_t i = last + 1;  // entries are i -> block i
    const uint32_t parts[][2] = {{2, 2}, {4, 2}, {6, 2}, {8, 3}, {11, 2}};
    for (const auto& p : parts) {
        if (p[0] == 6) i += 5;
        for (uint32_t blk = p[0]; blk < p[0] + p[1]; ++blk) {
            while (bad.count(i) != 0) ++i;
            idx[blk] = i++;
        }
    }
    return idx;
}

// The pages that name map-table entries, from the image pages (img(block, page)) and a
// socket's code-block indexes ix; phys1 = the physical block of logical 1.
using ImagePageFn = std::function<Bytes(uint32_t, uint32_t)>;

inline Bytes ExpectedRecord(const ImagePageFn& img, uint32_t exAddr, const std::map<uint32_t, uint32_t>& ix) {
    Bytes record(128);
    const uint32_t o = exAddr % 2048;
    const uint32_t first = std::min<uint32_t>(128, 2048 - o);
    std::copy_n(img(2, exAddr / 2048).begin() + o, first, record.begin());
    if (first < 128) std::copy_n(img(2, exAddr / 2048 + 1).begin(), 128 - first, record.begin() + first);
    PutLE32(record, 32, ix.at(2));
    PutLE32(record, 36, ix.at(3));
    PutLE32(record, 72, ix.at(3));
    return record;
}

// The page (block, page) of the layout, or the image page when it is not one it builds.
inline Bytes ExpectedPage(const ImagePageFn& img, uint32_t blk, uint32_t page, const std::map<uint32_t, uint32_t>& ix,
                   uint32_t phys1) {
    Bytes out = img(blk, page);
    if (blk == 4 && page == 2) {
        for (uint32_t e = 0; e < 10; ++e) PutLE32(out, 16 * e + 8, 0);
        PutLE32(out, 24, ix.at(6));
        PutLE32(out, 40, ix.at(8));
        std::memcpy(out.data() + 44, "ENFB", 4);
        PutLE32(out, 160, 3);
    } else if (blk == 4 && page == 1) {
        std::fill(out.begin() + 4, out.begin() + 268, 0);
        PutLE32(out, 4, 2);
        const uint32_t rec[] = {ix.at(6), ix.at(7), ix.at(7), ix.at(8), ix.at(10), ix.at(10)};
        for (uint32_t f = 0; f < 6; ++f) PutLE32(out, 8 + 4 * f, rec[f]);
        std::fill(out.begin() + 128, out.begin() + 144, 0xFF);
        PutLE32(out, 128, ix.at(11));
        PutLE32(out, 132, ix.at(12));
        PutLE32(out, 268, SuperBlockSum(out));
    } else if (blk == 4 && page == 0) {
        std::memcpy(out.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
        return out;  // the image's spare bytes
    } else if (blk == 8 && page == 0) {
        for (uint32_t e = 0; e < 3; ++e) PutLE32(out, 4 * e, ix.at(9 + e));
    } else if ((blk == 2 || blk == 3) && page <= 1) {
        const Bytes record = ExpectedRecord(img, kExAddr, ix);
        if (page == 0) std::copy_n(record.begin(), 64, out.begin() + 1984);
        else std::copy_n(record.begin() + 64, 64, out.begin());
    } else if (blk == 0 && page == 0) {
        const Bytes record = ExpectedRecord(img, kExAddr, ix);
        uint32_t x = 0;
        for (uint32_t w = 0; w < 32; ++w)
            x ^= record[4 * w] | record[4 * w + 1] << 8 | record[4 * w + 2] << 16 | uint32_t{record[4 * w + 3]} << 24;
        for (uint32_t r = 0; r < 8; ++r) {
            const size_t at = 64 * r + 24;
            const uint32_t v = out[at] | out[at + 1] << 8 | out[at + 2] << 16 | uint32_t{out[at + 3]} << 24;
            PutLE32(out, at, v ^ x);
            for (uint32_t j = 1; j <= 6; ++j) PutLE16(out, 64 * r + 50 + 2 * (j - 1), j < 2 ? phys1 : 0);
        }
    } else {
        return out;
    }
    ExpectedWctSpare(out, false, 0);
    return out;
}

}  // namespace mtktest
