// "ST Skip Bad Blocks" (0x11d) end to end on a 256-block FMND1G08U3B: the skip layout, the
// main (Bbt0) and mirror (1tbB) table blocks with the target's signature pages as fixed
// bytes and the bitmap page as data, BCH-18 parity, data, parity; the placement cases; the
// main table programmed first; and the read-back of tables an earlier job left.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TableJobUtil.h"
#include "codecs/SkipTableBch.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::ImagePage;
using tablejob::ExpectClean;
using tablejob::HasLine;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kBlocks = 256;
constexpr uint32_t kPageBytes = 2112;

Page Bytes(std::initializer_list<int> b) {
    Page p;
    for (int v : b) p.push_back(uint8_t(v));
    return p;
}

// The signature pages, byte for byte as the target's U-Boot writes them.
Page Signature(bool main) {
    Page p(kPageBytes, 0xFF);
    const Page head = main ? Bytes({0x42, 0x62, 0x74, 0x30, 0x01}) : Bytes({0x31, 0x74, 0x62, 0x42, 0x01});
    std::copy(head.begin(), head.end(), p.begin());
    for (int i = 8; i < 16; ++i) p[i] = 0x10;
    for (int i = 16; i < 20; ++i) p[i] = 0x20;
    const char* vendor = "STMicroelectronics U-Boot (stm24_0120)";
    std::memcpy(p.data() + 20, vendor, 38);
    p[58] = 0x00;
    const Page first = main ? Bytes({0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D,
                                     0x64, 0xF0, 0x28, 0xFA, 0xB5, 0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51,
                                     0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59})
                            : Bytes({0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A,
                                     0x5A, 0xA8, 0x9D, 0x02, 0x53, 0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5,
                                     0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05});
    std::copy(first.begin(), first.end(), p.begin() + 1024);
    const Page second = Bytes({0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2,
                               0x8E, 0x2A, 0x3E, 0xE1, 0xBA, 0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65,
                               0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30});
    std::copy(second.begin(), second.end(), p.begin() + 2080);
    return p;
}

// The bitmap page: the first kilobyte with its parity, then 1024 bytes of 0xFF and theirs.
Page Bitmap(const std::set<uint32_t>& bad) { return tablejob::Bch18Page(tablejob::BitmapData(bad)); }

uint32_t Up(const std::set<uint32_t>& bad, uint32_t k) { return testsupport::KthUnlisted(0, kBlocks, bad, k, false); }
uint32_t Down(const std::set<uint32_t>& bad, uint32_t k) { return testsupport::KthUnlisted(0, kBlocks, bad, k, true); }

JobSpec StJob() {
    JobSpec spec;
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0x11d;
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 21);
    spec.windowBlocks = 32;
    spec.selectBlocks = 12;
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

// Every page against the layout for the blocks each socket counts bad.
void ExpectLayout(const JobSpec& spec, const JobResult& r, const std::array<std::set<uint32_t>, 4>& bad,
                  const std::set<int>& failed = {}) {
    tablejob::ExpectDevices(
        spec, r,
        [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
            const std::set<uint32_t>& b = bad[size_t(s - 1)];
            for (uint32_t copy = 0; copy < 2; ++copy) {
                if (blk != Down(b, copy)) continue;
                if (p == 0) return Bitmap(b);
                if (p == 63) return Signature(copy == 0);
                return std::nullopt;
            }
            for (uint32_t L = 0; L < 12; ++L)
                if (Up(b, L) == blk) return ImagePage(spec, L, p);
            return std::nullopt;
        },
        failed);
}

// Host socket 1: last block bad (main 254, mirror 253); 2: 253 and 254 (main 255, mirror
// 252); 3: 5 and 6; 4: none. The second power-up reads the tables written.
TEST(StBbtJob, TablesInTheTwoHighestGoodBlocksAndReadBack) {
    JobSpec spec = StJob();
    spec.BadOf(1) = {255};
    spec.BadOf(2) = {253, 254};
    spec.BadOf(3) = {5, 6};
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(spec, r, spec.bad);
    EXPECT_TRUE(HasLine(r, "PreProgram (BB-table) Block # 255 "));
    // By hand: the bitmap's byte 1 with blocks 5 and 6 bad; the main page's head.
    EXPECT_EQ(r.Socket(3).Page(255, 0)[1], 0xC3);
    EXPECT_EQ(r.Socket(2).Page(255, 63)[0], 0x42);
    EXPECT_EQ(r.Socket(2).Page(252, 63)[0], 0x31);
}

// Three of the last four blocks bad: that socket fails, the others go on.
TEST(StBbtJob, ThreeBadInTheLastFourFailsTheSocket) {
    JobSpec spec = StJob();
    spec.BadOf(2) = {252, 253, 255};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(HasLine(r, "Can't find the block for bad block table in the last 4 blocks on SKT 2. "));
    ASSERT_FALSE(r.fails.empty());
    EXPECT_EQ(r.fails[0].mask, 1u << 2);
    EXPECT_TRUE(r.Failed(2));
    ExpectLayout(spec, r, spec.bad, {2});
}

// Devices an earlier job programmed: host socket 1's main table lists 7, socket 2's main
// table sits in 254 (255 bad) and lists 3 and 255, socket 3's lists nothing, socket 4's
// lists 9. With "bad block detection" 1 and 2 the lists replace the factory marks.
class StBbtReadBack : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StBbtReadBack, ReprogrammedDevicesKeepTheirLists) {
    JobSpec spec = StJob();
    spec.settings["bad block detection"] = GetParam();
    spec.BadOf(2) = {255};
    const std::array<std::set<uint32_t>, 4> lists = {std::set<uint32_t>{7}, {3, 255}, {}, {9}};
    spec.prepare = [&](Bench& b) {
        for (int s = 1; s <= 4; ++s) {
            const uint32_t at = s == 2 ? 254 : 255;
            b.nand(s).SetPage(at, 0, Bitmap(lists[size_t(s - 1)]));
            b.nand(s).SetPage(at, 63, Signature(true));
        }
    };
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(spec, r, lists);
}

INSTANTIATE_TEST_SUITE_P(Detection, StBbtReadBack, ::testing::Values(1u, 2u),
                         [](const auto& info) { return "Detection" + std::to_string(info.param); });

// A second job on the same algorithm object over fresh devices with other bad blocks:
// their lists come from their factory marks alone, nothing from the first job's tables.
TEST(StBbtJob, SecondJobOnFreshDevicesInheritsNothing) {
    JobSpec spec = StJob();
    spec.BadOf(1) = {255};
    spec.BadOf(2) = {5, 6};
    spec.BadOf(3) = {4, 254};
    const JobSpec fresh = tablejob::SecondJobOnFreshDevices(spec, {std::set<uint32_t>{}, {254}, {3}, {7, 253}});
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(fresh, r, fresh.bad);
}

// Fresh devices only, though host socket 1 carries a mirror table (1tbB only) and socket
// 2 a main table whose bitmap had a bit flipped after coding: both count as fresh, the
// factory marks are scanned ("bad block detection" 2) and nobody fails.
TEST(StBbtJob, MirrorOnlyAndFlippedBitmapCountAsFresh) {
    JobSpec spec = StJob();
    spec.BadOf(3) = {4};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.prepare = [&](Bench& b) {
        b.nand(1).SetPage(254, 0, Bitmap({8}));
        b.nand(1).SetPage(254, 63, Signature(false));
        Page flipped = Bitmap({8});
        flipped[3] = uint8_t(flipped[3] & ~0x03u);  // block 12 listed too, parity left as it was
        b.nand(2).SetPage(255, 0, flipped);
        b.nand(2).SetPage(255, 63, Signature(true));
    };
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(spec, r, spec.bad);
}

// Reprogrammed devices mixed with a fresh one: the reprogrammed sockets fail (program),
// the fresh one is programmed by its factory marks.
TEST(StBbtJob, MixedBatchFailsTheReprogrammedOnes) {
    JobSpec spec = StJob();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    spec.prepare = [&](Bench& b) {
        for (int s : {1, 2}) {
            b.nand(s).SetPage(255, 0, Bitmap({}));
            b.nand(s).SetPage(255, 63, Signature(true));
        }
    };
    const JobResult r = RunJob(spec);
    // Host sockets 1 and 2 are socket indexes 3 and 2: mask 12.
    EXPECT_TRUE(HasLine(r, "BYTE 12 will to disable re-program ones"));
    ASSERT_FALSE(r.fails.empty());
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(r.fails[0].mask, 12u);
    EXPECT_TRUE(r.Failed(1));
    EXPECT_TRUE(r.Failed(2));
    EXPECT_FALSE(r.Failed(3));
    EXPECT_FALSE(r.Failed(4));
    EXPECT_EQ(r.Socket(4).Page(255, 63), Signature(true));
    EXPECT_EQ(r.Socket(3).Page(254, 63), Signature(false));
}

}  // namespace
