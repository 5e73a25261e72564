// The generic multi-partition layout, its NFC form and the layout with a main-area mark,
// end to end on four sockets with different bad blocks: every page of every device
// compared with the placement derived here from the partition ranges. The generic window
// programs and reads exactly the partitions' data; the NFC form fills the bad blocks'
// first two pages with zeros and finds its marks at spare bytes 0 and 53; the main-area
// mark layout, with scheme-defined detection, skips the blocks whose main-area mark bytes
// are not erased on that socket, and only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/PartitionJobChecks.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::Holder;
using testsupport::ImagePage;
using testsupport::kNowhere;
using testsupport::PartitionRange;

namespace {

// Partition 1: blocks 0..5 with 4 image blocks; 2: 6..9 with 2; 3: 12..17 with 3. Blocks
// 10 and 11 belong to no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kImageBlocks = 15;

// Physical block of image block L: the (L - Start + 1)-th good block of its partition's
// range; nowhere for image blocks outside the data.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) { return testsupport::PlaceInPartitions(kParts, bad, L); }

// Host socket 4 has three bad blocks in partition 2's four blocks: it runs short.
JobSpec GenericJob(uint32_t scheme) {
    JobSpec spec;
    spec.name = "generic multi-partition 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    testsupport::ShortSocketBadBlocks(spec);
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    return spec;
}

// The devices before the job: the factory state the job's set-up gives them.
JobResult Before(const JobSpec& spec) { return testsupport::FactoryOf(spec); }

// Every page of host socket s: the image block placed there, pages 0 and 1 of a zero-filled
// bad block all 0x00, the other good blocks of the host's selection erased, anything else
// as before the job. A socket failed at power-up (not written) keeps everything.
void ExpectDevice(const JobSpec& spec, const JobResult& r, const JobResult& before, int s,
                  const std::set<uint32_t>& bad, bool written, bool zeroFilled) {
    SCOPED_TRACE("host socket " + std::to_string(s));
    const Geometry& g = spec.geometry;
    Holder holder;
    ASSERT_NO_FATAL_FAILURE(
        testsupport::HolderOf(written ? kImageBlocks : 0, [&](uint32_t L) { return Place(bad, L); }, holder));
    testsupport::ExpectSocketPages(r, s, g, [&](uint32_t blk, uint32_t p) {
        std::vector<uint8_t> want = before.Socket(s).Page(blk, p);
        if (written && blk < spec.selectBlocks && bad.count(blk) == 0) want.assign(g.PageBytes(), 0xFF);
        const auto h = holder.find(blk);
        if (h != holder.end()) want = ImagePage(spec, h->second, p);
        if (zeroFilled && bad.count(blk) != 0 && p < 2) want.assign(g.PageBytes(), 0x00);
        return want;
    });
}

// The read of host socket 1: each image block of a partition's range from its block of
// the walk (the data, or the erased spare block that follows it); the gap blocks 10 and
// 11 have no block and keep the read window's fill.
void ExpectReadBack(const JobSpec& spec, const JobResult& r) {
    testsupport::ExpectPartitionReadBack(spec, r, kParts, kImageBlocks);
}

void ExpectShortSocket4(const JobResult& r) {
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(r.fails[0].address, 0u);
    EXPECT_EQ(r.fails[0].data, 1u);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << s;
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1);
}

TEST(GenericMultiPartitionJob, EachSocketGetsExactlyItsPartitionsData) {
    const JobSpec spec = GenericJob(0x74);
    const JobResult r = RunJob(spec);
    const JobResult before = Before(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ExpectShortSocket4(r);
    for (int s = 1; s <= 4; ++s) ExpectDevice(spec, r, before, s, spec.BadOf(s), s != 4, false);
    ExpectReadBack(spec, r);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

TEST(GenericMultiPartitionJob, XLoaderWritesWhatTheGenericLayoutWrites) {
    testsupport::ExpectSameDevices(RunJob(GenericJob(0x74)), RunJob(GenericJob(0x72)));
}

TEST(GenericMultiPartitionJob, NfcFillsTheBadBlocksWithZerosAndMarksAtBytes0And53) {
    JobSpec spec = GenericJob(0x81);
    // Host socket 1: block 12 carries a non-erased spare byte 0 only and block 14 a
    // non-erased spare byte 53 only, both in all their pages: neither is marked by the
    // NFC table, which needs both; both hold data.
    for (uint32_t p = 0; p < spec.geometry.pagesPerBlock; ++p) {
        spec.spares.push_back({1, 12, p, 0, {0x00}});
        spec.spares.push_back({1, 14, p, 53, {0x00}});
    }
    const JobResult r = RunJob(spec);
    const JobResult before = Before(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ExpectShortSocket4(r);
    // The socket failed at power-up takes no part in the fill.
    for (int s = 1; s <= 4; ++s) ExpectDevice(spec, r, before, s, spec.BadOf(s), s != 4, s != 4);
    EXPECT_EQ(Place(spec.BadOf(1), 12), 12);
    EXPECT_EQ(Place(spec.BadOf(1), 14), 14);
    ExpectReadBack(spec, r);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// ---- The main-area mark ----

struct MainMark {
    int hostSocket;
    uint32_t block;
    uint32_t page;
    uint32_t offset;  // main-area byte
    uint8_t value;
};

// Marks in the main area of page 0 or page 1 only, per socket; host socket 3's block 3
// has a non-erased byte beside the mark and stays good.
const std::vector<MainMark> kMainMarks = {
    {1, 2, 0, 0, 0x00}, {2, 7, 1, 0, 0x3C}, {3, 1, 0, 0, 0xFE}, {3, 13, 1, 0, 0x00},
    {3, 3, 0, 1, 0x00}, {4, 9, 0, 0, 0x7F}, {4, 16, 1, 0, 0x00},
};
const std::set<uint32_t> kMarkedBy[4] = {{2}, {7}, {1, 13}, {9, 16}};

JobSpec SpBbmJob(bool schemeDetection) {
    JobSpec spec;
    spec.name = "main-area mark";
    spec.scheme = 0xDB;
    spec.settings = testsupport::PartitionSettings(kParts);
    if (schemeDetection) spec.settings["bad block detection"] = 1;
    // The image keeps the mark byte of pages 0 and 1 erased, as the target does: the
    // power-down scan then finds the written blocks good again.
    spec.image = PatternImage(spec.geometry, kImageBlocks, 5);
    const Geometry& g = spec.geometry;
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        for (uint32_t p = 0; p < 2; ++p) spec.image[(size_t{L} * g.pagesPerBlock + p) * g.PageBytes()] = 0xFF;
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    spec.prepare = [](Bench& b) {
        for (const MainMark& m : kMainMarks) b.nand(m.hostSocket).SetByte(m.block, m.page, m.offset, m.value);
    };
    return spec;
}

TEST(MainAreaMarkJob, EachSocketSkipsTheBlocksMarkedInItsMainArea) {
    const JobSpec spec = SpBbmJob(true);
    const JobResult r = RunJob(spec);
    const JobResult before = Before(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) ExpectDevice(spec, r, before, s, kMarkedBy[s - 1], true, false);
    // The marked blocks keep their marks.
    for (const MainMark& m : kMainMarks) {
        if (kMarkedBy[m.hostSocket - 1].count(m.block) != 0) {
            EXPECT_EQ(r.Socket(m.hostSocket).Page(m.block, m.page)[m.offset], m.value) << m.hostSocket << " " << m.block;
        }
    }
    std::string log;
    for (const std::string& l : r.eventLog) log += l;
    EXPECT_NE(log.find("In page #0 to #1, (0 based) of each block\n"), std::string::npos) << log;
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

TEST(MainAreaMarkJob, WithoutSchemeDetectionTheMainAreaMarksAreData) {
    const JobSpec spec = SpBbmJob(false);
    const JobResult r = RunJob(spec);
    const JobResult before = Before(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) ExpectDevice(spec, r, before, s, {}, true, false);
}

}  // namespace
