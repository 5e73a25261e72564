// The v2.1 multi-partition layout end to end behind a data offset: the image carries two
// leading blocks that are never written, then the device data; four sockets with different
// factory bad blocks, each partition skipping only its own bad blocks, a socket that runs
// short failed at power-up and left unwritten; every page of every device compared with
// the placement derived here, and socket 1 read back. The registrations write the same.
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

namespace {

// Partition 0: blocks 0..5 with 4 image blocks; 1: 6..9 with 2; 2: 12..17 with 3; 3
// unused. Blocks 10 and 11 belong to no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kOffset = 2;  // image blocks before the device data
constexpr uint32_t kImageBlocks = kOffset + 18;

// Host socket 4 has three bad blocks in partition 1's four blocks: it runs short.
JobSpec V21Job(uint32_t scheme) {
    JobSpec spec;
    spec.name = "v2.1 multi-partition 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(kParts, "QMP", 4, 0);
    spec.settings["QMP Max Partitions"] = 4;
    spec.settings["QMP Data Offset"] = kOffset * spec.geometry.BlockBytes();  // an 8-bit device: bytes are words
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    testsupport::ShortSocketBadBlocks(spec);
    spec.selectBlocks = kImageBlocks;
    spec.windowBlocks = 8;
    return spec;
}

// Physical block that holds image block L on a socket with these bad blocks: device block
// x = L - offset is the (x - Start + 1)-th good block of its partition's range; nowhere
// for the offset blocks and blocks outside the data.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) {
    return testsupport::PlaceInPartitions(kParts, bad, L, true, kOffset);
}

TEST(V21Job, EachSocketGetsItsPartitionsBehindTheOffsetAndTheShortSocketNothing) {
    const JobSpec spec = V21Job(0x73);
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();

    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << s;
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1)
        << ::testing::PrintToString(r.eventLog);

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(
            testsupport::HolderOf(s != 4 ? kImageBlocks : 0, [&](uint32_t L) { return Place(spec.BadOf(s), L); }, holder));
        if (s == 1) {
            // Worked by hand: image block 2 is device block 0; block 2 is bad, so image
            // blocks 4 and 5 sit in blocks 3 and 4.
            EXPECT_EQ(holder.at(0), 2u);
            EXPECT_EQ(holder.at(3), 4u);
            EXPECT_EQ(holder.at(4), 5u);
            EXPECT_EQ(holder.at(12), 14u);
            EXPECT_EQ(holder.size(), 9u);
        }
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder));
    }

    // Reading host socket 1 back: the offset blocks and the gap have no block and keep
    // the read window's fill.
    testsupport::ExpectPartitionReadBack(spec, r, kParts, kImageBlocks, kOffset);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

struct SameAsRow {
    uint32_t id;
    const char* name;
};
void PrintTo(const SameAsRow& r, std::ostream* os) { *os << r.name; }
class SameAsV21 : public ::testing::TestWithParam<SameAsRow> {};

TEST_P(SameAsV21, WritesWhatTheV21LayoutWrites) {
    static const JobResult want = RunJob(V21Job(0x73));
    testsupport::ExpectSameJob(want, RunJob(V21Job(GetParam().id)));
}

INSTANTIATE_TEST_SUITE_P(Registrations, SameAsV21,
                         ::testing::Values(SameAsRow{0x10A, "Enhance_0x10A"}, SameAsRow{0x125, "PartialOob_0x125"}),
                         testsupport::PrintedName{});

}  // namespace
