// The EFS skip layout end to end: four sockets with different factory bad blocks, the
// boot/code blocks on each socket's good blocks from block 0, the padding never written,
// the file system image from the same device block on every socket (a bad start block
// included); every page of every device and the image read back compared with the
// placement derived here from the rule.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/PartitionJobChecks.h"
#include "support/ReplacementOracle.h"
#include "support/SchemeNeeds.h"

using namespace jobrun;
using testsupport::kNowhere;

namespace {

// Boot/code image blocks 0..3, padding 4 and 5, the file system image 6..9 from block 12.
constexpr uint32_t kBoot = 4, kImageStart = 6, kDeviceStart = 12, kImageBlocks = 10;

JobSpec SkipEfsJob() {
    JobSpec spec;
    spec.name = "EFS skip";
    spec.scheme = 0x2B;
    spec.settings = testsupport::EfsSettings(kBoot, kImageStart, kDeviceStart);
    spec.image = PatternImage(spec.geometry, kImageBlocks, 11);
    spec.BadOf(1) = {2};
    spec.BadOf(2) = {3, 13};
    spec.BadOf(3) = {1, 2, 5, 14};
    spec.BadOf(4) = {8, 9, 10, 11, 12};  // the file system start itself is bad
    spec.selectBlocks = 20;
    spec.windowBlocks = 4;
    return spec;
}

// The block that holds image block L: boot/code blocks on the (L + 1)-th good block from
// 0, file system block 6 + n on the (n + 1)-th good block from 12; padding is written
// nowhere.
int64_t Place(const std::set<uint32_t>& bad, uint32_t L) {
    if (L < kBoot) return testsupport::KthUnlisted(0, 1024, bad, L, false);
    if (L < kImageStart) return kNowhere;
    return testsupport::KthUnlisted(kDeviceStart, 1024 - kDeviceStart, bad, L - kImageStart, false);
}

TEST(EfsSkipJob, EachSocketGetsBootCodeFromZeroAndTheFileSystemFromItsStart) {
    const JobSpec spec = SkipEfsJob();
    const JobResult r = RunJob(spec);
    const JobResult factory = testsupport::FactoryOf(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    ASSERT_EQ(r.ops.size(), StandardOps().size());

    // By hand for host socket 4: the file system starts one block up, past its bad start.
    EXPECT_EQ(Place(spec.BadOf(4), 6), 13);
    EXPECT_EQ(Place(spec.BadOf(3), 3), 6);

    const Geometry& g = spec.geometry;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        testsupport::Holder holder;
        ASSERT_NO_FATAL_FAILURE(
            testsupport::HolderOf(kImageBlocks, [&](uint32_t L) { return Place(spec.BadOf(s), L); }, holder));
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder));
    }

    // Reading host socket 1 back gives the boot/code and file system blocks; the padding
    // reads from the blocks that follow the boot/code data, never written.
    ASSERT_EQ(r.readSocket, 1);
    ASSERT_EQ(r.readImage.size(), spec.image.size());
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        const bool padding = L >= kBoot && L < kImageStart;
        const uint32_t from = padding ? testsupport::KthUnlisted(0, 1024, spec.BadOf(1), L, false) : 0;
        if (padding) {
            ASSERT_LT(from, kDeviceStart);
        }
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const std::vector<uint8_t> want =
                padding ? factory.Socket(1).Page(from, p) : testsupport::ImagePage(spec, L, p);
            ASSERT_EQ(testsupport::ReadPage(g, r.readImage, L, p), want) << "image block " << L << " page " << p;
        }
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

}  // namespace
