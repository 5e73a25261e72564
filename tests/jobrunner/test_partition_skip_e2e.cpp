// The partition-skip layouts end to end: four sockets with different factory bad blocks,
// every page of every device compared with the placement derived here (worked by hand
// where the rule is not the plain walk), sockets that run short failed at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/CaseName.h"
#include "support/PartitionJobChecks.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::Holder;
using testsupport::kNowhere;
using testsupport::PartitionRange;
using testsupport::SelectOrder;

namespace {

void ExpectClean(const JobSpec& spec, const JobResult& r) {
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

size_t LogCount(const JobResult& r, const std::string& line) {
    return size_t(std::count(r.eventLog.begin(), r.eventLog.end(), line));
}

// Holder from image block -> physical block pairs.
Holder HolderFrom(const std::map<uint32_t, uint32_t>& imageToBlock) {
    Holder h;
    for (const auto& [L, b] : imageToBlock) h[b] = L;
    return h;
}

// The partitions' spare blocks switched off, from the last partition to the first, each
// from its End down to Start + Length; with `outside`, then every block of the device in
// no partition, ascending; one apply closes them.
SelectOrder GapsOrder(const std::vector<PartitionRange>& parts, uint32_t deviceBlocks, bool outside) {
    SelectOrder o;
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) o.OffDown(p->end, int64_t{p->start} + p->length);
    for (uint32_t b = 0; outside && b < deviceBlocks; ++b) {
        const bool inside = std::any_of(parts.begin(), parts.end(),
                                        [&](const PartitionRange& p) { return p.start <= b && b <= p.end; });
        if (!inside) o.Off(b);
    }
    return o.Apply();
}

// ---- Skip with Partition style ----

// Partition 1: blocks 0..5 with 4 image blocks; 2: 6..9 with 2; 3: 12..17 with 3. Blocks
// 10 and 11 lie in no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kImageBlocks = 18;

JobSpec SkipMpfJob(uint32_t scheme, int answer) {
    JobSpec spec;
    spec.name = "partition skip";
    spec.scheme = scheme;
    spec.settings = testsupport::SmpPartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 5);
    // Host socket 4 has three bad blocks in partition 2's two spare blocks: one more than
    // it may hold; host socket 3 has as many as partition 1's two spare blocks.
    spec.BadOf(1) = {2, 10};
    spec.BadOf(2) = {6, 13};
    spec.BadOf(3) = {1, 3, 16};
    spec.BadOf(4) = {7, 8, 9};
    spec.selectBlocks = kImageBlocks;
    spec.windowBlocks = 8;
    spec.failReportAnswer = answer;
    spec.recordSelections = true;
    return spec;
}

TEST(SkipMpfJob, EachPartitionSkipsItsOwnBadBlocksAndTheShortSocketFailsGoOn) {
    const JobSpec spec = SkipMpfJob(0x42, 1);
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // Spare blocks 17, 16, 15, then 9, 8, then 5, 4; then 10, 11 and 18 .. 1023.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, GapsOrder(kParts, spec.geometry.blocks, true)));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(LogCount(r, "Not enough blocks in partition 1 on DUT4 \n"), 1u) << ::testing::PrintToString(r.eventLog);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), s == 4);
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(testsupport::HolderOf(
            s != 4 ? kImageBlocks : 0,
            [&](uint32_t L) { return testsupport::PlaceInPartitions(kParts, spec.BadOf(s), L); }, holder));
        if (s == 3) {
            // Worked by hand: bad 1 and 3 in partition 1 (two spares): image 0..3 on 0, 2, 4, 5.
            EXPECT_EQ(holder, HolderFrom({{0, 0}, {1, 2}, {2, 4}, {3, 5}, {6, 6}, {7, 7}, {12, 12}, {13, 13}, {14, 14}}));
        }
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder));
    }
}

TEST(SkipMpfJob, TheHostsStopEndsTheJobAtPowerUp) {
    const JobSpec spec = SkipMpfJob(0x42, 0);
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    // The selection was made before the power-up the host stopped.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, GapsOrder(kParts, spec.geometry.blocks, true)));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(runnertest::FirstDifference(factory.Socket(s), r.Socket(s)), "") << "host socket " << s;
}

// The mark table: host socket 1's block 3 has a non-erased spare byte 0, block 4 byte 5,
// block 8 both, in every page. The table marks a block only when every one of its
// positions is non-erased: by default the only position is byte 0 (blocks 3 and 8 bad);
// with the extra position 5, only block 8 is bad.
struct MarkCase {
    const char* name;
    std::map<std::string, uint32_t> settings;
    std::set<uint32_t> bad;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class SkipMpfMarkJob : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SkipMpfMarkJob, TheTablesPositionsDecideTheBadBlocks) {
    JobSpec spec = SkipMpfJob(0x42, 1);
    for (auto& b : spec.bad) b.clear();
    for (const auto& [name, value] : GetParam().settings) spec.settings[name] = value;
    for (uint32_t p = 0; p < spec.geometry.pagesPerBlock; ++p) {
        spec.spares.push_back({1, 3, p, 0, {0x00}});
        spec.spares.push_back({1, 4, p, 5, {0x00}});
        spec.spares.push_back({1, 8, p, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}});
    }
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    EXPECT_TRUE(r.fails.empty());
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, GapsOrder(kParts, spec.geometry.blocks, true)));
    const std::set<uint32_t>& bad = GetParam().bad;
    Holder holder;
    ASSERT_NO_FATAL_FAILURE(testsupport::HolderOf(
        kImageBlocks, [&](uint32_t L) { return testsupport::PlaceInPartitions(kParts, bad, L); }, holder));
    // Socket 1's good blocks of the job are erased first; its bad ones keep their marks.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSocketPages(r, 1, spec.geometry, [&](uint32_t blk, uint32_t p) {
        const auto h = holder.find(blk);
        if (h != holder.end()) return testsupport::ImagePage(spec, h->second, p);
        if (bad.count(blk) == 0 && blk < kImageBlocks) return std::vector<uint8_t>(spec.geometry.PageBytes(), 0xFF);
        return factory.Socket(1).Page(blk, p);
    }));
}

INSTANTIATE_TEST_SUITE_P(Tables, SkipMpfMarkJob,
                         ::testing::Values(MarkCase{"ByteZeroOnly", {}, {3, 8}},
                                           MarkCase{"ByteZeroAndFive",
                                                    {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}},
                                                    {8}}),
                         testsupport::PrintedName{});

// The 16-partition layout without the boot copy writes the same partitions; the blocks
// between partitions keep the user's selection and have no block.
TEST(SkipMpfJob, NoOmapLaysThePartitionsTheSameWay) {
    const JobSpec spec = SkipMpfJob(0x95, 1);
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    // Only the spare blocks: 17, 16, 15, 9, 8, 5, 4.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(r, GapsOrder(kParts, spec.geometry.blocks, false)));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(testsupport::HolderOf(
            s != 4 ? kImageBlocks : 0,
            [&](uint32_t L) { return testsupport::PlaceInPartitions(kParts, spec.BadOf(s), L); }, holder));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder));
    }
}

// ---- OMAP boot copy ----

// Partition 1: blocks 0..7; partition 2: 8..11 with 2 image blocks.
TEST(SkipMpfOmapJob, PartitionOneCarriesTheFirstBlockOnAllButOneGoodBlock) {
    JobSpec spec;
    spec.scheme = 0x78;
    spec.settings = testsupport::SmpPartitionSettings({{0, 7, 3}, {8, 11, 2}});
    spec.image = PatternImage(spec.geometry, 12, 9);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3};     // one bad block: the copies move past it and fill block 7
    spec.BadOf(3) = {2, 5};  // two: the socket fails
    spec.BadOf(4) = {9};
    spec.selectBlocks = 12;
    spec.windowBlocks = 4;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // Partition 1 first: 0 .. 6 on, its End 7 off; then partition 2's spare blocks 11, 10.
    // The blocks past partition 2 keep the user's selection.
    ASSERT_NO_FATAL_FAILURE(
        testsupport::ExpectSelectOrder(r, SelectOrder().OnUp(0, 6).Off(7).OffDown(11, 10).Apply()));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_EQ(LogCount(r, "Not enough blocks in partition 0 on DUT3 \n"), 1u);
    // Physical block -> image block whose pages it holds.
    const std::map<int, Holder> want = {
        {1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 8}, {9, 9}}},
        {2, {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 8}, {9, 9}}},
        {3, {}},
        {4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 8}, {10, 9}}},
    };
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, want.at(s)));
    }
}

// ---- Block-pair range ----

// Partition 1: blocks 0..11 with 8 image blocks, the pair range 2..5 inside it; partition
// 2: 12..17 with 3.
TEST(SkipMpfV21Job, PairsInTheRangeAreUsedOnlyWhenBothBlocksAreGood) {
    JobSpec spec;
    spec.scheme = 0xD7;
    spec.settings = testsupport::SmpPartitionSettings({{0, 11, 8}, {12, 17, 3}});
    spec.settings["SWP: Special Range Start Block"] = 2;
    spec.settings["SWP: Special Range End Block"] = 5;
    spec.image = PatternImage(spec.geometry, 18, 4);
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {1, 4};
    // Three bad blocks, within the four spares, but each skipped pair costs two: the data
    // would end at block 12, past the partition: the socket fails.
    spec.BadOf(3) = {2, 5, 8};
    spec.BadOf(4) = {};
    spec.selectBlocks = 18;
    spec.windowBlocks = 6;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // The pair range changes the walk, not the selection: 17, 16, 15, 11 .. 8, 18 .. 1023.
    ASSERT_NO_FATAL_FAILURE(
        testsupport::ExpectSelectOrder(r, GapsOrder({{0, 11, 8}, {12, 17, 3}}, spec.geometry.blocks, true)));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_EQ(LogCount(r, "Not enough blocks in partition 0 on DUT3 \n"), 1u);
    const Holder tail = {{12, 12}, {13, 13}, {14, 14}};
    std::map<int, Holder> want = {
        // Bad 3: pair (2, 3) skipped, logical 2..5 on 4..7, 6 and 7 on 8 and 9.
        {1, HolderFrom({{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}})},
        // Bad 1 and 4: logical 1 on 2; the pair from 3 holds 4, so logical 2, 3 on 5, 6.
        {2, HolderFrom({{0, 0}, {1, 2}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {6, 9}, {7, 10}})},
        {3, {}},
        {4, HolderFrom({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}})},
    };
    for (int s : {1, 2, 4}) want[s].insert(tail.begin(), tail.end());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, want.at(s)));
    }
}

// ---- Fixed two partitions ----

TEST(PhoenixJob, BootBlocksThenTheFileSystemPartitionFromBlockEight) {
    JobSpec spec;
    spec.scheme = 0xCB;
    spec.settings["Phoenix FileSystem Partition Length"] = 6;
    spec.image = PatternImage(spec.geometry, 10, 6);
    spec.BadOf(1) = {2};
    spec.BadOf(2) = {9};
    spec.BadOf(3) = {1, 2, 3, 4, 5};  // five bad boot blocks: four are allowed
    spec.BadOf(4) = {7, 8};
    spec.windowBlocks = 5;
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // Fixed: the four boot blocks and the six file-system blocks, 0 .. 6 + 3, on; the rest off.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(
        r, SelectOrder().OnUp(0, 9).OffUp(10, spec.geometry.blocks - 1).Apply()));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_EQ(LogCount(r, "Not enough blocks in partition 0 on skt 3 \n"), 1u) << ::testing::PrintToString(r.eventLog);
    const std::map<int, Holder> want = {
        {1, HolderFrom({{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 8}, {5, 9}, {6, 10}, {7, 11}, {8, 12}, {9, 13}})},
        {2, HolderFrom({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}, {5, 10}, {6, 11}, {7, 12}, {8, 13}, {9, 14}})},
        {3, {}},
        {4, HolderFrom({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 9}, {5, 10}, {6, 11}, {7, 12}, {8, 13}, {9, 14}})},
    };
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, want.at(s)));
    }
}

// The last block is selected by the user and a socket has bad blocks: only block 0 is
// written, and nothing is translated past the device.
TEST(Block0OnlyJob, OnlyBlockZeroIsWritten) {
    JobSpec spec;
    spec.scheme = 0xD1;
    spec.image = PatternImage(spec.geometry, 3, 2);
    spec.BadOf(2) = {1, 700};
    spec.BadOf(3) = {1023};
    spec.ops = {Op::PowerUp, Op::Program, Op::Verify, Op::PowerDown};
    spec.recordSelections = true;
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    ExpectClean(spec, r);
    // Block 0 on, then every other block off, the last one too.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSelectOrder(
        r, SelectOrder().On(0).OffUp(1, spec.geometry.blocks - 1).Apply()));
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, Holder{{0, 0}}));
    }
}

}  // namespace
