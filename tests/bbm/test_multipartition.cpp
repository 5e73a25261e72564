// The multi-partition core and its rows: the per-partition walks against the k-th unlisted
// block of the replacement oracle, the committed kind-1 selection of each policy (settings
// that break the layout's rules included), the special mark tables by scheme and
// geometry, required settings by name, a second Initialize, allocation failures,
// destructor lines and the host buffers given back.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PartitionSchemeUtil.h"
#include "engine/StdNand.h"
#include "nandhw/NANDHardwareAPI.h"
#include "schemes/multipartition/BBMgr_QualcommMPF.h"
#include "sim/SimGeometry.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;
using testsupport::PartitionRange;
using testsupport::PartitionSettings;

namespace {

using Mpf16 = MpfScheme<16>;
// Serves two ends: the map entry of a logical block without a physical one, and the Start of an
// unused partition. The mark tests also use it as the end index where no table is expected.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kQmp = 0x1A;

// Rows of the three selection policies, for schemes built here beside the registered ones.
constexpr mpf::MpfRow kGapRow = BBMgr_QualcommMPF::kRow;
// Differs from the Gap policy in two visible ways: the selection is applied once instead of once
// per partition, and blocks above the data of a used partition 16 stay as the host chose them.
constexpr mpf::MpfRow kNoTailRow = {"QMP", 1, mpf::Selection::GapNoTailNoApply, mpf::Shortage::Always,
                                    mpf::WalkBound::None, mpf::FailLine::Dut, mpf::MarkTable::Fixed9, 0, false,
                                    mpf::MarkWhen::Always, "TestNoTail", "TestNoTail: dtor\n"};
// Judges every partition by itself and turns its data blocks on, where the gap policies only take
// blocks away. Holes and overlaps between partitions are therefore no error here, as the Window
// cases below show.
constexpr mpf::MpfRow kWindowRow = {"QMP", 1, mpf::Selection::Window, mpf::Shortage::Always, mpf::WalkBound::None,
                                    mpf::FailLine::Dut, mpf::MarkTable::Fixed9, 0, false, mpf::MarkWhen::SmallPages,
                                    "TestWindow", "TestWindow: dtor\n"};
// WalkBound::End leaves a logical block unmapped once its partition's good blocks run out, where
// the unbounded rows go on past End. Shortage::BelowMtd1 limits the "Not enough blocks" check to
// partitions below m_mtd1StartBlock.
constexpr mpf::MpfRow kBoundedRow = {"QMP", 1, mpf::Selection::Gap, mpf::Shortage::BelowMtd1, mpf::WalkBound::End,
                                     mpf::FailLine::Skt, mpf::MarkTable::PerSpareByte, mpf::kPagesCore, true,
                                     mpf::MarkWhen::Always, "TestBounded", "TestBounded: dtor\n"};
using GapScheme = MpfRowScheme<kGapRow>;
using Gap256Scheme = MpfRowScheme<kGapRow, 256>;
using NoTailScheme = MpfRowScheme<kNoTailRow>;
using WindowScheme = MpfRowScheme<kWindowRow>;
// The bounded walk with the shortage check below a first block set by the test.
class BoundedScheme : public MpfRowScheme<kBoundedRow> {
public:
    using MpfRowScheme<kBoundedRow>::MpfRowScheme;
    // The start block takes effect when the bad blocks are mapped, so a test may set it after
    // Ready but must do so before BadBlocksReadNotify.
    void SetMtd1(uint32_t b) { m_mtd1StartBlock = b; }
    // Logical blocks of socket 0 that the bounded walk could not place, in the order they were
    // reported.
    std::vector<uint32_t> unmapped;
    // Nothing clears this list, so it describes one layout only while Initialize has run once; a
    // second run would append another full set.
    std::vector<std::pair<uint32_t, uint32_t>> gaps;  // (index, gap) in call order

protected:
    void GapChosen(uint32_t index, uint32_t gap) override { gaps.emplace_back(index, gap); }
    void BlockLeftUnmapped(int s, uint32_t logical, uint64_t) override {
        // Only socket 0 is recorded. The hook is called with a socket index, and entries of other
        // sockets would mix into a list that is compared as a whole.
        if (s == 0) unmapped.push_back(logical);
    }
};

// The 256-partition layouts need all 768 settings.
uint32_t PartitionsOf(uint32_t id) { return id == 0x109 || id == 0x114 ? 256 : 16; }

// Fixture for all multi-partition schemes: it places the partition settings before the scheme is
// built, because Initialize reads them, and holds the reference map the walks are compared with.
class MpfTest : public PartitionSchemeTest {
protected:
    // Returns null both when the build fails and when the id yields a scheme that is not a
    // 16-partition one, so the callers' ASSERT_NE covers both. The typed pointer gives access to
    // the maps and gaps, which BadBlockMgr does not offer.
    Mpf16* Qmp(const std::vector<PartitionRange>& parts, uint32_t id = kQmp, const char* prefix = "QMP") {
        Set(PartitionSettings(parts, prefix));
        return dynamic_cast<Mpf16*>(BuildReady(id, Params()));
    }
    // The map an MpfScheme must build for one socket, from the oracle: logical block
    // Start + k of a used partition is the (k + 1)-th unlisted block from Start (past the
    // device end too); blocks of no partition have none.
    static std::vector<uint32_t> ExpectedMap(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad,
                                             uint32_t dev = kDevBlocks) {
        // Starts with every block unmapped, so blocks in holes between partitions or above the
        // last one keep kNone unless a partition covers them.
        std::vector<uint32_t> m(dev, kNone);
        for (const PartitionRange& r : parts) {
            // The order of the two ends is tested signed. A range such as 50..40 maps nothing, and
            // so does an unused partition.
            if (r.start == kNone || int32_t(r.end) < int32_t(r.start)) continue;
            // The counter has 64 bits so that an End of 0xFFFFFFFF cannot wrap it. The walk covers
            // Start to End, spare blocks included, and is cut at the device size because the map
            // has one entry per device block.
            for (uint64_t k = r.start; k <= r.end && k < dev; ++k) {
                // The range handed to the oracle reaches almost to the top of 32 bits, so results
                // may lie past End or past the device. For 1000..1023 with 1010 and 1023 bad,
                // logical 1010 gives 1011, 1022 gives 1024 and 1023 gives 1025.
                const uint32_t p =
                    testsupport::KthUnlisted(r.start, 0xFFFFFFFFu - r.start, bad, uint32_t(k - r.start), false);
                m[k] = p;
            }
        }
        return m;
    }
    std::vector<std::string> EventLines() const { return host.EventLog(); }
};

// ---- The Qualcomm base ----

TEST_F(MpfTest, QualcommBaseIsTheSkipSchemeUnderItsOwnName) {
    BadBlockMgr* s = BuildReady(0x6, Params(100));
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(s), nullptr);
    // The lists go by socket index. Logical 3 is the fourth good block: socket 0 counts 0, 1, 2,
    // 5, socket 1 has nothing to skip, and socket 2 counts 1, 2, 3, 4.
    Report(s, {{3, 4}, {}, {0}, {}});
    EXPECT_EQ(s->NumBlocksProgGet(), 100u);
    uint32_t phys[4] = {};
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 5u);
    EXPECT_EQ(phys[1], 3u);
    EXPECT_EQ(phys[2], 4u);
    // The console is emptied just before destruction so that only destructor lines are searched.
    // The derived line has to come directly before the base's.
    SimProgrammer::ClearConsole();
    DestroyAll();
    const std::string c = Console();
    EXPECT_NE(c.find("BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\n"), std::string::npos) << c;
}

// ---- The walks ----

TEST_F(MpfTest, TheWorkedExampleSelectsTheDataAndSkipsInsideThePartition) {
    // Each entry is Start, End and Length: blocks 0 to 99 with 90 blocks of data, then 100 to 199
    // with 80. The difference, 10 and 20 blocks, is what a socket may lose to bad blocks.
    const std::vector<PartitionRange> parts = {{0, 99, 90}, {100, 199, 80}};
    host.SelectAll(1, true);
    Mpf16* s = Qmp(parts);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        // Selection follows Length and not End, so the spares 90 to 99 and 180 to 199 are turned
        // off although they belong to partitions.
        const bool data = b < 90 || (b >= 100 && b < 180);
        EXPECT_EQ(host.Selected(1, b), data) << b;
        // Kind 0 has to come through untouched; the scheme edits only the kind-1 selection.
        EXPECT_TRUE(host.Selected(0, b)) << b;
    }
    // One apply for each of the 16 partition steps, the 14 unused partitions included.
    EXPECT_EQ(host.SelectApplyCount(), 16);
    EXPECT_EQ(s->NumBlocksProgGet(), kDevBlocks);
    EXPECT_EQ(s->NumBlocksReadGet(), kDevBlocks);
    // A gap is counted from the end of the data before it: partition 1 starts at 0, so 0;
    // partition 2 gives 100 - 90 = 10; the first unused step takes the rest of the device, 1024 -
    // 180 = 844.
    EXPECT_EQ(s->m_dwPartitionGap[0], 0u);
    EXPECT_EQ(s->m_dwPartitionGap[1], 10u);
    EXPECT_EQ(s->m_dwPartitionGap[2], 844u);

    // Only socket 0 has a bad block, so the other sockets show the undisturbed map beside it.
    Report(s, {{5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[0], 4u);
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[1], 5u);
    // The last data block of partition 1 moves into the first spare, 90. Block 100 below stays
    // put, because the skip count starts again at each partition's Start.
    s->BlockNumTranslate(89, phys);
    EXPECT_EQ(phys[0], 90u);
    s->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[0], 100u);
    s->BlockNumTranslate(500, phys);  // no partition
    EXPECT_EQ(phys[0], kNone);
    // The identity runs through 0 to 199, so the spare blocks have map entries too, although they
    // are not selected for programming.
    for (uint32_t k = 0; k < 200; ++k) EXPECT_EQ(s->m_dwBlockMap[1][k], k) << k;
    EXPECT_EQ(s->m_dwPartitionBadBlks[0][0], 1u);
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.Errors().empty());
}

struct WalkCase {
    const char* name;
    // Start, End and Length of partitions 1 onward; the remaining ones are set as unused.
    std::vector<PartitionRange> parts;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    // The lines name host sockets, which count the other way from the index: index 0 is SKT 4,
    // index 1 is SKT 3, index 3 is SKT 1. Partitions are numbered from 0 in them.
    std::vector<std::string> failLines;   // event-log lines of the sockets that ran short
    // Bit n stands for socket index n, not for the SKT number in the text, so "SKT 3" goes with
    // 0x2.
    uint8_t failMask;                     // sockets reported, one report each
};
// GoogleTest picks this overload up for the parameter type and shows the case's name on failure in
// place of the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class MpfWalk : public MpfTest, public ::testing::WithParamInterface<WalkCase> {};

// Compares all four maps entry by entry with ExpectedMap, then checks that only the sockets that
// ran short were reported.
TEST_P(MpfWalk, EachSocketMapsEveryPartitionOverItsOwnGoodBlocks) {
    const WalkCase& c = GetParam();
    Mpf16* s = Qmp(c.parts);
    ASSERT_NE(s, nullptr);
    Report(s, c.bad);
    // Messages from building and from loading the lists are dropped, so the lines and reports
    // counted below come from the mapping alone.
    host.ClearLogs();
    // False means the job goes on. That holds for the short sockets as well, because the host's
    // default answer to a fail report does not stop the run.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (int k = 0; k < 4; ++k) {
        const std::set<uint32_t> bad = BadOfSocket(c.bad, k);
        const std::vector<uint32_t> want = ExpectedMap(c.parts, bad);
        const std::vector<uint32_t> got = MapOf(s, k);
        for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(got[b], want[b]) << "socket " << k << " logical " << b;
    }
    std::vector<std::string> lines;
    // The event log also carries unrelated lines, so it is filtered by prefix; the order of the
    // kept lines still counts.
    for (const std::string& l : EventLines())
        if (l.rfind("Not enough", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.failLines);
    // A plain mask would hide a socket reported twice, hence the check that each one appears in a
    // single report.
    EXPECT_EQ(FailMaskEachOnce(), c.failMask);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

// The limit is size minus Length. In 0..99 with 90 data blocks, ten bad blocks from 20 to 29 move
// logical 89 to 99, which still fits; an eleventh moves it to 100, past End, and the socket is
// reported. In 10..29 with 15 data blocks there are five spares, so six bad blocks are too many.
// For 1000..1023 with Length 24 there are none, so the first bad block is already a shortage.
INSTANTIATE_TEST_SUITE_P(
    Walks, MpfWalk,
    ::testing::Values(
        WalkCase{"BadAt5", {{0, 99, 90}, {100, 199, 80}}, {{5}, {}, {}, {}}, {}, 0},
        WalkCase{"RunOf3SteppedOverAtOnce", {{0, 99, 90}}, {{5, 6, 7}, {}, {}, {}}, {}, 0},
        // Spare block 95, gap block 210, the block below partition 2: no data block moves.
        WalkCase{"BadInSpareGapAndBelowStart", {{0, 99, 90}, {220, 299, 70}}, {{95}, {210}, {219}, {95, 210, 219}}, {}, 0},
        WalkCase{"ExactlySizeMinusLength", {{0, 99, 90}}, {Blocks(20, 10), {}, {}, {}}, {}, 0},
        // Eleven bad blocks in 0..99 on socket 1 (host socket 3): the last data block
        // goes past End; mapping goes on.
        WalkCase{"OneMoreThanTheSpares", {{0, 99, 90}, {100, 149, 50}}, {{}, Blocks(20, 11), {}, {}},
                 {"Not enough blocks in partition 0 on SKT 3 \n"}, 0x2},
        WalkCase{"SecondPartitionShortOnTwoSockets", {{0, 9, 5}, {10, 29, 15}},
                 {{}, {}, Blocks(10, 6), {12, 14, 16, 18, 20, 22}},
                 {"Not enough blocks in partition 1 on SKT 2 \n", "Not enough blocks in partition 1 on SKT 1 \n"}, 0xC},
        WalkCase{"EndBelowStartMapsNothing", {{0, 9, 5}, {50, 40, 3}}, {{}, {}, {}, {}}, {}, 0},
        WalkCase{"LengthAboveSizeNeverShort", {{0, 9, 12}}, {Blocks(1, 9), {}, {}, {}}, {}, 0},
        WalkCase{"DuplicateListEntries", {{0, 99, 90}}, {{3, 3, 4}, {}, {}, {}}, {}, 0},
        WalkCase{"LastPartitionRunsPastTheDevice", {{1000, 1023, 24}}, {{1010, 1023}, {}, {}, {}},
                 {"Not enough blocks in partition 0 on SKT 4 \n"}, 0x1}),
    testsupport::PrintedName{});

// Two checks with different limits meet here: Initialize accepts an End equal to the device size
// and refuses only a larger one, while the mapping asserts that End is below the device size.
TEST_F(MpfTest, EndAtTheDeviceEndIsAnAssertionEndPastItAReport) {
    Mpf16* s = Qmp({{1000, kDevBlocks, 10}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    // With 1001 bad, all later blocks move up by one, so logical 1023 lands on 1024, the first
    // number that is no device block. The walk does not stop at the device end.
    Report(s, {{1001}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>(4, "32 assert failed: endPart<m_dev_blocks"));  // per socket
    EXPECT_EQ(s->m_dwBlockMap[0][1000], 1000u);
    EXPECT_EQ(s->m_dwBlockMap[0][1001], 1002u);
    EXPECT_EQ(s->m_dwBlockMap[0][1023], 1024u);  // past the device: the socket is left out

    // The four assertions must be cleared first, since the list is compared as a whole after the
    // second Initialize.
    host.ClearLogs();
    Set(PartitionSettings({{1000, kDevBlocks + 1, 10}}));
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Partition End Address exceeds device size."});
}

// 0x80000000 is not the unused marker, so the partition counts as used, but read as a signed
// number it is negative. The mapping must not write to the map with such an index.
TEST_F(MpfTest, NegativeStartIsAnAssertionAndMapsNothing) {
    Mpf16* s = Qmp({{0x80000000u, 0x80000010u, 0}});
    ASSERT_NE(s, nullptr);
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const auto e = ErrorTexts();
    // Searches for the assertion instead of comparing the whole list, so other errors logged
    // during the same call do not matter here.
    EXPECT_NE(std::find(e.begin(), e.end(), "32 assert failed: logBlock>=0"), e.end());
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(s->m_dwBlockMap[0][b], kNone) << b;
}

// Both partitions hold 101 blocks with 95 of data, so six spares, and each gets ten bad blocks.
// That leaves 91 good ones: logical 100 to 190 and 600 to 690 are mapped, and the last ten of each
// range are not.
TEST_F(MpfTest, BoundedWalkLeavesTheOverflowUnmappedAndChecksOnlyBelowTheFirstBlock) {
    // The partitions of the bounded row: 100..200 below the first block, 600..700 above.
    const std::vector<PartitionRange> parts = {{100, 200, 95}, {600, 700, 95}};
    Set(PartitionSettings(parts));
    BoundedScheme* s = Ready<BoundedScheme>(Params());
    ASSERT_NE(s, nullptr);
    // 512 lies between the two partitions, so the equal shortage in the second one must not be
    // reported.
    s->SetMtd1(512);
    std::set<uint32_t> bad;
    for (uint32_t b = 110; b < 120; ++b) bad.insert(b);
    for (uint32_t b = 610; b < 620; ++b) bad.insert(b);
    Report(s, {bad, {}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        const bool inPart = (b >= 100 && b <= 200) || (b >= 600 && b <= 700);
        // Inside its range: the oracle over the range alone; elsewhere nothing.
        uint32_t w = kNone;
        if (inPart) {
            const uint32_t end = b <= 200 ? 200 : 700;
            const uint32_t start = b <= 200 ? 100 : 600;
            // Unlike ExpectedMap, the oracle gets the true size of the range, 101 blocks, and
            // answers kNoReplacement once the good blocks are used up.
            const uint32_t p = testsupport::KthUnlisted(start, end - start + 1, bad, b - start, false);
            w = p == testsupport::kNoReplacement ? kNone : p;
        }
        ASSERT_EQ(s->m_dwBlockMap[0][b], w) << b;
    }
    // Logical 690 is the 91st block of its partition: 600 to 609 give ten good blocks and 620 to
    // 700 give 81, so it takes the very last one, 700.
    EXPECT_EQ(s->m_dwBlockMap[0][690], 700u);
    EXPECT_EQ(s->m_dwBlockMap[0][691], kNone);
    EXPECT_EQ(s->m_dwBlockMap[0][191], kNone);
    // The order is part of the check: partitions from first to last, and logical blocks ascending
    // inside each.
    std::vector<uint32_t> left;
    for (uint32_t k = 191; k <= 200; ++k) left.push_back(k);
    for (uint32_t k = 691; k <= 700; ++k) left.push_back(k);
    EXPECT_EQ(s->unmapped, left);
    // The gaps from the last partition down: the blocks above partition 2's data counted
    // from the device end, then the blocks below each used partition.
    std::vector<std::pair<uint32_t, uint32_t>> gaps;
    // Steps 15 to 3 have no partition before or at them and give 0. Step 2 takes 1024 - 695 = 329,
    // step 1 takes 600 - 195 = 405, and step 0 the 100 blocks below the first partition.
    for (uint32_t i = 15; i >= 3; --i) gaps.emplace_back(i, 0u);
    gaps.emplace_back(2u, kDevBlocks - 695);
    gaps.emplace_back(1u, 600u - 195);
    gaps.emplace_back(0u, 100u);
    EXPECT_EQ(s->gaps, gaps);
    // Partition 0 on socket index 0, which is SKT 4. The second partition adds neither a line nor
    // a fail report.
    EXPECT_EQ(EventLines(), std::vector<std::string>{"Not enough blocks in partition 0 on SKT 4 \n"});
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
}

// The walks of the core against the oracle on their own.
struct WalkFnCase {
    const char* name;
    // Ascending order is what the walks rely on. Repeated entries and entries below start are
    // allowed and must not count twice, or at all.
    std::vector<uint32_t> sorted;
    uint32_t start;
    // Inclusive: the walk produces last - start + 1 results.
    uint32_t last;
    // Highest physical block allowed, itself included. All ones means no bound, which 64 bits can
    // express beyond every block number.
    uint64_t bound;
};
void PrintTo(const WalkFnCase& c, std::ostream* os) { *os << c.name; }
class MpfWalkFunctions : public ::testing::TestWithParam<WalkFnCase> {};

// Holds the two ways of finding a block against each other as well as against the oracle:
// GoodBlockWalk produces the whole range in one pass, NthGoodBlock finds a single block directly.
TEST_P(MpfWalkFunctions, GoodBlockWalkAndNthGoodBlockAgreeWithTheOracle) {
    const WalkFnCase& c = GetParam();
    // The oracle works on a set, so repeats vanish for it, while the functions under test get the
    // raw list with its repeats.
    const std::set<uint32_t> listed(c.sorted.begin(), c.sorted.end());
    std::vector<uint32_t> got;
    mpf::GoodBlockWalk(c.sorted.data(), uint32_t(c.sorted.size()), c.start, c.last, c.bound,
                       [&](uint32_t logical, uint32_t p, uint64_t) {
                           // The number of results so far gives the expected logical block, so a
                           // skipped, repeated or reordered callback shows up at once.
                           EXPECT_EQ(logical, c.start + got.size());
                           got.push_back(p);
                       });
    // Blocks beyond the bound are still called back, with kNone as their physical block, so the
    // count does not depend on how many good blocks there are.
    ASSERT_EQ(got.size(), size_t(c.last - c.start + 1));
    for (uint32_t k = 0; k < got.size(); ++k) {
        uint32_t want = testsupport::KthUnlisted(c.start, 0xFFFFFFFFu - c.start, listed, k, false);
        // The oracle knows no bound here; its result is cut afterwards.
        if (want > c.bound) want = kNone;
        EXPECT_EQ(got[k], want) << k;
        // The index k counts from 0, so k = 0 is the first good block at or above start, which
        // need not be start itself.
        EXPECT_EQ(mpf::NthGoodBlock(c.sorted.data(), uint32_t(c.sorted.size()), c.start, k, c.bound), want) << k;
    }
}

// With 5, 6, 7, 9 and 10 listed and start 5, the walk gives 8, 11, 12 and so on. Entries 0 to 2
// lie below start 4, so 4 to 8 stay in place and only 9 moves, to 10. With 12 to 14 listed and
// bound 20, logical 17 takes block 20 and 18 to 20 get kNone.
INSTANTIATE_TEST_SUITE_P(
    Walks, MpfWalkFunctions,
    ::testing::Values(WalkFnCase{"NoBadBlocks", {}, 3, 12, ~uint64_t{0}},
                      WalkFnCase{"BlockZeroAndStaleBelowStart", {0, 1, 2, 9}, 4, 20, ~uint64_t{0}},
                      WalkFnCase{"RunsAndDuplicates", {5, 5, 6, 7, 9, 9, 10}, 5, 15, ~uint64_t{0}},
                      WalkFnCase{"BoundedByEnd", {12, 13, 14}, 10, 20, 20},
                      WalkFnCase{"ListedStartItself", {10}, 10, 12, ~uint64_t{0}}),
    testsupport::PrintedName{});

// ---- Selection ----

enum class Policy : uint8_t { Gap, NoTail, Window };

struct SelectCase {
    const char* name;
    Policy policy;
    std::vector<PartitionRange> parts;  // partitions 1.. in order; kNone Start = unused
    // The full list in order. An error does not end Initialize: the selection is still committed
    // and compared in these cases.
    std::vector<std::string> errors;
    // Expected commits of the selection: 16 for the Gap policy, one for the two others.
    int applies;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class MpfSelection : public MpfTest, public ::testing::WithParamInterface<SelectCase> {};

// Builds the same settings under one of three policies and compares every block with a selection
// worked out here from Start and Length alone.
TEST_P(MpfSelection, TheCommittedKindOneSelection) {
    const SelectCase& c = GetParam();
    host.SelectAll(1, true);
    // Two blocks are left out beforehand to tell the policies apart: one that only masks leaves
    // block 10 off, one that sets the data turns it on again. Block 1020 does the same for the
    // tail.
    host.SetUserSelection(1, 10, false);   // a data block the host left out
    host.SetUserSelection(1, 1020, false);  // a tail block the host left out
    host.ClearLogs();
    Set(PartitionSettings(c.parts));
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    // The three schemes are different types, so each branch is cast to the common base to give the
    // conditional one type.
    BadBlockMgr* s = c.policy == Policy::Gap      ? static_cast<BadBlockMgr*>(Ready<GapScheme>(p))
                     : c.policy == Policy::NoTail ? static_cast<BadBlockMgr*>(Ready<NoTailScheme>(p))
                                                  : static_cast<BadBlockMgr*>(Ready<WindowScheme>(p));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    EXPECT_EQ(host.SelectApplyCount(), c.applies);
    // A change that was made but never applied would be left here, even if the final selection
    // looked right.
    EXPECT_EQ(host.PendingSelections(), 0u);
    // The reference: a block stays on only inside the data of a used partition (the
    // Window policy: of one that passes its checks); the gap policies keep the host's
    // choice there, the Window sets it; without the tail rule the blocks above a used
    // partition 16 keep the host's choice.
    auto inData = [&](uint32_t b) {
        for (const PartitionRange& r : c.parts) {
            if (r.start == kNone) continue;
            // Added in 64 bits, so that a large Start plus Length cannot wrap round and look like
            // a small end.
            const uint64_t e = uint64_t{r.start} + r.length;
            // The Window policy drops such a partition completely instead of cutting it at the
            // device end. An end equal to the device size still passes: 1004 + 20 = 1024 is
            // accepted, 1000 + 25 is not.
            if (c.policy == Policy::Window && (r.start > kDevBlocks || e > kDevBlocks)) continue;
            if (b >= r.start && b < e) return true;
        }
        return false;
    };
    // The tail rule only matters when the sixteenth partition is used. With fewer, the step after
    // the last used one already covers the blocks up to the device end.
    const bool last = c.parts.size() == 16 && c.parts[15].start != kNone;
    // For the layouts of Sixteen this is 750 + 40 = 790. Without a used partition 16 the value is
    // the device size, so no block counts as tail.
    const uint64_t lastEnd = last ? uint64_t{c.parts[15].start} + c.parts[15].length : kDevBlocks;
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        const bool host0 = b != 10 && b != 1020;
        // Inside the data the gap policies leave block 10 off, as the host had it, while Window
        // selects it.
        bool want = inData(b) && (c.policy == Policy::Window || host0);
        // Overrides the line above for the tail: the blocks there stay on although no partition
        // holds them, and 1020 stays off.
        if (c.policy == Policy::NoTail && last && b >= lastEnd) want = host0;
        ASSERT_EQ(host.Selected(1, b), want) << b;
        ASSERT_TRUE(host.Selected(0, b)) << b;
    }
}

// Builds 16 partitions of 50 blocks, each with 40 of data and 10 spares, from 0 up to 799. The
// last one's data is 750 to 789, leaving the device's blocks above it for the tail rule.
std::vector<PartitionRange> Sixteen(bool lastUsed) {
    std::vector<PartitionRange> v;
    for (uint32_t i = 0; i < 16; ++i) v.push_back({i * 50, i * 50 + 49, 40});
    if (!lastUsed) v[15] = {kNone, kNone, 0};
    return v;
}

constexpr PartitionRange kUnusedRange = {kNone, kNone, 0};

// The gap policies need used partitions in rising order without holes or overlap and report a
// breach once. Window accepts a hole and an overlap; it reports Start 1025 on a 1024-block device
// and Length 25 from 1000, but not an empty partition that starts at 1024.
INSTANTIATE_TEST_SUITE_P(
    Policies, MpfSelection,
    ::testing::Values(
        SelectCase{"GapTwoPartitions", Policy::Gap, {{5, 99, 90}, {100, 199, 80}}, {}, 16},
        SelectCase{"GapAllSixteen", Policy::Gap, Sixteen(true), {}, 16},
        SelectCase{"GapFifteen", Policy::Gap, Sixteen(false), {}, 16},
        SelectCase{"GapDataToTheDeviceEnd", Policy::Gap, {{0, 9, 10}, {1000, 1023, 24}}, {}, 16},
        SelectCase{"GapFirstUnused", Policy::Gap, {kUnusedRange, {100, 199, 80}},
                   {"553 Partition Start Address is invalid value."}, 16},
        SelectCase{"GapHoleBetweenUsed", Policy::Gap, {{0, 9, 5}, kUnusedRange, {100, 199, 80}},
                   {"553 Partition Start Address is invalid value."}, 16},
        SelectCase{"GapOverlap", Policy::Gap, {{0, 99, 90}, {50, 149, 80}},
                   {"553 Partition Start Address is invalid value."}, 16},
        SelectCase{"GapDescending", Policy::Gap, {{500, 599, 90}, {100, 199, 80}},
                   {"553 Partition Start Address is invalid value."}, 16},
        SelectCase{"GapDataPastTheDevice", Policy::Gap, {{0, 9, 5}, {1000, 1023, 30}},
                   {"553 Partition Length is invalid value."}, 16},
        SelectCase{"GapNoPartition", Policy::Gap, {}, {"553 Image Error: Number of Partitions set to 0."}, 16},
        SelectCase{"NoTailAllSixteen", Policy::NoTail, Sixteen(true), {}, 1},
        SelectCase{"NoTailFifteen", Policy::NoTail, Sixteen(false), {}, 1},
        SelectCase{"NoTailOverlapWithSixteen", Policy::NoTail,
                   [] {
                       auto v = Sixteen(true);
                       // Partition 4 now starts at 120, inside partition 3's data of 100 to 139.
                       // The layout is reported, yet the union of the data and the tail above
                       // block 789 must still come out right.
                       v[3].start = 120;
                       return v;
                   }(),
                   {"553 Partition Start Address is invalid value."}, 1},
        SelectCase{"NoTailNoPartition", Policy::NoTail, {}, {"553 Image Error: Number of Partitions set to 0."}, 1},
        SelectCase{"WindowWins", Policy::Window, {{5, 99, 90}, kUnusedRange, {100, 199, 80}}, {}, 1},
        SelectCase{"WindowOverlapIsTheUnion", Policy::Window, {{0, 99, 90}, {50, 149, 80}}, {}, 1},
        SelectCase{"WindowSkipsBadPartitions", Policy::Window,
                   {{0, 9, 5}, {kDevBlocks + 1, kDevBlocks, 0}, {1000, 1023, 25}, {kDevBlocks, kDevBlocks, 0},
                    {1004, 1023, 20}},
                   {"553 Partition Start Address is invalid value.", "553 Partition Length is invalid value."}, 1}),
    testsupport::PrintedName{});

// The registered layouts' policies: the apply count and the tail above a used partition 16.
struct PolicyRow {
    uint32_t id;
    const char* prefix;
    // Together with tailKept this tells the policies apart from outside: 16 applies with the tail
    // cleared is Gap, one apply with the tail kept is the policy without the tail rule.
    int applies;
    bool tailKept;
};
void PrintTo(const PolicyRow& r, std::ostream* os) { *os << Hex(r.id); }
class MpfRegisteredPolicy : public MpfTest, public ::testing::WithParamInterface<PolicyRow> {};

// Uses the layout that fills all 16 partitions, since the policies treat the tail alike when
// partition 16 is unused.
TEST_P(MpfRegisteredPolicy, ApplyCountAndTail) {
    const PolicyRow& r = GetParam();
    host.SelectAll(1, true);
    Set(PartitionSettings(Sixteen(true), r.prefix));
    ASSERT_NE(BuildReady(r.id, Params()), nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(host.SelectApplyCount(), r.applies);
    // Block 789 is the last data block of partition 16 and 790 the first block above it, so the
    // two checks fix the border exactly.
    EXPECT_TRUE(host.Selected(1, 789));
    for (uint32_t b = 790; b < kDevBlocks; ++b) ASSERT_EQ(host.Selected(1, b), r.tailKept) << b;
    EXPECT_FALSE(host.Selected(1, 749));  // partition 16's gap
}

// Only 0x69 keeps the tail and applies once. The prefix has to match the scheme, or its settings
// would be missing.
INSTANTIATE_TEST_SUITE_P(Schemes, MpfRegisteredPolicy,
                         ::testing::Values(PolicyRow{kQmp, "QMP", 16, false}, PolicyRow{0x128, "QMP", 16, false},
                                           PolicyRow{0x69, "QMP", 1, true}, PolicyRow{0x88, "IMP", 16, false},
                                           PolicyRow{0xD9, "QMP", 16, false}, PolicyRow{0xE7, "QMP", 16, false},
                                           PolicyRow{0x11B, "MMP", 16, false}, PolicyRow{0x127, "QMP", 16, false}),
                         testsupport::PrintedName{});

// ---- Mark tables ----

struct MarkCase {
    const char* name;
    uint32_t id;
    sim::SimGeometry geometry;
    std::map<std::string, uint32_t> settings;
    // Keyed by table index. An index below endAt that is not listed is expected to be 0.
    std::map<uint32_t, uint16_t> codes;  // the non-SKIP entries before END
    // Entries after this index are not looked at, so a case makes no claim about them.
    uint32_t endAt;                      // index of the END entry; kNone: no table
    // Separate from the table's existence: a scheme may have built a table and still answer no to
    // HasSpecialBBmark, as the 512-byte Infinion case does.
    bool handedOut;
    std::vector<std::string> errors;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MpfMarks : public MpfTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MpfMarks, TheTableBySchemeWidthAndMainSize) {
    const MarkCase& c = GetParam();
    const BadBlockMgr::BB_SCHEME_PARAMS p = ParamsOf(c.geometry);
    // The scheme looks its partitions up under its own prefix. With a wrong one, each setting
    // would add a missing-parameter error to the list compared below.
    const char* prefix = c.id == 0x88 ? "IMP" : c.id == 0x11B ? "MMP" : "QMP";
    Set(PartitionSettings({{0, 9, 5}}, prefix, PartitionsOf(c.id)));
    // Added after the partitions and before the build, since the table is filled while the scheme
    // is initialized.
    Set(c.settings);
    host.ClearLogs();
    BadBlockMgr* s = BuildReady(c.id, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    EXPECT_EQ(s->HasSpecialBBmark() != 0, c.handedOut);
    const uint16_t* t = s->GetSpecialBBmark();
    // Without a table the pointer has to be null as well, so that a caller who skips
    // HasSpecialBBmark gets no stale table.
    if (c.endAt == kNone) {
        EXPECT_EQ(t, nullptr);
        return;
    }
    ASSERT_NE(t, nullptr);
    for (uint32_t i = 0; i < c.endAt; ++i) {
        const auto it = c.codes.find(i);
        EXPECT_EQ(t[i], it == c.codes.end() ? 0 : it->second) << i;
    }
    EXPECT_EQ(t[c.endAt], SPBBM_END);
}

using sim::SimGeometry;
// The offset counts only while the Valid setting is 1; with both, entry 1 receives the same code
// as entry 0.
const std::map<std::string, uint32_t> kValid1 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 1}};

// In the core's table the end sits at the last entry: 15 for 512-byte pages, 63 for 2048, 223 for
// 4096 and 447 for 8192. Offset 63 on a 2048-byte page would overwrite that end, so it is reported
// and dropped. On 16-bit parts Masks 1 gives code 3 and Masks 2 code 5, but without Valid the
// default 1 stays. The fixed tables of 0x88 and 0x11B halve their positions for 16 bits: 52
// becomes 26 and 90 becomes 45. 0x69 ignores the offset.
INSTANTIATE_TEST_SUITE_P(
    Tables, MpfMarks,
    ::testing::Values(
        MarkCase{"Qmp_x8_2048", kQmp, SimGeometry::Fmnd1g08u3b(), {}, {{0, 3}}, 63, true, {}},
        MarkCase{"Qmp_x8_2048_Offset1", kQmp, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {1, 3}}, 63, true, {}},
        MarkCase{"Qmp_x8_512", kQmp, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 15, true, {}},
        MarkCase{"Qmp_x16_512", kQmp, SimGeometry::Small512x16(), {}, {{0, 1}, {5, 1}}, 15, true, {}},
        MarkCase{"Qmp_x16_2048_Masks1",
                 kQmp,
                 SimGeometry::Large2048x16(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 1}},
                 {{0, 3}, {2, 3}},
                 63,
                 true,
                 {}},
        MarkCase{"Qmp_x16_2048_Masks2",
                 kQmp,
                 SimGeometry::Large2048x16(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Mark Masks", 2}},
                 {{0, 5}},
                 63,
                 true,
                 {}},
        MarkCase{"Qmp_x16_2048_MasksInvalidWithoutValid",
                 kQmp,
                 SimGeometry::Large2048x16(),
                 {{"Bad Block Mark Masks", 2}},
                 {{0, 1}},
                 63,
                 true,
                 {}},
        MarkCase{"Qmp_x8_4096", kQmp, SimGeometry::Large4096x128(), {}, {{0, 3}}, 223, true, {}},
        MarkCase{"Qmp_x8_8192", kQmp, SimGeometry::Large8192x256(), {}, {{0, 3}}, 447, true, {}},
        MarkCase{"Qmp_OffsetAtEnd",
                 kQmp,
                 SimGeometry::Fmnd1g08u3b(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                 {{0, 3}},
                 63,
                 true,
                 {"553 Unexpected setting for Bad Block Marker Offset"}},
        MarkCase{"Qmp_OffsetFarPastEndIgnoredWhenNotValid",
                 kQmp,
                 SimGeometry::Fmnd1g08u3b(),
                 {{"Bad Block Marker Offset", 100000}},
                 {{0, 3}},
                 63,
                 true,
                 {}},
        MarkCase{"Brcm_x8_2048", 0xE7, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {1, 3}}, 63, true, {}},
        MarkCase{"Omap_x8_512", 0xD9, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 15, true, {}},
        MarkCase{"Omap_x8_2048", 0xD9, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {1, 3}}, 63, true, {}},
        MarkCase{"Omap_x16_2048", 0xD9, SimGeometry::Large2048x16(), {}, {{0, 1}}, 63, true, {}},
        MarkCase{"Omap_x8_4096", 0xD9, SimGeometry::Large4096x128(), {}, {{0, 3}}, 223, true, {}},
        MarkCase{"Omap_x8_8192_NoTable", 0xD9, SimGeometry::Large8192x256(), {}, {}, kNone, false, {}},
        MarkCase{"SamEcc_x8_512", 0x127, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 15, true, {}},
        MarkCase{"SamEcc_x16_2048", 0x127, SimGeometry::Large2048x16(), {}, {{0, 1}}, 63, true, {}},
        MarkCase{"SamEcc_x8_8192_NoTable", 0x127, SimGeometry::Large8192x256(), {}, {}, kNone, false, {}},
        MarkCase{"Marvell_x8_2048", 0x69, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {5, 3}}, 6, true, {}},
        MarkCase{"Marvell_x16_512", 0x69, SimGeometry::Small512x16(), {}, {{0, 1}, {5, 1}}, 6, true, {}},
        MarkCase{"Infinion_x8_2048", 0x88, SimGeometry::Fmnd1g08u3b(), {}, {{0, 3}, {52, 3}, {53, 3}}, 54, true, {}},
        MarkCase{"Infinion_x16_2048", 0x88, SimGeometry::Large2048x16(), {}, {{0, 1}, {26, 1}, {27, 1}}, 28, true, {}},
        MarkCase{"Infinion_x8_512_NotHandedOut", 0x88, SimGeometry::Small512x8(), {}, {{0, 3}, {52, 3}, {53, 3}}, 54,
                 false, {}},
        MarkCase{"MarvellMpf_x8_2048", 0x11B, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {90, 3}}, 224, true, {}},
        MarkCase{"MarvellMpf_x16_512", 0x11B, SimGeometry::Small512x16(), {}, {{0, 1}, {45, 1}}, 112, true, {}},
        // Harman: 64 entries whatever the page, the settings' codes at their places.
        MarkCase{"Harman_x8_512", 0xBE, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 63, true, {}},
        MarkCase{"Harman_x16_512", 0xBE, SimGeometry::Small512x16(), {}, {{0, 1}, {5, 1}}, 63, true, {}},
        MarkCase{"Harman_x8_2048_Offset1", 0xBE, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {1, 3}}, 63, true, {}},
        MarkCase{"Harman_x8_8192", 0xBE, SimGeometry::Large8192x256(), {}, {{0, 3}}, 63, true, {}},
        MarkCase{"HarmanV2_x8_512", 0xDD, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 63, true, {}},
        MarkCase{"HarmanV2_x16_2048_Masks2",
                 0xDD,
                 SimGeometry::Large2048x16(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 4}, {"Bad Block Mark Masks", 2}},
                 {{0, 5}, {4, 5}},
                 63,
                 true,
                 {}},
        // Humax and Visteon: one entry per spare byte up to 4096-byte pages, no table and no
        // report for 8192; Visteon UBI takes 8192 as well.
        MarkCase{"Humax_x8_2048", 0x9A, SimGeometry::Fmnd1g08u3b(), kValid1, {{0, 3}, {1, 3}}, 63, true, {}},
        MarkCase{"Humax_x8_512", 0x9A, SimGeometry::Small512x8(), {}, {{0, 3}, {5, 3}}, 15, true, {}},
        MarkCase{"Humax_x8_8192_NoTable", 0x9A, SimGeometry::Large8192x256(), {}, {}, kNone, false, {}},
        MarkCase{"Visteon_x8_4096", 0x109, SimGeometry::Large4096x128(), {}, {{0, 3}}, 223, true, {}},
        MarkCase{"Visteon_x16_512", 0x109, SimGeometry::Small512x16(), {}, {{0, 1}, {5, 1}}, 15, true, {}},
        MarkCase{"Visteon_x8_8192_NoTable", 0x109, SimGeometry::Large8192x256(), {}, {}, kNone, false, {}},
        MarkCase{"VisteonUbi_x8_8192", 0x114, SimGeometry::Large8192x256(), {}, {{0, 3}}, 447, true, {}},
        MarkCase{"VisteonUbi_x16_2048_Masks1",
                 0x114,
                 SimGeometry::Large2048x16(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 1}},
                 {{0, 3}, {3, 3}},
                 63,
                 true,
                 {}}),
    testsupport::PrintedName{});

// An unsupported page size or width does not stop the build: the scheme still comes up, and the
// differences lie in the report and in whether a table is offered.
TEST_F(MpfTest, OtherMainSizesAndWidthsAreReportedWithoutATable) {
    // 1024-byte main areas: the core reports, the rows without the check stay silent.
    Set(PartitionSettings({{0, 9, 5}}));
    auto* q = dynamic_cast<Mpf16*>(BuildReady(kQmp, Params(kDevBlocks, 1024)));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Page Size is not supported"});
    EXPECT_EQ(q->HasSpecialBBmark(), 0);
    EXPECT_EQ(q->GetSpecialBBmark(), nullptr);
    host.ClearLogs();
    auto* o = dynamic_cast<Mpf16*>(BuildReady(0xD9, Params(kDevBlocks, 1024)));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(o->HasSpecialBBmark(), 0);
    // A 32-bit word: the table keeps its zeros and its end.
    host.ClearLogs();
    // The width is the third argument. The page size is a supported one, so the single error must
    // stem from the width.
    auto* w = dynamic_cast<Mpf16*>(BuildReady(kQmp, Params(kDevBlocks, 512, 32)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 device data width specified niether 16 nor 8!?"});
    host.ClearLogs();
    auto* m = dynamic_cast<Mpf16*>(BuildReady(0x69, Params(kDevBlocks, 512, 32)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 device data width specified niether 16 nor 8!?"});
    // Harman has a table for every size; Humax and Visteon none for 1024 and no report;
    // Visteon UBI reports as the core does.
    for (uint32_t id : {0xBEu, 0xDDu}) {
        // The schemes of the earlier steps are destroyed first, so each id is built and judged
        // alone.
        DestroyAll();
        host.ClearLogs();
        BadBlockMgr* h = BuildReady(id, Params(kDevBlocks, 1024));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(host.Errors().empty()) << Hex(id);
        EXPECT_EQ(h->HasSpecialBBmark(), 1) << Hex(id);
    }
    for (uint32_t id : {0x9Au, 0x109u, 0x114u}) {
        DestroyAll();
        // The settings are written again for every id because two of the three read 256 partitions
        // and would otherwise report missing parameters.
        Set(PartitionSettings({{0, 9, 5}}, "QMP", PartitionsOf(id)));
        host.ClearLogs();
        BadBlockMgr* v = BuildReady(id, Params(kDevBlocks, 1024));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(ErrorTexts(), id == 0x114 ? std::vector<std::string>{"553 Page Size is not supported"}
                                            : std::vector<std::string>{})
            << Hex(id);
        EXPECT_EQ(v->HasSpecialBBmark(), 0) << Hex(id);
        EXPECT_EQ(v->GetSpecialBBmark(), nullptr) << Hex(id);
    }
}

// ---- Settings, a second Initialize, allocation failures, destruction ----

struct MissingCase {
    uint32_t id;
    const char* prefix;
    // Full name of the one setting that is removed, prefix and partition number included; it has
    // to appear word for word in the error.
    const char* name;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << Hex(c.id) << " " << c.name; }
class MpfMissing : public MpfTest, public ::testing::WithParamInterface<MissingCase> {};

// All settings are written first and one is taken away, so exactly one error is expected; a second
// would mean that a single gap in the settings spoils other reads.
TEST_P(MpfMissing, EveryPartitionSettingIsRequired) {
    const MissingCase& c = GetParam();
    Set(PartitionSettings({{0, 9, 5}}, c.prefix, PartitionsOf(c.id)));
    host.ClearSetting(c.name);
    BadBlockMgr* s = BuildReady(c.id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string("553 Missing parameter: ") + c.name});
}

// The cases spread over Start, End and Length and over low and high partition numbers. For the
// 256-partition ids, numbers 17, 129 and 256 show that reading goes on past the sixteenth.
INSTANTIATE_TEST_SUITE_P(Settings, MpfMissing,
                         ::testing::Values(MissingCase{kQmp, "QMP", "QMP Partition 16 Length"},
                                           MissingCase{kQmp, "QMP", "QMP Partition 3 Start"},
                                           MissingCase{0xA7, "QMP", "QMP Partition 9 End"},
                                           MissingCase{0x69, "QMP", "QMP Partition 12 Start"},
                                           MissingCase{0x88, "IMP", "IMP Partition 7 End"},
                                           MissingCase{0xD9, "QMP", "QMP Partition 2 Length"},
                                           MissingCase{0xE7, "QMP", "QMP Partition 16 Start"},
                                           MissingCase{0x11B, "MMP", "MMP Partition 1 Length"},
                                           MissingCase{0x127, "QMP", "QMP Partition 5 End"},
                                           MissingCase{0xBE, "QMP", "QMP Partition 16 End"},
                                           MissingCase{0xDD, "QMP", "QMP Partition 4 Length"},
                                           MissingCase{0x9A, "QMP", "QMP Partition 11 Start"},
                                           MissingCase{0x109, "QMP", "QMP Partition 256 Length"},
                                           MissingCase{0x109, "QMP", "QMP Partition 17 Start"},
                                           MissingCase{0x114, "QMP", "QMP Partition 129 End"}),
                         testsupport::PrintedName{});

// Splits the state in two: partition values and selection are renewed by a second Initialize,
// while the block maps and the mark table are allocated and filled once and then kept.
TEST_F(MpfTest, ASecondInitializeRereadsTheLayoutAndKeepsMapsAndTable) {
    Set(PartitionSettings({{0, 99, 90}}));
    Set(kValid1);
    host.SelectAll(1, true);
    Mpf16* s = Qmp({{0, 99, 90}});
    ASSERT_NE(s, nullptr);
    // An equal count later on shows that the second run allocated nothing new; the pointer
    // comparison adds that the old buffers are still the ones in use.
    const size_t live = host.LiveBuffers().size();
    uint32_t* maps[4];
    std::copy(s->m_dwBlockMap, s->m_dwBlockMap + 4, maps);
    const uint16_t* table = s->GetSpecialBBmark();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[1], 3);

    // A changed offset must have no effect on the existing table: entry 1 keeps its code and entry
    // 2 stays 0.
    host.SetSetting("Bad Block Marker Offset", 2);
    Set(PartitionSettings({{0, 49, 40}}));
    // The Gap policy only takes blocks away, so the host's selection is filled again to let the
    // second run start from the full device.
    host.SelectAll(1, true);
    s->Initialize();
    EXPECT_EQ(host.LiveBuffers().size(), live);
    EXPECT_TRUE(std::equal(maps, maps + 4, s->m_dwBlockMap));
    EXPECT_EQ(s->GetSpecialBBmark(), table);
    EXPECT_EQ(table[1], 3);
    EXPECT_EQ(table[2], 0);
    // The count adds up over both runs, 16 each.
    EXPECT_EQ(host.SelectApplyCount(), 32);
    EXPECT_TRUE(host.Selected(1, 39));
    EXPECT_FALSE(host.Selected(1, 40));
    EXPECT_EQ(s->m_dwPartitionLength[0], 40u);
}

TEST_F(MpfTest, AFailedMapLeavesItsSocketWithoutBlocks) {
    Set(PartitionSettings({{0, 99, 90}}));
    // The order of allocation matters here: a new buffer before the maps would shift which socket
    // is the last to succeed.
    host.FailAllocAfter(6);  // the base's five lists and socket 0's map succeed, the others and the table fail
    auto* s = dynamic_cast<Mpf16*>(BuildReady(kQmp, Params()));
    ASSERT_NE(s, nullptr);
    // Failures are switched off again before the bad block lists go in, so only the buffers
    // requested during the build are missing.
    host.ClearAllocFailures();
    // Three errors for the maps of sockets 1 to 3. The table's failed allocation adds none and
    // shows only in the two checks below.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>(3, "553 Not Enough Available Memory."));
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    Report(s, {{5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5, phys);
    // Socket 0 is mapped as usual, 5 to 6, while a socket without a map answers kNone instead of
    // the logical number.
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[1], kNone);
    EXPECT_EQ(phys[3], kNone);
}

struct DtorCase {
    uint32_t id;
    const char* prefix;
    // Only the lines of the classes above the common base; the test appends the three base lines
    // itself.
    const char* lines;  // debug lines of destruction, in order
};
void PrintTo(const DtorCase& c, std::ostream* os) { *os << Hex(c.id); }
class MpfDtor : public MpfTest, public ::testing::WithParamInterface<DtorCase> {};

TEST_P(MpfDtor, DestructorLinesAndNoBufferLeft) {
    const DtorCase& c = GetParam();
    // Counted before the build and compared after destruction, so buffers the host already held do
    // not disturb the result.
    const size_t before = host.LiveBuffers().size();
    Set(PartitionSettings({{0, 9, 5}}, c.prefix, PartitionsOf(c.id)));
    BadBlockMgr* s = BuildReady(c.id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_GT(host.LiveBuffers().size(), before);
    SimProgrammer::ClearConsole();
    DestroyAll();
    // Searched as one piece, so the lines must follow each other without anything between them,
    // from the most derived class down to BadBlockMgr.
    const std::string want = std::string(c.lines) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    EXPECT_NE(Console().find(want), std::string::npos) << Console();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
}

// Ids that share a class share its line, as 0x1A and 0x100 do. 0xE7 prints two because its class
// derives from BBMgr_QualcommMPF, whose destructor runs next.
INSTANTIATE_TEST_SUITE_P(Schemes, MpfDtor,
                         ::testing::Values(DtorCase{kQmp, "QMP", "BBMgr_QualcommMPF: dtor\n"},
                                           DtorCase{0x100, "QMP", "BBMgr_QualcommMPF: dtor\n"},
                                           DtorCase{0x69, "QMP", "BBMgr_Marvell: dtor\n"},
                                           DtorCase{0x88, "IMP", "BBMgr_InfinionMPF: dtor\n"},
                                           DtorCase{0xD9, "QMP", "BBMgr_Skip_MPF_OMAP: dtor\n"},
                                           DtorCase{0xE7, "QMP",
                                                    "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n"},
                                           DtorCase{0x11B, "MMP", "MarvellMPF: dtor\n"},
                                           DtorCase{0x127, "QMP", "BBMgr_Skip_With_3ByteSAMECC: dtor\n"},
                                           DtorCase{0x99, "QMP", "BBMgr_SkipMPF_MLC: dtor\n"},
                                           DtorCase{0x56, "QMP", "BBMgr_BH200_Broadcom: dtor\n"},
                                           DtorCase{0x103, "QMP", "BBMgr_Skip_MixedECC: dtor\n"},
                                           DtorCase{0xBE, "QMP", "BBMgr_HarmanMPF: dtor\n"},
                                           DtorCase{0xDD, "QMP", "BBMgr_HarmanMPF_V2: dtor\n"},
                                           DtorCase{0x9A, "QMP", "BBMgr_HumaxHDRMPF: dtor\n"},
                                           DtorCase{0x109, "QMP", "BBMgr_Visteon: dtor\n"},
                                           DtorCase{0x114, "QMP", "BBMgr_Visteon_UBI: dtor\n"}),
                         testsupport::PrintedName{});

TEST_F(MpfTest, BrcmWritesItsLinesAroundTheCore) {
    Set(PartitionSettings({{0, 9, 5}}));
    SimProgrammer::ClearConsole();
    // Uses Build and not BuildReady, so that the test calls Initialize itself and can look at the
    // constructor's and the initializer's output separately.
    BadBlockMgr* s = Build(0xE7, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Console().find("BBMgr_QMP_BRCM_ECC construct\n"), std::string::npos);
    SimProgrammer::ClearConsole();
    host.ClearLogs();
    s->Initialize();
    // A reverse search from position 0 only matches at the very start, so the scheme's own line
    // must come before anything the core prints.
    EXPECT_EQ(Console().rfind("BBMgr_QMP_BRCM_ECC Initialize()\n", 0), 0u) << Console();
    EXPECT_EQ(host.SelectApplyCount(), 16);
}

// The base check runs before any map is built. When the host answers the fail report with a stop,
// BadBlocksReadNotify returns true and the maps keep their old content.
TEST_F(MpfTest, ASocketStoppedByTheBaseCheckGetsNoMap) {
    Set(PartitionSettings({{0, 99, 90}}));
    auto* s = dynamic_cast<Mpf16*>(BuildReady(kQmp, Params()));
    ASSERT_NE(s, nullptr);
    // The value 7 everywhere is a mark that a real map would overwrite at once, since a walk from
    // Start 0 gives rising numbers. It can only be written after the build, when the maps exist.
    std::fill(s->m_dwBlockMap[1], s->m_dwBlockMap[1] + kDevBlocks, 7u);
    Report(s, {{}, {0}, {}, {}});  // block 0 bad: the base check asks the host
    // The answer must be set before BadBlocksReadNotify, which asks the host during the call. Zero
    // means stop.
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[1][0], 7u);  // no map was built
}

// ---- 256 partitions ----

TEST_F(MpfTest, TwoHundredFiftySixPartitionsNeedEverySettingAndApplyEachStep) {
    std::vector<PartitionRange> parts;
    // Twenty partitions of ten blocks with eight of data each, more than the 16-partition layout
    // could hold. The remaining 236 are set as unused.
    for (uint32_t i = 0; i < 20; ++i) parts.push_back({i * 10, i * 10 + 9, 8});
    Set(PartitionSettings(parts, "QMP", 256));
    host.SelectAll(1, true);
    Gap256Scheme* s = Ready<Gap256Scheme>(Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    // One apply per partition step again, so the count grows with the layout from 16 to 256.
    EXPECT_EQ(host.SelectApplyCount(), 256);
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(host.Selected(1, b), b < 200 && b % 10 < 8) << b;
    // The data of the twentieth partition ends at 190 + 8 = 198, so this step holds 1024 - 198 =
    // 826 blocks.
    EXPECT_EQ(s->m_dwPartitionGap[20], kDevBlocks - 198);  // counted down from the device end
    // Block 13 is in partition 2, which covers 10 to 19. Its data from there on moves up by one,
    // the last data block 17 to the spare 18, and partition 3 at 20 is not moved.
    Report(s, {{13}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[0][13], 14u);
    EXPECT_EQ(s->m_dwBlockMap[0][17], 18u);
    EXPECT_EQ(s->m_dwBlockMap[0][20], 20u);

    host.ClearLogs();
    // The very last partition is chosen, so a reader that stops at the used partitions or at the
    // sixteenth would miss the error.
    host.ClearSetting("QMP Partition 256 End");
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Missing parameter: QMP Partition 256 End"});
}

TEST_F(MpfTest, TheLargestLayoutFitsInTheArenaBesideEngineAndDriver) {
    // Engine and driver take their arena space first, so the scheme has to fit in what is left, as
    // it must when all three live side by side.
    void* engine = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    void* driver = theLM_Phapi.AlignedBufGet(sizeof(NANDHardwareAPI));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(driver, nullptr);
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* s = PlaceScheme<Gap256Scheme>(&p, 0);
    // An expectation and not an assertion, so that a failure still reaches the calls below that
    // give both buffers back. The message shows the size that did not fit.
    EXPECT_NE(s, nullptr) << sizeof(Gap256Scheme) << " bytes";
    EXPECT_EQ(ErrorCount(31), 0u);
    // The scheme was placed directly, so the test destroys it here, before the two buffers are
    // freed in reverse order of their allocation.
    if (s != nullptr) s->DeleteObj();
    theLM_Phapi.AlignedBufFree(driver);
    theLM_Phapi.AlignedBufFree(engine);
}

}  // namespace
