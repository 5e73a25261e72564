// The MM2012 boot layout's settings, slots and limits: each error with its text, the
// sockets failed at power-up, the RAW area's bound, the windows' checks and the blocks a
// moved RAW area takes; the layout itself is proven end to end (test_mm2012_e2e).
#include "SkipSchemeUtil.h"
#include "support/Mm2012Settings.h"

using namespace bbmtest;
using testsupport::Mm2012Part;
using testsupport::Mm2012Settings;

namespace {

constexpr uint32_t kMm2012 = 0x11F;
constexpr uint32_t kNo = 0xFFFFFFFFu;

const std::vector<Mm2012Part> kBase = {{0x20000000, 1, 0, 4096}, {0x30000000, 6}, {0x40000001, 12, 0, 64 * 2048 * 3}};

class Mm2012 : public SkipSchemeTest {
protected:
    BadBlockMgr* BuildWith(const std::map<std::string, uint32_t>& settings) {
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        return BuildReady(kMm2012, Params());
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& e : host.Errors()) t.push_back(e.text);
        return t;
    }
};

// ---- Settings ----

struct SettingRow {
    const char* name;
    std::vector<Mm2012Part> parts;
    std::map<std::string, uint32_t> extra;
    const char* error;
};
void PrintTo(const SettingRow& r, std::ostream* os) { *os << r.name; }
class Mm2012SettingErrors : public Mm2012, public ::testing::WithParamInterface<SettingRow> {};

TEST_P(Mm2012SettingErrors, Error553) {
    const SettingRow& r = GetParam();
    auto s = Mm2012Settings(r.parts, {7, 8});
    for (const auto& [n, v] : r.extra) s[n] = v;
    ASSERT_NE(BuildWith(s), nullptr);
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors()[0].code, ERR_ALG_RUNTIME);
    EXPECT_EQ(host.Errors()[0].text, r.error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Mm2012SettingErrors,
    ::testing::Values(
        SettingRow{"HeaderVersion3", kBase, {{"bootHeaderVersion", 3}}, "Not valid bootloader header version \n"},
        SettingRow{"BootStartPastDevice", {{0x20000000, 1025, 0, 1}}, {}, "Partition start block over the device size\n"},
        SettingRow{"RawStartPastDevice", {{0x30000000, 1025}}, {}, "Partition RAW start block over the device size\n"},
        SettingRow{"RscStartPastDevice", {{0x40000000, 1025, 0, 1}}, {}, "Partition RSC start block over the device size\n"},
        SettingRow{"DspStartPastDevice", {{0xA0000000, 1025, 0, 1}}, {}, "Partition start block over the device size\n"},
        SettingRow{"DspSecondStartPastDevice", {{0xB0000000, 1025, 0, 1}}, {},
                   "Partition start block over the device size\n"},
        // Slots index fixed arrays and the information page.
        SettingRow{"FourthBootLoader",
                   {{0x20000000, 1, 0, 1}, {0x21000000, 2, 0, 1}, {0x22000000, 3, 0, 1}, {0x23000000, 3, 0, 1}},
                   {},
                   "Invalid MM2012 partition slot\n"},
        SettingRow{"ThirdArmDspInstance",
                   {{0xA0000000, 40, 0, 1}, {0xA1000000, 140, 0, 1}, {0xA2000000, 240, 0, 1}},
                   {{"ARMDSP Checksum 2 ", 9}},
                   "Invalid MM2012 partition slot\n"},
        SettingRow{"SlotUsedTwice", {{0x20000000, 1, 0, 1}, {0x20000000, 2, 0, 1}}, {}, "Invalid MM2012 partition slot\n"},
        SettingRow{"TwoRawAreas", {{0x30000000, 6}, {0x30000000, 9}}, {}, "Invalid MM2012 partition slot\n"},
        SettingRow{"SlotPastItsKindsCount", {{0x20000000, 1, 0, 1}, {0x22000000, 3, 0, 1}}, {},
                   "Invalid MM2012 partition slot\n"}),
    [](const ::testing::TestParamInfo<SettingRow>& i) { return std::string(i.param.name); });

struct MissingRow {
    const char* name;
    const char* missing;
    const char* text = nullptr;  // null: "Missing parameter: <name>"
};
void PrintTo(const MissingRow& r, std::ostream* os) { *os << r.name; }
class Mm2012Missing : public Mm2012, public ::testing::WithParamInterface<MissingRow> {};

TEST_P(Mm2012Missing, RequiredSettingReported) {
    auto s = Mm2012Settings({{0x20000000, 1, 0, 4096}, {0x30000000, 6}, {0xA0000000, 40, 0, 1}}, {3});
    s.erase(GetParam().missing);
    ASSERT_NE(BuildWith(s), nullptr);
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors()[0].code, ERR_ALG_RUNTIME);
    const MissingRow& r = GetParam();
    EXPECT_EQ(host.Errors()[0].text, r.text != nullptr ? std::string(r.text) : std::string("Missing parameter: ") + r.missing);
}

INSTANTIATE_TEST_SUITE_P(Rows, Mm2012Missing,
                         ::testing::Values(MissingRow{"LastAttribute", "MM2012 Partition 256 Attribute"},
                                           MissingRow{"SizeByte", "MM2012 Partition 1 SizeByte"},
                                           MissingRow{"RawStartBlk", "MM2012 Partition 2 StartBlk"},
                                           MissingRow{"Checksum", "ARMDSP Checksum 0 "},
                                           MissingRow{"Reserved", "MON: Number of Reserved blocks",
                                                      "Missed Special Feature 'MON: Number of Reserved blocks'"}),
                         [](const ::testing::TestParamInfo<MissingRow>& i) { return std::string(i.param.name); });

TEST_F(Mm2012, TheReservedAreaIsTheMonahansOne) {
    auto s = Mm2012Settings(kBase, {}, 511);
    ASSERT_NE(BuildWith(s), nullptr);
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors()[0].text, "No Enough space for the BB table\n");
}

TEST_F(Mm2012, ReservedBlocksLeaveTheImage) {
    BadBlockMgr* m = BuildWith(Mm2012Settings(kBase, {}, 20));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(m->BBMDisturbBlankCheck(), 1);
}

// ---- Power-up ----

struct LimitRow {
    const char* name;
    std::vector<Mm2012Part> parts;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    const char* error;                    // 553 that ends the operation, or null
};
void PrintTo(const LimitRow& r, std::ostream* os) { *os << r.name; }
class Mm2012Limits : public Mm2012, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(Mm2012Limits, WindowsAndRawArea) {
    const LimitRow& r = GetParam();
    BadBlockMgr* m = BuildWith(Mm2012Settings(r.parts, {5, 6}));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << Texts()[0];
    Report(m, r.bad);
    EXPECT_EQ(m->BadBlocksReadNotify(), r.error != nullptr);
    if (r.error == nullptr) {
        EXPECT_TRUE(host.Errors().empty()) << Texts()[0];
        return;
    }
    ASSERT_EQ(host.Errors().size(), 1u) << Texts()[0];
    EXPECT_EQ(host.Errors()[0].code, ERR_ALG_RUNTIME);
    EXPECT_EQ(host.Errors()[0].text, r.error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Mm2012Limits,
    ::testing::Values(
        // RAW 6-8 below the RSC window from 12: a bad 6 moves it to 7-9, then 9 to 10-12,
        // which reaches the window.
        LimitRow{"RawMovedOnceFits", kBase, {{6}, {}, {}, {}}, nullptr},
        LimitRow{"RawIntoTheRscWindow", kBase, {{}, {6, 9}, {}, {}}, "Too many bad blocks in RAW Persitence Partition\n"},
        // Without an RSC partition the reserved area (from 1008) bounds it.
        LimitRow{"RawBelowTheReservedArea", {{0x30000000, 1005}}, {{}, {}, {}, {}}, nullptr},
        LimitRow{"RawIntoTheReservedArea", {{0x30000000, 1005}}, {{}, {}, {1005}, {}},
                 "Too many bad blocks in RAW Persitence Partition\n"},
        // 24 data blocks in the 25-block window: one bad block fits, two do not.
        LimitRow{"RscOneSpare", {{0x40000000, 100, 0, 24 * 64 * 2048}}, {{100}, {}, {}, {}}, nullptr},
        LimitRow{"RscOverflow", {{0x40000000, 100, 0, 24 * 64 * 2048}}, {{}, {110, 124}, {}, {}},
                 "Too many bad blocks in RSC Partition\n"},
        // A bad block after the last data block does not count.
        LimitRow{"RscBadPastTheData", {{0x40000000, 100, 0, 24 * 64 * 2048}}, {{124}, {}, {}, {}}, nullptr},
        // The instance's own end block: 79 data blocks of the 80.
        LimitRow{"DspOneSpare", {{0xA0000000, 200, 0, 79 * 64 * 2048}}, {{}, {}, {}, {250}}, nullptr},
        LimitRow{"DspOverflow", {{0xA0000000, 200, 0, 79 * 64 * 2048}}, {{}, {}, {}, {201, 202}},
                 "Too many bad blocks in ARM DSP instance 0 Partition\n"},
        LimitRow{"SecondDspOverflow",
                 {{0xA0000000, 200, 0, 64 * 2048}, {0xA1000000, 300, 0, 80 * 64 * 2048}},
                 {{}, {301}, {}, {}},
                 "Too many bad blocks in ARM DSP instance 1 Partition\n"},
        // A socket failed at power-up is not mapped: its blocks cannot exhaust a window.
        LimitRow{"FailedSocketNotMapped", {{0x40000000, 100, 0, 24 * 64 * 2048}}, {{1, 2, 3, 110, 124}, {}, {}, {}},
                 nullptr}),
    [](const ::testing::TestParamInfo<LimitRow>& i) { return std::string(i.param.name); });

TEST_F(Mm2012, SocketsFailedAtPowerUp) {
    BadBlockMgr* m = BuildWith(Mm2012Settings(kBase));
    ASSERT_NE(m, nullptr);
    std::set<uint32_t> many;
    for (uint32_t b = 500; b < 517; ++b) many.insert(b);
    Report(m, {{1, 2, 3}, many, {1, 3}, {}});
    EXPECT_FALSE(m->BadBlocksReadNotify());
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 2u);
    EXPECT_EQ(fails[0].mask, 0x1);
    EXPECT_EQ(fails[1].mask, 0x2);
    const std::string log = host.EventLogText();
    EXPECT_NE(log.find("All three bootloader block are bad. Bad device \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Found too many bad blocks: 17, on DUT3, max allowed is 16 \n"), std::string::npos) << log;
    // The failed sockets get no block; socket 2 has none for its bad boot blocks only.
    uint32_t phys[4];
    m->BlockNumTranslate(2, phys);
    EXPECT_EQ(phys[0], kNo);
    EXPECT_EQ(phys[1], kNo);
    EXPECT_EQ(phys[2], 2u);
    EXPECT_EQ(phys[3], 2u);
    m->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[2], kNo);
    // The host answering 0 stops before any mapping.
    host.SetFailReportAnswer(0);
    m->NewDevicesNotify();
    Report(m, {{1, 2, 3}});
    EXPECT_TRUE(m->BadBlocksReadNotify());
}

TEST_F(Mm2012, TheMovedRawAreaTakesTheBlocksAboveIt) {
    BadBlockMgr* m = BuildWith(Mm2012Settings(kBase));
    ASSERT_NE(m, nullptr);
    Report(m, {{}, {7}, {6, 8}, {}});
    EXPECT_FALSE(m->BadBlocksReadNotify());
    uint32_t phys[4];
    // Socket 1: 7 bad moves RAW 6-8 to 8-10; logical 9 and 10 have no block there.
    m->BlockNumTranslate(6, phys);
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[1], 8u);
    EXPECT_EQ(phys[2], 9u);  // 6 -> 7-9, 8 -> 9-11
    for (uint32_t L : {9u, 10u}) {
        m->BlockNumTranslate(L, phys);
        EXPECT_EQ(phys[0], L);
        EXPECT_EQ(phys[1], kNo) << L;
        EXPECT_EQ(phys[2], kNo) << L;
    }
    m->BlockNumTranslate(11, phys);
    EXPECT_EQ(phys[1], 11u);
    EXPECT_EQ(phys[2], kNo);
    // Only the logical RAW start is selected for the job.
    EXPECT_EQ(host.SectorSelectedGet(1, 6), 1);
}

}  // namespace
