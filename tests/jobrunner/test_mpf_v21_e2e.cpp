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
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::PartitionRange;

namespace {

// Partition 0: blocks 0..5 with 4 image blocks; 1: 6..9 with 2; 2: 12..17 with 3; 3
// unused. Blocks 10 and 11 belong to no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kOffset = 2;  // image blocks before the device data
constexpr uint32_t kImageBlocks = kOffset + 18;
constexpr int64_t kNowhere = -1;

// Host socket 4 has three bad blocks in partition 1's four blocks: it runs short.
JobSpec V21Job(uint32_t scheme) {
    JobSpec spec;
    spec.name = "v2.1 multi-partition 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(kParts, "QMP", 4, 0);
    spec.settings["QMP Max Partitions"] = 4;
    spec.settings["QMP Data Offset"] = kOffset * spec.geometry.BlockBytes();  // an 8-bit device: bytes are words
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    spec.BadOf(1) = {2, 10};
    spec.BadOf(2) = {6, 13};
    spec.BadOf(3) = {1, 3, 16};
    spec.BadOf(4) = {7, 8, 9};
    spec.selectBlocks = kImageBlocks;
    spec.windowBlocks = 8;
    return spec;
}

// Physical block that holds image block L on a socket with these bad blocks: device block
// x = L - offset is the (x - Start + 1)-th good block of its partition's range; nowhere
// for the offset blocks and blocks outside the data.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) {
    if (L < kOffset) return kNowhere;
    const uint32_t x = L - kOffset;
    for (const PartitionRange& r : kParts) {
        if (x < r.start || x >= r.start + r.length) continue;
        const uint32_t p = testsupport::KthUnlisted(r.start, r.end - r.start + 1, bad, x - r.start, false);
        return p == testsupport::kNoReplacement ? kNowhere : int64_t(p);
    }
    return kNowhere;
}

JobResult FactoryState() {
    JobSpec spec = V21Job(0x0);
    spec.settings.clear();
    spec.ops = {Op::PowerUp, Op::PowerDown};
    return RunJob(spec);
}

TEST(V21Job, EachSocketGetsItsPartitionsBehindTheOffsetAndTheShortSocketNothing) {
    const JobSpec spec = V21Job(0x73);
    const JobResult r = RunJob(spec);
    const JobResult factory = FactoryState();
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();

    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(4));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << s;
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1)
        << ::testing::PrintToString(r.eventLog);

    const Geometry& g = spec.geometry;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        std::map<uint32_t, uint32_t> holder;  // physical block -> image block
        for (uint32_t L = 0; s != 4 && L < kImageBlocks; ++L) {
            const int64_t b = Place(spec.BadOf(s), L);
            if (b != kNowhere) {
                ASSERT_TRUE(holder.emplace(uint32_t(b), L).second);
            }
        }
        if (s == 1) {
            // Worked by hand: image block 2 is device block 0; block 2 is bad, so image
            // blocks 4 and 5 sit in blocks 3 and 4.
            EXPECT_EQ(holder.at(0), 2u);
            EXPECT_EQ(holder.at(3), 4u);
            EXPECT_EQ(holder.at(4), 5u);
            EXPECT_EQ(holder.at(12), 14u);
            EXPECT_EQ(holder.size(), 9u);
        }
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

    // Reading host socket 1 back: each image block of a partition's range comes from its
    // block of the walk (the data, or the erased spare block that follows it); the offset
    // blocks and the gap have no block and keep the read window's fill.
    ASSERT_EQ(r.readSocket, 1);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        int64_t b = kNowhere;
        for (const PartitionRange& pr : kParts)
            if (L >= kOffset && L - kOffset >= pr.start && L - kOffset <= pr.end)
                b = testsupport::KthUnlisted(pr.start, g.blocks - pr.start, spec.BadOf(1), L - kOffset - pr.start, false);
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const size_t at = (size_t{L} * g.pagesPerBlock + p) * g.PageBytes();
            const std::vector<uint8_t> got(r.readImage.begin() + long(at), r.readImage.begin() + long(at + g.PageBytes()));
            const std::vector<uint8_t> want =
                b == kNowhere ? std::vector<uint8_t>(g.PageBytes(), kReadFill) : r.Socket(1).Page(uint32_t(b), p);
            ASSERT_EQ(got, want) << "image block " << L << " page " << p;
        }
        if (Place({}, L) != kNowhere) {
            const size_t at = size_t{L} * g.BlockBytes();
            EXPECT_TRUE(std::equal(spec.image.begin() + long(at), spec.image.begin() + long(at + g.BlockBytes()),
                                   r.readImage.begin() + long(at)))
                << "image block " << L;
        }
    }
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
    const JobResult got = RunJob(V21Job(GetParam().id));
    EXPECT_TRUE(got.errors.empty()) << got.ErrorTexts().front();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(runnertest::FirstDifference(want.Socket(s), got.Socket(s)), "") << "host socket " << s;
        EXPECT_EQ(got.Failed(s), want.Failed(s)) << s;
    }
    EXPECT_EQ(got.fails.size(), want.fails.size());
    EXPECT_EQ(got.readImage, want.readImage);
    ASSERT_EQ(got.ops.size(), want.ops.size());
    for (size_t i = 0; i < got.ops.size(); ++i) EXPECT_EQ(got.ops[i].rc, want.ops[i].rc) << OpName(got.ops[i].op);
}

INSTANTIATE_TEST_SUITE_P(Registrations, SameAsV21,
                         ::testing::Values(SameAsRow{0x10A, "Enhance_0x10A"}, SameAsRow{0x125, "PartialOob_0x125"}),
                         testsupport::PrintedName{});

}  // namespace
