// The generic multi-partition layout, its X-Loader and NFC forms and the layout with a
// main-area bad-block mark: the committed programming window and its Apply count (bad
// settings included), overlapping ranges, the mark tables by width and main size, the
// build line, the main-area mark's pages and compare patterns with their settings,
// required settings by name, destructor lines and the buffers given back.
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "PartitionSchemeUtil.h"
#include "schemes/multipartition/MpfCore.h"
#include "sim/SimGeometry.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;
using testsupport::PartitionRange;
using testsupport::PartitionSettings;
using sim::SimGeometry;

namespace {

using Mpf16 = MpfScheme<16>;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kGeneric = 0x74;
constexpr uint32_t kXLoader = 0x72;
constexpr uint32_t kNfc = 0x81;
constexpr uint32_t kSpBbm = 0xDB;
constexpr PartitionRange kUnusedRange = {kNone, kNone, 0};

class GenericTest : public PartitionSchemeTest {
protected:
    // The event log as one text (long lines are written in pieces).
    std::string EventText() const { return Joined(host.EventLog()); }
};

// ---- The window ----

struct WindowCase {
    const char* name;
    std::vector<PartitionRange> parts;
    std::vector<std::string> errors;
    std::set<uint32_t> skipped;  // partition indexes left off for failing a check
};

struct WindowParam {
    uint32_t id;
    WindowCase c;
};
void PrintTo(const WindowParam& p, std::ostream* os) { *os << p.c.name << "_" << Hex(p.id); }

class GenericWindow : public GenericTest, public ::testing::WithParamInterface<WindowParam> {};

TEST_P(GenericWindow, ExactlyTheDataOfThePartitionsThatPassTheirChecksIsSelected) {
    const WindowParam& w = GetParam();
    const WindowCase& c = w.c;
    host.SelectAll(1, true);
    host.SetUserSelection(1, 10, false);  // a data block of partition 1 the host left out
    host.SetUserSelection(0, 3, false);   // erase is not touched
    Set(PartitionSettings(c.parts));
    host.ClearLogs();
    BadBlockMgr* s = BuildReady(w.id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    EXPECT_EQ(host.SelectApplyCount(), 1);
    EXPECT_EQ(host.PendingSelections(), 0u);
    std::set<uint32_t> on;
    for (uint32_t i = 0; i < c.parts.size(); ++i) {
        const PartitionRange& r = c.parts[i];
        if (r.start == kNone || c.skipped.count(i) != 0) continue;
        for (uint32_t b = r.start; b < r.start + r.length; ++b) on.insert(b);
    }
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        ASSERT_EQ(host.Selected(1, b), on.count(b) == 1) << b;
        ASSERT_EQ(host.Selected(0, b), b != 3) << b;
    }
}

const WindowCase kWindowCases[] = {
    {"HostDeselectedBlockSelectedAgain", {{0, 99, 90}}, {}, {}},
    {"UnusedBetweenUsed", {{5, 99, 90}, kUnusedRange, {300, 399, 80}}, {}, {}},
    {"OverlapIsTheUnion", {{0, 99, 90}, {50, 149, 80}}, {}, {}},
    {"StartAtTheDeviceEndWithLengthZero", {{0, 19, 15}, {kDevBlocks, kDevBlocks, 0}}, {}, {}},
    {"DataToTheDeviceEnd", {{0, 19, 15}, {1000, 1023, 24}}, {}, {}},
    {"DataOnePastTheDevice",
     {{0, 19, 15}, {1000, 1023, 25}, {100, 109, 10}},
     {"553 Partition Length is invalid value."},
     {1}},
    {"StartPastTheDevice",
     {{0, 19, 15}, {kDevBlocks + 1, kDevBlocks + 1, 0}},
     {"553 Partition End Address exceeds device size.", "553 Partition Start Address is invalid value."},
     {1}},
    {"NegativeStart",
     {{0x80000000u, 5, 3}, {0, 19, 15}},
     {"553 Partition Start Address is invalid value."},
     {0}},
    {"NegativeDataEnd",
     {{100, 119, 0xFFFFFFF0u}, {0, 19, 15}},
     {"553 Partition Length is invalid value."},
     {0}},
    {"NoPartition", {}, {}, {}},
};

std::vector<WindowParam> WindowParams() {
    std::vector<WindowParam> v;
    for (uint32_t id : {kGeneric, kXLoader, kNfc})
        for (const WindowCase& c : kWindowCases) v.push_back({id, c});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Window, GenericWindow, ::testing::ValuesIn(WindowParams()), testsupport::PrintedName{});

// ---- Maps ----

class GenericMaps : public GenericTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(GenericMaps, TheLaterOfTwoOverlappingPartitionsOwnsTheSharedBlocks) {
    // Partition 1: 0..19 with 10 image blocks, partition 2: 10..29 with 15. Socket 0 has
    // block 5 bad: partition 1 shifts 5..19 by one, partition 2 (no bad block in 10..29)
    // maps 10..29 to themselves and overwrites 10..19.
    Set(PartitionSettings({{0, 19, 10}, {10, 29, 15}}));
    auto* s = dynamic_cast<Mpf16*>(BuildReady(GetParam(), Params()));
    ASSERT_NE(s, nullptr);
    Report(s, {{5}, {}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (uint32_t k = 0; k < kDevBlocks; ++k) {
        const uint32_t want0 = k < 5 ? k : k < 10 ? k + 1 : k < 30 ? k : kNone;
        const uint32_t want1 = k < 30 ? k : kNone;
        ASSERT_EQ(s->m_dwBlockMap[0][k], want0) << k;
        ASSERT_EQ(s->m_dwBlockMap[1][k], want1) << k;
    }
    EXPECT_TRUE(host.FailReports().empty());
}

TEST_P(GenericMaps, ASocketShortOfBlocksIsReportedInTheDutForm) {
    Set(PartitionSettings({{0, 9, 5}, {10, 19, 10}}));
    BadBlockMgr* s = BuildReady(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    // Socket 2 (host socket 2): six bad blocks for five spare blocks; socket 3 (host
    // socket 1): one bad block in a partition without spares.
    Report(s, {{}, {}, {1, 2, 3, 4, 5, 6}, {15}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT2 \n",
                                                         "Not enough blocks in partition 1 on DUT1 \n"}));
    ASSERT_EQ(host.FailReports().size(), 2u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x4);
    EXPECT_EQ(host.FailReports()[1].mask, 0x8);
    EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(host.FailReports()[0].address, 0u);
    EXPECT_EQ(host.FailReports()[0].data, 1u);
}

TEST_P(GenericMaps, TheBuildLineOpensTheEventLog) {
    Set(PartitionSettings({{0, 9, 5}}));
    BadBlockMgr* s = Build(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    host.ClearLogs();
    s->Initialize();
    ASSERT_FALSE(host.EventLog().empty());
    const std::regex line(R"(Generic Multiple Partition was built on [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9])");
    EXPECT_TRUE(std::regex_match(host.EventLog().front(), line)) << host.EventLog().front();
}

TEST_P(GenericMaps, ASecondInitializeSelectsAgainAndKeepsMapsAndTable) {
    Set(PartitionSettings({{0, 99, 90}}));
    auto* s = dynamic_cast<Mpf16*>(BuildReady(GetParam(), ParamsOf(SimGeometry::Small512x8())));
    ASSERT_NE(s, nullptr);
    const size_t live = host.LiveBuffers().size();
    uint32_t* maps[4];
    std::copy(s->m_dwBlockMap, s->m_dwBlockMap + 4, maps);
    const uint16_t* table = s->GetSpecialBBmark();
    ASSERT_NE(table, nullptr);
    Set(PartitionSettings({{0, 49, 40}}));
    host.SelectAll(1, true);
    s->Initialize();
    EXPECT_EQ(host.LiveBuffers().size(), live);
    EXPECT_TRUE(std::equal(maps, maps + 4, s->m_dwBlockMap));
    EXPECT_EQ(s->GetSpecialBBmark(), table);
    EXPECT_EQ(host.SelectApplyCount(), 2);
    EXPECT_TRUE(host.Selected(1, 39));
    EXPECT_FALSE(host.Selected(1, 40));
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericMaps, ::testing::Values(kGeneric, kXLoader, kNfc),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return Hex(i.param); });

// ---- Mark tables and the zero fill ----

struct MarkCase {
    const char* name;
    uint32_t id;
    SimGeometry geometry;
    std::map<uint32_t, uint16_t> codes;  // the non-SKIP entries before END
    uint32_t endAt;                      // index of the END entry
    bool handedOut;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class GenericMarks : public GenericTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(GenericMarks, TheTableBySchemeWidthAndMainSize) {
    const MarkCase& c = GetParam();
    Set(PartitionSettings({{0, 9, 5}}));
    // The mark settings of the other layouts change nothing here.
    Set({{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}});
    auto* s = dynamic_cast<Mpf16*>(BuildReady(c.id, ParamsOf(c.geometry)));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->HasSpecialBBmark() != 0, c.handedOut);
    EXPECT_EQ(s->FillBadBlocksWithZeros(), c.id == kNfc ? 1 : 0);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (uint32_t i = 0; i < c.endAt; ++i) {
        const auto it = c.codes.find(i);
        EXPECT_EQ(t[i], it == c.codes.end() ? 0 : it->second) << i;
    }
    EXPECT_EQ(t[c.endAt], SPBBM_END);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GenericMarks,
    ::testing::Values(MarkCase{"Generic_x8_512", kGeneric, SimGeometry::Small512x8(), {{0, 3}, {5, 3}}, 6, true},
                      MarkCase{"Generic_x16_512", kGeneric, SimGeometry::Small512x16(), {{0, 1}, {5, 1}}, 6, true},
                      MarkCase{"Generic_x8_2048_NotHandedOut", kGeneric, SimGeometry::Fmnd1g08u3b(),
                               {{0, 3}, {5, 3}}, 6, false},
                      MarkCase{"Generic_x16_2048_NotHandedOut", kGeneric, SimGeometry::Large2048x16(),
                               {{0, 1}, {5, 1}}, 6, false},
                      MarkCase{"XLoader_x8_512", kXLoader, SimGeometry::Small512x8(), {{0, 3}, {5, 3}}, 6, true},
                      MarkCase{"XLoader_x8_2048_NotHandedOut", kXLoader, SimGeometry::Fmnd1g08u3b(),
                               {{0, 3}, {5, 3}}, 6, false},
                      MarkCase{"Nfc_x8_2048", kNfc, SimGeometry::Fmnd1g08u3b(), {{0, 3}, {53, 3}}, 54, true},
                      MarkCase{"Nfc_x8_512", kNfc, SimGeometry::Small512x8(), {{0, 3}, {53, 3}}, 54, true},
                      MarkCase{"Nfc_x16_2048", kNfc, SimGeometry::Large2048x16(), {{0, 1}, {5, 1}}, 6, true},
                      MarkCase{"Nfc_x16_512", kNfc, SimGeometry::Small512x16(), {{0, 1}, {5, 1}}, 6, true}),
    testsupport::PrintedName{});

TEST_F(GenericTest, AnotherWordSizeIsReportedAndLeavesNoTable) {
    Set(PartitionSettings({{0, 9, 5}}));
    auto* g = dynamic_cast<Mpf16*>(BuildReady(kGeneric, Params(kDevBlocks, 512, 32)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 device data width specified niether 16 nor 8!?"});
    host.ClearLogs();
    // NFC: its own table in the constructor, the generic one in Initialize.
    auto* n = dynamic_cast<Mpf16*>(BuildReady(kNfc, Params(kDevBlocks, 512, 32)));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>(2, "553 device data width specified niether 16 nor 8!?"));
    EXPECT_EQ(n->HasSpecialBBmark(), 0);
    EXPECT_EQ(n->GetSpecialBBmark(), nullptr);
}

TEST_F(GenericTest, AFailedTableBufferLeavesTheGenericLayoutWithoutMarks) {
    Set(PartitionSettings({{0, 9, 5}}));
    host.FailAllocAfter(9);  // the base's five lists and the four maps succeed
    auto* s = dynamic_cast<Mpf16*>(BuildReady(kGeneric, ParamsOf(SimGeometry::Small512x8())));
    ASSERT_NE(s, nullptr);
    host.ClearAllocFailures();
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

// ---- Required settings, destruction ----

struct MissingCase {
    uint32_t id;
    const char* name;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << Hex(c.id) << " " << c.name; }
class GenericMissing : public GenericTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(GenericMissing, EveryPartitionSettingIsRequired) {
    const MissingCase& c = GetParam();
    Set(PartitionSettings({{0, 9, 5}}));
    host.ClearSetting(c.name);
    ASSERT_NE(BuildReady(c.id, Params()), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string("553 Missing parameter: ") + c.name});
}

INSTANTIATE_TEST_SUITE_P(Settings, GenericMissing,
                         ::testing::Values(MissingCase{kGeneric, "QMP Partition 1 Start"},
                                           MissingCase{kGeneric, "QMP Partition 16 Length"},
                                           MissingCase{kXLoader, "QMP Partition 4 End"},
                                           MissingCase{kNfc, "QMP Partition 9 Start"},
                                           MissingCase{kSpBbm, "QMP Partition 12 Length"}),
                         testsupport::PrintedName{});

struct DtorCase {
    uint32_t id;
    const char* lines;  // debug lines of destruction, from the first
};
void PrintTo(const DtorCase& c, std::ostream* os) { *os << Hex(c.id); }
class GenericDtor : public GenericTest, public ::testing::WithParamInterface<DtorCase> {};

TEST_P(GenericDtor, DestructorLinesAndNoBufferLeft) {
    const DtorCase& c = GetParam();
    const size_t before = host.LiveBuffers().size();
    Set(PartitionSettings({{0, 9, 5}}));
    ASSERT_NE(BuildReady(c.id, ParamsOf(SimGeometry::Small512x8())), nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_GT(host.LiveBuffers().size(), before);
    SimProgrammer::ClearConsole();
    DestroyAll();
    const std::string want = std::string(c.lines) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    EXPECT_EQ(Console().rfind(want, 0), 0u) << Console();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, GenericDtor,
    ::testing::Values(DtorCase{kGeneric, "BBMgr_GenericMPF: dtor\n"}, DtorCase{kXLoader, "BBMgr_GenericMPF: dtor\n"},
                      DtorCase{kNfc, "BBMgr_NFC_ECC_Multiple_Parition: dtor\nBBMgr_GenericMPF: dtor\n"},
                      DtorCase{kSpBbm, "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\n"}),
    testsupport::PrintedName{});

// ---- The main-area mark ----

struct MarkPageCase {
    const char* name;
    SimGeometry geometry;
    std::map<std::string, uint32_t> settings;
    std::vector<std::string> errors;
    std::vector<int> pages;                // the pages named, in turn
    std::map<uint32_t, uint16_t> compared;  // main-area entry -> its mask (all others 0xFFFF)
    uint32_t bytes;                         // the byte count in the event log
};
void PrintTo(const MarkPageCase& c, std::ostream* os) { *os << c.name; }
class SpBbmPages : public GenericTest, public ::testing::WithParamInterface<MarkPageCase> {};

TEST_P(SpBbmPages, PagesMasksAndTheAnalysedSockets) {
    const MarkPageCase& c = GetParam();
    const SimGeometry& g = c.geometry;
    Set(PartitionSettings({{0, 9, 5}}));
    Set(c.settings);
    host.ClearLogs();
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kSpBbm, ParamsOf(g));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), c.errors);
    EXPECT_NE(Console().find("BBMgr_QMP_spBBM Initialize()\n"), std::string::npos);
    EXPECT_EQ(host.SelectApplyCount(), 16);  // the Qualcomm layout's selection

    const uint32_t loc = c.compared.empty() ? 0 : c.compared.begin()->first;
    const std::string log = EventText();
    EXPECT_NE(log.find("If use the BBM specified BBM detection, then:\n"), std::string::npos) << log;
    const std::string where = "BB location in Main Area: #" + std::to_string(loc) +
                              "(byte or word, depends on device, 0 based), takes #" + std::to_string(c.bytes) +
                              " bytes\n";
    EXPECT_NE(log.find(where), std::string::npos) << log;
    const std::string pages = "In page #" + std::to_string(c.pages.front()) + " to #" +
                              std::to_string(c.pages.back()) + ", (0 based) of each block\n";
    EXPECT_NE(log.find(pages), std::string::npos) << log;
    EXPECT_NE(log.find("----------------------------------------------\n"), std::string::npos);

    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    ASSERT_EQ(s->BB_MarkGetNumPages(7), int(c.pages.size()));
    const uint32_t mainWords = g.MainWords();
    const uint32_t words = mainWords + g.SpareWords();
    for (int j = 0; j < int(c.pages.size()); ++j) {
        std::vector<uint16_t> expected(words, 0x1234), mask(words, 0x1234);
        int page = -1;
        EXPECT_EQ(s->BB_MarkQueryPage(j, 7, page, expected.data(), mask.data()), 1);
        EXPECT_EQ(page, c.pages[size_t(j)]);
        for (uint32_t k = 0; k < words; ++k) {
            const auto it = c.compared.find(k);
            const uint16_t wantMask = k >= mainWords ? 0x1234 : it != c.compared.end() ? it->second : 0xFFFF;
            ASSERT_EQ(mask[k], wantMask) << "page index " << j << " entry " << k;
            ASSERT_EQ(expected[k], k >= mainWords ? 0x1234 : 0xFFFF) << k;
        }
    }
    // Analysis: socket bits at the compared entries count, at every other entry they do
    // not; a socket once set stays set for the scan.
    std::vector<uint16_t> result(words, 0);
    for (uint32_t k = 0; k < mainWords; ++k)
        if (c.compared.count(k) == 0) result[k] = 0x0F;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, result.data()), 0);
    uint16_t sockets = 0;
    for (const auto& [k, m] : c.compared) {
        result[k] = uint16_t(1u << (sockets % 4));
        sockets = uint16_t(sockets | result[k]);
    }
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(int(c.pages.size()) - 1, 7, result.data()), sockets);
    std::fill(result.begin(), result.end(), 0);
    result[c.compared.begin()->first] = 0x8;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 9, result.data()), 0x8);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, std::vector<uint16_t>(words, 0).data()), 0);
    std::vector<unsigned char> table(kDevBlocks, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(table.data()));
    for (uint32_t b = 0; b < s->m_dev_blocks; ++b)
        ASSERT_EQ(table[b], b == 7 ? sockets : b == 9 ? 0x8 : 0) << b;
    // A new scan starts from a clear table.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(table.data()));
    for (uint32_t b = 0; b < s->m_dev_blocks; ++b) ASSERT_EQ(table[b], 0) << b;
}

std::map<uint32_t, uint16_t> LowBytes(uint32_t from, uint32_t n) {
    std::map<uint32_t, uint16_t> m;
    for (uint32_t i = 0; i < n; ++i) m[from + i] = 0xFF00;
    return m;
}

const char* const kFirst = "BBM location Page within Block";
const char* const kCount = "BBM location Pages";
const char* const kLoc = "BBM location in Main Area";
const char* const kBytes = "BBM bytes in Main Area";

INSTANTIATE_TEST_SUITE_P(
    Marks, SpBbmPages,
    ::testing::Values(
        MarkPageCase{"Defaults_x8", SimGeometry::Fmnd1g08u3b(), {}, {}, {0, 1}, {{0, 0xFF00}}, 1},
        MarkPageCase{"Defaults_x16", SimGeometry::Large2048x16(), {}, {}, {0, 1}, {{0, 0x0000}}, 2},
        MarkPageCase{"Defaults_x8_512", SimGeometry::Small512x8(), {}, {}, {0, 1}, {{0, 0xFF00}}, 1},
        MarkPageCase{"FirstPage70Refused",
                     SimGeometry::Fmnd1g08u3b(),
                     {{kFirst, 70}},
                     {"553 Unexpected setting for BBM location Page within Block"},
                     {0, 1},
                     {{0, 0xFF00}},
                     1},
        MarkPageCase{"ThreePagesFrom62Refused",
                     SimGeometry::Fmnd1g08u3b(),
                     {{kFirst, 62}, {kCount, 3}},
                     {"553 Unexpected setting for BBM location Pages"},
                     {62, 63},
                     {{0, 0xFF00}},
                     1},
        MarkPageCase{"LastPageCutsTheDefaultCount", SimGeometry::Fmnd1g08u3b(), {{kFirst, 63}}, {}, {63}, {{0, 0xFF00}},
                     1},
        MarkPageCase{"FourPagesFrom10", SimGeometry::Fmnd1g08u3b(), {{kFirst, 10}, {kCount, 4}}, {}, {10, 11, 12, 13},
                     {{0, 0xFF00}}, 1},
        MarkPageCase{"X8FourBytesAt100", SimGeometry::Fmnd1g08u3b(), {{kLoc, 100}, {kBytes, 4}}, {}, {0, 1},
                     LowBytes(100, 4), 4},
        MarkPageCase{"X16ThreeBytesAtWord10",
                     SimGeometry::Large2048x16(),
                     {{kLoc, 10}, {kBytes, 3}},
                     {},
                     {0, 1},
                     {{10, 0x0000}, {11, 0xFF00}},
                     3},
        MarkPageCase{"X16OneByteAtWord7", SimGeometry::Large2048x16(), {{kLoc, 7}, {kBytes, 1}}, {}, {0, 1},
                     {{7, 0xFF00}}, 1},
        MarkPageCase{"X16LastWordWhole", SimGeometry::Large2048x16(), {{kLoc, 1023}, {kBytes, 2}}, {}, {0, 1},
                     {{1023, 0x0000}}, 2},
        MarkPageCase{"X16ThreeBytesFromTheLastWordRefused",
                     SimGeometry::Large2048x16(),
                     {{kLoc, 1023}, {kBytes, 3}},
                     {"553 Unexpected setting for BBM bytes in Main Area"},
                     {0, 1},
                     {{1023, 0x0000}},
                     2},
        MarkPageCase{"ZeroBytesRefused",
                     SimGeometry::Fmnd1g08u3b(),
                     {{kBytes, 0}},
                     {"553 Unexpected setting for BBM bytes in Main Area"},
                     {0, 1},
                     {{0, 0xFF00}},
                     1},
        MarkPageCase{"LocationAtTheMainEndRefused",
                     SimGeometry::Fmnd1g08u3b(),
                     {{kLoc, 2048}},
                     {"553 Unexpected setting for BBM location in Main Area"},
                     {0, 1},
                     {{0, 0xFF00}},
                     1},
        MarkPageCase{"BytesToTheMainEnd", SimGeometry::Fmnd1g08u3b(), {{kLoc, 2046}, {kBytes, 2}}, {}, {0, 1},
                     LowBytes(2046, 2), 2},
        MarkPageCase{"BytesPastTheMainEndRefused",
                     SimGeometry::Fmnd1g08u3b(),
                     {{kLoc, 2046}, {kBytes, 3}},
                     {"553 Unexpected setting for BBM bytes in Main Area"},
                     {0, 1},
                     {{2046, 0xFF00}},
                     1}),
    testsupport::PrintedName{});

TEST_F(GenericTest, SpBbmSettingsAreReadAgainOnEveryInitialize) {
    Set(PartitionSettings({{0, 9, 5}}));
    Set({{kFirst, 5}, {kCount, 3}});
    BadBlockMgr* s = BuildReady(kSpBbm, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 3);
    host.ClearSetting(kFirst);
    host.ClearSetting(kCount);
    s->Initialize();
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 2);
    std::vector<uint16_t> e(kMainBytes + kSpareBytes), m(kMainBytes + kSpareBytes);
    int page = -1;
    s->BB_MarkQueryPage(1, 0, page, e.data(), m.data());
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

TEST_F(GenericTest, SpBbmOnAnotherWordSizeReportsEachMarkOperation) {
    Set(PartitionSettings({{0, 9, 5}}));
    BadBlockMgr* s = BuildReady(kSpBbm, Params(kDevBlocks, 512, 32));
    ASSERT_NE(s, nullptr);
    host.ClearLogs();
    std::vector<uint16_t> e(600, 0x1234), m(600, 0x1234), r(600, 0xF);
    int page = -1;
    EXPECT_EQ(s->BB_MarkQueryPage(0, 3, page, e.data(), m.data()), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, r.data()), 0);
    ASSERT_EQ(host.Errors().size(), 2u);
    for (const auto& err : host.Errors()) {
        EXPECT_EQ(err.code, 553u);
        EXPECT_EQ(err.file, "DEVICE WIDTH not supported!\n");
        EXPECT_FALSE(err.hasText);
    }
    EXPECT_EQ(m[0], 0x1234);  // nothing filled
}

}  // namespace
