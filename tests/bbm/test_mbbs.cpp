// The MBBS partitions asked directly on the FMND1G08U3B: the setting refusals, and each
// strategy's map against the blocks worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "support/CaseName.h"
#include "support/SchemeNeeds.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

class MbbsTest : public BbmTest {
protected:
    BadBlockMgr* Build(const std::map<std::string, uint32_t>& settings) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(0xf3, &query)) return nullptr;
        BadBlockMgr* built = nullptr;
        const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        if (!BadBlockMgr::BBSchemeContruct(query, &p, &built)) return nullptr;
        BadBlockMgr* s = Keep<BadBlockMgr>(built);
        if (s != nullptr) s->Initialize();
        return s;
    }
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> out;
        for (const auto& e : host.Errors()) out.push_back(std::to_string(e.code) + " " + e.text);
        return out;
    }
};

struct Refusal {
    const char* name;
    std::vector<std::array<uint32_t, 3>> parts;  // {Start, Length, Size} from partition 0
    std::map<std::string, uint32_t> more;
    const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class MbbsRefusals : public MbbsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MbbsRefusals, Reports553) {
    const Refusal& c = GetParam();
    std::map<std::string, uint32_t> s = testsupport::MbbsSettings(c.parts);
    for (const auto& [name, value] : c.more) s[name] = value;
    ASSERT_NE(Build(s), nullptr);
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(ErrorTexts().front(), std::string("553 ") + c.text);
}

const std::vector<std::array<uint32_t, 3>> kTwo = {{0, 4, 10}, {10, 2, 4}};

INSTANTIATE_TEST_SUITE_P(
    Settings, MbbsRefusals,
    ::testing::Values(
        Refusal{"LengthAboveSize", {{0, 11, 10}, {10, 2, 4}}, {}, "Partition size too small for data."},
        Refusal{"SecondOverlapsFirst", {{0, 4, 10}, {9, 2, 4}}, {}, "Partition overlap."},
        Refusal{"UsedAfterUnused", kTwo,
                {{"ALG_MBBS: Partition 3 Start", 40}, {"ALG_MBBS: Partition 3 Length", 1},
                 {"ALG_MBBS: Partition 3 Size", 2}},
                "Partition overlap."},
        Refusal{"EndPastTheDevice", {{0, 4, 10}, {1020, 2, 4}, {1024, 1, 1}}, {}, "Partition End Address exceeds device size."},
        Refusal{"EndAtTheDeviceEnd", {{0, 4, 10}, {10, 2, 1014}, {1024, 1, 1}}, {}, "Partition End Address exceeds device size."},
        Refusal{"Bbs0Of16", kTwo, {{"ALG_MBBS: BBS 0 partition", 16}, {"ALG_MBBS: BBS 1 partition", 16}},
                "BBS Partition index error."},
        Refusal{"Bbs1BelowBbs0", kTwo, {{"ALG_MBBS: BBS 0 partition", 1}, {"ALG_MBBS: BBS 1 partition", 0}},
                "BBS Partition index error."},
        Refusal{"PairPartitionUnused", {{0, 4, 10}}, {}, "BBS Partition index error."},
        Refusal{"PairOfOddSize", {{0, 4, 10}, {10, 2, 5}}, {}, "BBS 2 must be aligned to 2."}),
    testsupport::PrintedName{});

TEST_F(MbbsTest, DefaultStrategiesByPartition) {
    // No BBS settings: partition 0 (10..13) fixed, partition 1 (20..27) pairs, partition 2
    // (30..39, Length 8) skip.
    BadBlockMgr* s = Build(testsupport::MbbsSettings({{10, 4, 4}, {20, 8, 8}, {30, 8, 10}}));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    s->NewDevicesNotify();
    s->ReportBadBlock(0x1, 11);  // socket 0: fixed 11
    s->ReportBadBlock(0x1, 23);  //           pair 22/23
    for (uint32_t b : {31u, 33u, 35u}) s->ReportBadBlock(0x2, b);  // socket 1: three in the skip partition
    EXPECT_FALSE(s->BadBlocksReadNotify());
    auto at = [&](uint32_t blk) {
        std::array<uint32_t, 4> phys{};
        s->BlockNumTranslate(blk, phys.data());
        return phys;
    };
    EXPECT_EQ(at(10)[0], 10u);
    EXPECT_EQ(at(11)[0], kNone);
    EXPECT_EQ(at(12)[0], 12u);
    EXPECT_EQ(at(13)[0], 13u);
    EXPECT_EQ(at(11)[1], 11u);
    EXPECT_EQ(at(20)[0], 20u);
    EXPECT_EQ(at(21)[0], 21u);
    EXPECT_EQ(at(22)[0], kNone);
    EXPECT_EQ(at(23)[0], kNone);
    EXPECT_EQ(at(24)[0], 24u);
    // Skip: logical 30.. take 30, 32, 34, 36, 37, 38, 39, 40 (past End: the socket fails).
    const uint32_t want[10] = {30, 32, 34, 36, 37, 38, 39, 40, 41, 42};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(at(30 + k)[1], want[k]) << k;
    EXPECT_EQ(at(35)[0], 35u);
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 2 on SKT 3 \n"), 1);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::DEV_OP_READ);
}

TEST_F(MbbsTest, AFixedPartitionWithoutAGoodBlockFailsTheSocketAndEndsTheStrategy) {
    BadBlockMgr* s = Build(testsupport::MbbsSettings({{10, 2, 2}, {12, 2, 2}, {14, 2, 2}}));
    ASSERT_NE(s, nullptr);
    s->NewDevicesNotify();
    s->ReportBadBlock(0x4, 10);
    s->ReportBadBlock(0x4, 11);  // socket 2: partition 0 has no good block
    s->ReportBadBlock(0x8, 13);  // socket 3: partition 1's only pair dropped
    EXPECT_FALSE(s->BadBlocksReadNotify());
    std::array<uint32_t, 4> phys{};
    s->BlockNumTranslate(12, phys.data());
    EXPECT_EQ(phys[2], 12u);  // the pair strategy still maps
    EXPECT_EQ(phys[3], kNone);
    s->BlockNumTranslate(14, phys.data());
    EXPECT_EQ(phys[2], 14u);
    EXPECT_EQ(phys[3], 14u);
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 2 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 1 on SKT 1 \n"), 1);
    EXPECT_EQ(host.FailReports().size(), 2u);
}

}  // namespace

namespace {

class Bch4Test : public BbmTest {
protected:
    BadBlockMgr* Build(const std::map<std::string, uint32_t>& settings, BadBlockMgr::BB_SCHEME_PARAMS p) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(0xf9, &query)) return nullptr;
        BadBlockMgr* built = nullptr;
        if (!BadBlockMgr::BBSchemeContruct(query, &p, &built)) return nullptr;
        BadBlockMgr* s = Keep<BadBlockMgr>(built);
        if (s != nullptr) s->Initialize();
        return s;
    }
};

struct Bch4Refusal {
    const char* name;
    uint32_t devBlocks;
    uint32_t mainBytes;
    std::map<std::string, uint32_t> settings;
    const char* text;
};
void PrintTo(const Bch4Refusal& c, std::ostream* os) { *os << c.name; }
class Bch4Refusals : public Bch4Test, public ::testing::WithParamInterface<Bch4Refusal> {};

TEST_P(Bch4Refusals, Reports553) {
    const Bch4Refusal& c = GetParam();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(c.devBlocks, c.mainBytes);
    p.dwDevBlocks = c.devBlocks;
    ASSERT_NE(Build(c.settings, p), nullptr);
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors().front().code, 553u);
    EXPECT_EQ(host.Errors().front().text, c.text);
}

std::map<std::string, uint32_t> Bch4With(const char* name, uint32_t value) {
    std::map<std::string, uint32_t> s = testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}});
    s[name] = value;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Bch4Refusals,
    ::testing::Values(
        Bch4Refusal{"Page512", 1024, 512, testsupport::MbbsSettings({{0, 6, 6}}),
                    "This BBM only support large page device."},
        Bch4Refusal{"Blocks16384", 16384, 2048, testsupport::MbbsSettings({{0, 6, 6}}), "BBTable format is wrong."},
        Bch4Refusal{"GroupZero", 1024, 2048, Bch4With("MBBS BCH4: Blocks Group for U-Boot", 0),
                    "U-Boot Size must be multiple of Blocks Group."},
        Bch4Refusal{"LengthNotWholeGroups", 1024, 2048, Bch4With("MBBS BCH4: Blocks Group for U-Boot", 4),
                    "U-Boot Size must be multiple of Blocks Group."},
        Bch4Refusal{"TableAreaPastTheDevice", 1024, 2048, Bch4With("BB-Table location", 1024),
                    "BB-Table location or reserved block number error."},
        Bch4Refusal{"OneReservedBlock", 1024, 2048, Bch4With("BB-Table reserved block number", 1),
                    "BB-Table location or reserved block number error."},
        Bch4Refusal{"BbsOf16", 1024, 2048, Bch4With("ALG_MBBS: BBS 0 partition", 16), "BBS Partition index error."}),
    testsupport::PrintedName{});

TEST_F(Bch4Test, GoodBlockListAndARequiredBlockBad) {
    std::map<std::string, uint32_t> s = testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}});
    for (uint32_t k = 0; k < 25; ++k) {
        char name[40];
        std::snprintf(name, sizeof name, "Good Block %u number", static_cast<unsigned>(k));
        s[name] = 100 + k;
    }
    BadBlockMgr* scheme = Build(s, Params());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << host.Errors().front().text;
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find(" must be good") != std::string::npos; }),
              20);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Only 20 items listed"), 1);
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0x4, 124);  // socket 2: the 25th listed block (past the printed 20)
    scheme->ReportBadBlock(0x1, 99);   // socket 0: not listed
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    const std::vector<std::string> after = host.EventLog();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Dut 2 found bad block at 124"), 1);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x4);
    EXPECT_EQ(host.FailReports()[0].data, 0xFF);
}

// One good block in the table area: the main table takes it, the mirror has no block and
// is not written; none fails the socket.
TEST_F(Bch4Test, TableAreaWithOneOrNoGoodBlock) {
    BadBlockMgr* scheme = Build(testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}}), Params());
    ASSERT_NE(scheme, nullptr);
    scheme->NewDevicesNotify();
    for (uint32_t b : {1023u, 1022u, 1020u}) scheme->ReportBadBlock(0x1, b);  // socket 0: 1021 left
    for (uint32_t b : {1023u, 1022u, 1021u, 1020u}) scheme->ReportBadBlock(0x2, b);  // socket 1: none
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    scheme->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], 1021u);
    EXPECT_EQ(phys[1], kNone);
    EXPECT_EQ(phys[2], 1023u);
    scheme->BlockNumTranslate(1022, phys);
    EXPECT_EQ(phys[0], kNone);
    EXPECT_EQ(phys[2], 1022u);
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks to store BBTable on SKT 3 \n"), 1);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
}

// A data partition that reaches into the table area: a table block its data programs
// fails the socket; its spare blocks there do not.
TEST_F(Bch4Test, ATableBlockThatDataProgramsFailsTheSocket) {
    BadBlockMgr* scheme = Build(testsupport::MbbsSettings({{0, 6, 6}, {6, 1014, 1018}}), Params());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << host.Errors().front().text;
    scheme->NewDevicesNotify();
    // Socket 0: data 6..1019 moves up one past block 7, its last block onto 1020, the only
    // good table-area block.
    for (uint32_t b : {7u, 1021u, 1022u, 1023u}) scheme->ReportBadBlock(0x1, b);
    for (uint32_t b : {1021u, 1022u, 1023u}) scheme->ReportBadBlock(0x4, b);  // socket 2: data ends at 1019
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    scheme->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], kNone);
    EXPECT_EQ(phys[2], 1020u);
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks to store BBTable on SKT 4 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks to store BBTable on SKT 2 \n"), 0);
}


// Groups of three over blocks 0..5: bad block 1 keeps 0 and 2 in place; bad 3, 4 and 5
// leave the second group without a good block and fail the socket.
TEST_F(Bch4Test, GroupsOfThreeKeepGoodBlocksAndFailAnEmptyGroup) {
    BadBlockMgr* scheme = Build(testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}}), Params());
    ASSERT_NE(scheme, nullptr);
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0x1, 1);
    for (uint32_t b : {3u, 4u, 5u}) scheme->ReportBadBlock(0x2, b);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    const uint32_t want0[6] = {0, kNone, 2, 3, 4, 5};
    for (uint32_t b = 0; b < 6; ++b) {
        scheme->BlockNumTranslate(b, phys);
        EXPECT_EQ(phys[0], want0[b]) << b;
    }
    const std::vector<std::string> log = host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 3 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 4 \n"), 0);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
}

}  // namespace
