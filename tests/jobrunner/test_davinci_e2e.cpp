// "MPF - Davinci" (0x11c) end to end on a 64-block FMND1G08U3B: four sockets with
// different factory bad blocks, boot-area ones included. The two in-place partitions keep
// every block at its address and leave bad ones unwritten; the third moves past bad blocks.
#include <gtest/gtest.h>

#include "RunnerRows.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;

namespace {

// Programs one image onto four sockets and checks where each logical block landed. Blocks of the
// first two partitions are expected at their own address or, if bad, not written; those of the
// third are expected at the next good block in order. Expected pages are cut from the same image
// the job receives.
constexpr uint32_t kBlocks = 64;
constexpr uint32_t kPages = 64;
constexpr size_t kPageBytes = 2112;

std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * kPages + page) * kPageBytes;
    return {image.begin() + long(at), image.begin() + long(at + kPageBytes)};
}

TEST(DaVinciJob, InPlaceBootPartitionsAndASkippingPartition) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0x11c;
    spec.settings = testsupport::PartitionSettings({{0, 7, 8}, {8, 15, 6}, {16, 63, 40}});
    spec.settings["Kernel Block #"] = 8;
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 56, 5);  // the third partition's data ends at 55
    const size_t sig = size_t{kPages} * kPageBytes;  // block 1, page 0
    // Patched before the run, so the expected pages contain these bytes too. Socket 1 has block 1
    // bad and does not receive this page.
    spec.image[sig] = 0x00;
    spec.image[sig + 1] = 0xED;
    spec.image[sig + 2] = 0xAC;
    spec.image[sig + 3] = 0xA1;
    spec.windowBlocks = 16;
    spec.BadOf(1) = {1, 9};
    spec.BadOf(2) = {5, 20};
    spec.BadOf(3) = {30, 31};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);

    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const std::set<uint32_t>& bad = spec.BadOf(h);
        // ASSERT_EQ returns from the lambda only: a mismatch ends this block's pages, and the
        // caller goes on to the next block.
        auto expectImageBlock = [&](uint32_t logical, uint32_t physical) {
            for (uint32_t p = 0; p < kPages; ++p)
                ASSERT_EQ(r.Socket(h).Page(physical, p), ImagePage(spec.image, logical, p))
                    << "logical " << logical << " page " << p;
        };
        // Covers the data of both in-place partitions, 0 to 7 and 8 to 13.
        for (uint32_t b = 0; b < 14; ++b) {
            if (bad.count(b) != 0) {
                EXPECT_NE(r.Socket(h).Page(b, 0), ImagePage(spec.image, b, 0)) << "bad block " << b << " written";
                continue;
            }
            expectImageBlock(b, b);
        }
        // The second partition's range runs to 15 but its data stops after six blocks, so these
        // two must stay erased.
        for (uint32_t b : {14u, 15u}) {
            if (bad.count(b) == 0) {
                EXPECT_TRUE(r.Socket(h).Erased(b, 0)) << b;
            }
        }
        // On socket 3, with 30 and 31 bad, logical 30 moves to 32 and logical 55 to 57.
        for (uint32_t i = 0; i < 40; ++i) expectImageBlock(16 + i, testsupport::KthUnlisted(16, 48, bad, i, false));
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

}  // namespace
