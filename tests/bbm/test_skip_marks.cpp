// Skip layouts that read factory marks at the target's own spare words: the mark table
// each hands the engine, entry by entry, for each geometry and setting; the error for
// each bad setting; the table kept across a second set-up and returned at the end; the
// file-system blocks that must be good.
#include <map>

#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kBBMark = 0x3c;
constexpr uint32_t kMagellan = 0x96;
constexpr uint32_t kEmp = 0x92;

// A row holding this value leaves its setting unset, which is how the missing-parameter error is
// reached. The value itself can therefore not be tried as a setting.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;  // setting not given

struct TableRow {
    const char* name;
    uint32_t id;
    uint8_t busWidth;
    uint32_t offset;  // "Bad Block Marker Offset"
    uint32_t mask;    // "Bad Block Mark Masks"
    uint32_t entries;
    std::map<uint32_t, uint16_t> codes;  // entries other than SKIP; the last entry is END unless listed
    std::vector<std::string> errors;     // "code text", in order
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.name; }

class MarkTables : public SkipSchemeTest, public ::testing::WithParamInterface<TableRow> {};


// Settings go in before Initialize, and both the errors and the table are checked afterwards: the
// rows that expect errors expect a table as well, so a refused setting must not leave the engine
// without one.
TEST_P(MarkTables, EntryByEntry) {
    const TableRow& r = GetParam();
    if (r.offset != kAbsent) host.SetSetting("Bad Block Marker Offset", r.offset);
    if (r.mask != kAbsent) host.SetSetting("Bad Block Mark Masks", r.mask);
    // The main area is kept at the same number of bytes while its word count follows the bus
    // width, so width 16 passes half the count of width 8, and width 32 a quarter.
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, kMainBytes * 8 / r.busWidth, r.busWidth);
    // Build stops short of the set-up, where BuildReady would run it, so the null table can be
    // seen first.
    BadBlockMgr* s = Build(r.id, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);  // none before the set-up
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), r.errors);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(BufferBytes(t), 2 * r.entries);  // a host buffer of exactly the table
    std::vector<uint16_t> want(r.entries, SPBBM_SKIP);
    // Order matters here: the row's codes are written last and may add an earlier end. For
    // Emp8Bit, nine entries start as SKIP, entry 8 becomes END, then entries 0, 1 and 5 get their
    // marks and entry 6 becomes END, which leaves entry 7 as SKIP.
    want[r.entries - 1] = SPBBM_END;
    for (const auto& [i, c] : r.codes) want[i] = c;
    for (uint32_t i = 0; i < r.entries; ++i) EXPECT_EQ(t[i], want[i]) << "entry " << i;
}

// Compared character for character, so the spelling must match the scheme's. The Emp32Bit row
// carries its own text because that message has tabs in it.
const std::string kWidth = "553 device data width specified niether 16 nor 8!?";

// The offset rows show 30 accepted and 31 refused: in a table of 32 entries, entry 31 holds the
// END. A refused offset still leaves entries 0 and 5 marked, while a refused mask or bus width
// leaves no mark at all. With 16-bit BBMark, a mask that is absent or 0 marks the whole word, 1
// the low byte and 2 the high byte.
INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTables,
    ::testing::Values(
        TableRow{"BBMark8BitOffset0", kBBMark, 8, 0, kAbsent, 32, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}}, {}},
        TableRow{"BBMark8BitOffset2", kBBMark, 8, 2, kAbsent, 32,
                 {{0, SPBBM_LOW_ALL}, {2, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}}, {}},
        TableRow{"BBMark8BitOffset30", kBBMark, 8, 30, kAbsent, 32,
                 {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}, {30, SPBBM_LOW_ALL}}, {}},
        // The mask setting is not used on 8-bit devices.
        TableRow{"BBMark8BitMaskIgnored", kBBMark, 8, 3, 2, 32,
                 {{0, SPBBM_LOW_ALL}, {3, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}}, {}},
        TableRow{"BBMark8BitMaskOutOfRangeIgnored", kBBMark, 8, 7, 9, 32,
                 {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}, {7, SPBBM_LOW_ALL}}, {}},
        TableRow{"BBMark16BitWord", kBBMark, 16, 7, kAbsent, 32,
                 {{0, SPBBM_WORD_ALL}, {5, SPBBM_WORD_ALL}, {7, SPBBM_WORD_ALL}}, {}},
        TableRow{"BBMark16BitMask0", kBBMark, 16, 12, 0, 32,
                 {{0, SPBBM_WORD_ALL}, {5, SPBBM_WORD_ALL}, {12, SPBBM_WORD_ALL}}, {}},
        TableRow{"BBMark16BitLowByte", kBBMark, 16, 10, 1, 32,
                 {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}, {10, SPBBM_LOW_ALL}}, {}},
        // Words 1 to 4 are never marks: offset 3 leaves no mark there.
        TableRow{"BBMark16BitHighByteOffset3", kBBMark, 16, 3, 2, 32, {{0, SPBBM_HIGH_ALL}, {5, SPBBM_HIGH_ALL}}, {}},
        TableRow{"BBMark16BitOffset30", kBBMark, 16, 30, 2, 32,
                 {{0, SPBBM_HIGH_ALL}, {5, SPBBM_HIGH_ALL}, {30, SPBBM_HIGH_ALL}}, {}},
        TableRow{"BBMark16BitMask3", kBBMark, 16, 7, 3, 32, {}, {"553 Unexpected setting for Bad Block Mark Masks"}},
        TableRow{"BBMark16BitMask3Offset40", kBBMark, 16, 40, 3, 32, {},
                 {"553 Unexpected setting for Bad Block Marker Offset", "553 Unexpected setting for Bad Block Mark Masks"}},
        TableRow{"BBMark8BitOffset31", kBBMark, 8, 31, kAbsent, 32, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}},
                 {"553 Unexpected setting for Bad Block Marker Offset"}},
        TableRow{"BBMark8BitOffset1000", kBBMark, 8, 1000, kAbsent, 32, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}},
                 {"553 Unexpected setting for Bad Block Marker Offset"}},
        TableRow{"BBMark16BitOffset31", kBBMark, 16, 31, 1, 32, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}},
                 {"553 Unexpected setting for Bad Block Marker Offset"}},
        TableRow{"BBMarkOffsetMissing", kBBMark, 8, kAbsent, kAbsent, 32, {{0, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}},
                 {"553 Missing parameter: Bad Block Marker Offset"}},
        TableRow{"BBMark32Bit", kBBMark, 32, 7, 0, 32, {}, {kWidth}},
        TableRow{"Magellan8Bit", kMagellan, 8, kAbsent, kAbsent, 64, {{5, SPBBM_LOW_ALL}}, {}},
        TableRow{"Magellan16Bit", kMagellan, 16, kAbsent, kAbsent, 64, {}, {kWidth}},
        TableRow{"Emp8Bit", kEmp, 8, kAbsent, kAbsent, 9,
                 {{0, SPBBM_LOW_ALL}, {1, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}, {6, SPBBM_END}}, {}},
        TableRow{"Emp16Bit", kEmp, 16, kAbsent, kAbsent, 9,
                 {{0, SPBBM_LOW_ALL}, {1, SPBBM_LOW_ALL}, {5, SPBBM_LOW_ALL}, {6, SPBBM_END}}, {}},
        TableRow{"Emp32Bit", kEmp, 32, kAbsent, kAbsent, 9, {},
                 {"553 device\tdata width specified niether 16\tnor\t8!?"}}),
    [](const ::testing::TestParamInfo<TableRow>& i) { return std::string(i.param.name); });

// ---- Behaviour shared by the three ----

class MarkSchemes : public SkipSchemeTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MarkSchemes, SecondSetUpKeepsTheFirstTable) {
    host.SetSetting("Bad Block Marker Offset", 2);
    BadBlockMgr* s = BuildReady(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    const uint16_t* first = s->GetSpecialBBmark();
    ASSERT_NE(first, nullptr);
    // Nine entries is the length of the shortest of the three tables, Emp's, so a longer copy
    // would read past the end of its buffer.
    const std::vector<uint16_t> before(first, first + 9);
    const size_t buffers = host.LiveBuffers().size();
    host.SetSetting("Bad Block Marker Offset", 7);
    host.SetSetting("Bad Block Mark Masks", 2);
    // Empties the record of queried settings, so that what is found there below was asked for by
    // the second Initialize.
    host.ClearLogs();
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), first);
    EXPECT_EQ(std::vector<uint16_t>(first, first + 9), before);
    // An unchanged count shows that the second set-up left no additional buffer behind.
    EXPECT_EQ(host.LiveBuffers().size(), buffers);
    for (const std::string& q : host.QueriedSettings()) EXPECT_NE(q, "Bad Block Marker Offset");
    // Just the BBMark table depends on the offset. Had it been rebuilt, the mark would have moved
    // from entry 2 to entry 7, and mask 2 is no factor on this 8-bit device.
    if (GetParam() == kBBMark) {
        EXPECT_EQ(first[2], SPBBM_LOW_ALL);
        EXPECT_EQ(first[7], SPBBM_SKIP);
    }
}

TEST_P(MarkSchemes, NoTableBufferIsAnErrorAndTheNextSetUpBuildsIt) {
    host.SetSetting("Bad Block Marker Offset", 2);
    // The object is built without its set-up so that the allocation failure can be armed before
    // Initialize runs.
    BadBlockMgr* s = Build(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    // Magellan builds its table before the base lists, the others after them.
    if (GetParam() == kMagellan)
        host.FailNextAllocs(1);
    else
        host.FailAllocAfter(5);
    s->Initialize();
    // The failure has to be disarmed before the second Initialize, which must get its buffer.
    host.ClearAllocFailures();
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    std::vector<std::string> want = {"553 Not enough memory for the bad block mark table."};
    EXPECT_EQ(ErrorTexts(), want);
    host.ClearLogs();
    // The first attempt kept no table, so this one builds it. The test above shows the opposite
    // case, where a table already held is left alone.
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty());
    ASSERT_NE(s->GetSpecialBBmark(), nullptr);
    // Entry 5 is the one looked at because the 8-bit tables of the three schemes have it marked in
    // common.
    EXPECT_EQ(s->GetSpecialBBmark()[5], SPBBM_LOW_ALL);
}

TEST_P(MarkSchemes, TranslatesAsTheSkipFromBlock0) {
    host.SetSetting("Bad Block Marker Offset", 2);
    BadBlockMgr* s = BuildReady(GetParam(), Params(600));
    ASSERT_NE(s, nullptr);
    // On socket index 0, logical 0 to 2 stay in place, logical 3 moves to 5 past the bad 3 and 4,
    // and logical 8 moves to 11 past the bad 10 as well. On index 3, block 700 lies beyond what
    // 600 logical blocks can reach and has no effect.
    const std::vector<std::set<uint32_t>> bad = {{3, 4, 10}, {}, {2, 500, 501, 502}, {599, 700}};
    Report(s, bad);
    EXPECT_EQ(s->NumBlocksProgGet(), 600u);
    EXPECT_EQ(s->NumBlocksReadGet(), 600u);
    for (uint32_t L = 0; L < 600; ++L) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) {
            const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
            ASSERT_EQ(phys[k], SkipReference(L, 0, list)) << "logical " << L << " socket " << k;
        }
    }
    // Logical 599 lands on 602, 599, 603 and 600 on the four sockets. Three of these are past the
    // 600 programmed blocks, yet none is an error, since the limit is the end of the device.
    EXPECT_TRUE(host.Errors().empty());
}

TEST_P(MarkSchemes, PastTheDeviceEndIsError40FromItsOwnFile) {
    host.SetSetting("Bad Block Marker Offset", 2);
    BadBlockMgr* s = BuildReady(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    // One bad block is enough to push the last logical block, 1023, to 1024 on socket index 2. The
    // other sockets stay at 1023, inside the device, so a single error is expected.
    Report(s, {{}, {}, {512}, {}});
    host.ClearLogs();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[2], 1024u);
    ASSERT_EQ(host.Errors().size(), 1u);
    const auto e = host.Errors()[0];
    EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    EXPECT_FALSE(e.hasText);
    const char* file = GetParam() == kBBMark ? "BBMgr_Skip_BBMark"
                       : GetParam() == kEmp  ? "BBMgr_EMP_SDKR2A"
                                             : "BBMgr_Magellan_Nav_Skip";
    EXPECT_EQ(e.file, file);
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkSchemes, ::testing::Values(kBBMark, kMagellan, kEmp),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return IdName(i.param); });

TEST_F(SkipSchemeTest, BBMarkTranslatesFromAStartBlock) {
    host.SetSetting("Bad Block Marker Offset", 2);
    BadBlockMgr* s = BuildReady(kBBMark, Params());
    ASSERT_NE(s, nullptr);
    // The overload that takes a start block is reached through BBMgr_Skip, so the cast must
    // succeed before it can be called.
    auto* skip = dynamic_cast<BBMgr_Skip*>(s);
    ASSERT_NE(skip, nullptr);
    const std::vector<std::set<uint32_t>> bad = {{3, 4, 10}, {0, 1, 2}, {40, 41}, {}};
    Report(s, bad);
    // The starts are picked around the lists: 0 is bad on socket index 1, 3 and 4 are bad on index
    // 0, 11 is just past the last bad block of index 0, and 40 is bad on index 2.
    for (uint32_t start : {0u, 3u, 4u, 11u, 40u}) {
        for (uint32_t L = 0; L < 100; ++L) {
            uint32_t phys[4] = {};
            skip->BlockNumTranslate(L, phys, start);
            for (int k = 0; k < 4; ++k) {
                const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
                ASSERT_EQ(phys[k], SkipReference(L, start, list)) << L << " from " << start << " socket " << k;
            }
        }
    }
}

// ---- The EMP file-system blocks ----

TEST_F(SkipSchemeTest, EmpFailsEachSocketWhoseMbbsOrIfbsBlockIsBad) {
    BadBlockMgr* s = BuildReady(kEmp, Params());
    ASSERT_NE(s, nullptr);
    // Socket index 0: block 1; index 2: blocks 0 and 1; index 3: block 2 only.
    Report(s, {{1}, {}, {0, 1, 7}, {2}});
    host.ClearLogs();
    // False means carry on: the host's default answer lets the check run through the remaining
    // sockets in spite of the reported failures.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Two socket numberings appear in these texts: index 2 is Skt2 in the base check's line, which
    // counts down from Skt4 at index 0, but DUT3 in the scheme's lines, which count up from 1.
    // Blocks 7 and 2 are bad too and bring no line.
    const std::vector<std::string> log = {"Block 0 is bad on Skt2", "\tIFBS block of DUT1\tis bad\n",
                                          "\tMBBS block of DUT3\tis bad\n", "\tIFBS block of DUT3\tis bad\n"};
    EXPECT_EQ(host.EventLog(), log);
    const auto f = host.FailReports();
    ASSERT_EQ(f.size(), 4u);
    // The base check first (data 1), then the scheme's (data 0), all at address 0.
    const uint8_t masks[] = {0x4, 0x1, 0x4, 0x4};
    // The masks above are one bit per socket index, so 0x4 is index 2 and 0x1 is index 0. Index 2
    // has three reports, because its bad block 0 fails both checks and its bad block 1 fails the
    // scheme's.
    const uint16_t data[] = {1, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f[i].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(f[i].mask, masks[i]) << i;
        EXPECT_EQ(f[i].address, 0u);
        EXPECT_EQ(f[i].data, data[i]) << i;
    }
}

TEST_F(SkipSchemeTest, EmpStopsWhenTheHostSaysSo) {
    BadBlockMgr* s = BuildReady(kEmp, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{1}, {}, {}, {}});
    // An answer of 0 from the host asks for a stop, and BadBlocksReadNotify must then return true.
    // The answer stays set for the second half of the test.
    host.SetFailReportAnswer(0);
    host.ClearLogs();
    EXPECT_TRUE(s->BadBlocksReadNotify());
    // Block 0 is good here, so the base check has nothing to report and this one report comes from
    // the scheme's own check.
    EXPECT_EQ(host.FailReports().size(), 1u);
    // A stop from the base check ends before the scheme's own.
    s->NewDevicesNotify();
    Report(s, {{0, 1}, {}, {}, {}});
    host.ClearLogs();
    EXPECT_TRUE(s->BadBlocksReadNotify());
    // With blocks 0 and 1 both bad, running on would give three reports. The single one with data
    // 1 shows that the stop came from the base check.
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].data, 1u);
    EXPECT_EQ(host.EventLog(), std::vector<std::string>{"Block 0 is bad on Skt4"});
}

TEST_F(SkipSchemeTest, EmpWithoutFileSystemBlocksBadGoesOn) {
    BadBlockMgr* s = BuildReady(kEmp, Params());
    ASSERT_NE(s, nullptr);
    // Blocks 2 and 3 sit directly above the two that must be good, so this pins the upper edge of
    // the check.
    Report(s, {{2, 3}, {}, {900}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.EventLog().empty());
}

}  // namespace
