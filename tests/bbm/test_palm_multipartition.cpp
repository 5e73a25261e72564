// Palm MultiPartition: three partitions at fixed starts whose spare ranges are never
// written, against a translation written here from the layout's definition, with every
// setting check, power-up failure and message.
#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kPalmMP = 0x5d;
constexpr const char* kPalmFile = "BBMgr_Palm_MultiPartition";

struct PalmLayout {
    uint32_t bootMax = 2, tokensMax = 2, tokensStart = 100, osStart = 200;

    bool Spare(uint32_t L) const {
        return (L + bootMax >= tokensStart && L < tokensStart) || (L + tokensMax >= osStart && L < osStart);
    }
    uint32_t StartOf(uint32_t L) const { return L < tokensStart ? 0 : L < osStart ? tokensStart : osStart; }
};

class PalmMP : public SkipSchemeTest {
protected:
    void Settings(const PalmLayout& l) {
        host.SetSetting("PMP: BootCode Parition MaxBB", l.bootMax);
        host.SetSetting("PMP: Tokens Parition MaxBB", l.tokensMax);
        host.SetSetting("PMP: Tokens Parition Physical Block starts", l.tokensStart);
        host.SetSetting("PMP: OS Image Parition Physical Block starts", l.osStart);
    }
    BadBlockMgr* Palm(const PalmLayout& l, uint32_t imgBlocks = kDevBlocks) {
        Settings(l);
        return BuildReady(kPalmMP, Params(imgBlocks));
    }
};

TEST_F(PalmMP, TheWorkedExample) {
    BadBlockMgr* s = Palm(PalmLayout{});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->NumBlocksProgGet(), 1008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1008u);
    // The spare ranges are out of every operation but erase.
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        const bool spare = b == 98 || b == 99 || b == 198 || b == 199;
        EXPECT_EQ(host.Selected(1, b), !spare) << b;
        EXPECT_TRUE(host.Selected(0, b)) << b;
    }
    EXPECT_EQ(host.SelectApplyCount(), 1);
    Report(s, {{5}, {100}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 6u);
    s->BlockNumTranslate(97, phys);
    EXPECT_EQ(phys[0], 98u);
    s->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[0], 100u);
    EXPECT_EQ(phys[1], 101u);
    EXPECT_EQ(phys[2], 100u);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(PalmMP, SmallImage) {
    BadBlockMgr* s = Palm(PalmLayout{}, 150);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 150u);
    EXPECT_EQ(s->NumBlocksReadGet(), 150u);
    EXPECT_FALSE(host.Selected(1, 198));  // the ranges are the layout's, whatever the image
}

TEST_F(PalmMP, EachPartitionSkipsOnlyItsOwnBadBlocks) {
    const PalmLayout l{3, 4, 50, 120};
    BadBlockMgr* s = Palm(l);
    ASSERT_NE(s, nullptr);
    // Per socket at most the spare range of each partition, some at its very end.
    const std::vector<std::set<uint32_t>> bad = {{1, 2, 3}, {47, 48, 49, 50, 51, 52, 53}, {116, 117, 118, 119, 120, 900, 1023}, {}};
    Report(s, bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(s->NumBlocksProgGet(), 1024u - 20 + 3 + 4);
    for (uint32_t L = 0; L < s->NumBlocksProgGet(); ++L) {
        if (l.Spare(L)) continue;
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) {
            const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
            ASSERT_EQ(phys[k], SkipReference(L, l.StartOf(L), list)) << L << " socket " << k;
        }
    }
    EXPECT_TRUE(host.Errors().empty());
}

struct SpareRow {
    const char* name;
    std::vector<std::set<uint32_t>> bad;
    uint32_t block;  // every socket's block of a spare-range block
    bool tooMany;
};

void PrintTo(const SpareRow& r, std::ostream* os) { *os << r.name; }

class PalmSpareBlock : public PalmMP, public ::testing::WithParamInterface<SpareRow> {};

TEST_P(PalmSpareBlock, GoesToTheTopBlockGoodOnEverySocket) {
    const SpareRow& r = GetParam();
    BadBlockMgr* s = Palm(PalmLayout{});
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    for (uint32_t L : {98u, 99u, 198u, 199u}) {
        host.ClearLogs();
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], r.block) << L << " socket " << k;
        if (r.tooMany) {
            const std::vector<std::string> want = {"553 Too many BadBlocks ERROR: Please use another chip to load!"};
            EXPECT_EQ(ErrorTexts(), want);
            ASSERT_FALSE(host.Errors().empty());
            EXPECT_EQ(host.Errors()[0].file, kPalmFile);
        } else {
            EXPECT_TRUE(host.Errors().empty());
        }
    }
}

std::set<uint32_t> Range(uint32_t first, uint32_t n) {
    std::set<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i) s.insert(first + i);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmSpareBlock,
    ::testing::Values(SpareRow{"NoBadBlocks", {{}, {}, {}, {}}, 1023, false},
                      SpareRow{"TopTwoBadOnSomeSocket", {{}, {1023}, {}, {1022, 5}}, 1021, false},
                      // 1008 blocks are programmed: blocks 1008 .. 1023 bad leave only 1007.
                      SpareRow{"TopSixteenBad", {Range(1008, 8), {}, Range(1016, 8), {}}, 1007, true},
                      SpareRow{"TopFifteenBad", {Range(1009, 8), {}, Range(1017, 7), {}}, 1008, false}),
    [](const ::testing::TestParamInfo<SpareRow>& i) { return std::string(i.param.name); });

struct PowerUpRow {
    const char* name;
    PalmLayout layout;
    uint32_t imgBlocks;
    std::vector<std::set<uint32_t>> bad;
    int answer;
    std::vector<std::string> log;
    std::vector<uint8_t> failMasks;
    bool result;
};

void PrintTo(const PowerUpRow& r, std::ostream* os) { *os << r.name; }

class PalmPowerUp : public PalmMP, public ::testing::WithParamInterface<PowerUpRow> {};

TEST_P(PalmPowerUp, PartitionsWithTooManyBadBlocksFailTheirSocket) {
    const PowerUpRow& r = GetParam();
    BadBlockMgr* s = Palm(r.layout, r.imgBlocks);
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    host.ClearLogs();
    host.SetFailReportAnswer(r.answer);
    EXPECT_EQ(s->BadBlocksReadNotify(), r.result);
    EXPECT_EQ(host.EventLog(), r.log);
    std::vector<uint8_t> masks;
    for (const auto& f : host.FailReports()) {
        masks.push_back(f.mask);
        EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(f.address, 0u);
        EXPECT_EQ(f.data, 1u);
    }
    EXPECT_EQ(masks, r.failMasks);
    EXPECT_TRUE(host.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmPowerUp,
    ::testing::Values(
        PowerUpRow{"BootCodeThreeBad", {}, 1024, {{}, {10, 20, 30}, {}, {}}, 1,
                   {"There are too many bad blocks#3 in bootcode partition on DUT3 \n"}, {0x2}, false},
        PowerUpRow{"BootCodeTwoBad", {}, 1024, {{}, {10, 99}, {}, {}}, 1, {}, {}, false},
        PowerUpRow{"TokensThreeBad", {}, 1024, {{100, 150, 199}, {}, {}, {98, 99}}, 1,
                   {"There are too many bad blocks#3 in tokens partition on DUT4 \n"}, {0x1}, false},
        // The boot-code finding is the socket's only one.
        PowerUpRow{"BootCodeBeforeTokens", {}, 1024, {{}, {}, {}, {1, 2, 3, 101, 102, 103}}, 1,
                   {"There are too many bad blocks#3 in bootcode partition on DUT1 \n"}, {0x8}, false},
        // 1008 image blocks: the OS partition can lose 16 blocks, not 17.
        PowerUpRow{"OsImageSeventeenBad", {}, 1024, {{}, {}, Range(300, 17), Range(300, 16)}, 1,
                   {"There are too many bad blocks#17 in OS image partition on DUT2 \n"}, {0x4}, false},
        PowerUpRow{"OsImageSeventeenBadSmallImage", {}, 1000, {{}, {}, Range(300, 17), {}}, 1, {}, {}, false},
        PowerUpRow{"OsImageTwentyBadTopOfDevice", {}, 1004, {{}, {}, Range(1004, 20), {}}, 1, {}, {}, false},
        // Every socket is judged; a zero answer makes the result 1.
        PowerUpRow{"TwoSocketsHostStops", {}, 1024, {{1, 2, 3}, {}, {101, 102, 103}, {}}, 0,
                   {"There are too many bad blocks#3 in bootcode partition on DUT4 \n",
                    "There are too many bad blocks#3 in tokens partition on DUT2 \n"},
                   {0x1, 0x4}, true},
        // The base finds too many; the count of all reported blocks is shown.
        PowerUpRow{"TooManyOnTheDevice", {}, 1024, {{}, Range(400, 22), {}, {}}, 1,
                   {"To many bad blocks on Skt3, need:22 blocks", "Found too many bad blocks: 22, on DUT3, max allowed is 20 \n"},
                   {0x2, 0x2}, false},
        // A zero answer to the base's findings ends the checks at once.
        PowerUpRow{"BaseFindingHostStops", {}, 1024, {{0}, {1, 2, 3}, {}, {}}, 0, {"Block 0 is bad on Skt4"}, {0x1}, true}),
    [](const ::testing::TestParamInfo<PowerUpRow>& i) { return std::string(i.param.name); });

TEST_F(PalmMP, LastImageBlocksPastTheDeviceAreErrorForty) {
    BadBlockMgr* s = Palm(PalmLayout{});
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, Range(300, 17), {}});
    s->BadBlocksReadNotify();  // fails the socket
    host.ClearLogs();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1007, phys);
    EXPECT_EQ(phys[2], 1024u);
    ASSERT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 1u);
    EXPECT_EQ(host.Errors()[0].file, kPalmFile);
    EXPECT_FALSE(host.Errors()[0].hasText);
}

struct SettingRow {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> settings;  // over the worked example's
    const char* absent;                                      // setting left out, or null
    std::vector<std::string> errors;
};

void PrintTo(const SettingRow& r, std::ostream* os) { *os << r.name; }

class PalmSettings : public PalmMP, public ::testing::WithParamInterface<SettingRow> {};

TEST_P(PalmSettings, EachMissingOrInconsistentSettingIsReported) {
    const SettingRow& r = GetParam();
    Settings(PalmLayout{});
    for (const auto& [name, value] : r.settings) host.SetSetting(name, value);
    if (r.absent != nullptr) host.ClearSetting(r.absent);
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kPalmMP, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), r.errors);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, kPalmFile);
    // The set-up goes on to its end.
    EXPECT_NE(Console().find("BBMgr_PalmMP::Initialize ()\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmSettings,
    ::testing::Values(
        SettingRow{"AllPresent", {}, nullptr, {}},
        SettingRow{"BootCodeMaxAbsent", {}, "PMP: BootCode Parition MaxBB",
                   {"553 Missed Special Feature 'PMP: BootCode Parition MaxBB'"}},
        SettingRow{"TokensMaxAbsent", {}, "PMP: Tokens Parition MaxBB",
                   {"553 Missed Special Feature 'PMP: Tokens Parition MaxBB'"}},
        SettingRow{"TokensStartAbsent", {}, "PMP: Tokens Parition Physical Block starts",
                   {"553 Missed PMP: Tokens Parition Physical Block starts'",
                    "553 ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"}},
        SettingRow{"OsStartAbsent", {}, "PMP: OS Image Parition Physical Block starts",
                   {"553 Missed PMP: OS Image Parition Physical Block starts'"}},
        SettingRow{"BootCodeMaxIsTheWholePartition", {{"PMP: BootCode Parition MaxBB", 100}}, nullptr, {}},
        SettingRow{"BootCodeMaxTooLarge", {{"PMP: BootCode Parition MaxBB", 101}}, nullptr,
                   {"553 ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"}},
        SettingRow{"TokensMaxOneLess", {{"PMP: Tokens Parition MaxBB", 99}}, nullptr, {}},
        SettingRow{"TokensMaxTheWholePartition", {{"PMP: Tokens Parition MaxBB", 100}}, nullptr,
                   {"553 ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"}}),
    [](const ::testing::TestParamInfo<SettingRow>& i) { return std::string(i.param.name); });

TEST_F(PalmMP, StartsBeyondTheDeviceAreBounded) {
    // Spare ranges far past the device: the set-up ends, and only blocks up to the
    // device end are deselected.
    const PalmLayout l{0xFFFFFF00u, 0x7FFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFF8u};
    BadBlockMgr* s = Palm(l);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host.PendingSelections(), 0u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
    EXPECT_TRUE(host.Selected(1, 239));
    EXPECT_FALSE(host.Selected(1, 240));
    EXPECT_FALSE(host.Selected(1, 1023));
}

TEST_F(PalmMP, ConsoleLines) {
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = Palm(PalmLayout{});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Console().find("BBMgr_PalmMP: contruct\n"), std::string::npos) << Console();
    EXPECT_NE(Console().find("BCPMAXBB=#2, TPMAXBB=#2,TPBS=#100,OPBS=#200\n"), std::string::npos) << Console();
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_PalmMP: dtor\n"), std::string::npos) << Console();
    EXPECT_TRUE(host.LiveBuffers().empty());
}

}  // namespace
