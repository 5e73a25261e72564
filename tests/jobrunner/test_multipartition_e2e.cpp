// The Qualcomm multi-partition layout end to end: four sockets with different factory bad
// blocks, each partition skipping only its own bad blocks, a socket that runs short in one
// partition failed at power-up and left unwritten, spare and gap blocks never written;
// every page of every device compared with the placement derived here from the partition
// ranges. The registrations of the same layout, the BRCM copy, Humax HDR and Harman write
// the same devices. Harman V2 leaves the pages past each valid-page count erased; Visteon
// UBI writes a partition's overflow nowhere on its socket and fails no socket for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
using testsupport::FactoryOf;
using testsupport::Holder;
using testsupport::kNowhere;
using testsupport::PartitionRange;
using testsupport::PlaceInPartitions;

namespace {

// Partition 1: blocks 0..5 with 4 image blocks; 2: 6..9 with 2; 3: 12..17 with 3. Blocks
// 10 and 11 belong to no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kImageBlocks = 15;

// Host socket 4 has three bad blocks in partition 2's four blocks: it runs short.
JobSpec MpfJob(uint32_t scheme) {
    JobSpec spec;
    spec.name = "multi-partition 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 7);
    testsupport::ShortSocketBadBlocks(spec);
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    return spec;
}

// Physical block of image block L: the (L - Start + 1)-th good block of its partition's
// range; nowhere for image blocks outside the data.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) { return testsupport::PlaceInPartitions(kParts, bad, L); }

TEST(MultiPartitionJob, EachSocketGetsItsPartitionsAndTheShortSocketNothing) {
    const JobSpec spec = MpfJob(0x1A);
    const JobResult r = RunJob(spec);
    const JobResult factory = FactoryOf(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();

    // Only host socket 4 fails, once, at power-up, and the event log says why.
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    EXPECT_EQ(r.fails[0].address, 0u);
    EXPECT_EQ(r.fails[0].data, 1u);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << s;
    int lines = 0;
    for (const std::string& l : r.eventLog) lines += l == "Not enough blocks in partition 1 on SKT 4 \n" ? 1 : 0;
    EXPECT_EQ(lines, 1);

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(
            testsupport::HolderOf(s != 4 ? kImageBlocks : 0, [&](uint32_t L) { return Place(spec.BadOf(s), L); }, holder));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder));
    }

    // Reading host socket 1 back: the gap blocks 10 and 11 have no block and keep the
    // read window's fill.
    testsupport::ExpectPartitionReadBack(spec, r, kParts, kImageBlocks);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

struct SameAsRow {
    uint32_t id;
    const char* name;
};
void PrintTo(const SameAsRow& r, std::ostream* os) { *os << r.name; }
class SameAsQualcommMpf : public ::testing::TestWithParam<SameAsRow> {};

TEST_P(SameAsQualcommMpf, WritesWhatTheQualcommLayoutWrites) {
    static const JobResult want = RunJob(MpfJob(0x1A));
    testsupport::ExpectSameJob(want, RunJob(MpfJob(GetParam().id)));
}

INSTANTIATE_TEST_SUITE_P(Registrations, SameAsQualcommMpf,
                         ::testing::Values(SameAsRow{0xA7, "HarmanV21_0xA7"}, SameAsRow{0x100, "HarmanV3Qoros_0x100"},
                                           SameAsRow{0x124, "HarmanV4_0x124"}, SameAsRow{0x126, "HarmanV41_0x126"},
                                           SameAsRow{0x128, "MX6BchEcc_0x128"}, SameAsRow{0xE7, "QmpBrcmEcc_0xE7"},
                                           SameAsRow{0x9A, "HumaxHdr_0x9A"}, SameAsRow{0xBE, "Harman_0xBE"}),
                         testsupport::PrintedName{});

// ---- Layouts that leave pages or blocks of their data unwritten ----

// One expected device: the factory state with, at the physical block of each placed image
// block, its image pages (those the layout writes) on top.
using Placement = std::function<int64_t(int hostSocket, uint32_t imageBlock)>;

void ExpectDevices(const JobSpec& spec, const JobResult& r, uint32_t imageBlocks, const Placement& place,
                   const testsupport::PageWritten& written) {
    const JobResult factory = FactoryOf(spec);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(testsupport::HolderOf(imageBlocks, [&](uint32_t L) { return place(s, L); }, holder));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder, written));
    }
}

// Harman V2: six partitions; partition 5 keeps 100 valid pages over its 2 blocks (block
// 17 written to page 36), partition 6 = Start 200, Length 3 keeps 150 (block 202 written
// to page 22).
const std::vector<PartitionRange> kHarmanParts = {{0, 3, 2},   {4, 7, 2},   {8, 11, 2},
                                                  {12, 15, 2}, {16, 19, 2}, {200, 209, 3}};

TEST(MultiPartitionJob, HarmanV2LeavesThePagesPastEachValidCountErasedOnEverySocket) {
    JobSpec spec;
    spec.name = "Harman V2";
    spec.scheme = 0xDD;
    spec.settings = testsupport::PartitionSettings(kHarmanParts);
    spec.settings["QMP Partition 5 validpagecnt"] = 100;
    spec.settings["QMP Partition 6 validpagecnt"] = 150;
    spec.image = PatternImage(spec.geometry, 203, 11);
    spec.BadOf(1) = {1, 17};
    spec.BadOf(2) = {8, 201};
    spec.BadOf(3) = {13, 200, 202};
    spec.BadOf(4) = {19, 205};
    spec.selectBlocks = 210;
    spec.windowBlocks = 8;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    ExpectDevices(
        spec, r, 203, [&](int s, uint32_t L) { return PlaceInPartitions(kHarmanParts, spec.BadOf(s), L, false); },
        [](uint32_t L, uint32_t p) { return L == 17 ? p <= 36 : L == 202 ? p <= 22 : true; });
    // Where block 202 went on host socket 3 (200 and 202 bad): to block 204.
    EXPECT_FALSE(r.Socket(3).Erased(204, 22));
    EXPECT_TRUE(r.Socket(3).Erased(204, 23));
    EXPECT_TRUE(r.Socket(3).Erased(204, 63));
    // Reading back gives what the device holds: the erased pages, not the image.
    ASSERT_EQ(r.readSocket, 1);
    for (uint32_t p : {22u, 23u, 63u}) EXPECT_EQ(testsupport::ReadPage(spec.geometry, r.readImage, 202, p), r.Socket(1).Page(202, p)) << p;
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// Visteon UBI: partition 1 below the UBI area from block 20, partition 2 in it with two
// spare blocks. Host socket 2 has four bad blocks there: its last two data blocks are
// written nowhere on it, and nothing fails.
const std::vector<PartitionRange> kUbiParts = {{0, 9, 6}, {20, 29, 8}};

TEST(MultiPartitionJob, VisteonUbiWritesTheOverflowNowhereOnItsSocketAndEverywhereElse) {
    JobSpec spec;
    spec.name = "Visteon UBI";
    spec.scheme = 0x114;
    spec.settings = testsupport::PartitionSettings(kUbiParts, "QMP", 256);
    spec.settings["MTD1 Start block"] = 20;
    spec.image = PatternImage(spec.geometry, 28, 5);
    spec.BadOf(1) = {9};
    spec.BadOf(2) = {21, 23, 25, 27};
    spec.BadOf(3) = {3};
    spec.BadOf(4) = {29};
    spec.selectBlocks = 30;
    spec.windowBlocks = 8;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(r.Failed(s)) << s;
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    int lines = 0;
    for (const std::string& l : r.eventLog) lines += l == "UBI partition 1 on SKT 2: 2 data blocks not written \n" ? 1 : 0;
    EXPECT_EQ(lines, 1);
    ExpectDevices(
        spec, r, 28, [&](int s, uint32_t L) { return PlaceInPartitions(kUbiParts, spec.BadOf(s), L, true); },
        [](uint32_t, uint32_t) { return true; });
    // Image blocks 26 and 27 are on blocks 26 and 27 of host socket 1, nowhere on socket 2.
    EXPECT_EQ(PlaceInPartitions(kUbiParts, spec.BadOf(2), 25, true), 29);
    EXPECT_EQ(PlaceInPartitions(kUbiParts, spec.BadOf(2), 26, true), kNowhere);
    EXPECT_FALSE(r.Socket(1).Erased(27, 0));
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

}  // namespace
