// The Qualcomm multi-partition layout end to end: four sockets with different factory bad
// blocks, each partition skipping only its own bad blocks, a socket that runs short in one
// partition failed at power-up and left unwritten, spare and gap blocks never written;
// every page of every device compared with the placement derived here from the partition
// ranges. The registrations of the same layout and the BRCM copy write the same devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Partition 1: blocks 0..5 with 4 image blocks; 2: 6..9 with 2; 3: 12..17 with 3. Blocks
// 10 and 11 belong to no partition.
const std::vector<PartitionRange> kParts = {{0, 5, 4}, {6, 9, 2}, {12, 17, 3}};
constexpr uint32_t kImageBlocks = 15;
constexpr int64_t kNowhere = -1;

// Host socket 4 has three bad blocks in partition 2's four blocks: it runs short.
JobSpec MpfJob(uint32_t scheme) {
    JobSpec spec;
    spec.name = "multi-partition 0x" + std::to_string(scheme);
    spec.scheme = scheme;
    spec.settings = testsupport::PartitionSettings(kParts);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 7);
    spec.BadOf(1) = {2, 10};
    spec.BadOf(2) = {6, 13};
    spec.BadOf(3) = {1, 3, 16};
    spec.BadOf(4) = {7, 8, 9};
    spec.selectBlocks = 20;
    spec.windowBlocks = 8;
    return spec;
}

// Physical block of image block L: the (L - Start + 1)-th good block of its partition's
// range; nowhere for image blocks outside the data.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) {
    for (const PartitionRange& r : kParts) {
        if (L < r.start || L >= r.start + r.length) continue;
        const uint32_t p = testsupport::KthUnlisted(r.start, r.end - r.start + 1, bad, L - r.start, false);
        return p == testsupport::kNoReplacement ? kNowhere : int64_t(p);
    }
    return kNowhere;
}

// The devices as the factory left them: the bad blocks' marks and nothing else.
JobResult FactoryState() {
    JobSpec spec = MpfJob(0x0);
    spec.settings.clear();
    spec.ops = {Op::PowerUp, Op::PowerDown};
    return RunJob(spec);
}

TEST(MultiPartitionJob, EachSocketGetsItsPartitionsAndTheShortSocketNothing) {
    const JobSpec spec = MpfJob(0x1A);
    const JobResult r = RunJob(spec);
    const JobResult factory = FactoryState();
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
    // block of the walk (the data, or the erased spare block that follows it); the gap
    // blocks 10 and 11 have no block and keep the read window's fill.
    ASSERT_EQ(r.readSocket, 1);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        int64_t b = kNowhere;
        for (const PartitionRange& pr : kParts)
            if (L >= pr.start && L <= pr.end)
                b = testsupport::KthUnlisted(pr.start, g.blocks - pr.start, spec.BadOf(1), L - pr.start, false);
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
class SameAsQualcommMpf : public ::testing::TestWithParam<SameAsRow> {};

TEST_P(SameAsQualcommMpf, WritesWhatTheQualcommLayoutWrites) {
    static const JobResult want = RunJob(MpfJob(0x1A));
    const JobResult got = RunJob(MpfJob(GetParam().id));
    EXPECT_TRUE(got.errors.empty()) << got.ErrorTexts().front();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(runnertest::FirstDifference(want.Socket(s), got.Socket(s)), "") << "host socket " << s;
        EXPECT_EQ(got.Failed(s), want.Failed(s)) << s;
    }
    EXPECT_EQ(got.fails.size(), want.fails.size());
    EXPECT_EQ(got.readImage, want.readImage);
    std::vector<OpResult> a = want.ops, b = got.ops;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].rc, b[i].rc) << OpName(a[i].op);
}

INSTANTIATE_TEST_SUITE_P(Registrations, SameAsQualcommMpf,
                         ::testing::Values(SameAsRow{0xA7, "HarmanV21_0xA7"}, SameAsRow{0x100, "HarmanV3Qoros_0x100"},
                                           SameAsRow{0x124, "HarmanV4_0x124"}, SameAsRow{0x126, "HarmanV41_0x126"},
                                           SameAsRow{0x128, "MX6BchEcc_0x128"}, SameAsRow{0xE7, "QmpBrcmEcc_0xE7"}),
                         testsupport::PrintedName{});

}  // namespace
