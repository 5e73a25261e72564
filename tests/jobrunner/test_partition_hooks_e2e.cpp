// The multi-partition layouts with page and block hooks end to end, on four sockets with
// different factory bad blocks: the MLC layout leaving the image's erased pages
// unprogrammed and comparing them on verify, the XOR-remapped layout placing its
// partitions in the reversed 4 MiB groups, and the mixed on-chip ECC layout whose verify
// leaves the spare bytes out from partition 2 on. Every page of every device is compared
// with the placement derived here from the partition ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::PartitionRange;

namespace {

constexpr int64_t kNowhere = -1;

// Partition 1: blocks 0..5 with 4 image blocks; 2: 6..9 with 2; 3: 12..17 with 3.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kImageBlocks = 15;

// Block (in the layout's own numbering) of image block L: the (L - Start + 1)-th block of
// its partition's range not in `bad`; nowhere outside the data.
int64_t Place(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad, uint32_t L) {
    int64_t at = kNowhere;
    for (const PartitionRange& r : parts) {
        if (L < r.start || L >= uint64_t{r.start} + r.length) continue;
        const uint32_t p = testsupport::KthUnlisted(r.start, r.end - r.start + 1, bad, L - r.start, false);
        at = p == testsupport::kNoReplacement ? kNowhere : int64_t(p);
    }
    return at;
}

// The devices as the factory left them: the bad blocks' marks and nothing else.
JobResult FactoryState(const JobSpec& job) {
    JobSpec spec = job;
    spec.scheme = 0x0;
    spec.settings.clear();
    spec.faults.clear();
    spec.ops = {Op::PowerUp, Op::PowerDown};
    spec.afterOp = nullptr;
    return RunJob(spec);
}

// Every page of every device: the image page of the block placed there (holder maps
// device block -> image block, per host socket), else the factory state.
void ExpectDevices(const JobSpec& spec, const JobResult& r, const std::array<std::map<uint32_t, uint32_t>, 4>& holders) {
    const JobResult factory = FactoryState(spec);
    const Geometry& g = spec.geometry;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::map<uint32_t, uint32_t>& holder = holders[size_t(s - 1)];
        for (uint32_t blk = 0; blk < g.blocks; ++blk)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                std::vector<uint8_t> want = factory.Socket(s).Page(blk, p);
                const auto h = holder.find(blk);
                if (h != holder.end()) {
                    const size_t at = (size_t{h->second} * g.pagesPerBlock + p) * g.PageBytes();
                    want.assign(spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes()));
                }
                ASSERT_EQ(r.Socket(s).Page(blk, p), want) << "block " << blk << " page " << p;
            }
    }
}

bool ErasedPage(const JobSpec& spec, uint32_t L, uint32_t p) {
    const Geometry& g = spec.geometry;
    const auto at = spec.image.begin() + long((size_t{L} * g.pagesPerBlock + p) * g.PageBytes());
    return std::all_of(at, at + g.PageBytes(), [](uint8_t b) { return b == 0xFF; });
}

// ---- Multiple-partition skip for MLC ----

// Host socket 4 has three bad blocks in partition 2's four blocks: it runs short. Image
// block 1's page 7 is erased but for one spare byte; every other page 7 and 63 is erased.
// Host socket 3 reads a bit flipped in image block 0's erased page 7: only verify sees it.
TEST(PartitionHooksJob, MlcLeavesErasedPagesUnprogrammedAndVerifiesThem) {
    JobSpec spec;
    spec.name = "MLC multi-partition";
    spec.scheme = 0x99;
    spec.settings = testsupport::PartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 7);
    const Geometry& g = spec.geometry;
    spec.image[(size_t{1} * g.pagesPerBlock + 7) * g.PageBytes() + g.mainBytes + 10] = 0x00;
    spec.BadOf(1) = {2, 10};
    spec.BadOf(2) = {6, 13};
    spec.BadOf(3) = {1, 3, 16};
    spec.BadOf(4) = {7, 8, 9};
    spec.faults = {Fault::ReadFlip(3, 0, 7, 100, 0x01)};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    // Programs per page of blocks 0..19 after the program operation, by host socket.
    std::array<std::vector<uint32_t>, 4> programs;
    spec.afterOp = [&](Bench& b, Op op, int) {
        if (op != Op::Program) return;
        for (int s = 1; s <= 4; ++s)
            for (uint32_t blk = 0; blk < 20; ++blk)
                for (uint32_t p = 0; p < g.pagesPerBlock; ++p) programs[size_t(s - 1)].push_back(b.nand(s).ProgramCount(blk, p));
    };
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.Rc(Op::Program), 0);

    // Host socket 4 fails at power-up with the DUT line, host socket 3 at verify.
    ASSERT_EQ(r.fails.size(), 2u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(r.fails[1].op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(r.fails[1].mask, Bench::MaskOf(3));
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s >= 3) << s;

    // Each debug line names the logical block and page of an erased page; image block
    // 1's page 7 is written.
    EXPECT_NE(r.console.find("Page Skip on Blk = 0, Page = 7\n"), std::string::npos);
    EXPECT_NE(r.console.find("Page Skip on Blk = 14, Page = 63\n"), std::string::npos);
    EXPECT_EQ(r.console.find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);

    std::array<std::map<uint32_t, uint32_t>, 4> holders;
    for (int s = 1; s <= 3; ++s)
        for (uint32_t L = 0; L < kImageBlocks; ++L) {
            const int64_t b = Place(kParts, spec.BadOf(s), L);
            if (b != kNowhere) {
                ASSERT_TRUE(holders[size_t(s - 1)].emplace(uint32_t(b), L).second);
            }
        }
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        ASSERT_EQ(programs[size_t(s - 1)].size(), size_t{20} * g.pagesPerBlock);
        for (uint32_t blk = 0; blk < 20; ++blk)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                const auto h = holders[size_t(s - 1)].find(blk);
                const uint32_t want = h != holders[size_t(s - 1)].end() && !ErasedPage(spec, h->second, p) ? 1 : 0;
                ASSERT_EQ(programs[size_t(s - 1)][size_t{blk} * g.pagesPerBlock + p], want) << "block " << blk << " page " << p;
            }
    }
    EXPECT_TRUE(ErasedPage(spec, 0, 7));
    EXPECT_FALSE(ErasedPage(spec, 1, 7));
    ExpectDevices(spec, r, holders);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// ---- XOR remapping ----

// Device block of remapped block c on this device: the 32 groups of 32 blocks in reverse
// order, each keeping its inner order (the view is its own inverse).
uint32_t Reversed(uint32_t c) { return (31 - c / 32) * 32 + c % 32; }

// The multi-partition layout in remapped blocks: the bad blocks are given in remapped
// view and placed on the devices through it, so that the placement is the plain layout's
// seen through the reversed groups. Host socket 3's device block 5 lies in no partition;
// host socket 4 runs short in partition 2.
TEST(PartitionHooksJob, XorRemappingPlacesThePartitionsInTheReversedGroups) {
    const std::array<std::set<uint32_t>, 4> remappedBad = {
        std::set<uint32_t>{0, 10}, std::set<uint32_t>{6, 13}, std::set<uint32_t>{1, 3, 16}, std::set<uint32_t>{7, 8, 9}};
    JobSpec spec;
    spec.name = "XOR remapping";
    spec.scheme = 0x56;
    spec.settings = testsupport::PartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    for (int s = 1; s <= 4; ++s)
        for (uint32_t c : remappedBad[size_t(s - 1)]) spec.BadOf(s).insert(Reversed(c));
    spec.BadOf(3).insert(5);
    spec.windowBlocks = 8;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_NE(r.console.find("m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"), std::string::npos);

    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << s;

    std::array<std::map<uint32_t, uint32_t>, 4> holders;
    for (int s = 1; s <= 3; ++s)
        for (uint32_t L = 0; L < kImageBlocks; ++L) {
            const int64_t c = Place(kParts, remappedBad[size_t(s - 1)], L);
            if (c != kNowhere) {
                ASSERT_TRUE(holders[size_t(s - 1)].emplace(Reversed(uint32_t(c)), L).second);
            }
        }
    EXPECT_EQ(holders[1].at(992), 0u);   // host socket 2: image block 0 on device block 992
    EXPECT_EQ(holders[0].at(993), 0u);   // host socket 1: remapped block 0 is bad
    ExpectDevices(spec, r, holders);

    // Reading host socket 1 back gives the image blocks of the partitions' data.
    ASSERT_EQ(r.readSocket, 1);
    const Geometry& g = spec.geometry;
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        if (Place(kParts, {}, L) == kNowhere) continue;
        const size_t at = size_t{L} * g.BlockBytes();
        EXPECT_TRUE(std::equal(spec.image.begin() + long(at), spec.image.begin() + long(at + g.BlockBytes()),
                               r.readImage.begin() + long(at)))
            << "image block " << L;
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// 256 MiB of main area: the offset 0x10000000, under which remapped blocks 0..31 are
// device blocks 2016..2047.
TEST(PartitionHooksJob, XorRemappingOnATwoThousandBlockDevice) {
    JobSpec spec;
    spec.name = "XOR remapping, 2048 blocks";
    spec.geometry.blocks = 2048;
    spec.scheme = 0x56;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}});
    spec.image = PatternImage(spec.geometry, 6, 13);
    spec.BadOf(1) = {2016};
    spec.BadOf(2) = {2019, 2023};
    spec.BadOf(3) = {5, 1000};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.windowBlocks = 4;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_NE(r.console.find("m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"), std::string::npos);
    std::array<std::map<uint32_t, uint32_t>, 4> holders;
    for (int s = 1; s <= 4; ++s) {
        std::set<uint32_t> remapped;
        for (uint32_t d : spec.BadOf(s))
            if (d >= 2016) remapped.insert(d - 2016);
        for (uint32_t L = 0; L < 6; ++L) {
            const int64_t c = Place({{0, 9, 6}}, remapped, L);
            ASSERT_NE(c, kNowhere);
            holders[size_t(s - 1)][2016 + uint32_t(c)] = L;
        }
    }
    EXPECT_EQ(holders[0].at(2017), 0u);
    EXPECT_EQ(holders[1].at(2022), 5u);  // past remapped 3 only
    ExpectDevices(spec, r, holders);
}

// ---- Mixed on-chip ECC ----

// Host socket 1 reads a bit flipped in a spare byte of device block 1 (partition 1's
// data), host socket 2 one in device block 9 (partition 2's data, or partition 1's when
// partition 2 is unused), host socket 3 one in the main area of block 0; host socket 4
// none. Verify compares the spare bytes only of blocks without on-chip ECC.
struct EccJobCase {
    const char* name;
    std::vector<PartitionRange> parts;
    std::array<bool, 4> failsVerify;  // by host socket
};
void PrintTo(const EccJobCase& c, std::ostream* os) { *os << c.name; }
class MixedEccJob : public ::testing::TestWithParam<EccJobCase> {};

TEST_P(MixedEccJob, VerifyLeavesTheSpareOutWhereOnChipEccIsExpected) {
    const EccJobCase& c = GetParam();
    JobSpec spec;
    spec.name = std::string("mixed ECC ") + c.name;
    spec.scheme = 0x103;
    spec.settings = testsupport::PartitionSettings(c.parts);
    spec.image = PatternImage(spec.geometry, 16, 5);
    const Geometry& g = spec.geometry;
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {12};
    spec.BadOf(3) = {2, 14};
    spec.BadOf(4) = {5};
    spec.faults = {Fault::ReadFlip(1, 1, 1, g.mainBytes + 10, 0x01), Fault::ReadFlip(2, 9, 1, g.mainBytes + 10, 0x01),
                   Fault::ReadFlip(3, 0, 1, 100, 0x01)};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.selectBlocks = 16;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.Rc(Op::Program), 0);
    for (const SimHost::FailReport& f : r.fails) EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), c.failsVerify[size_t(s - 1)]) << "host socket " << s;

    std::array<std::map<uint32_t, uint32_t>, 4> holders;
    for (int s = 1; s <= 4; ++s)
        for (uint32_t L = 0; L < 16; ++L) {
            const int64_t b = Place(c.parts, spec.BadOf(s), L);
            if (b != kNowhere) {
                ASSERT_TRUE(holders[size_t(s - 1)].emplace(uint32_t(b), L).second);
            }
        }
    // The flipped bytes lie in programmed pages.
    EXPECT_EQ(holders[0].count(1), 1u);
    EXPECT_EQ(holders[1].count(9), 1u);
    EXPECT_EQ(holders[2].count(0), 1u);
    ExpectDevices(spec, r, holders);
    EXPECT_EQ(r.liveBuffers, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Partitions, MixedEccJob,
    ::testing::Values(EccJobCase{"SecondFromBlock8", {{0, 7, 2}, {8, 15, 2}}, {true, false, true, false}},
                      EccJobCase{"SecondUnused", {{0, 15, 10}}, {true, true, true, false}},
                      EccJobCase{"SecondFromBlock0", {{0, 0, 0}, {0, 15, 10}}, {false, false, true, false}}),
    testsupport::PrintedName{});

}  // namespace
