// "Multi-Partition w NFC an BBT" (0xa0) and "Generic MPF NFC IMX25 BBT" (0xfc) end to end
// on a 64-block FMND1G08U3B: four sockets with different factory bad blocks (one bad at
// the last block, one at the one below), every page of every good block against the
// layout (table pages built here with the controller's Reed-Solomon code), each main
// table read as Linux nand_bbt reads it; the refused settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "codecs/Rs9Nfc.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kBlocks = 64;
using Placement = std::map<uint32_t, uint32_t>;  // logical -> physical

Geometry SmallDevice() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

JobSpec Job(uint32_t scheme, const std::vector<PartitionRange>& parts) {
    JobSpec spec;
    spec.geometry = SmallDevice();
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(parts);
    spec.image = PatternImage(spec.geometry, kBlocks, 5);
    spec.windowBlocks = 16;
    // No read: a read takes every block, and 0xa0 refuses blocks outside its partitions.
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {62, 7};
    spec.BadOf(3) = {2, 61};
    return spec;
}

std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const Geometry& g = spec.geometry;
    const size_t at = (size_t{block} * g.pagesPerBlock + page) * g.PageBytes();
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes())};
}

// 0xa0's table page: table byte t at page offset t, "Bbt0", version 1, two 0xFF, the
// code of the first sector; every other byte 0xFF.
std::vector<uint8_t> LinearTablePage(uint32_t pageBytes, const std::set<uint32_t>& bad) {
    std::vector<uint8_t> p(pageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(0x3u << (2 * (b % 4))));
    const uint8_t head[7] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF};
    std::copy(head, head + 7, p.begin() + 512);
    RS9_NFC(p.data(), p.data() + 519);
    return p;
}

// Every page of each good block of the socket: `table(l, p)` for the pages that carry a
// table page or are written erased, the image elsewhere on programmed blocks, erased on
// the blocks nothing is placed on.
template <class TablePage>
void ExpectDevice(const JobResult& r, const JobSpec& spec, int host, const Placement& placed, TablePage table) {
    SCOPED_TRACE("host socket " + std::to_string(host));
    const Geometry& g = spec.geometry;
    std::map<uint32_t, uint32_t> holder;  // physical -> logical
    for (const auto& [l, p] : placed) ASSERT_TRUE(holder.emplace(p, l).second) << "block " << p << " used twice";
    for (uint32_t blk = 0; blk < g.blocks; ++blk) {
        if (spec.BadOf(host).count(blk) != 0) continue;
        const auto h = holder.find(blk);
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            if (h == holder.end()) {
                ASSERT_TRUE(r.Socket(host).Erased(blk, p)) << "block " << blk << " page " << p;
                continue;
            }
            std::vector<uint8_t> want = ImagePage(spec, h->second, p);
            table(h->second, p, want);
            ASSERT_EQ(r.Socket(host).Page(blk, p), want) << "block " << blk << " page " << p;
        }
    }
}

void ExpectClean(const JobResult& r, const JobSpec& spec) {
    for (const auto& n : runnertest::Objections(r, spec.path)) ADD_FAILURE() << n;
    for (const auto& n : r.ErrorTexts()) ADD_FAILURE() << n;
    for (const auto& f : r.fails) ADD_FAILURE() << "fail " << int(f.mask) << " " << f.address << " " << f.data;
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// ---- 0xa0 ----

// Data partition 0..19 with 8 image blocks; the last partition 60..63 with 3: page 0 of
// each of its programmed blocks carries the table, the other pages the image.
TEST(LinBbtJob, EveryProgrammedBlockOfTheLastPartitionStartsWithTheTable) {
    JobSpec spec = Job(0xa0, {{0, 19, 8}, {60, 63, 3}});
    spec.ops.insert(spec.ops.end(), {Op::PowerUp, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);

    auto data = [](std::set<uint32_t> bad) {
        Placement m;
        uint32_t p = 0;
        for (uint32_t l = 0; l < 8; ++l, ++p) {
            while (bad.count(p) != 0) ++p;
            m[l] = p;
        }
        return m;
    };
    std::map<int, Placement> placed = {{1, data({})}, {2, data({7})}, {3, data({2})}, {4, data({})}};
    placed[1].insert({{60, 60}, {61, 61}, {62, 62}});
    placed[2].insert({{60, 60}, {61, 61}, {62, 63}});
    placed[3].insert({{60, 60}, {61, 62}, {62, 63}});
    placed[4].insert({{60, 60}, {61, 61}, {62, 62}});
    for (int s = 1; s <= 4; ++s) {
        const std::vector<uint8_t> table = LinearTablePage(spec.geometry.PageBytes(), spec.BadOf(s));
        ExpectDevice(r, spec, s, placed.at(s), [&](uint32_t l, uint32_t p, std::vector<uint8_t>& want) {
            if (l >= 60 && p == 0) want = table;
        });
        // Linux nand_bbt finds the main table in the highest programmed block.
        const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0");
        ASSERT_TRUE(t.found) << s;
        EXPECT_EQ(t.block, placed.at(s).at(62)) << s;
        EXPECT_EQ(t.version, 1);
        EXPECT_EQ(t.factoryBad, spec.BadOf(s)) << s;
        EXPECT_TRUE(t.worn.empty());
        EXPECT_FALSE(bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "1tbB").found) << "no mirror";
    }
}

// The worked example's bytes: bad blocks 1, 2, 3, 9, 14 give table bytes 0x03, 0xF3, 0xCF
// at 0, 2, 3 (byte 1 stays 0xFF).
TEST(LinBbtJob, TableBytesByBlockModFour) {
    JobSpec spec = Job(0xa0, {{0, 19, 8}, {60, 63, 3}});
    spec.bad = {};
    spec.BadOf(1) = {1, 2, 3, 9, 14};
    spec.settings["BB: max allowed"] = 8;
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    const std::vector<uint8_t> page = r.Socket(1).Page(60, 0);
    const std::vector<uint8_t> head(page.begin(), page.begin() + 5);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x03, 0xFF, 0xF3, 0xCF, 0xFF}));
    EXPECT_EQ(page, LinearTablePage(2112, {1, 2, 3, 9, 14}));
}

// Partitions covering the device, no bad block in the last one: a read returns what the
// devices hold (the table in page 0 of the table blocks); an unmapped block is error 40
// for the active sockets.
TEST(LinBbtJob, AReadReturnsTheDevicesPagesAndAnUnmappedBlockIsRefused) {
    JobSpec spec = Job(0xa0, {{0, 59, 8}, {60, 63, 4}});
    spec.bad = {};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::Read, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    EXPECT_EQ(r.Rc(Op::Read), 0);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    EXPECT_EQ(r.Socket(1).Page(61, 0), LinearTablePage(2112, {}));
    const std::vector<uint8_t> read61(r.readImage.begin() + long(size_t{61} * 64 * 2112),
                                      r.readImage.begin() + long(size_t{61} * 64 * 2112 + 2112));
    EXPECT_EQ(read61, LinearTablePage(2112, {}));

    JobSpec gap = Job(0xa0, {{0, 19, 8}, {60, 63, 4}});
    gap.bad = {};
    gap.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Read, Op::PowerDown};
    const JobResult g = RunJob(gap);
    ASSERT_FALSE(g.errors.empty());
    EXPECT_EQ(g.ErrorTexts().front(), "40: ");
}

// One partition, or a last one that starts where the first does: no table anywhere.
TEST(LinBbtJob, OnePartitionIsAPlainPartitionImage) {
    JobSpec spec = Job(0xa0, {{0, 19, 8}});
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    EXPECT_EQ(r.Socket(4).Page(0, 0), ImagePage(spec, 0, 0));
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0").found);
}

// ---- 0xfc ----

// Data partition 0..9 with 6 blocks; the table partition 60..63: logical 63..60 walk down
// from block 63 onto good blocks (socket 1: 62, 61, 60, 59); main on logical 63, mirror on
// 62, both with the rest of their pages erased; the tables read back at the second
// power-up.
TEST(Imx25BbtJob, FourSocketsCarryMainAndMirrorOnTheWalkedBlocks) {
    JobSpec spec = Job(0xfc, {{0, 9, 6}, {60, 63, 4}});
    spec.settings["bad block detection"] = 2;
    spec.ops = WithSecondPowerCycle(spec.ops);
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    EXPECT_EQ(r.Rc(Op::Read), 0);
    // The read of logical 63 is the main table of the socket read.
    ASSERT_GE(r.readSocket, 1);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    const std::vector<uint8_t> read63(r.readImage.begin() + long(size_t{63} * 64 * 2112),
                                      r.readImage.begin() + long(size_t{63} * 64 * 2112 + 2112));
    EXPECT_EQ(read63, bbttest::GappedTablePage(2112, spec.BadOf(r.readSocket), true, &RS9_NFC, 1));

    const Placement top = {{63, 63}, {62, 62}, {61, 61}, {60, 60}};
    std::map<int, Placement> placed = {
        {1, {{63, 62}, {62, 61}, {61, 60}, {60, 59}}},
        {2, {{63, 63}, {62, 61}, {61, 60}, {60, 59}}},
        {3, {{63, 63}, {62, 62}, {61, 60}, {60, 59}}},
        {4, top},
    };
    for (uint32_t l = 0; l < 6; ++l) {
        placed[1][l] = l;
        placed[2][l] = l;
        placed[3][l] = l < 2 ? l : l + 1;
        placed[4][l] = l;
    }
    for (int s = 1; s <= 4; ++s) {
        const std::vector<uint8_t> mainPage = bbttest::GappedTablePage(2112, spec.BadOf(s), true, &RS9_NFC, 1);
        const std::vector<uint8_t> mirrorPage = bbttest::GappedTablePage(2112, spec.BadOf(s), false, &RS9_NFC, 1);
        ExpectDevice(r, spec, s, placed.at(s), [&](uint32_t l, uint32_t p, std::vector<uint8_t>& want) {
            if (l < 62) return;
            want = p != 0 ? std::vector<uint8_t>(2112, 0xFF) : l == 63 ? mainPage : mirrorPage;
        });
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern);
            ASSERT_TRUE(t.found) << s << pattern;
            EXPECT_EQ(t.block, placed.at(s).at(pattern[0] == 'B' ? 63 : 62)) << s << pattern;
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s)) << s << pattern;
            EXPECT_TRUE(t.worn.empty());
        }
    }
    // Only sector 0 holds table bytes on 64 blocks: sectors 1..3 stay erased.
    const std::vector<uint8_t> empty = r.Socket(4).Page(63, 0);
    EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 528, empty.end()), std::vector<uint8_t>(2112 - 528, 0xFF));
    // Quiet: the diagnostics go to the debug output.
    for (const std::string& l : r.eventLog) EXPECT_EQ(l.find("BB-TABLE"), std::string::npos) << l;
}

// Reprogrammed devices: a main table listing blocks 5 and its own block 63 makes block 5
// bad, and puts block 63 into erasing and programming (not bad).
TEST(Imx25BbtJob, ATableListingItsOwnBlockIsReprogrammed) {
    JobSpec spec = Job(0xfc, {{0, 9, 6}, {60, 63, 4}});
    spec.bad = {};
    spec.settings["bad block detection"] = 2;
    const std::vector<uint8_t> old = bbttest::GappedTablePage(2112, {5, 63}, true, &RS9_NFC, 1);
    spec.prepare = [old](Bench& b) {
        for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(kBlocks - 1, 0, old);
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectClean(r, spec);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(6, 1), ImagePage(spec, 5, 1));
        EXPECT_EQ(r.Socket(s).Page(63, 0), bbttest::GappedTablePage(2112, {5}, true, &RS9_NFC, 1));
        EXPECT_EQ(r.Socket(s).Page(63, 1), std::vector<uint8_t>(2112, 0xFF));
        EXPECT_EQ(r.Socket(s).Page(62, 0), bbttest::GappedTablePage(2112, {5}, false, &RS9_NFC, 1));
    }
}

// A walk that lands on a block the data partition programs fails the socket.
TEST(Imx25BbtJob, ATableBlockOnADataPartitionsBlockFailsTheSocket) {
    JobSpec spec = Job(0xfc, {{0, 59, 58}, {60, 63, 4}});
    spec.bad = {};
    spec.BadOf(2) = {5, 62, 63};  // data 0..57 on 0..4, 6..58; the walk 61, 60, 59, 58
    spec.settings["BB: max allowed"] = 8;
    spec.ops = {Op::PowerUp, Op::Erase, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, 0x4);  // host socket 2
    EXPECT_EQ(r.fails[0].address, 2u);
    EXPECT_EQ(r.fails[0].data, 0x4444);
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Too many bad (2) blocks in part 1 on DUT2"), 1);
}

// Last partition 1020..1023-like on the small device: 61..63 reaches Start after three
// logical blocks and fails every socket; 60..63 with block 63 bad drifts below Start.
TEST(Imx25BbtJob, AThreeBlockTablePartitionFailsEverySocket) {
    JobSpec spec = Job(0xfc, {{0, 9, 6}, {61, 63, 2}});
    spec.bad = {};
    spec.ops = {Op::PowerUp, Op::Erase, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    uint32_t failed = 0;
    for (const auto& f : r.fails) {
        EXPECT_EQ(f.data, 0x4444);
        failed |= f.mask;
    }
    EXPECT_EQ(failed, 0xFu);
}

// ---- Refused settings, both schemes ----

struct RefusedCase {
    const char* name;
    uint32_t scheme;
    std::vector<PartitionRange> parts;
    std::string error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class LinImx25Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(LinImx25Refused, IsReportedAndNothingIsWritten) {
    const RefusedCase& c = GetParam();
    JobSpec spec = Job(c.scheme, c.parts);
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.error);
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b = 0; b < kBlocks; ++b)
            if (spec.BadOf(s).count(b) == 0) {
                EXPECT_TRUE(r.Socket(s).Erased(b, 1)) << s << " " << b;
            }
}

constexpr uint32_t kU = testsupport::kUnusedPartition;
INSTANTIATE_TEST_SUITE_P(
    Cases, LinImx25Refused,
    ::testing::Values(
        RefusedCase{"Lin_NoPartition", 0xa0, {}, "553: Image Error: Number of Partitions set to 0."},
        RefusedCase{"Lin_EndPastTheDevice", 0xa0, {{0, 9, 4}, {56, 65, 2}}, "553: Partition End Address exceeds device size."},
        RefusedCase{"Lin_StartPastTheDevice", 0xa0, {{0, 9, 4}, {65, kU, 0}}, "553: Partition Start Address is invalid value."},
        RefusedCase{"Lin_StartNegative", 0xa0, {{0x80000000u, 9, 4}}, "553: Partition Start Address is invalid value."},
        RefusedCase{"Lin_LengthPastTheDevice", 0xa0, {{0, 9, 4}, {60, 63, 5}}, "553: Partition Length is invalid value."},
        RefusedCase{"Imx25_NoPartition", 0xfc, {}, "553: Image Error: Number of Partitions set to 0."},
        RefusedCase{"Imx25_TablePartitionBelowTheTop", 0xfc, {{0, 9, 4}, {50, 62, 2}},
                    "553: Table partition must end at the last block."},
        RefusedCase{"Imx25_EndPastTheDevice", 0xfc, {{0, 9, 4}, {56, 65, 2}},
                    "553: Partition End Address exceeds device size."},
        RefusedCase{"Imx25_EndBelowStart", 0xfc, {{9, 4, 2}, {56, 63, 2}},
                    "553: Partition Start address exceeds end address."},
        RefusedCase{"Imx25_LengthPastSize", 0xfc, {{0, 9, 11}, {56, 63, 2}}, "553: Partition length exceeds part size."},
        RefusedCase{"Imx25_Overlap", 0xfc, {{0, 9, 4}, {9, 63, 2}}, "553: Partition overlap."}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(LinBbtJob, ATableOfMoreThan2048BlocksIsRefused) {
    for (uint32_t scheme : {0xa0u, 0xfcu}) {
        SCOPED_TRACE(scheme);
        JobSpec spec;
        spec.geometry = Geometry::Fmnd1g08u3b();
        spec.geometry.blocks = scheme == 0xa0 ? 2052 : 8192;
        spec.scheme = scheme;
        const uint32_t n = spec.geometry.blocks;
        spec.settings = testsupport::PartitionSettings({{0, 9, 4}, {n - 4, n - 1, 4}});
        spec.ops = {Op::PowerUp, Op::PowerDown};
        const JobResult r = RunJob(spec);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.ErrorTexts().front(), "553: Bad block manager does not support creating tables larger than 1 page.");
    }
}

}  // namespace
