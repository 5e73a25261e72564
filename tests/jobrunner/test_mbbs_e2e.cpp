// "Multi bad block scheme multi partition style" (0xf3) end to end on a 64-block
// FMND1G08U3B, four sockets with different factory bad blocks: partition 0 fixed (blocks
// 1..6, four image blocks), partition 1 pairs (8..11), partitions 2 and 3 skip. Every page
// of every device against the placement worked out here; the blank check after the erase
// leaves out the sockets whose block is not written (a factory-bad block is not blank).
#include <gtest/gtest.h>

#include <set>

#include "RunnerRows.h"
#include "support/PartitionJobChecks.h"
#include "support/SchemeNeeds.h"

using namespace jobrun;
using testsupport::Holder;
using testsupport::kNowhere;

namespace {

TEST(MbbsJob, FixedPairedAndSkippedPartitionsOnFourSockets) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 64;
    spec.scheme = 0xf3;
    // {Start, Length, Size}: data blocks 1..4, 8..11, 16..21, 30..33.
    spec.settings = testsupport::MbbsSettings({{1, 4, 6}, {8, 4, 4}, {16, 6, 10}, {30, 4, 8}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 64, 4);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3, 9};        // fixed 3 dropped, pair 8/9 dropped
    spec.BadOf(3) = {11, 17};  // pair 10/11 dropped; skip moves 17..
    spec.BadOf(4) = {2, 30};   // fixed 2 dropped; skip moves 30..
    spec.ops = {Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::BlankCheck), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        Holder holder;
        for (uint32_t L : {1u, 2u, 3u, 4u})
            if (bad.count(L) == 0) holder[L] = L;
        for (uint32_t first : {8u, 10u})
            if (bad.count(first) == 0 && bad.count(first + 1) == 0) holder[first] = first, holder[first + 1] = first + 1;
        const std::vector<testsupport::PartitionRange> skip = {{16, 25, 6}, {30, 37, 4}};
        for (uint32_t L = 16; L < 34; ++L) {
            const int64_t b = testsupport::PlaceInPartitions(skip, bad, L);
            if (b != kNowhere) holder[uint32_t(b)] = L;
        }
        testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder);
    }
    // Host socket 3: logical 16..21 on 16, 18..22; host socket 4: logical 30..33 on 31..34.
    EXPECT_EQ(r.Socket(3).Page(22, 5), testsupport::ImagePage(spec, 21, 5));
    EXPECT_EQ(r.Socket(4).Page(34, 5), testsupport::ImagePage(spec, 33, 5));
    EXPECT_EQ(r.liveBuffers, 0u);
}

}  // namespace
