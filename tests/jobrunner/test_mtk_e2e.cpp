// The MTK File Trans layout end to end on four sockets with different factory bad blocks:
// every page of every device is compared with the layout derived here, the code blocks
// skipped past the socket's bad blocks, the FS blocks after their region's pattern block,
// and the pages the layout writes (boot-block list, partition list, block table, pattern
// page) built here from the image with their version-1 spare bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mtk/MtkTestUtil.h"
#include "support/JobRunner.h"
#include "support/MtkFileTransImage.h"
#include "support/MtkWctImage.h"
#include "mtk/MtkWctFmd5Layout.h"

using namespace jobrun;
using mtktest::Bytes;
using mtktest::ExpectedV1Spare;
using mtktest::PutLE16;
using mtktest::PutLE32;

namespace {

// Code partitions 0..3 and 4..9 (a block table in block 4), the FS area of one region
// from block 16 with five FS blocks (placement values 0..4); its pattern block is logical
// 21 and the table lies in image block 22.
const std::vector<testsupport::MtkPartition> kParts = {{0, 4, 1, 0}, {4, 6, 1, 1}, {16, 256, 0, 5}};
constexpr uint32_t kFsStart = 16;
constexpr uint32_t kFsBlocks = 5;
constexpr uint32_t kPattern = 21;

// The (n + 1)-th block from `from` up that is not bad.
uint32_t NthGood(const std::set<uint32_t>& bad, uint32_t from, uint32_t n) {
    for (uint32_t b = from;; ++b)
        if (bad.count(b) == 0 && n-- == 0) return b;
}

// The job ran through without a report.
void ExpectCleanJob(const JobResult& r) {
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
}

Bytes ImagePageOf(const JobSpec& spec, uint32_t blk, uint32_t page) {
    const Geometry& g = spec.geometry;
    const size_t at = (size_t{blk} * g.pagesPerBlock + page) * g.PageBytes();
    return Bytes(spec.image.begin() + static_cast<long>(at), spec.image.begin() + static_cast<long>(at + g.PageBytes()));
}

// Every page of the good blocks below `blocks` of every socket: the page of the layout
// want(host socket, map logical -> physical, logical, page), erased where no logical
// block of map lies.
void ExpectDevices(const JobResult& r, const JobSpec& spec, uint32_t blocks,
                   const std::function<std::map<uint32_t, uint32_t>(const std::set<uint32_t>&)>& layout,
                   const std::function<Bytes(const std::set<uint32_t>&, const std::map<uint32_t, uint32_t>&, uint32_t,
                                             uint32_t)>& page) {
    const Geometry& g = spec.geometry;
    for (int hs = 1; hs <= 4; ++hs) {
        SCOPED_TRACE("host socket " + std::to_string(hs));
        const std::set<uint32_t>& bad = spec.BadOf(hs);
        const std::map<uint32_t, uint32_t> map = layout(bad);
        std::map<uint32_t, Bytes> want;  // row -> page
        for (const auto& [logical, phys] : map)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) want[phys * g.pagesPerBlock + p] = page(bad, map, logical, p);
        const DeviceContents& dev = r.Socket(hs);
        for (uint32_t b = 0; b < blocks; ++b) {
            if (bad.count(b) != 0) continue;
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                const auto it = want.find(b * g.pagesPerBlock + p);
                const Bytes expected = it == want.end() ? Bytes(g.PageBytes(), 0xFF) : it->second;
                ASSERT_EQ(dev.Page(b, p), expected) << "block " << b << " page " << p;
            }
        }
    }
}

// The pattern value of the region from `first`: its bad blocks + 12.
uint32_t PatternValue(const std::set<uint32_t>& bad, uint32_t first) {
    return 12 + static_cast<uint32_t>(std::count_if(bad.begin(), bad.end(),
                                                    [first](uint32_t b) { return b >= first && b < first + 256; }));
}

// Logical -> physical of the layout on a socket with these bad blocks.
std::map<uint32_t, uint32_t> Layout(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t j = 0; j < 10; ++j) m[j] = NthGood(bad, 0, j);
    m[kPattern] = NthGood(bad, kFsStart, 0);
    for (uint32_t k = 0; k < kFsBlocks; ++k) m[kFsStart + k] = NthGood(bad, kFsStart, k + 1);
    return m;
}

TEST(MtkFileTransJob, EveryPageOfEverySocketHoldsTheLayout) {
    JobSpec spec;
    spec.name = "MTK File Trans";
    spec.scheme = 0x63;
    spec.settings = testsupport::MtkSettings(kParts);
    spec.image = testsupport::WithPlacementTable(PatternImage(spec.geometry, 22, 5), spec.geometry, kFsStart, 1,
                                                 {0, 1, 2, 3, 4});
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3};
    spec.BadOf(3) = {17, 18};
    spec.BadOf(4) = {5, 16};
    spec.selectBlocks = 32;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanJob(r);
    const uint32_t last = spec.geometry.pagesPerBlock - 1;
    ExpectDevices(r, spec, 32, Layout, [&](const std::set<uint32_t>& bad, const std::map<uint32_t, uint32_t>& map,
                                           uint32_t logical, uint32_t p) {
        Bytes page = ImagePageOf(spec, logical, p);
        if (logical == 0 && p == 0) {
            for (uint32_t rec = 0; rec < 8; ++rec)
                for (uint32_t j = 1; j <= 6; ++j) PutLE16(page, 64 * rec + 50 + 2 * (j - 1), j < 4 ? map.at(j) : 0);
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 4 && p == last) {
            PutLE32(page, 8, map.at(4));
            std::copy_n("ENFB", 4, page.begin() + 12);
            for (uint32_t rec = 1; rec < 10; ++rec) PutLE32(page, 16 * rec + 8, 0);
            PutLE16(page, 160, 1);
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 4 && p == 0) {
            // Logical 5..10: partition 2's blocks after the table and the next one.
            for (uint32_t e = 0; e < 6; ++e) PutLE32(page, 4 * e, NthGood(bad, 0, 5 + e));
            ExpectedV1Spare(page, false, 0);
        } else if (logical == kPattern && p == 0) {
            const uint32_t v = PatternValue(bad, kFsStart);
            PutLE32(page, 64, v);
            PutLE32(page, 320, v);
            ExpectedV1Spare(page, true, v);
        }
        return page;
    });
}

}  // namespace

namespace {

// FDM 4.5: code partitions 0..9, 10..19 (the super block in block 10), 20..29 with 16
// reserved (a block table in block 20) and 36..43; the FS area from block 48 without FS
// blocks, its pattern block logical 48.
const std::vector<testsupport::MtkPartition> kFdmParts = {
    {0, 10, 1, 0, 0}, {10, 10, 1, 0, 0}, {20, 10, 1, 1, 16}, {36, 8, 1, 2, 0}, {48, 256, 0, 0, 0}};

std::map<uint32_t, uint32_t> FdmLayout(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t j = 0; j < 20; ++j) m[j] = NthGood(bad, 0, j);
    for (uint32_t i = 0; i < 10; ++i) m[20 + i] = NthGood(bad, m[19] + 1, i);
    for (uint32_t i = 0; i < 8; ++i) m[36 + i] = NthGood(bad, m[20] + 16, i);
    m[48] = NthGood(bad, 48, 0);
    return m;
}

TEST(MtkFdm45Job, EveryPageOfEverySocketHoldsTheLayoutAndNoRemainderIsWritten) {
    JobSpec spec;
    spec.name = "MTK FDM 4.5";
    spec.scheme = 0x9D;
    spec.settings = testsupport::MtkFdm45Settings(kFdmParts, 1, 0);
    spec.image = PatternImage(spec.geometry, 49, 7);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {25};
    spec.BadOf(3) = {3, 37};
    spec.BadOf(4) = {21, 22, 49};
    spec.selectBlocks = 64;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanJob(r);
    ExpectDevices(r, spec, 64, FdmLayout, [&](const std::set<uint32_t>& bad, const std::map<uint32_t, uint32_t>& map,
                                              uint32_t logical, uint32_t p) {
        auto phys = [&](uint32_t j) {
            const auto it = map.find(j);
            return it == map.end() ? 0xFFFFFFFFu : it->second;
        };
        Bytes page = ImagePageOf(spec, logical, p);
        if (logical == 0 && p == 0) {
            for (uint32_t rec = 0; rec < 8; ++rec)
                for (uint32_t j = 1; j <= 6; ++j) PutLE16(page, 64 * rec + 50 + 2 * (j - 1), phys(j));
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 10 && p == 0) {
            std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, page.begin());
        } else if (logical == 10 && p == 1) {
            PutLE32(page, 4, 2);
            std::fill(page.begin() + 8, page.begin() + 268, 0);
            const uint32_t rec3[] = {phys(20), phys(29), phys(20) + 15};
            const uint32_t rec4[] = {phys(36), phys(43), phys(43)};
            for (int f = 0; f < 3; ++f) {
                PutLE32(page, 8 + 4 * f, rec3[f]);
                PutLE32(page, 20 + 4 * f, rec4[f]);
            }
            std::fill(page.begin() + 128, page.begin() + 144, 0xFF);
            PutLE32(page, 268, mtktest::SuperBlockSum(page));
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 10 && p == 2) {
            PutLE32(page, 8, phys(20));
            std::copy_n("ENFB", 4, page.begin() + 12);
            PutLE32(page, 24, phys(36));
            std::copy_n("RESB", 4, page.begin() + 28);
            for (uint32_t rr = 4; rr < 12; ++rr) PutLE32(page, 16 * (rr - 2) + 8, 0);
            PutLE32(page, 160, 2);
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 20 && p == 0) {
            // Logical 21..30; 30 is the reserved remainder: no block.
            for (uint32_t e = 0; e < 10; ++e) PutLE32(page, 4 * e, phys(21 + e));
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 48 && p == 0) {
            const uint32_t v = PatternValue(bad, 48);
            PutLE32(page, 64, v);
            PutLE32(page, 320, v);
            ExpectedV1Spare(page, true, v);
        }
        return page;
    });
}

}  // namespace

namespace {

// MTK WCT, FMD 4.x, layout 3: code partitions 0..3, 4..7 (the list in block 4's last
// page) and 8..11 (a block table in block 8); the FS area logical 12..14 with one region
// from physical block 16, its pattern block logical 15; the map table in image block 16,
// the pattern template in block 15's last page.
constexpr uint32_t kWctFsL = 12;
constexpr uint32_t kWctFsP = 16;

std::map<uint32_t, uint32_t> WctLayout(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t j = 0; j < kWctFsL; ++j) m[j] = NthGood(bad, 0, j);
    m[kWctFsL + 3] = NthGood(bad, kWctFsP, 0);
    for (uint32_t j = 0; j < 3; ++j) m[kWctFsL + j] = NthGood(bad, kWctFsP, 1 + j);
    return m;
}

// The two bytes of every 16-bit unit swapped (16-bit devices hold the layout's words so).
Bytes Swapped(Bytes page, bool swap16) {
    for (size_t k = 0; swap16 && k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
    return page;
}

void RunWctFmd4Job(const Geometry& geometry) {
    JobSpec spec;
    spec.name = "MTK WCT FMD 4.x";
    spec.scheme = 0xB2;
    spec.geometry = geometry;
    const Geometry& g = spec.geometry;
    const bool x16 = g.busWidth == 16;
    const size_t table = size_t{16} * g.BlockBytes();
    spec.settings = testsupport::WithFmd4Area(testsupport::WctSettings({{0, 4}, {4, 4}, {8, 4, 0x01}}, 3), kWctFsL,
                                              kWctFsP, 256, static_cast<uint32_t>(table));
    spec.image = PatternImage(g, 17, 9);
    testsupport::PutFmd4MapTable(spec.image, g.BlockBytes(), table, {0, 1, 2}, x16);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3};
    spec.BadOf(3) = {16, 17};
    spec.BadOf(4) = {9, 20};
    spec.selectBlocks = 32;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanJob(r);
    const uint32_t last = g.pagesPerBlock - 1;
    ExpectDevices(r, spec, 32, WctLayout, [&](const std::set<uint32_t>& bad, const std::map<uint32_t, uint32_t>& map,
                                              uint32_t logical, uint32_t p) {
        // Built in the words' order, stored with their bytes swapped on a 16-bit device.
        Bytes page = Swapped(ImagePageOf(spec, logical, p), x16);
        if (logical == 0 && p == 0) {
            for (uint32_t rec = 0; rec < 8; ++rec)
                for (uint32_t j = 1; j <= 6; ++j) PutLE16(page, 64 * rec + 50 + 2 * (j - 1), j < 4 ? map.at(j) : 0);
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 4 && p == last) {
            PutLE32(page, 8, map.at(4));
            PutLE32(page, 24, map.at(8));
            std::copy_n("ENFB", 4, page.begin() + 28);
            for (uint32_t rec = 2; rec < 10; ++rec) PutLE32(page, 16 * rec + 8, 0);
            PutLE32(page, 160, 2);
            ExpectedV1Spare(page, false, 0);
        } else if (logical == 8 && p == 0) {
            for (uint32_t e = 0; e < 4; ++e) PutLE32(page, 4 * e, map.at(9 + e));  // the last: FS block 0
            ExpectedV1Spare(page, false, 0);
        } else if (logical == kWctFsL + 3 && p == 0) {
            page = Swapped(ImagePageOf(spec, 15, last), x16);
            const uint32_t v = PatternValue(bad, kWctFsP);
            PutLE32(page, 64, v);
            PutLE32(page, 320, v);
            mtktest::ExpectedWctSpare(page, true, v);
        }
        return Swapped(page, x16);
    });
}

TEST(MtkWctJob, Fmd4Layout3EveryPageOfEverySocketHoldsTheLayout) { RunWctFmd4Job(Geometry::Fmnd1g08u3b()); }

// The same layout on a 16-bit device: the image's words and the rebuilt pages' words
// with their bytes swapped, the map table read back through the swap.
TEST(MtkWctJob, Fmd4Layout3On16BitDevicesRoundTripsTheSwappedWords) { RunWctFmd4Job(Geometry::Large2048x16()); }

}  // namespace

namespace {

// MTK WCT, FMD 5.x, layout 1 (tests/mtk/MtkWctFmd5Layout.h): the code blocks on the
// map-table entries (entry i names block i), the regions' data blocks on their table's
// blocks or their group's reserves, the map blocks on the top good group-0 entries.
struct Fmd5Socket {
    std::set<uint32_t> bad;
    std::map<uint32_t, uint32_t> fs;  // logical -> physical of the file-system blocks
    // Mapping-table patches: (block, byte) -> 16-bit value.
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> patches;
};

const Fmd5Socket kFmd5Sockets[4] = {
    {{}, {}, {}},
    // Data 0 of region 0 (group 0): reserve 4 is group 1, reserve 5 (111) taken: slot 2.
    {{1, 100}, {{18, 111}}, {{{17, 0}, 2}, {{17, 48}, 3}}},
    // The map-block candidate 151 is bad; region 1's data 1 takes reserve 3 (210): slot 3.
    {{12, 151, 201}, {{17, 152}, {25, 210}}, {{{23, 2}, 3}, {{23, 16}, 4}}},
    // Data 3 of region 0 (group 1) takes reserve 4 (110): slot 2.
    {{7, 8, 103}, {{21, 110}}, {{{17, 6}, 2}, {{17, 50}, 3}}},
};

std::map<uint32_t, uint32_t> Fmd5Map(const Fmd5Socket& sk) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t j = 0; j < 2; ++j) m[j] = NthGood(sk.bad, 0, j);
    for (const auto& [blk, i] : mtktest::CodeIndexes(sk.bad)) m[blk] = i;
    const uint32_t fs[][2] = {{17, 151}, {18, 100}, {19, 101}, {20, 102}, {21, 103},
                              {23, 220}, {24, 200}, {25, 201}, {26, 202}};
    for (const auto& f : fs) m[f[0]] = f[1];
    for (const auto& [l, p] : sk.fs) m[l] = p;
    return m;
}

TEST(MtkWctJob, Fmd5Layout1EveryPageOfEverySocketHoldsTheLayout) {
    JobSpec spec;
    spec.name = "MTK WCT FMD 5.x";
    spec.scheme = 0xB2;
    spec.settings = mtktest::Settings();
    spec.image = mtktest::Fmd5Image(PatternImage(spec.geometry, 27, 11));
    for (int hs = 1; hs <= 4; ++hs) spec.BadOf(hs) = kFmd5Sockets[4 - hs].bad;
    spec.selectBlocks = 27;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanJob(r);
    const mtktest::ImagePageFn img = [&](uint32_t b, uint32_t p) { return ImagePageOf(spec, b, p); };
    auto socketOf = [](const std::set<uint32_t>& bad) -> const Fmd5Socket& {
        for (const Fmd5Socket& sk : kFmd5Sockets)
            if (sk.bad == bad) return sk;
        return kFmd5Sockets[0];
    };
    ExpectDevices(
        r, spec, 256, [&](const std::set<uint32_t>& bad) { return Fmd5Map(socketOf(bad)); },
        [&](const std::set<uint32_t>& bad, const std::map<uint32_t, uint32_t>& map, uint32_t logical, uint32_t p) {
            const Fmd5Socket& sk = socketOf(bad);
            if ((logical == 17 || logical == 23) && p == 0) {
                Bytes page = img(logical, p);
                for (const auto& [at, v] : sk.patches)
                    if (at.first == logical) PutLE16(page, at.second, v);
                mtktest::ExpectedWctSpare(page, true, 0, false);
                return page;
            }
            return mtktest::ExpectedPage(img, logical, p, mtktest::CodeIndexes(bad), map.at(1));
        });
}

}  // namespace

namespace {

// MTK WCT V306, layout 1 without a file-system partition (FMD 4.x): partitions 0 {0,2},
// 1 {2,2} (ex-header blocks 2 and 3, the record at 1984), 2 {4,2} (list pages), 3 {6,2},
// 4 {8,3} rotated (a table partition), 5 {11,2} the U-Image, 6 {13,2} the B-Image; the
// code blocks skip bad blocks, five good blocks left free in front of partition 3.
std::map<uint32_t, uint32_t> V306Layout(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t b = 0; b < 15; ++b) m[b] = NthGood(bad, 0, b < 6 ? b : b + 5);
    return m;
}

TEST(MtkWctJob, V306Layout1EveryPageOfEverySocketHoldsTheLayout) {
    JobSpec spec;
    spec.name = "MTK WCT V306";
    spec.scheme = 0xB9;
    spec.settings = testsupport::WctSettings(
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 3, 0x40}, {11, 2, 0x10}, {13, 2, 0x80}}, 1, 0x400);
    spec.settings["Ex-Header Block"] = 2 | 3u << 16;
    spec.settings["Ex-Header Addr"] = 1984;
    spec.image = PatternImage(spec.geometry, 15, 13);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {1};
    spec.BadOf(3) = {6, 12};
    spec.BadOf(4) = {3, 4, 19};
    spec.selectBlocks = 32;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanJob(r);
    ExpectDevices(r, spec, 32, V306Layout, [&](const std::set<uint32_t>&, const std::map<uint32_t, uint32_t>& map,
                                               uint32_t logical, uint32_t p) {
        Bytes page = ImagePageOf(spec, logical, p);
        auto bv = [&](uint32_t b) { return map.at(b); };
        if (logical == 0 && p == 0) {
            // The record of block 2 with its block fields, XORed into each boot record's +24.
            Bytes rec(128);
            std::copy_n(ImagePageOf(spec, 2, 0).begin() + 1984, 64, rec.begin());
            std::copy_n(ImagePageOf(spec, 2, 1).begin(), 64, rec.begin() + 64);
            PutLE32(rec, 32, bv(2));
            PutLE32(rec, 36, bv(3));
            PutLE32(rec, 72, bv(3));
            uint32_t x = 0;
            for (uint32_t w = 0; w < 32; ++w)
                x ^= rec[4 * w] | rec[4 * w + 1] << 8 | rec[4 * w + 2] << 16 | uint32_t{rec[4 * w + 3]} << 24;
            for (uint32_t r8 = 0; r8 < 8; ++r8) {
                const size_t at = 64 * r8 + 24;
                PutLE32(page, at, (page[at] | page[at + 1] << 8 | page[at + 2] << 16 | uint32_t{page[at + 3]} << 24) ^ x);
                for (uint32_t j = 1; j <= 6; ++j) PutLE16(page, 64 * r8 + 50 + 2 * (j - 1), j < 2 ? bv(1) : 0);
            }
        } else if ((logical == 2 || logical == 3) && p == 0) {
            PutLE32(page, 2016, bv(2));
            PutLE32(page, 2020, bv(3));
        } else if ((logical == 2 || logical == 3) && p == 1) {
            PutLE32(page, 8, bv(3));
        } else if (logical == 4 && p == 0) {
            std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, page.begin());
            return page;
        } else if (logical == 4 && p == 1) {
            std::fill(page.begin() + 4, page.begin() + 268, 0);
            PutLE32(page, 4, 2);
            const uint32_t rec[] = {bv(6), bv(7), bv(7), bv(8), bv(10), bv(10), 0, 0, 0};
            for (uint32_t f = 0; f < 6; ++f) PutLE32(page, 8 + 4 * f, rec[f]);
            const uint32_t extra[] = {bv(11), bv(12), bv(13), bv(14)};
            for (uint32_t f = 0; f < 4; ++f) PutLE32(page, 128 + 4 * f, extra[f]);
            PutLE32(page, 268, mtktest::SuperBlockSum(page));
        } else if (logical == 4 && p == 2) {
            for (uint32_t e = 0; e < 10; ++e)
                if (e != 3) PutLE32(page, 16 * e + 8, 0);
            PutLE32(page, 24, bv(6));
            PutLE32(page, 40, bv(8));
            PutLE32(page, 160, 3);
        } else if (logical == 8 && p == 0) {
            for (uint32_t e = 0; e < 3; ++e) PutLE32(page, 4 * e, bv(9 + e));
        } else {
            return page;
        }
        ExpectedV1Spare(page, false, 0);
        return page;
    });
}

}  // namespace
