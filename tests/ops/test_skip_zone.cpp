// The zone skips: zones of 1024 physical blocks with 1000 logical blocks each (zone 0
// of version 1 one more), bad blocks skipped within their zone only.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "OpsRig.h"
#include "SkipCases.h"

using namespace skipcases;

namespace {

constexpr uint32_t kV1 = 0x15;
constexpr uint32_t kV2 = 0x36;
constexpr const char* kV1File = "BBMgr_1000_Logical_Block_Skip";
constexpr const char* kV2File = "BBMgr_1000_Logical_Block_Skip_2";

const char* FileOf(uint32_t id) { return id == kV1 ? kV1File : kV2File; }
const char* VersionName(uint32_t id) { return id == kV1 ? "V1" : "V2"; }

// A device of `blocks` blocks that allows 25 bad blocks, so that a zone can hold more
// than the 22 version 1 accepts.
Geometry Zoned(uint32_t blocks, uint32_t maxBad = 25) {
    Geometry g;
    g.devBlocks = blocks;
    g.imgBlocks = blocks;
    g.maxBad = maxBad;
    return g;
}

// The zone of logical block L and its block without bad blocks, from the zones' logical
// ranges: version 1 zone 0 holds 0..1000 and zone z >= 1 holds 1000z + 1 .. 1000z + 1000;
// version 2 zone z holds 1000z .. 1000z + 999. Block k of zone z is 1024z + k.
struct ZoneBlock {
    uint32_t zone;
    uint32_t base;
};
ZoneBlock ReferenceZone(uint32_t id, uint32_t logical) {
    for (uint32_t z = 0;; ++z) {
        const uint32_t first = id == kV1 ? (z == 0 ? 0 : 1000 * z + 1) : 1000 * z;
        const uint32_t last = id == kV1 ? 1000 * z + 1000 : 1000 * z + 999;
        if (logical >= first && logical <= last) return {z, 1024 * z + (logical - first)};
    }
}

// A set of n consecutive blocks from `first`.
std::set<uint32_t> Blocks(uint32_t first, uint32_t n) {
    std::set<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i) s.insert(first + i);
    return s;
}

// ---- Translation: the worked examples without bad blocks ----

struct MapRow {
    uint32_t id;
    uint32_t devBlocks;
    uint32_t logical;
    uint32_t physical;
};

class ZoneExamples : public ::testing::TestWithParam<MapRow> {
protected:
    SkipSchemeCase c;
};

TEST_P(ZoneExamples, LogicalBlockLandsOnItsZonesBlock) {
    const MapRow& r = GetParam();
    ASSERT_NE(c.Build(r.id, Zoned(r.devBlocks)), nullptr);
    uint32_t phys[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    c.scheme->BlockNumTranslate(r.logical, phys);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], r.physical) << s;
    EXPECT_TRUE(c.host().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ZoneExamples,
    ::testing::Values(MapRow{kV1, 1024, 0, 0}, MapRow{kV1, 1024, 1, 1}, MapRow{kV1, 1024, 1000, 1000},
                      MapRow{kV1, 3072, 1001, 1024}, MapRow{kV1, 3072, 2000, 2023}, MapRow{kV1, 3072, 2001, 2048},
                      MapRow{kV2, 1024, 0, 0}, MapRow{kV2, 1024, 999, 999}, MapRow{kV2, 3072, 1000, 1024},
                      MapRow{kV2, 3072, 1999, 2023}, MapRow{kV2, 3072, 2000, 2048}),
    [](const ::testing::TestParamInfo<MapRow>& i) {
        char name[48];
        std::snprintf(name, sizeof name, "%sOf%uBlocksLogical%u", VersionName(i.param.id), i.param.devBlocks,
                      i.param.logical);
        return std::string(name);
    });

// ---- Per version: counts, translation against the reference, checks and texts ----

class ZoneVersion : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t Id() const { return GetParam(); }
    bool V1() const { return GetParam() == kV1; }
    SkipSchemeCase c;
};

TEST_P(ZoneVersion, ProgramsTheLogicalBlocksTheZonesHold) {
    struct Row {
        uint32_t devBlocks, imgBlocks, v1, v2;
    };
    const Row rows[] = {
        {1024, 1024, 1001, 1000}, {1024, 2000, 1001, 1000}, {1024, 500, 500, 500}, {2048, 2048, 2001, 2000},
        {3072, 3072, 3001, 3000}, {2100, 2100, 2053, 2052},  // a partial third zone
    };
    for (const Row& r : rows) {
        Geometry g = Zoned(r.devBlocks);
        g.imgBlocks = r.imgBlocks;
        ASSERT_NE(c.Build(Id(), g), nullptr);
        EXPECT_EQ(c.scheme->NumBlocksProgGet(), V1() ? r.v1 : r.v2) << r.devBlocks << "/" << r.imgBlocks;
        EXPECT_EQ(c.scheme->NumBlocksReadGet(), V1() ? r.v1 : r.v2) << r.devBlocks << "/" << r.imgBlocks;
    }
}

TEST_P(ZoneVersion, DeviceWithoutBadBlocksMapsOneToOneInZoneZero) {
    ASSERT_NE(c.Build(Id(), Geometry{}), nullptr);
    const uint32_t n = c.scheme->NumBlocksProgGet();
    EXPECT_EQ(n, V1() ? 1001u : 1000u);
    for (uint32_t l = 0; l < n; ++l) {
        uint32_t phys[4] = {};
        c.scheme->BlockNumTranslate(l, phys);
        for (int s = 0; s < 4; ++s) ASSERT_EQ(phys[s], l) << "logical " << l;
    }
    EXPECT_TRUE(c.host().Errors().empty());
}

TEST_P(ZoneVersion, SkipsEachSocketsBadBlocksWithinTheirZoneOnly) {
    ASSERT_NE(c.Build(Id(), Zoned(3072)), nullptr);
    // Socket 0: the worked example; socket 1: zone boundaries; socket 2: 22 bad blocks in
    // zone 0, the most version 1 accepts, and a row at the top of zone 2; socket 3: none.
    std::set<uint32_t> many = Blocks(300, 22);
    many.insert({2047 + 1000, 3050});
    c.Report({{5, 1030}, {1, 1023, 1024, 1025, 2047, 2048}, many, {}});
    const uint32_t n = c.scheme->NumBlocksProgGet();
    for (uint32_t l = 0; l < n; ++l) {
        const ZoneBlock zb = ReferenceZone(Id(), l);
        uint32_t phys[4] = {};
        c.scheme->BlockNumTranslate(l, phys);
        for (int s = 0; s < 4; ++s)
            ASSERT_EQ(phys[s], ReferenceSkip(zb.base, 1024 * zb.zone, c.bad[s])) << "logical " << l << " socket " << s;
    }
    EXPECT_TRUE(c.host().Errors().empty()) << c.ErrorTexts().front();
    // A bad block of zone 1 moves no block of zone 0.
    uint32_t phys[4] = {};
    const uint32_t lastOfZone0 = V1() ? 1000 : 999;
    c.scheme->BlockNumTranslate(lastOfZone0, phys);
    EXPECT_EQ(phys[0], lastOfZone0 + 1);  // bad block 5 only; 1030 is in zone 1
    EXPECT_EQ(phys[3], lastOfZone0);
}

TEST_P(ZoneVersion, BlockPastTheDeviceEndIsError40ForThatSocket) {
    ASSERT_NE(c.Build(Id(), Zoned(2048)), nullptr);
    // 25 bad blocks in zone 1 of socket 2: zone 1's last logical block lands on 2048.
    c.Report({{}, {}, Blocks(1100, 25), {}});
    uint32_t phys[4] = {};
    c.scheme->BlockNumTranslate(V1() ? 2000 : 1999, phys);
    EXPECT_EQ(phys[0], 2023u);
    EXPECT_EQ(phys[2], 2048u);  // the value stays, beyond the device
    ASSERT_EQ(c.host().Errors().size(), 1u) << "one report for the socket";
    const auto e = c.host().Errors().front();
    EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    EXPECT_EQ(e.file, FileOf(Id()));
    EXPECT_FALSE(e.hasText);
}

TEST_P(ZoneVersion, LogicalBlockFarPastAnyDeviceIsError40OnEverySocket) {
    ASSERT_NE(c.Build(Id(), Zoned(2048)), nullptr);
    uint32_t phys[4] = {};
    c.scheme->BlockNumTranslate(0xFFFFFFFFu, phys);  // its zone's blocks lie past 2^32
    for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BadBlockMgr::kNoBlock);
    EXPECT_EQ(c.ErrorCount(ERR_OUT_OF_BLOCKS), 4u);
}

TEST_P(ZoneVersion, FewerThan1024BlocksIsError553AtEveryInitialize) {
    ASSERT_NE(c.Build(Id(), Zoned(1000)), nullptr);
    c.scheme->Initialize();
    const auto errors = c.host().Errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_ALG_RUNTIME));
        EXPECT_EQ(e.text, "Device does not contain the correct number of blocks for this method");
        EXPECT_EQ(e.file, FileOf(Id()));
    }
    // 1024 blocks make one zone.
    c.host().ClearLogs();
    ASSERT_NE(c.Build(Id(), Zoned(1024)), nullptr);
    EXPECT_TRUE(c.host().Errors().empty());
}

TEST_P(ZoneVersion, DestructorNamesTheClassBeforeTheBase) {
    ASSERT_NE(c.Build(Id(), Geometry{}), nullptr);
    SimProgrammer::ClearConsole();
    c.Destroy();
    const std::string text = SimProgrammer::ConsoleText();
    const size_t own = text.find(V1() ? "BBMgr_1000_Logical_Block_Skip: dtor\n" : "BBMgr_2_1000_LogBlock_Skip: dtor\n");
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("BadBlockMgr: dtor", own), std::string::npos) << text;
}

TEST_P(ZoneVersion, BaseChecksStillFailASocket) {
    ASSERT_NE(c.Build(Id(), Zoned(2048)), nullptr);
    c.Report({{}, {0}, {}, Blocks(1, 26)});  // block 0 bad; one more than the base allows
    EXPECT_FALSE(c.scheme->BadBlocksReadNotify());  // the host goes on
    const auto reports = c.host().FailReports();
    // Version 1 then counts the 25 listed blocks of zone 0 of the socket the host let go on.
    ASSERT_EQ(reports.size(), V1() ? 3u : 2u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[1].mask, 0x8);
    const std::string log = c.host().EventLogText();
    EXPECT_NE(log.find("Block 0 is bad on Skt3"), std::string::npos) << log;
    EXPECT_NE(log.find("To many bad blocks on Skt1, need:27 blocks"), std::string::npos) << log;
    if (V1()) {
        EXPECT_EQ(reports[2].mask, 0x8);
        EXPECT_NE(log.find("Too many bad blocks in DUT4 (Zone 0: 25 blks)"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ZoneVersion, ::testing::Values(kV1, kV2),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return std::string(VersionName(i.param)); });

// ---- Version 2: the worked example with bad blocks ----

TEST(ZoneV2, WorkedExampleWithBadBlocks5And1030) {
    SkipSchemeCase c;
    ASSERT_NE(c.Build(kV2, Zoned(2048)), nullptr);
    c.Report({{}, {5, 1030}, {}, {}});
    const std::pair<uint32_t, uint32_t> rows[] = {{4, 4}, {5, 6}, {999, 1000}, {1000, 1024}, {1005, 1029}, {1006, 1031}};
    for (const auto& [logical, physical] : rows) {
        uint32_t phys[4] = {};
        c.scheme->BlockNumTranslate(logical, phys);
        EXPECT_EQ(phys[1], physical) << logical;
        EXPECT_EQ(phys[0], logical < 1000 ? logical : logical + 24) << logical;
    }
    EXPECT_TRUE(c.host().Errors().empty());
}

// A version 2 block pushed out of its zone by more bad blocks than the zone's 24 spare
// blocks is error 40, and that socket gets no block: the next zone is not overwritten.
TEST(ZoneV2, BlockPushedIntoTheNextZoneIsError40AndGetsNoBlock) {
    SkipSchemeCase c;
    ASSERT_NE(c.Build(kV2, Zoned(2048)), nullptr);
    c.Report({{}, Blocks(100, 25), Blocks(100, 24), {}});  // 25 allowed by the base
    EXPECT_FALSE(c.scheme->BadBlocksReadNotify());
    EXPECT_TRUE(c.host().FailReports().empty()) << "version 2 has no zone limit of its own";
    uint32_t phys[4] = {};
    c.scheme->BlockNumTranslate(998, phys);
    EXPECT_EQ(phys[1], 1023u);
    EXPECT_EQ(phys[2], 1022u);
    EXPECT_TRUE(c.host().Errors().empty());
    c.scheme->BlockNumTranslate(999, phys);
    EXPECT_EQ(phys[0], 999u);
    EXPECT_EQ(phys[1], BadBlockMgr::kNoBlock);
    EXPECT_EQ(phys[2], 1023u);  // 24 bad blocks still fit in the zone
    EXPECT_EQ(phys[3], 999u);
    ASSERT_EQ(c.host().Errors().size(), 1u);
    EXPECT_EQ(c.host().Errors()[0].code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    EXPECT_EQ(c.host().Errors()[0].file, kV2File);
    EXPECT_FALSE(c.host().Errors()[0].hasText);
    // The next zone keeps its first block.
    c.scheme->BlockNumTranslate(1000, phys);
    EXPECT_EQ(phys[1], 1024u);
    EXPECT_EQ(c.host().Errors().size(), 1u);
}

// ---- Version 1: at most 22 bad blocks in every zone ----

struct ZoneLimitRow {
    const char* label;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    int answer;                           // the host's answer to a failure report
    std::vector<std::string> messages;    // the zone messages, in order
    std::vector<uint8_t> failedMasks;
    bool stops;
};

std::set<uint32_t> Union(std::set<uint32_t> a, const std::set<uint32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const ZoneLimitRow kZoneLimitRows[] = {
    {"TwentyTwoInZone0Pass", {Blocks(10, 22), {}, {}, {}}, 1, {}, {}, false},
    {"TwentyTwoInEveryZonePass", {Union(Blocks(10, 22), Blocks(1500, 3)), Blocks(1030, 22), {}, {}}, 1, {}, {}, false},
    {"TwentyThreeInZone0Fail",
     {{}, {}, Blocks(10, 23), {}},
     1,
     {"Too many bad blocks in DUT3 (Zone 0: 23 blks)"},
     {0x4},
     false},
    {"TwentyThreeInZone1Fail",
     {Blocks(1024, 23), {}, {}, {}},
     1,
     {"Too many bad blocks in DUT1 (Zone 1: 23 blks)"},
     {0x1},
     false},
    {"OnlyTheFirstFullZoneIsReported",
     {{}, Union(Blocks(10, 23), Blocks(1100, 2)), {}, Blocks(1900, 25)},
     1,
     {"Too many bad blocks in DUT2 (Zone 0: 23 blks)", "Too many bad blocks in DUT4 (Zone 1: 25 blks)"},
     {0x2, 0x8},
     false},
    {"HostThatStopsEndsPowerUp",
     {Blocks(2, 24), {}, {}, {}},
     0,
     {"Too many bad blocks in DUT1 (Zone 0: 24 blks)"},
     {0x1},
     true},
};

class ZoneV1Limit : public ::testing::TestWithParam<ZoneLimitRow> {
protected:
    SkipSchemeCase c;
};

void PrintTo(const ZoneLimitRow& r, std::ostream* os) { *os << r.label; }

TEST_P(ZoneV1Limit, FailsASocketWithMoreThan22BadBlocksInAZone) {
    const ZoneLimitRow& r = GetParam();
    ASSERT_NE(c.Build(kV1, Zoned(2048)), nullptr);
    c.host().ClearLogs();
    c.host().SetFailReportAnswer(r.answer);
    c.Report(r.bad);
    EXPECT_EQ(c.scheme->BadBlocksReadNotify(), r.stops);
    const auto log = c.host().EventLog();
    ASSERT_EQ(log.size(), r.messages.size()) << c.host().EventLogText();
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], r.messages[i]);
    const auto reports = c.host().FailReports();
    ASSERT_EQ(reports.size(), r.failedMasks.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(reports[i].mask, r.failedMasks[i]);
        EXPECT_EQ(reports[i].address, 0u);
        EXPECT_EQ(reports[i].data, 1u);
    }
    // Version 2 counts no zone.
    c.host().ClearLogs();
    ASSERT_NE(c.Build(kV2, Zoned(2048)), nullptr);
    c.Report(r.bad);
    EXPECT_FALSE(c.scheme->BadBlocksReadNotify());
    EXPECT_TRUE(c.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneV1Limit, ::testing::ValuesIn(kZoneLimitRows),
                         [](const ::testing::TestParamInfo<ZoneLimitRow>& i) { return std::string(i.param.label); });

// ---- Version 1: the bad-block-mark offset ----

struct MarkRow {
    const char* label;
    uint32_t id;
    int setting;  // -1: absent
    uint32_t mainWords;
    uint32_t offset;
    bool error;
};

const MarkRow kMarkRows[] = {
    {"V1Absent", kV1, -1, 2048, 0, false},    {"V1OneOnLargePages", kV1, 1, 2048, 53, false},
    {"V1OneOnSmallPages", kV1, 1, 512, 0, true}, {"V1Two", kV1, 2, 2048, 0, false},
    {"V1Zero", kV1, 0, 512, 0, false},         {"V2IgnoresIt", kV2, 1, 2048, 0, false},
    {"V2IgnoresItOnSmallPages", kV2, 1, 512, 0, false},
};

class ZoneMarkOffset : public ::testing::TestWithParam<MarkRow> {
protected:
    SkipSchemeCase c;
};

void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.label; }

TEST_P(ZoneMarkOffset, MarkerOffsetSettingOfVersion1) {
    const MarkRow& r = GetParam();
    if (r.setting >= 0) c.host().SetSetting("Bad Block Marker Offset", static_cast<uint32_t>(r.setting));
    Geometry g;
    g.mainWords = r.mainWords;
    g.spareWords = r.mainWords / 32;
    ASSERT_NE(c.Build(r.id, g), nullptr);
    EXPECT_EQ(c.scheme->GetBadBlockMarkOffset(), r.offset);
    const auto errors = c.host().Errors();
    ASSERT_EQ(errors.size(), r.error ? 1u : 0u);
    if (r.error) {
        EXPECT_EQ(errors[0].code, static_cast<uint32_t>(ERR_ALG_RUNTIME));
        EXPECT_EQ(errors[0].text, "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(errors[0].file, kV1File);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ZoneMarkOffset, ::testing::ValuesIn(kMarkRows),
                         [](const ::testing::TestParamInfo<MarkRow>& i) { return std::string(i.param.label); });

}  // namespace

// ---- End to end: version 2 on four sockets ----

namespace {

using namespace opstest;

class ZoneJob : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

TEST_P(ZoneJob, ProgramsOneThousandBlocksSkippingWithinTheZone) {
    rig.host().SetSetting("Bad block handling type", kV2);
    rig.MarkBad(1, {3, 4, 998});
    rig.MarkBad(2, {1});
    rig.MarkBad(3, Blocks(500, 20));  // zone 0's last blocks move up to 1019
    // Host socket 4 has no bad blocks.
    // Four blocks more than the zone holds, left erased: a tail with data would stop the
    // program before any write.
    std::vector<uint8_t> image = MakeImage(1004);
    std::fill(image.begin() + size_t(1000) * kPages * kPageBytes, image.end(), uint8_t{0xFF});
    rig.SetImage(std::move(image));
    // The job covers the first and the last blocks of the image (and stays short).
    std::set<uint32_t> selected = Blocks(0, 12);
    selected.merge(Blocks(985, 19));
    rig.host().SelectAll(1, false);
    for (uint32_t b : selected) rig.host().SetUserSelection(1, b, true);
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
    for (int s = 1; s <= 4; ++s) {
        // Physical block -> image block from the zone layout, independently of the scheme:
        // the selected image blocks the zone holds, logical 0 to 999.
        std::vector<int64_t> holds(kBlocks, -1);
        for (uint32_t l : selected) {
            if (l >= 1000) continue;
            const ZoneBlock zb = ReferenceZone(kV2, l);
            holds[ReferenceSkip(zb.base, 1024 * zb.zone, rig.BadOf(s))] = l;
        }
        const auto layout = [&](int, uint32_t b, uint32_t p) {
            SimNand::PageData want = rig.ExpectedPage(s, b, p);  // bad blocks keep their marks
            if (rig.BadOf(s).count(b) == 0) {
                want.fill(0xFF);
                if (holds[b] >= 0)
                    std::memcpy(want.data(), rig.image.data() + (size_t(holds[b]) * kPages + p) * kPageBytes,
                                kPageBytes);
            }
            return want;
        };
        EXPECT_TRUE(SocketPagesMatch(rig, s, layout));
    }
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(TearsDownCleanly(rig));
}

INSTANTIATE_TEST_SUITE_P(Paths, ZoneJob, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
