// The boot-area replacement without map, in both registered forms: the boot area and
// its reserve from the geometry table, the descending replacements against the oracle,
// the bad-block limits, the deselection of everything past the user part and the
// geometry error.
#include "ReservedAreaUtil.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kNoMap = 0x7F;
constexpr uint32_t kNoMapConfig = 0xA9;
constexpr uint32_t kBoot = 512;
constexpr uint32_t kReserve = 32;
constexpr uint32_t kUser = kBoot - kReserve;  // 480
constexpr uint32_t kNone = 0xFFFFFFFFu;
const char* const kAllowable = "# of Allowable Bad Blocks in Boot Area";

class PanTest : public ReservedAreaTest {
protected:
    // The replacement of user block b by the rule: the rank of b among the listed blocks,
    // counted from the top of the boot area down past listed blocks.
    static uint32_t Expected(uint32_t b, const std::set<uint32_t>& bad) {
        if (b >= kBoot) return kNone;
        if (b >= kUser || bad.count(b) == 0) return b;
        const auto rank = static_cast<uint32_t>(std::distance(bad.begin(), bad.find(b)));
        std::set<uint32_t> inBoot;
        for (uint32_t x : bad)
            if (x < kBoot) inBoot.insert(x);
        return testsupport::KthUnlisted(kUser, kReserve, inBoot, rank, true);
    }
};

struct IdRow {
    const char* name;
    uint32_t id;
    const char* dtor;
};
void PrintTo(const IdRow& r, std::ostream* os) { *os << r.name; }
class PanBoth : public PanTest, public ::testing::WithParamInterface<IdRow> {};

const IdRow kBothIds[] = {{"NoMap", kNoMap, "BBMgrPAN_No_Map: dtor\n"},
                          {"NoMapConfig", kNoMapConfig, "BBMgrPAN_No_Map_Config: dtor\n"}};

TEST_P(PanBoth, WorkedExamples) {
    BadBlockMgr* s = BuildReady(GetParam().id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), kUser);
    EXPECT_EQ(s->NumBlocksReadGet(), kUser);
    Report(s, {{5, 9}, {5, 9, 511}, {}, {5, 9, 510, 511, 700}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{511, 510, 5, 509}));
    EXPECT_EQ(Translate(s, 9), (std::vector<uint32_t>{510, 509, 9, 508}));
    EXPECT_EQ(Translate(s, 6), (std::vector<uint32_t>{6, 6, 6, 6}));
    EXPECT_EQ(Translate(s, 479), (std::vector<uint32_t>{479, 479, 479, 479}));
    // Blocks of the reserve map to themselves (nothing programs them).
    EXPECT_EQ(Translate(s, 511), (std::vector<uint32_t>{511, 511, 511, 511}));
    // Past the boot area there is no block.
    EXPECT_EQ(Translate(s, 512), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(s, 0xFFFFFFFFu), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_TRUE(host.FailReports().empty());
}

TEST_P(PanBoth, ReplacementsAreTheUnlistedBlocksFromTheTop) {
    std::mt19937 rng(GetParam().id);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        BadBlockMgr* s = BuildReady(GetParam().id, Params());
        ASSERT_NE(s, nullptr);
        std::vector<std::set<uint32_t>> bad(4);
        for (auto& b : bad) {
            const uint32_t inReserve = std::uniform_int_distribution<uint32_t>(0, 10)(rng);
            const uint32_t above = std::uniform_int_distribution<uint32_t>(0, 3)(rng);
            const uint32_t inUser = std::uniform_int_distribution<uint32_t>(0, kMaxBad - inReserve - above)(rng);
            b = RandomBad(rng, inUser, {{0, kUser}});
            for (uint32_t x : RandomBad(rng, inReserve, {{kUser, kBoot}})) b.insert(x);
            for (uint32_t x : RandomBad(rng, above, {{kBoot, kDevBlocks}})) b.insert(x);
        }
        Report(s, bad);
        s->BadBlocksReadNotify();
        for (uint32_t L = 0; L < kBoot; ++L) {
            const auto phys = Translate(s, L);
            for (int k = 0; k < 4; ++k) ASSERT_EQ(phys[k], Expected(L, bad[k])) << "socket " << k << " block " << L;
        }
        DestroyAll();
        host.ClearLogs();
    }
}

TEST_P(PanBoth, EverythingPastTheUserPartIsDeselected) {
    host.SetSelectImmediate(false);
    BadBlockMgr* s = BuildReady(GetParam().id, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host.PendingSelections(), 0u);
    EXPECT_EQ(host.SelectApplyCount(), 1);
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        ASSERT_EQ(host.Selected(1, b), b < kUser) << b;
        ASSERT_TRUE(host.Selected(0, b)) << b;  // erase keeps every block
    }
}

TEST_P(PanBoth, GeometryOutsideTheTableLeavesTheSchemeInert) {
    auto p = Params(8);
    p.dwPagesPerBlk = 128;
    host.SetSelectImmediate(false);
    BadBlockMgr* s = Build(GetParam().id, p);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> want = {"40 Device with these parameters is not found in table"};
    EXPECT_EQ(ErrorTexts(), want);
    s->Initialize();
    s->NewDevicesNotify();
    Report(s, {{5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->NumBlocksProgGet(), 0u);
    EXPECT_EQ(s->NumBlocksReadGet(), 0u);
    for (uint32_t L : {0u, 5u, 300u, 1023u}) EXPECT_EQ(Translate(s, L), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(host.SelectApplyCount(), 0);
    EXPECT_EQ(ErrorTexts(), want);
    SimProgrammer::ClearConsole();
    ExpectNoBufferLeft();
    EXPECT_NE(Console().find(GetParam().dtor), std::string::npos) << Console();
}

TEST_P(PanBoth, DestructorLineAndNoBufferLeft) {
    BadBlockMgr* s = BuildReady(GetParam().id, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{3}});
    s->BadBlocksReadNotify();
    SimProgrammer::ClearConsole();
    ExpectNoBufferLeft();
    EXPECT_NE(Console().find(GetParam().dtor), std::string::npos) << Console();
}

INSTANTIATE_TEST_SUITE_P(Ids, PanBoth, ::testing::ValuesIn(kBothIds),
                         [](const ::testing::TestParamInfo<IdRow>& i) { return std::string(i.param.name); });

// ---- The geometry table ----

struct GeoRow {
    const char* name;
    uint32_t mainWords;
    uint32_t pagesPerBlock;
    uint32_t imgBlocks;
    uint32_t progBlocks;
    uint32_t firstDeselected;
};
void PrintTo(const GeoRow& r, std::ostream* os) { *os << r.name; }
class PanGeometry : public PanTest, public ::testing::WithParamInterface<GeoRow> {};

TEST_P(PanGeometry, BootAreaAndReserveFromTheTable) {
    const GeoRow& r = GetParam();
    auto p = Params(r.imgBlocks, r.mainWords);
    p.dwPagesPerBlk = r.pagesPerBlock;
    BadBlockMgr* s = BuildReady(kNoMap, p);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(s->NumBlocksProgGet(), r.progBlocks);
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(host.Selected(1, b), b < r.firstDeselected) << b;
    Report(s, {{2}});
    s->BadBlocksReadNotify();
    // Block 2 goes to the top of the boot area.
    EXPECT_EQ(Translate(s, 2)[0], r.firstDeselected + (r.mainWords == 4096 ? 16 : 32) - 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, PanGeometry,
                         ::testing::Values(GeoRow{"Small512x32", 512, 32, 1024, 992, 992},
                                           GeoRow{"Large2048x64", 2048, 64, 1024, 480, 480},
                                           GeoRow{"Large2048x64SmallImage", 2048, 64, 7, 7, 480},
                                           GeoRow{"Large4096x64", 4096, 64, 1024, 240, 240}),
                         [](const ::testing::TestParamInfo<GeoRow>& i) { return std::string(i.param.name); });

// ---- Limits ----

struct LimitRow {
    const char* name;
    uint32_t id;
    int allowable;           // -1: setting absent
    std::set<uint32_t> bad;  // on socket index 1 (host socket 3)
    int answer;
    std::vector<std::string> log;
    bool failed;
    bool result;
};
void PrintTo(const LimitRow& r, std::ostream* os) { *os << r.name; }
class PanLimit : public PanTest, public ::testing::WithParamInterface<LimitRow> {};

std::set<uint32_t> BlockRun(uint32_t first, uint32_t n, std::set<uint32_t> more = {}) {
    for (uint32_t i = 0; i < n; ++i) more.insert(first + i);
    return more;
}

TEST_P(PanLimit, SocketOverTheLimitIsFailedAndGetsNoMap) {
    const LimitRow& r = GetParam();
    if (r.allowable >= 0) host.SetSetting(kAllowable, static_cast<uint32_t>(r.allowable));
    auto p = Params();
    p.dwMaxBadBlks = 60;  // the base list takes them all
    BadBlockMgr* s = BuildReady(r.id, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{4}, r.bad, {}, {}});
    host.ClearLogs();
    host.SetFailReportAnswer(r.answer);
    EXPECT_EQ(s->BadBlocksReadNotify(), r.result);
    EXPECT_EQ(host.EventLog(), r.log);
    const auto reports = host.FailReports();
    ASSERT_EQ(reports.size(), r.failed ? 1u : 0u);
    if (r.failed) {
        EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(reports[0].mask, 0x2);
        EXPECT_EQ(reports[0].address, 0u);
        EXPECT_EQ(reports[0].data, 1u);
    }
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    for (uint32_t L = 0; L < kBoot; ++L) {
        const auto phys = Translate(s, L);
        ASSERT_EQ(phys[1], r.failed ? kNone : Expected(L, r.bad)) << L;
        ASSERT_EQ(phys[0], Expected(L, {4})) << L;  // the other sockets keep their maps
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanLimit,
    ::testing::Values(
        LimitRow{"NoMapAtReserve", kNoMap, -1, BlockRun(100, 32), 1, {}, false, false},
        LimitRow{"NoMapOverReserve", kNoMap, -1, BlockRun(100, 33), 1, {"Too many bad blocks in SKT3 (33 bad blks)"}, true, false},
        // Every listed block counts, those past the boot area too.
        LimitRow{"NoMapCountsBlocksPastBootArea", kNoMap, -1, BlockRun(100, 30, {600, 700, 800}), 1,
                 {"Too many bad blocks in SKT3 (33 bad blks)"}, true, false},
        LimitRow{"NoMapOverReserveHostStops", kNoMap, -1, BlockRun(100, 33), 0,
                 {"Too many bad blocks in SKT3 (33 bad blks)"}, true, true},
        // The setting is not read by the plain class.
        LimitRow{"NoMapIgnoresSetting", kNoMap, 2, BlockRun(100, 5), 1, {}, false, false},
        LimitRow{"ConfigPresetIsReserve", kNoMapConfig, -1, BlockRun(100, 32), 1, {}, false, false},
        LimitRow{"ConfigCountsBootAreaOnly", kNoMapConfig, -1, BlockRun(100, 30, {600, 700, 800}), 1, {}, false, false},
        LimitRow{"ConfigOverPreset", kNoMapConfig, -1, BlockRun(100, 30, {500, 501, 502}), 1,
                 {"Too many bad blocks in Boot Storage Area of SKT3 (33 bad blks)"}, true, false},
        LimitRow{"ConfigSettingAtLimit", kNoMapConfig, 2, {5, 9, 700}, 1, {}, false, false},
        LimitRow{"ConfigSettingOverLimit", kNoMapConfig, 2, {5, 9, 10}, 1,
                 {"Too many bad blocks in Boot Storage Area of SKT3 (3 bad blks)"}, true, false},
        LimitRow{"ConfigSettingOverLimitHostStops", kNoMapConfig, 1, {5, 9}, 0,
                 {"Too many bad blocks in Boot Storage Area of SKT3 (2 bad blks)"}, true, true}),
    [](const ::testing::TestParamInfo<LimitRow>& i) { return std::string(i.param.name); });

TEST_F(PanTest, BaseFailureKeepsTheMapBuilt) {
    BadBlockMgr* s = BuildReady(kNoMap, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {0, 7}});
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());  // the base's block-0 report
    EXPECT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(Translate(s, 0)[1], 511u);
    EXPECT_EQ(Translate(s, 7)[1], 510u);
}

TEST_F(PanTest, ReplacementInTheUserPartIsError40) {
    // 35 bad user blocks allowed by the setting: the 33rd to 35th have no reserve left.
    host.SetSetting(kAllowable, 40);
    auto p = Params();
    p.dwMaxBadBlks = 60;
    BadBlockMgr* s = BuildReady(kNoMapConfig, p);
    ASSERT_NE(s, nullptr);
    Report(s, {BlockRun(1, 35)});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const std::vector<std::string> want(3, "40 Too many bad blocks in Device");
    EXPECT_EQ(ErrorTexts(), want);
    EXPECT_EQ(Translate(s, 32)[0], 480u);
    EXPECT_EQ(Translate(s, 33)[0], 479u);  // as the rule gives it; the job ends at the error
}

TEST_F(PanTest, MapFollowsEachScan) {
    BadBlockMgr* s = BuildReady(kNoMap, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{5, 9}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Translate(s, 9)[0], 510u);
    s->NewDevicesNotify();
    Report(s, {{9}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Translate(s, 5)[0], 5u);
    EXPECT_EQ(Translate(s, 9)[0], 511u);
}

}  // namespace
