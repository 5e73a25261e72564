// Skip layouts with a required-good range or a private area: a bad block inside the
// range fails its socket and is never listed, the private area limits the blocks the
// engine programs, and every bad setting or unsuited geometry gets its error.
#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kInventec = 0x58;
constexpr uint32_t kRgb = 0x5e;
constexpr uint32_t kPra = 0x6b;

const char* FileOf(uint32_t id) {
    return id == kInventec ? "BBMgr_Skip_Inventec" : id == kRgb ? "BBMgr_Skip_RGB" : "BBMgr_Skip_PrivateArea";
}

// ---- The required-good range ----

struct RangeRow {
    const char* name;
    uint32_t id;
    uint32_t start, count;    // RGB settings (Inventec: always 0 and 10)
    uint32_t block;           // reported on socket index 1
    bool fails;               // in the range
    const char* console;      // the message, when it fails
    std::vector<std::string> errors;  // of the set-up
};

void PrintTo(const RangeRow& r, std::ostream* os) { *os << r.name; }

class RequiredRange : public SkipSchemeTest, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(RequiredRange, BadBlockInsideFailsItsSocketAndIsNotListed) {
    const RangeRow& r = GetParam();
    if (r.id == kRgb) {
        host.SetSetting("Required good block area: Start block", r.start);
        host.SetSetting("Required good block area: Number of blocks", r.count);
    }
    BadBlockMgr* s = BuildReady(r.id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), r.errors);
    host.ClearLogs();
    SimProgrammer::ClearConsole();
    s->ReportBadBlock(0x1, 900);  // listed on socket index 0 in any case
    EXPECT_EQ(s->ReportBadBlock(0x2, r.block), 0);
    EXPECT_EQ(Listed(s, 0), std::vector<uint32_t>{900});
    EXPECT_EQ(s->m_usBadBlkTotal[1], 1u);  // counted whether listed or not
    if (r.fails) {
        EXPECT_TRUE(Listed(s, 1).empty());
        EXPECT_EQ(s->m_usBadBlkFound[1], 0u);
        ASSERT_EQ(host.FailReports().size(), 1u);
        const auto f = host.FailReports()[0];
        EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(f.mask, 0x2);
        EXPECT_EQ(f.address, (r.block << 12) + 0x800u);
        EXPECT_EQ(f.data, 0u);
        EXPECT_NE(Console().find(r.console), std::string::npos) << Console();
    } else {
        EXPECT_EQ(Listed(s, 1), std::vector<uint32_t>{r.block});
        EXPECT_TRUE(host.FailReports().empty());
        EXPECT_EQ(Console().find("ERROR:"), std::string::npos) << Console();
    }
    EXPECT_TRUE(host.Errors().empty());
}

const char* const kNeeded = "553 NeededGoodBlock area exceeds device size.";

INSTANTIATE_TEST_SUITE_P(
    Schemes, RequiredRange,
    ::testing::Values(
        RangeRow{"InventecBlock0", kInventec, 0, 0, 0, true,
                 "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#0 found within the block#0~#9 is not allowed\n", {}},
        RangeRow{"InventecBlock9", kInventec, 0, 0, 9, true,
                 "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n", {}},
        RangeRow{"InventecBlock10", kInventec, 0, 0, 10, false, "", {}},
        // Inventec's range is its own: the settings change only the base's check.
        RangeRow{"InventecIgnoresRangeSettings", kInventec, 100, 4, 101, false, "", {}},
        RangeRow{"RgbBlock100", kRgb, 100, 4, 100, true,
                 "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#100 found within the block#100~#103 is not allowed\n", {}},
        RangeRow{"RgbBlock103", kRgb, 100, 4, 103, true,
                 "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#103 found within the block#100~#103 is not allowed\n", {}},
        RangeRow{"RgbBlock99", kRgb, 100, 4, 99, false, "", {}},
        RangeRow{"RgbBlock104", kRgb, 100, 4, 104, false, "", {}},
        RangeRow{"RgbCountZero", kRgb, 0, 0, 0, false, "", {}},
        // A range whose end passes 2^32: block 1010 is inside it (64-bit range test).
        RangeRow{"RgbRangeEndPast32Bits", kRgb, 1000, 0xFFFFFFFFu, 1010, true,
                 "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#1010 found within the block#1000~#998 is not allowed\n",
                 {kNeeded}}),
    [](const ::testing::TestParamInfo<RangeRow>& i) { return std::string(i.param.name); });

class RequiredSchemes : public SkipSchemeTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        SkipSchemeTest::SetUp();
        host.SetSetting("Required good block area: Start block", 0);
        host.SetSetting("Required good block area: Number of blocks", 10);
    }
};

TEST_P(RequiredSchemes, HostStopAnswerIsReturned) {
    BadBlockMgr* s = BuildReady(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    host.SetFailReportAnswer(0);
    EXPECT_EQ(s->ReportBadBlock(0x5, 3), 1);
    EXPECT_EQ(host.FailReports().size(), 2u);  // both sockets of the mask
    EXPECT_EQ(s->ReportBadBlock(0x5, 30), 0);
    EXPECT_EQ(Listed(s, 2), std::vector<uint32_t>{30});
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

TEST_P(RequiredSchemes, ListsAsManyAsTheBaseHasRoomFor) {
    BadBlockMgr* s = BuildReady(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    for (uint32_t b = 100; b < 130; ++b) s->ReportBadBlock(0x8, b);
    EXPECT_EQ(s->m_usBadBlkFound[3], kMaxBad + 1);
    EXPECT_EQ(s->m_usBadBlkTotal[3], 30u);
    EXPECT_EQ(Listed(s, 3).size(), kMaxBad + 1);
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());  // the base fails the socket
    EXPECT_EQ(host.FailReports().size(), 1u);
}

TEST_P(RequiredSchemes, BeforeSetUpIsAnAssertionAndNothingIsListed) {
    BadBlockMgr* s = Build(GetParam(), Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ReportBadBlock(0x1, 5), 0);
    const std::vector<std::string> want = {"32 not intialized"};
    EXPECT_EQ(ErrorTexts(), want);
    EXPECT_TRUE(host.FailReports().empty());  // no range before the set-up
}

TEST_P(RequiredSchemes, TranslatesAsTheSkipFromAnyStart) {
    BadBlockMgr* s = BuildReady(GetParam(), Params(300));
    ASSERT_NE(s, nullptr);
    const std::vector<std::set<uint32_t>> bad = {{13, 14, 40}, {}, {10, 11, 12, 250}, {299}};
    Report(s, bad);
    auto* skip = dynamic_cast<BBMgr_Skip*>(s);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 300u);
    EXPECT_EQ(s->NumBlocksReadGet(), 300u);
    for (uint32_t start : {0u, 12u, 14u, 41u}) {
        for (uint32_t L = 0; L < 300; ++L) {
            uint32_t phys[4] = {};
            if (start == 0)
                s->BlockNumTranslate(L, phys);
            else
                skip->BlockNumTranslate(L, phys, start);
            for (int k = 0; k < 4; ++k) {
                const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
                ASSERT_EQ(phys[k], SkipReference(L, start, list)) << L << " from " << start << " socket " << k;
            }
        }
    }
    EXPECT_TRUE(host.Errors().empty());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1023, phys);
    ASSERT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 3u);  // sockets 0, 2 and 3
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, FileOf(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, RequiredSchemes, ::testing::Values(kInventec, kRgb),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return IdName(i.param); });

class LargePageSchemes : public SkipSchemeTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LargePageSchemes, ThirtyTwoSpareWordsAreRefusedAtEverySetUp) {
    host.SetSetting("Required good block area: Start block", 0);
    host.SetSetting("Required good block area: Number of blocks", 0);
    host.SetSetting("Blocks of Private Area", 33);
    BadBlockMgr* s = BuildReady(GetParam(), Params(kDevBlocks, 1024, 16));  // 16-bit large page
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> want = {"553 Only Large page devices supportted by this BBM now"};
    EXPECT_EQ(ErrorTexts(), want);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, FileOf(GetParam()));
    host.ClearLogs();
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), want);
}

TEST_P(LargePageSchemes, SixteenBitLargeSpareIsAccepted) {
    host.SetSetting("Required good block area: Start block", 0);
    host.SetSetting("Required good block area: Number of blocks", 0);
    host.SetSetting("Blocks of Private Area", 33);
    // 16-bit device with 64 spare words (128 spare bytes).
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, 1024, 16);
    p.dwSpareWords = 64;
    BuildReady(GetParam(), p);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

INSTANTIATE_TEST_SUITE_P(Schemes, LargePageSchemes, ::testing::Values(kInventec, kRgb, kPra),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return IdName(i.param); });

TEST_F(SkipSchemeTest, WidthIsTestedAtTheFirstSetUpOnly) {
    host.SetSetting("Required good block area: Start block", 0);
    host.SetSetting("Required good block area: Number of blocks", 0);
    for (uint32_t id : {kInventec, kRgb}) {
        SCOPED_TRACE(IdName(id));
        host.ClearLogs();
        // A 32-bit device with 64 spare words.
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, 512, 32);
        p.dwSpareWords = 64;
        BadBlockMgr* s = BuildReady(id, p);
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> want = {"553 device data width specified niether 16 nor 8!?"};
        EXPECT_EQ(ErrorTexts(), want);
        host.ClearLogs();
        s->Initialize();
        EXPECT_TRUE(host.Errors().empty());
    }
}

TEST_F(SkipSchemeTest, RgbReadsItsRangeAtEverySetUp) {
    host.SetSetting("Required good block area: Start block", 100);
    host.SetSetting("Required good block area: Number of blocks", 4);
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kRgb, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Console().find("RequiredGood Block start=#100, Number of Required good block=#4\n"), std::string::npos);
    host.SetSetting("Required good block area: Start block", 20);
    host.SetSetting("Required good block area: Number of blocks", 2);
    s->Initialize();
    s->ReportBadBlock(0x1, 100);
    s->ReportBadBlock(0x1, 21);
    EXPECT_EQ(Listed(s, 0), std::vector<uint32_t>{100});
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].address, (21u << 12) + 0x800u);
}

TEST_F(SkipSchemeTest, RgbMissingSettingsAreReportedAndTheRangeStaysEmpty) {
    BadBlockMgr* s = BuildReady(kRgb, Params());
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> want = {"553 Missed Special Feature 'Required good block area: Start block'",
                                           "553 Missed Special Feature 'Required good block area: Number of blocks'"};
    EXPECT_EQ(ErrorTexts(), want);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, "BBMgr_Skip_RGB");
    s->ReportBadBlock(0x1, 0);
    EXPECT_EQ(Listed(s, 0), std::vector<uint32_t>{0});
    EXPECT_TRUE(host.FailReports().empty());
}

TEST_F(SkipSchemeTest, InventecDoesNotReadTheRange) {
    BuildReady(kInventec, Params());
    EXPECT_TRUE(host.Errors().empty());
}

// ---- The private area ----

struct AreaRow {
    const char* name;
    uint32_t imgBlocks;
    uint32_t area;  // kAbsentArea: not set
    uint32_t blocks;  // programmed and read
    std::vector<std::string> errors;
    const char* console;
};

constexpr uint32_t kAbsentArea = 0xFFFFFFFFu;

void PrintTo(const AreaRow& r, std::ostream* os) { *os << r.name; }

class PrivateArea : public SkipSchemeTest, public ::testing::WithParamInterface<AreaRow> {};

TEST_P(PrivateArea, LimitsTheBlocksOfTheJob) {
    const AreaRow& r = GetParam();
    if (r.area != kAbsentArea) host.SetSetting("Blocks of Private Area", r.area);
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kPra, Params(r.imgBlocks));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), r.errors);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, "BBMgr_Skip_PrivateArea");
    EXPECT_EQ(s->NumBlocksProgGet(), r.blocks);
    EXPECT_EQ(s->NumBlocksReadGet(), r.blocks);
    EXPECT_NE(Console().find(r.console), std::string::npos) << Console();
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PrivateArea,
    ::testing::Values(AreaRow{"Image50Area33", 50, 33, 33, {}, "Blocks of Private Area=#33\n"},
                      AreaRow{"Image20Area33", 20, 33, 20, {}, "Blocks of Private Area=#33\n"},
                      AreaRow{"Area0", 50, 0, 0, {}, "Blocks of Private Area=#0\n"},
                      AreaRow{"Area1004", 1024, 1004, 1004, {}, "Blocks of Private Area=#1004\n"},
                      AreaRow{"Area1005OverRange", 1024, 1005, 1005,
                              {"553 the value of 'Blocks of Private Area' is over range!"},
                              "Blocks of Private Area=#1005\n"},
                      AreaRow{"Missing", 50, kAbsentArea, 33, {"553 Missed Special Feature 'Blocks of Private Area'"},
                              "Blocks of Private Area=#33\n"}),
    [](const ::testing::TestParamInfo<AreaRow>& i) { return std::string(i.param.name); });

TEST_F(SkipSchemeTest, PrivateAreaIsSetAgainAtEverySetUp) {
    host.SetSetting("Blocks of Private Area", 40);
    BadBlockMgr* s = BuildReady(kPra, Params(100));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 40u);
    host.ClearSetting("Blocks of Private Area");
    s->Initialize();
    EXPECT_EQ(s->NumBlocksProgGet(), 33u);
    // Without a set-up the constructor's 33 holds.
    host.ClearLogs();
    BadBlockMgr* fresh = Build(kPra, Params(100));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->NumBlocksProgGet(), 33u);
}

TEST_F(SkipSchemeTest, PrivateAreaTranslatesAsTheSkip) {
    host.SetSetting("Blocks of Private Area", 33);
    BadBlockMgr* s = BuildReady(kPra, Params(50));
    ASSERT_NE(s, nullptr);
    const std::vector<std::set<uint32_t>> bad = {{0, 1, 2}, {32}, {}, {5, 6, 100}};
    Report(s, bad);
    auto* skip = dynamic_cast<BBMgr_Skip*>(s);
    ASSERT_NE(skip, nullptr);
    for (uint32_t start : {0u, 5u}) {
        for (uint32_t L = 0; L < 33; ++L) {
            uint32_t phys[4] = {};
            skip->BlockNumTranslate(L, phys, start);
            for (int k = 0; k < 4; ++k) {
                const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
                ASSERT_EQ(phys[k], SkipReference(L, start, list)) << L << " socket " << k;
            }
        }
    }
    EXPECT_TRUE(host.Errors().empty());
}

// ---- Destructor lines and buffers of all six ----

struct DtorRow {
    uint32_t id;
    const char* line;
};

class SchemeEnd : public SkipSchemeTest, public ::testing::WithParamInterface<DtorRow> {};

TEST_P(SchemeEnd, WritesItsLineAndReturnsEveryBuffer) {
    host.SetSetting("Bad Block Marker Offset", 2);
    host.SetSetting("Blocks of Private Area", 33);
    const size_t before = host.LiveBuffers().size();
    BadBlockMgr* s = BuildReady(GetParam().id, Params());
    ASSERT_NE(s, nullptr);
    s->Initialize();
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    EXPECT_TRUE(host.Violations().empty()) << host.Violations().front();
    const std::string text = Console();
    const size_t own = text.find(GetParam().line);
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("BadBlockMgr: dtor", own), std::string::npos) << text;
    EXPECT_EQ(text.find("BBMgr_Skip: dtor"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeEnd,
                         ::testing::Values(DtorRow{0x3c, "BBMgr_Skip_BBMark: dtor\n"},
                                           DtorRow{0x96, "BBMgr_Magellan_Nav_Skip: dtor\n"},
                                           DtorRow{0x92, "BBMgr_EMP_SDKR2A:\tdtor\n"},
                                           DtorRow{kInventec, "BBMgr_Skip_Inventec: dtor\n"},
                                           DtorRow{kRgb, "BBMgr_Skip_RGB: dtor\n"},
                                           DtorRow{kPra, "BBMgr_Skip_PRA: dtor\n"}),
                         [](const ::testing::TestParamInfo<DtorRow>& i) { return IdName(i.param.id); });

}  // namespace
