// The v2.1 multi-partition layout and its derivatives: per-socket maps behind the data
// offset against the k-th unlisted block of the replacement oracle, the committed kind-1
// selection, the signed shortage test, the 64-entry mark tables by geometry, each bad
// setting's report, the heap arrays of a second Initialize and of a failed allocation,
// and the derivatives' own rules (one-to-one partition 0 with Block#7, limitation areas,
// the Length flag bit).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "PartitionSchemeUtil.h"
#include "schemes/multipartition/MpfCountScheme.h"
#include "sim/SimGeometry.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

// Array allocations without exceptions fail while this is non-zero (the count of such
// allocations still allowed to succeed is kNothrowFailAfter).
namespace {
// Counts down the nothrow array allocations that may still succeed. It is shared by the whole test
// program, so a test that sets it must put -1 back before other code allocates.
int g_nothrowArraysLeft = -1;  // -1: never fail
}  // namespace

// Replaces the global nothrow array form, so it must stay outside any namespace and applies to the
// whole program. At 0 it returns null and stays at 0, so later requests fail too; a positive count
// drops by one per call, and -1 is left alone. Memory comes from the ordinary array form, which
// keeps it matched with the ordinary delete[].
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (g_nothrowArraysLeft == 0) return nullptr;
    if (g_nothrowArraysLeft > 0) --g_nothrowArraysLeft;
    // The function is noexcept, so an exception from the ordinary allocation has to be turned into
    // null here; letting it out would end the program.
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

using namespace bbmtest;
using testsupport::PartitionRange;
using testsupport::PartitionSettings;

namespace {

// Means "not mapped" when found in a block map, and "partition unused" when given as a partition's
// Start.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kV21 = 0x73;
constexpr uint32_t kNc = 0xB6;
constexpr uint32_t kBbl = 0x12A;
constexpr uint32_t kMulti = 0x132;
constexpr uint32_t kBlockWords = kBlockBytes;  // an 8-bit device: one word a byte

const std::string kPrefix = "Not enough blocks in partition ";

// Shared helpers for the v2.1 scheme and its derivatives. A test calls Layout() first, then V21()
// to build, then reports bad blocks, and reads the maps only after BadBlocksReadNotify(), which
// lays them out.
class V21Test : public PartitionSchemeTest {
protected:
    // The count, the offset in device words and the partitions named from 0.
    void Layout(uint32_t n, uint32_t offsetWords, const std::vector<PartitionRange>& parts) {
        // n is passed on separately from the list, so the count can be larger than the partitions
        // given. With n = 3 and two ranges, partition 2 gets settings as well, which lets a test
        // clear one of them and see exactly that name reported.
        host.SetSetting("QMP Max Partitions", n);
        host.SetSetting("QMP Data Offset", offsetWords);
        Set(PartitionSettings(parts, "QMP", n, 0));
    }
    MpfCountScheme* V21(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        // The derivatives are reached through the same base class. The cast yields null for a
        // failed build or an unrelated scheme, so callers assert the result before using it.
        return dynamic_cast<MpfCountScheme*>(BuildReady(id, p));
    }
    // The map socket s must have: image block Start + o + k of a used partition holds the
    // (k + 1)-th unlisted block from Start, for Start + k <= End, below the device.
    static std::vector<uint32_t> Expected(const std::vector<PartitionRange>& parts, uint32_t o,
                                          const std::set<uint32_t>& bad) {
        // Image blocks that no partition covers keep kNone, so the comparison also catches blocks
        // the scheme maps without reason.
        std::vector<uint32_t> m(kDevBlocks, kNone);
        for (const PartitionRange& r : parts) {
            if (r.start == kNone) continue;
            // End is inclusive and taken as signed, so an End below Start runs no step. The 64-bit
            // sum cannot wrap for large Start values.
            for (int64_t k = 0; int64_t{r.start} + k <= int32_t(r.end); ++k) {
                const uint64_t t = uint64_t{r.start} + o + uint64_t(k);
                if (t >= kDevBlocks) break;
                // With offset 2, Start 0 and bad block 5, k = 5 fills image block 7 with the sixth
                // unlisted block, 6. The search limit is twice the device size so that a walk near
                // the device's end is not cut short by the oracle.
                m[t] = testsupport::KthUnlisted(r.start, kDevBlocks * 2, bad, uint32_t(k), false);
            }
        }
        return m;
    }
    // Event-log text of lines beginning with `head`, pieces joined.
    std::vector<std::string> Lines(const std::string& head) const {
        // One log line may arrive in several pieces, so they are joined until a newline closes the
        // line. Text still open at the end of the log is dropped, and rfind with position 0
        // matches the head only at the start of a line.
        std::vector<std::string> out;
        std::string cur;
        for (const std::string& l : host.EventLog()) {
            cur += l;
            if (!cur.empty() && cur.back() == '\n') {
                if (cur.rfind(head, 0) == 0) out.push_back(cur);
                cur.clear();
            }
        }
        return out;
    }
};

// ---- The v2.1 walks, selection and reports ----

struct V21Case {
    // One layout with the results of building it (selection, errors) and of the walk after the bad
    // blocks are known (maps, shortage lines, fail mask). The parts are given as Start, End,
    // Length.
    const char* name;
    uint32_t n;
    uint32_t offsetWords;
    std::vector<PartitionRange> parts;
    std::vector<std::set<uint32_t>> bad;      // by socket index
    std::set<uint32_t> selected;              // image blocks left on (kind 1)
    std::vector<std::string> errors;          // of Initialize
    std::vector<std::string> failLines;       // "Not enough blocks" lines
    uint8_t failMask;
    std::vector<std::array<uint32_t, 3>> spot;  // {socket, image block, physical} worked by hand
};
void PrintTo(const V21Case& c, std::ostream* os) { *os << c.name; }

// Union of two block sets, for writing a selection that covers several ranges. The left operand is
// a copy, so neither argument is changed.
std::set<uint32_t> operator+(std::set<uint32_t> a, const std::set<uint32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

class V21Walk : public V21Test, public ::testing::WithParamInterface<V21Case> {};

TEST_P(V21Walk, MapsSelectionAndReports) {
    const V21Case& c = GetParam();
    // All image blocks are switched on before the build, so each block found off was switched off
    // by the scheme.
    host.SelectAll(1, true);
    Layout(c.n, c.offsetWords, c.parts);
    MpfCountScheme* s = V21(kV21, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    // The selection must be applied in one go with nothing left pending. Kind 0 is expected to
    // stay on for all blocks.
    EXPECT_EQ(host.SelectApplyCount(), 1);
    EXPECT_EQ(host.PendingSelections(), 0u);
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        ASSERT_EQ(host.Selected(1, b), c.selected.count(b) != 0) << "image block " << b;
        ASSERT_TRUE(host.Selected(0, b)) << b;
    }
    Report(s, c.bad);
    // Drops the errors of Initialize, which were compared above, so that the later checks see only
    // what the walk reports.
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Integer division drops a partial block: an offset of one block plus one word is reported as
    // an error, but the layout still uses offset 1.
    const uint32_t o = c.offsetWords / kBlockWords;
    // More partitions than blocks: no partition is read.
    const std::vector<PartitionRange> read = c.n <= kDevBlocks ? c.parts : std::vector<PartitionRange>{};
    // The whole map of each socket is compared with the oracle, including the blocks that must
    // stay unmapped.
    for (int k = 0; k < 4; ++k) {
        const std::set<uint32_t> bad = BadOfSocket(c.bad, k);
        const std::vector<uint32_t> want = Expected(read, o, bad);
        const std::vector<uint32_t> got = MapOf(s, k);
        for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(got[b], want[b]) << "socket " << k << " image block " << b;
    }
    // Values worked by hand, so that a mistake in Expected() shared with the scheme would still be
    // noticed.
    for (const auto& [socket, image, phys] : c.spot) {
        uint32_t p[4] = {};
        s->BlockNumTranslate(image, p);
        EXPECT_EQ(p[socket], phys) << "socket " << socket << " image block " << image;
    }
    EXPECT_EQ(Lines(kPrefix), c.failLines);
    EXPECT_EQ(FailMask(), c.failMask);
    // Each shortage line has a fail report of its own, so a partition short on four sockets gives
    // four reports.
    EXPECT_EQ(host.FailReports().size(), c.failLines.size());
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->NumBlocksProgGet(), kDevBlocks);
    EXPECT_EQ(s->NumBlocksReadGet(), kDevBlocks);
}

// The first partition has 100 blocks for 90 of data, so 10 spares; the second has 100 for 80, so
// 20 spares.
const std::vector<PartitionRange> kTwo = {{0, 99, 90}, {100, 199, 80}};
const std::string kOffsetError = "553 This algorithm only supports data beginning at a block offset.";

// Ten bad blocks use up the ten spares and block 89 ends on 99; an eleventh puts it on 100, past
// End, and the socket is reported. Length 11 in a Size of 10 leaves -1, which is below zero bad
// blocks, so all four sockets fail. An unused partition of Length 5 selects from -1 on, which
// leaves blocks 0 to 3. Start 1000 with offset 2 and Length 23 would end past 1024, so just the 22
// blocks 1002 to 1023 are selected.
INSTANTIATE_TEST_SUITE_P(
    Layouts, V21Walk,
    ::testing::Values(
        V21Case{"Offset0_BadAt5", 2, 0, kTwo, {{5}, {}, {}, {}}, Blocks(0, 90) + Blocks(100, 80), {}, {}, 0,
                {{{0, 5, 6}}, {{0, 89, 90}}, {{0, 4, 4}}, {{1, 5, 5}}, {{0, 95, 96}}, {{0, 500, kNone}}}},
        // Image blocks 0, 1, 92..101 and 182.. off; image block 2 -> block 0, 102 -> 100, with
        // bad block 5 image block 7 -> block 6.
        V21Case{"Offset2Blocks_BadAt5", 2, 2 * kBlockWords, kTwo, {{5}, {}, {}, {}}, Blocks(2, 90) + Blocks(102, 80),
                {}, {}, 0,
                {{{1, 2, 0}}, {{0, 2, 0}}, {{1, 102, 100}}, {{0, 7, 6}}, {{1, 7, 5}}, {{0, 0, kNone}}, {{0, 1, kNone}}}},
        V21Case{"OneBlockPlusOneWord", 2, kBlockWords + 1, kTwo, {{}, {5}, {}, {}}, Blocks(1, 90) + Blocks(101, 80),
                {kOffsetError}, {}, 0, {{{0, 1, 0}}, {{1, 6, 6}}, {{1, 101, 100}}}},
        V21Case{"ExactlySpares", 1, 0, {{0, 99, 90}}, {Blocks(20, 10), {}, {}, {}}, Blocks(0, 90), {}, {}, 0,
                {{{0, 20, 30}}, {{0, 89, 99}}}},
        V21Case{"OneMoreThanTheSpares", 1, 0, {{0, 99, 90}}, {{}, Blocks(20, 11), {}, {}}, Blocks(0, 90), {},
                {kPrefix + "0 on DUT3 \n"}, 0x2, {{{1, 89, 100}}}},
        // The signed test fails a range one block short even without bad blocks.
        V21Case{"LengthSizePlusOneNoBadBlocks", 2, 0, {{0, 9, 10}, {10, 19, 11}}, {{}, {}, {}, {}}, Blocks(0, 21), {},
                {kPrefix + "1 on DUT4 \n", kPrefix + "1 on DUT3 \n", kPrefix + "1 on DUT2 \n", kPrefix + "1 on DUT1 \n"},
                0xF, {{{0, 19, 19}}, {{0, 20, kNone}}}},
        V21Case{"SecondPartitionShortOnTwoSockets", 2, 0, {{0, 9, 5}, {10, 29, 15}},
                {{}, {}, Blocks(10, 6), {12, 14, 16, 18, 20, 22}}, Blocks(0, 5) + Blocks(10, 15), {},
                {kPrefix + "1 on DUT2 \n", kPrefix + "1 on DUT1 \n"}, 0xC, {}},
        // An unused partition's Length still selects from the offset on (Start -1); it maps
        // nothing, so those blocks are written on no socket.
        V21Case{"UnusedWithLengthSelectsButMapsNothing", 2, 0, {{kNone, kNone, 5}, {20, 29, 5}}, {{}, {}, {}, {}},
                Blocks(0, 4) + Blocks(20, 5), {}, {}, 0, {{{0, 0, kNone}}, {{0, 3, kNone}}, {{0, 20, 20}}}},
        // End below Start: nothing mapped; its Size is negative, so the signed test reports.
        V21Case{"EndBelowStartMapsNothing", 1, 0, {{50, 40, 3}}, {{}, {}, {}, {}}, Blocks(50, 3), {},
                {kPrefix + "0 on DUT4 \n", kPrefix + "0 on DUT3 \n", kPrefix + "0 on DUT2 \n", kPrefix + "0 on DUT1 \n"},
                0xF, {{{0, 50, kNone}}}},
        // Data past the device once offset: reported; what lies inside is still laid out.
        V21Case{"DataPastTheDeviceOnceOffset", 1, 2 * kBlockWords, {{1000, 1023, 23}}, {{1010}, {}, {}, {}},
                Blocks(1002, 22), {"553 Partition Length is invalid value."}, {}, 0,
                {{{0, 1002, 1000}}, {{0, 1012, 1011}}, {{1, 1023, 1021}}}},
        V21Case{"ZeroPartitionsSwitchEverythingOff", 0, 0, {}, {{}, {}, {}, {}}, {},
                {"553 Image Error: Number of Partitions set to 0."}, {}, 0, {{{0, 0, kNone}}}},
        V21Case{"MorePartitionsThanBlocks", kDevBlocks + 1, 0, {{0, 9, 6}}, {{}, {}, {}, {}}, {},
                {"553 Unexpected setting for QMP Max Partitions"}, {}, 0, {{{0, 0, kNone}}}}),
    testsupport::PrintedName{});

TEST_F(V21Test, NamesCountFromZeroAndEveryOneIsRequired) {
    Layout(3, 0, {{0, 9, 6}, {10, 19, 6}});
    // Removes one setting of the third partition. The missing name is reported, yet the count
    // stays 3 and the ranges of the other partitions are still read.
    host.ClearSetting("QMP Partition 2 End");
    MpfCountScheme* s = V21(kV21, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Missing parameter: QMP Partition 2 End"});
    EXPECT_EQ(s->m_num_partitions, 3u);
    EXPECT_EQ(s->m_dwPartitionStart[1], 10u);

    for (const char* name : {"QMP Max Partitions", "QMP Data Offset"}) {
        host.ClearLogs();
        // Layout() runs again in each round, which restores the setting the previous round
        // cleared. Only the first error is compared, since a missing count or offset may lead to
        // further reports.
        Layout(2, 0, {{0, 9, 6}});
        host.ClearSetting(name);
        ASSERT_NE(V21(kV21, Params()), nullptr);
        EXPECT_EQ(ErrorTexts().front(), std::string("553 Missing parameter: ") + name);
    }
}

TEST_F(V21Test, EndAtTheDeviceEndIsAnAssertionEndPastItAReport) {
    // End is inclusive, so 1024 is already one past the last block, 1023. Initialize accepts it,
    // and the walk then raises the assertion once per socket while still mapping block 1023.
    Layout(1, 0, {{1000, kDevBlocks, 10}});
    MpfCountScheme* s = V21(kV21, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>(4, "32 assert failed: endPart<m_dev_blocks"));
    EXPECT_EQ(s->m_dwBlockMap[0][1023], 1023u);
    host.ClearLogs();
    // One block further, 1025, is refused by Initialize itself, here on the scheme that already
    // exists.
    Layout(1, 0, {{1000, kDevBlocks + 1, 10}});
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Partition End Address exceeds device size."});
}

TEST_F(V21Test, ASecondInitializeTakesFreshArraysAndKeepsMapsAndTable) {
    // The first layout is small on purpose: the second has five partitions, more than the first
    // set of arrays was made for, so keeping the old arrays would overrun them.
    Layout(2, 0, {{0, 9, 6}});
    host.SetSetting("BB Mark position", 2);
    MpfCountScheme* s = V21(kV21, Params());
    ASSERT_NE(s, nullptr);
    // The buffer count and both pointers are taken before the second Initialize, so the checks
    // below can show that the maps and mark table are kept, not allocated again.
    const size_t live = host.LiveBuffers().size();
    uint32_t* map0 = s->m_dwBlockMap[0];
    const uint16_t* table = s->GetSpecialBBmark();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[2], 3);

    host.SetSetting("BB Mark position", 4);
    Layout(5, kBlockWords, {{0, 9, 6}, {10, 19, 6}, {20, 29, 6}, {30, 39, 6}, {40, 49, 6}});
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->m_num_partitions, 5u);
    EXPECT_EQ(s->m_dwPartitionStart[4], 40u);
    EXPECT_EQ(s->m_data_offset_blocks, 1u);
    EXPECT_EQ(host.LiveBuffers().size(), live);
    EXPECT_EQ(s->m_dwBlockMap[0], map0);
    EXPECT_EQ(s->GetSpecialBBmark(), table);
    EXPECT_EQ(table[4], 0);  // the first table stays, the setting is not read again
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Partition 4 starts at block 40 and the offset is now one block, so image block 41 holds
    // physical block 40 on a socket without bad blocks.
    EXPECT_EQ(s->m_dwBlockMap[2][41], 40u);
}

TEST_F(V21Test, AFailedArrayAllocationReportsAndLeavesEverythingOff) {
    host.SelectAll(1, true);
    Layout(2, 0, {{0, 9, 6}});
    // Armed right before the build and disarmed right after it, before any check runs, so the
    // failure hits the scheme's arrays and not the test framework.
    g_nothrowArraysLeft = 3;  // the fourth of the eight arrays fails
    MpfCountScheme* s = V21(kV21, Params());
    g_nothrowArraysLeft = -1;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Not Enough Available Memory."});
    // After the failure the scheme must behave as one with no partitions: count 0, a null Start
    // array, all blocks off and nothing mapped. The walk then has to cope with the missing arrays.
    EXPECT_EQ(s->m_num_partitions, 0u);
    EXPECT_EQ(s->m_dwPartitionStart, nullptr);
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_FALSE(host.Selected(1, b)) << b;
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t p[4] = {};
    s->BlockNumTranslate(0, p);
    EXPECT_EQ(p[0], kNone);

    // The next Initialize with memory builds the layout.
    host.ClearLogs();
    // The failed attempt left the image blocks off, so they are switched on again before the
    // retry; block 5 still being on then shows that the layout was applied.
    host.SelectAll(1, true);
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_TRUE(host.Selected(1, 5));
}

// ---- Mark tables ----

struct MarkCase {
    // A device geometry and mark position with the table entries it must give. Entries not listed
    // in codes are expected to be 0.
    const char* name;
    uint32_t id;
    sim::SimGeometry geometry;
    int position;                        // "BB Mark position"; -1: absent
    std::map<uint32_t, uint16_t> codes;  // the non-SKIP entries before END (63)
    std::vector<std::string> errors;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class V21Marks : public V21Test, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(V21Marks, SixtyFourEntriesShapedByThePosition) {
    const MarkCase& c = GetParam();
    const BadBlockMgr::BB_SCHEME_PARAMS p = ParamsOf(c.geometry);
    Layout(1, 0, {{0, 9, 5}});
    if (c.position >= 0) host.SetSetting("BB Mark position", uint32_t(c.position));
    // Clears the log just before the build, so the errors compared below come from building and
    // initializing alone.
    host.ClearLogs();
    MpfCountScheme* s = V21(c.id, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    // 64 entries of two bytes each. Entry 63 holds the end code in each case, even when a position
    // was given that would land on it.
    EXPECT_EQ(BufferBytes(t), 128u);
    for (uint32_t i = 0; i < 63; ++i) {
        const auto it = c.codes.find(i);
        // The index is named on failure, as each of the 63 entries is checked, not just those
        // expected to be set.
        EXPECT_EQ(t[i], it == c.codes.end() ? 0 : it->second) << i;
    }
    EXPECT_EQ(t[63], SPBBM_END);
}

using sim::SimGeometry;
const std::string kPosError = "553 Unexpected setting for BB Mark position";

// Entries hold 3 on 8-bit devices and 1 on 16-bit ones. For v2.1 a 16-bit position is a byte
// position and is halved: 10 gives entry 5, 125 gives 62, and 126 gives 63, which is the end entry
// and so refused. Scheme 0xB6 uses the position as it stands, so 10 gives entry 10 and 63 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Tables, V21Marks,
    ::testing::Values(MarkCase{"V21_x8_2048_Absent", kV21, SimGeometry::Fmnd1g08u3b(), -1, {{0, 3}}, {}},
                      MarkCase{"V21_x8_2048_At2", kV21, SimGeometry::Fmnd1g08u3b(), 2, {{0, 3}, {2, 3}}, {}},
                      MarkCase{"V21_x8_512_Absent", kV21, SimGeometry::Small512x8(), -1, {{5, 3}}, {}},
                      MarkCase{"V21_x8_512_At0", kV21, SimGeometry::Small512x8(), 0, {{0, 3}, {5, 3}}, {}},
                      MarkCase{"V21_x16_2048_At10Halved", kV21, SimGeometry::Large2048x16(), 10, {{0, 1}, {5, 1}}, {}},
                      MarkCase{"V21_x16_512_At6Halved", kV21, SimGeometry::Small512x16(), 6, {{0, 1}, {3, 1}}, {}},
                      MarkCase{"V21_x16_At125LastEntry", kV21, SimGeometry::Large2048x16(), 125, {{0, 1}, {62, 1}}, {}},
                      MarkCase{"V21_x16_At126IsTheEnd", kV21, SimGeometry::Large2048x16(), 126, {{0, 1}}, {kPosError}},
                      MarkCase{"V21_x8_At63IsTheEnd", kV21, SimGeometry::Fmnd1g08u3b(), 63, {{0, 3}}, {kPosError}},
                      MarkCase{"V21_x8_FarPast", kV21, SimGeometry::Fmnd1g08u3b(), 100000, {{0, 3}}, {kPosError}},
                      MarkCase{"Enhance_x8_At2", 0x10A, SimGeometry::Fmnd1g08u3b(), 2, {{0, 3}, {2, 3}}, {}},
                      MarkCase{"Oob_x16_At10", 0x125, SimGeometry::Large2048x16(), 10, {{0, 1}, {5, 1}}, {}},
                      MarkCase{"Nc_x16_2048_At10Direct", kNc, SimGeometry::Large2048x16(), 10, {{0, 1}, {10, 1}}, {}},
                      MarkCase{"Nc_x16_At63IsTheEnd", kNc, SimGeometry::Large2048x16(), 63, {{0, 1}}, {kPosError}},
                      MarkCase{"Nc_x8_512_At2", kNc, SimGeometry::Small512x8(), 2, {{2, 3}, {5, 3}}, {}},
                      MarkCase{"Multi_x16_At10Halved", kMulti, SimGeometry::Large2048x16(), 10, {{0, 1}, {5, 1}}, {}}),
    testsupport::PrintedName{});

// A 32-bit width is neither of the two the mark table knows. The scheme is still built, and the
// error text is matched literally, spelling included.
TEST_F(V21Test, OtherWordSizesAreReported) {
    Layout(1, 0, {{0, 9, 5}});
    MpfCountScheme* s = V21(kV21, Params(kDevBlocks, 512, 32));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 device data width specified niether 16 nor 8!?"});
}

// ---- Destruction ----

struct DtorCase {
    // A scheme code with the first lines its destruction prints; the lines of the shared base
    // classes are added by the test.
    uint32_t id;
    const char* line;
};
void PrintTo(const DtorCase& c, std::ostream* os) { *os << IdName(c.id); }
class V21Dtor : public V21Test, public ::testing::WithParamInterface<DtorCase> {};

TEST_P(V21Dtor, DestructorLinesAndNoBufferLeft) {
    const DtorCase& c = GetParam();
    // Counted before the scheme exists, so the comparison at the end covers whatever the build and
    // the walk allocated.
    const size_t before = host.LiveBuffers().size();
    Layout(2, 0, {{0, 9, 5}});
    // Gives the limitation scheme an area for partition 0; without any area it maps nothing, and
    // the walk before destruction would do little.
    host.SetSetting("BBL Partition 1 Start", 0);
    BadBlockMgr* s = BuildReady(c.id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    SimProgrammer::ClearConsole();
    DestroyAll();
    // C++ runs destructors from the most derived class down to the base, so the lines must follow
    // each other in this order without a gap.
    const std::string want = std::string(c.line) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    EXPECT_NE(Console().find(want), std::string::npos) << Console();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Schemes, V21Dtor,
                         ::testing::Values(DtorCase{kV21, "BBMgr_QualcommMPF_21: dtor\n"},
                                           DtorCase{0x10A, "BBMgr_QualcommMPF_21: dtor\n"},
                                           DtorCase{0x125, "BBMgr_QualcommMPF_21: dtor\n"},
                                           DtorCase{kNc, "BBMgr_NC_L300_04: dtor\n"},
                                           DtorCase{kBbl, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"},
                                           DtorCase{kMulti, "BBMgr_QualcommMultiFormat_21: dtor\n"}),
                         testsupport::PrintedName{});

// ---- NComputing L300 ----

TEST_F(V21Test, NcPartitionZeroIsOneToOneWithHoles) {
    Layout(1, 0, {{0, 9, 10}});
    MpfCountScheme* s = V21(kNc, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{3}, {}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[0][3], kNone);
    EXPECT_EQ(s->m_dwBlockMap[0][4], 4u);
    EXPECT_EQ(s->m_dwBlockMap[0][9], 9u);
    EXPECT_EQ(s->m_dwBlockMap[0][10], kNone);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(s->m_dwBlockMap[1][k], k) << k;
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.Errors().empty());
}

// With offset 2, partition 0 sits at image blocks 2 to 11 and the hole for block 3 appears at 5.
// Partition 1 skips as usual: image block 24 would be block 22, which is bad on socket 0, so it
// takes 23 there and 22 on socket 1.
TEST_F(V21Test, NcPartitionZeroBehindTheOffset) {
    Layout(2, 2 * kBlockWords, {{0, 9, 10}, {20, 29, 8}});
    MpfCountScheme* s = V21(kNc, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{3, 22}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[0][2], 0u);
    EXPECT_EQ(s->m_dwBlockMap[0][5], kNone);
    EXPECT_EQ(s->m_dwBlockMap[0][11], 9u);
    EXPECT_EQ(s->m_dwBlockMap[0][23], 21u);
    EXPECT_EQ(s->m_dwBlockMap[0][24], 23u);
    EXPECT_EQ(s->m_dwBlockMap[1][24], 22u);
}

// Cases for socket 0 alone. The bad blocks are a vector and not a set because the order in which
// they are reported is part of the case.
struct NcCase {
    const char* name;
    std::vector<PartitionRange> parts;
    std::vector<uint32_t> reportOrder;  // socket 0's bad blocks, in the order reported
    size_t block7Lines;
    std::vector<std::string> shortLines;
    std::vector<std::array<uint32_t, 2>> spot;  // socket 0 {image block, physical}
};
void PrintTo(const NcCase& c, std::ostream* os) { *os << c.name; }
class NcRules : public V21Test, public ::testing::WithParamInterface<NcCase> {};

TEST_P(NcRules, Block7ShortageAndTheWalk) {
    const NcCase& c = GetParam();
    Layout(uint32_t(c.parts.size()), 0, c.parts);
    MpfCountScheme* s = V21(kNc, Params());
    ASSERT_NE(s, nullptr);
    // Blocks are reported one by one with mask 1, socket 0. Going through Report() would use a
    // std::set and so lose the order.
    for (uint32_t b : c.reportOrder) s->ReportBadBlock(1, b);
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Lines("Block#7"), std::vector<std::string>(c.block7Lines, "Block#7 is bad on DUT4 \n"));
    EXPECT_EQ(Lines(kPrefix), c.shortLines);
    size_t reports = 0;
    const uint8_t mask = FailMask(&reports);
    // Each Block#7 line and each shortage line must come with one fail report, so the total is
    // their sum, and the mask may name socket 0 alone.
    EXPECT_EQ(reports, c.block7Lines + c.shortLines.size());
    EXPECT_EQ(mask, reports != 0 ? 0x1 : 0x0);
    for (const auto& [image, phys] : c.spot) EXPECT_EQ(s->m_dwBlockMap[0][image], phys) << image;
}

// A bad block 7 is reported once for each used partition after the first, so none with partition 0
// alone. Length 12 in a Size of 10 makes the unsigned spare count wrap to a huge number, so the
// bad block there is not reported as a shortage. With Size 10, Length 8 and three bad blocks there
// are two spares: a report follows, and image block 17 lands on 20, past End.
INSTANTIATE_TEST_SUITE_P(
    Nc, NcRules,
    ::testing::Values(NcCase{"Block7TwoPartitionsAfterTheFirst",
                             {{0, 9, 10}, {10, 19, 8}, {20, 29, 8}},
                             {7},
                             2,
                             {},
                             {{{7, kNone}}, {{10, 10}}}},
                      NcCase{"Block7OnlyPartitionZero", {{0, 9, 10}}, {7}, 0, {}, {{{7, kNone}}, {{8, 8}}}},
                      NcCase{"Block7UnusedPartitionsDoNotCount",
                             {{0, 9, 10}, {kNone, kNone, 0}, {20, 29, 8}},
                             {7},
                             1,
                             {},
                             {}},
                      NcCase{"OutOfOrderListSteppedOver",
                             {{0, 9, 10}, {10, 29, 15}},
                             {12, 11},
                             0,
                             {},
                             {{{10, 10}}, {{11, 13}}, {{12, 14}}, {{24, 26}}}},
                      NcCase{"UnsignedShortageLengthAboveSizeNeverReports",
                             {{0, 9, 10}, {10, 19, 12}},
                             {15},
                             0,
                             {},
                             {{{15, 16}}}},
                      NcCase{"OneMoreThanTheSpares",
                             {{0, 9, 10}, {10, 19, 8}},
                             {11, 12, 13},
                             0,
                             {kPrefix + "1 on DUT4 \n"},
                             {{{17, 20}}}}),
    testsupport::PrintedName{});

// ---- BB Limitation ----

TEST_F(V21Test, BblWithoutAreasMapsNothing) {
    host.SelectAll(1, true);
    Layout(2, 0, {{0, 9, 6}, {10, 19, 6}});
    MpfCountScheme* s = V21(kBbl, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_TRUE(host.Selected(1, 0));  // selected as v2.1 does, written on no socket
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (int k = 0; k < 4; ++k)
        for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(s->m_dwBlockMap[k][b], kNone) << k << " " << b;
    EXPECT_TRUE(host.FailReports().empty());
}

TEST_F(V21Test, BblAreaOverItsMaximumFailsTheSocket) {
    Layout(3, 0, {{0, 19, 15}, {20, 39, 15}, {40, 59, 15}});
    // Area n belongs to partition n - 1, so this one covers partition 0. It allows one bad block
    // between 0 and 9: socket 1 has two (2 and 5) and fails, socket 2 has one and passes.
    Set({{"BBL Partition 1 Start", 0}, {"BBL Partition 1 End", 9}, {"BBL Partition 1 Maximum Num of BB Allowed", 1}});
    // Partition 2's area lies elsewhere; only its own count limits the socket.
    Set({{"BBL Partition 3 Start", 100}, {"BBL Partition 3 End", 109}, {"BBL Partition 3 Maximum Num of BB Allowed", 0}});
    MpfCountScheme* s = V21(kBbl, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    // On socket 3, block 105 lies in area 3, whose maximum is 0, so one is already too many. Block
    // 42 lies outside that area and does not count; it is merely stepped over in partition 2's
    // map.
    Report(s, {{}, {2, 5}, {3}, {105, 42}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const std::string head = "Actual numbers of BB are over max number of BB allowed in the Special Area  ";
    EXPECT_EQ(Lines(head), (std::vector<std::string>{head + "1 on DUT3 \n", head + "3 on DUT1 \n"}));
    EXPECT_EQ(FailMask(), 0x2 | 0x8);
    // Partition 0 (with area) is mapped over its good blocks, partition 1 (none) not at all.
    EXPECT_EQ(s->m_dwBlockMap[1][2], 3u);
    EXPECT_EQ(s->m_dwBlockMap[1][3], 4u);
    EXPECT_EQ(s->m_dwBlockMap[1][4], 6u);
    EXPECT_EQ(s->m_dwBlockMap[0][20], kNone);
    EXPECT_EQ(s->m_dwBlockMap[3][42], 43u);
}

// Seventeen partitions of ten blocks, with areas numbered 1 to 16. Index 15 starts at 150 and is
// mapped; index 16 starts at 160, has no area and stays unmapped.
TEST_F(V21Test, BblFromIndexSixteenOnHasNoArea) {
    std::vector<PartitionRange> parts;
    for (uint32_t i = 0; i < 17; ++i) parts.push_back({i * 10, i * 10 + 9, 8});
    Layout(17, 0, parts);
    for (uint32_t n = 1; n <= 16; ++n) host.SetSetting("BBL Partition " + std::to_string(n) + " Start", (n - 1) * 10);
    MpfCountScheme* s = V21(kBbl, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[0][150], 150u);
    EXPECT_EQ(s->m_dwBlockMap[0][160], kNone);
}

TEST_F(V21Test, BblEndPastTheDeviceIsReported) {
    Layout(1, 0, {{0, 9, 6}});
    // Area 4 has no partition to go with it, as the layout holds one, but its End is checked
    // against the device size all the same.
    Set({{"BBL Partition 4 Start", 0}, {"BBL Partition 4 End", kDevBlocks + 1}});
    ASSERT_NE(V21(kBbl, Params()), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 BBL Partition End Address exceeds device size."});
}

// ---- Multi PartFormat ----

TEST_F(V21Test, MultiFormatClearsTheLengthFlagAndLogsTheSettings) {
    host.SelectAll(1, true);
    // 0x80000050 is the top bit plus a Length of 0x50 = 80 blocks. Once the bit is cleared, the
    // selection is blocks 0 to 79 and 100 to 104.
    Layout(2, 0, {{0, 99, 0x80000050u}, {100, 109, 5}});
    host.ClearLogs();
    MpfCountScheme* s = V21(kMulti, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    std::vector<std::string> lines = host.EventLog();
    lines.erase(lines.begin());  // the base's line naming the scheme
    // The remaining log must match line for line, and the Length is printed after the flag bit has
    // been removed.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"m_num_partitions = 2\n", "m_data_offset = 0\n", "QMP Partition 0 Length = 0x50\n",
                                        "QMP Partition 1 Length = 0x5\n"}));
    for (uint32_t b = 0; b < 120; ++b) ASSERT_EQ(host.Selected(1, b), b < 0x50 || (b >= 100 && b < 105)) << b;
    EXPECT_EQ(s->m_dwPartitionLength[0], 0x50u);
    // Blocks 10 to 29 are bad, which is exactly the 100 - 80 = 20 spares, so no shortage follows
    // and image block 10 moves to 30.
    Report(s, {Blocks(10, 20), {}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());  // 20 spare blocks for 20 bad ones
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(s->m_dwBlockMap[0][10], 30u);
}

// The counterpart for plain v2.1: the bit is not cleared there, so the same value is a negative
// number when read as signed.
TEST_F(V21Test, TheSameFlagIsALengthToV21) {
    host.SelectAll(1, true);
    Layout(1, 0, {{0, 99, 0x80000050u}});
    ASSERT_NE(V21(kV21, Params()), nullptr);
    EXPECT_FALSE(host.Selected(1, 0));  // a negative Length selects nothing
}

}  // namespace
