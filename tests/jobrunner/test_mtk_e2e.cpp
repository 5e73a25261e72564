// The MTK File Trans layout end to end on four sockets with different factory bad blocks:
// every page of every device is compared with the layout derived here, the code blocks
// skipped past the socket's bad blocks, the FS blocks after their region's pattern block,
// and the pages the layout writes (boot-block list, partition list, block table, pattern
// page) built here from the image with their version-1 spare bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mtk/MtkTestUtil.h"
#include "support/JobRunner.h"
#include "support/MtkFileTransImage.h"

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

// Logical -> physical of the layout on a socket with these bad blocks.
std::map<uint32_t, uint32_t> Layout(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t j = 0; j < 10; ++j) m[j] = NthGood(bad, 0, j);
    m[kPattern] = NthGood(bad, kFsStart, 0);
    for (uint32_t k = 0; k < kFsBlocks; ++k) m[kFsStart + k] = NthGood(bad, kFsStart, k + 1);
    return m;
}

TEST(MtkFileTransJob, EveryPageOfEverySocketHoldsTheLayout) {
    const Geometry g;
    JobSpec spec;
    spec.name = "MTK File Trans";
    spec.scheme = 0x63;
    spec.settings = testsupport::MtkSettings(kParts);
    spec.image = testsupport::WithPlacementTable(PatternImage(g, 22, 5), g, kFsStart, 1, {0, 1, 2, 3, 4});
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3};
    spec.BadOf(3) = {17, 18};
    spec.BadOf(4) = {5, 16};
    spec.selectBlocks = 32;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);

    auto imagePage = [&](uint32_t blk, uint32_t page) {
        const size_t at = (size_t{blk} * g.pagesPerBlock + page) * g.PageBytes();
        return Bytes(spec.image.begin() + static_cast<long>(at), spec.image.begin() + static_cast<long>(at + g.PageBytes()));
    };
    for (int hs = 1; hs <= 4; ++hs) {
        SCOPED_TRACE("host socket " + std::to_string(hs));
        const std::set<uint32_t>& bad = spec.BadOf(hs);
        const std::map<uint32_t, uint32_t> map = Layout(bad);
        std::map<uint32_t, Bytes> want;  // row -> page
        for (const auto& [logical, phys] : map)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                Bytes page = imagePage(logical, p);
                if (logical == 0 && p == 0) {
                    for (uint32_t rec = 0; rec < 8; ++rec)
                        for (uint32_t j = 1; j <= 6; ++j)
                            PutLE16(page, 64 * rec + 50 + 2 * (j - 1), j < 4 ? map.at(j) : 0);
                    ExpectedV1Spare(page, false, 0);
                } else if (logical == 4 && p == g.pagesPerBlock - 1) {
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
                    const uint32_t v = 12 + static_cast<uint32_t>(std::count_if(
                                                 bad.begin(), bad.end(), [](uint32_t b) { return b >= 16 && b < 272; }));
                    PutLE32(page, 64, v);
                    PutLE32(page, 320, v);
                    ExpectedV1Spare(page, true, v);
                }
                want[phys * g.pagesPerBlock + p] = page;
            }
        const DeviceContents& dev = r.Socket(hs);
        for (uint32_t b = 0; b < 32; ++b) {
            if (bad.count(b) != 0) continue;
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                const auto it = want.find(b * g.pagesPerBlock + p);
                const Bytes expected = it == want.end() ? Bytes(g.PageBytes(), 0xFF) : it->second;
                ASSERT_EQ(dev.Page(b, p), expected) << "block " << b << " page " << p;
            }
        }
    }
}

}  // namespace
