// The MTK WCT V306 revision: every partition a code partition in layout 1 without a
// file-system partition (five good blocks left free in front of partition 3), the U-Image
// left out of the list and space pages behind a B-Image, rotated partitions in FMD 5.x,
// and each ex-header block rebuilt from its own image record; derived here.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkFixture.h"
#include "MtkWctFmd5Layout.h"
#include "support/MtkWctImage.h"
#include "support/SchemeNeeds.h"

using namespace mtktest;
using testsupport::WithSetting;

namespace {

constexpr uint32_t kV306 = 0xB9;

uint32_t NthGood(const std::set<uint32_t>& bad, uint32_t n) {
    for (uint32_t b = 0; b < kDevBlocks; ++b)
        if (bad.count(b) == 0 && n-- == 0) return b;
    return kNone;
}

// Layout 1, FMD 4.x, no file-system partition: partitions 0 {0,2}, 1 {2,2} (the ex-header
// blocks 2 and 3, the record at 1984 across page 0's end), 2 {4,2} (list pages), 3 {6,2},
// 4 {8,3} rotated (a table partition), 5 {11,2} the U-Image, 6 {13,2} the B-Image.
std::map<std::string, uint32_t> UbSettings(uint32_t exAddr = 1984) {
    auto s = testsupport::WctSettings(
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 3, 0x40}, {11, 2, 0x10}, {13, 2, 0x80}}, 1, 0x400);
    s["Ex-Header Block"] = 2 | 3u << 16;
    s["Ex-Header Addr"] = exAddr;
    return s;
}

// The physical block of logical b: the skip rule, five blocks further from partition 3 on.
uint32_t UbPhys(const std::set<uint32_t>& bad, uint32_t b) { return NthGood(bad, b < 6 ? b : b + 5); }

class WctV306 : public MtkSchemeTest {};

TEST_F(WctV306, Layout1CodeBlocksLeaveFiveGoodBlocksInFrontOfPartition3) {
    const std::vector<std::set<uint32_t>> bad = {{}, {2}, {7, 9}, {0, 11, 12}};
    BadBlockMgr* s = UpAny(kV306, UbSettings(), Image(15), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k)
        for (uint32_t b = 0; b < 15; ++b) EXPECT_EQ(Tr(s, b)[k], UbPhys(bad[k], b)) << k << " " << b;
    EXPECT_EQ(Tr(s, 6)[0], 11u);
}

TEST_F(WctV306, UImageBehindABImageLeavesTheListAndSpacePages) {
    const std::vector<std::set<uint32_t>> bad = {{}, {3}, {10}, {}};
    BadBlockMgr* s = UpAny(kV306, UbSettings(), Image(15), bad);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto bv = [&](uint32_t b) { return UbPhys(bad[k], b); };
        Bytes list = ImagePage(4, 2);
        for (uint32_t e = 0; e < 10; ++e)
            if (e != 3) PutLE32(list, 16 * e + 8, 0);  // entry 3: partition 5, the U-Image, as the image holds it
        PutLE32(list, 24, bv(6));
        PutLE32(list, 40, bv(8));
        PutLE32(list, 160, 3);
        ExpectedWctSpare(list, false, 0);
        EXPECT_EQ(Pages(s, 4, 2)[k], list);
        Bytes space = ImagePage(4, 1);
        std::fill(space.begin() + 4, space.begin() + 268, 0);
        PutLE32(space, 4, 2);
        const uint32_t rec[] = {bv(6), bv(7), bv(7), bv(8), bv(10), bv(10)};
        for (uint32_t f = 0; f < 6; ++f) PutLE32(space, 8 + 4 * f, rec[f]);
        const uint32_t extra[] = {bv(11), bv(12), bv(13), bv(14)};
        for (uint32_t f = 0; f < 4; ++f) PutLE32(space, 128 + 4 * f, extra[f]);
        PutLE32(space, 268, SuperBlockSum(space));
        ExpectedWctSpare(space, false, 0);
        EXPECT_EQ(Pages(s, 4, 1)[k], space);
        // Partition 4 (rotated) is a table partition: blocks 9, 10 and the next one.
        Bytes table = ImagePage(8, 0);
        for (uint32_t e = 0; e < 3; ++e) PutLE32(table, 4 * e, bv(9 + e));
        ExpectedWctSpare(table, false, 0);
        EXPECT_EQ(Pages(s, 8, 0)[k], table);
    }
}

TEST_F(WctV306, EachExHeaderBlockCarriesItsOwnRecord) {
    const std::vector<std::set<uint32_t>> bad = {{}, {1}, {}, {}};
    BadBlockMgr* s = UpAny(kV306, UbSettings(), Image(15), bad);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 2; ++k)
        for (uint32_t blk : {2u, 3u}) {
            SCOPED_TRACE(std::to_string(k) + " " + std::to_string(blk));
            // Record bytes 32 and 36 at page 0's 2016 and 2020, byte 72 at page 1's 8.
            Bytes p0 = ImagePage(blk, 0);
            PutLE32(p0, 2016, UbPhys(bad[k], 2));
            PutLE32(p0, 2020, UbPhys(bad[k], 3));
            ExpectedWctSpare(p0, false, 0);
            EXPECT_EQ(Pages(s, blk, 0)[k], p0);
            Bytes p1 = ImagePage(blk, 1);
            PutLE32(p1, 8, UbPhys(bad[k], 3));
            ExpectedWctSpare(p1, false, 0);
            EXPECT_EQ(Pages(s, blk, 1)[k], p1);
        }
    // Ending exactly at the page end: only page 0 is rebuilt.
    BadBlockMgr* t = UpAny(kV306, UbSettings(2048 - 128), Image(15), {{}, {}, {}, {}});
    ASSERT_NE(t, nullptr);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(t, 3, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    Bytes p0 = ImagePage(3, 0);
    PutLE32(p0, 1920 + 32, 2);
    PutLE32(p0, 1920 + 36, 3);
    PutLE32(p0, 1920 + 72, 3);
    ExpectedWctSpare(p0, false, 0);
    EXPECT_EQ(Pages(t, 3, 0)[0], p0);
}

TEST_F(WctV306, RotatedFmd5PartitionStoresItsFirstBlockLast) {
    // The FMD 5.x layout with partition 4 (entries 13, 14, 15 on a clean socket) rotated.
    const std::vector<std::set<uint32_t>> bad = {{}, {14}, {}, {}};
    BadBlockMgr* s = UpAny(kV306, WithSetting(Settings(), "MTK Partition 4 Attribute", 0x40), Fmd5Image(Image(27)), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    for (int k = 0; k < 2; ++k) {
        const auto ix = CodeIndexes(bad[k]);
        EXPECT_EQ(Tr(s, 8)[k], ix.at(9)) << k;
        EXPECT_EQ(Tr(s, 9)[k], ix.at(10)) << k;
        EXPECT_EQ(Tr(s, 10)[k], ix.at(8)) << k;
    }
    EXPECT_EQ(Tr(s, 8)[0], 14u);
    EXPECT_EQ(Tr(s, 10)[0], 13u);
    // Its block table names the rotated entries: logical 9, 10 and the next partition's 11.
    Bytes table = ImagePage(8, 0);
    PutLE32(table, 0, 15);
    PutLE32(table, 4, 13);
    PutLE32(table, 8, 16);
    ExpectedWctSpare(table, false, 0);
    EXPECT_EQ(Pages(s, 8, 0)[0], table);
}

TEST_F(WctV306, ReplacementRecordsAreClearedForEachNewSetOfDevices) {
    BadBlockMgr* s = UpAny(kV306, Settings(), Fmd5Image(Image(27)), {{100}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    Bytes before = Pages(s, 17, 0)[0];
    EXPECT_EQ(before[0] | before[1] << 8, 2);  // data 0 on reserve 5: slot 2
    // A new set of devices, one bad block outside the file system: no record left.
    s->NewDevicesNotify();
    Report(s, {{50}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    Bytes page = ImagePage(17, 0);
    ExpectedWctSpare(page, true, 0, false);
    EXPECT_EQ(Pages(s, 17, 0)[0], page);
}

struct V306Error {
    const char* name;
    uint32_t partition;
    uint32_t attr;
    const char* error;
};

class WctV306Errors : public WctV306, public ::testing::WithParamInterface<V306Error> {};

TEST_P(WctV306Errors, AreReportedAtInitialize) {
    char name[64];
    std::snprintf(name, sizeof name, "MTK Partition %u Attribute", GetParam().partition);
    BadBlockMgr* s = UpAny(kV306, WithSetting(UbSettings(), name, GetParam().attr), Image(15), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
}

INSTANTIATE_TEST_SUITE_P(Cases, WctV306Errors,
                         ::testing::Values(V306Error{"BImageNotLast", 3, 0x80, "553 B-Image is not the last code image"},
                                           V306Error{"UImageWithoutBImage", 6, 0, "553 U-Image is not the last code image"}),
                         [](const ::testing::TestParamInfo<V306Error>& info) { return std::string(info.param.name); });

}  // namespace
