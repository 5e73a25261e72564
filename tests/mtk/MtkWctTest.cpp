// The MTK WCT layout (FMD 4.x): block maps of the code partitions (skip rule, header
// blocks, reservations) and of the file-system regions (pattern blocks, data blocks after
// them), the pages it rebuilds per socket (boot header, list header, list and space pages,
// block tables, pattern pages) derived here field by field, and the image and setting
// errors it reports.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkFixture.h"
#include "support/MtkWctImage.h"

using namespace mtktest;
using testsupport::WctPartition;
using testsupport::WctSettings;
using testsupport::WithFmd4Area;

namespace {

constexpr uint32_t kId = 0xB2;
const std::vector<std::set<uint32_t>> kClean = {{}, {}, {}, {}};
const std::string kHead = "Bad blocking scheme = MTK WCT/SE2/CS5 Style\n";

// The (n + 1)-th block from `from` up that is not bad; kNone past the device.
uint32_t NthGood(const std::set<uint32_t>& bad, uint32_t from, uint32_t n) {
    for (uint32_t b = from; b < kDevBlocks; ++b)
        if (bad.count(b) == 0 && n-- == 0) return b;
    return kNone;
}

class Wct : public MtkSchemeTest {
protected:
    BadBlockMgr* Up(const std::map<std::string, uint32_t>& settings, Bytes img,
                    const std::vector<std::set<uint32_t>>& bad) {
        return UpAny(kId, settings, std::move(img), bad);
    }
    // The page with its four-character tag at `at`.
    static void PutTag(Bytes& page, size_t at, const char* tag) { std::memcpy(page.data() + at, tag, 4); }
};

// ---- Code-area maps ----

TEST_F(Wct, Layout3MapsEveryBlockAfterTheHeaderBySkipping) {
    const std::vector<std::set<uint32_t>> bad = {{}, {4}, {0, 9}, {2, 3, 30}};
    BadBlockMgr* s = Up(WctSettings({{2, 3}, {5, 2}, {7, 3}}, 3), Image(12), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Tr(s, 0)[k], kNone);
        EXPECT_EQ(Tr(s, 1)[k], kNone);
        for (uint32_t blk = 2; blk < 60; ++blk) EXPECT_EQ(Tr(s, blk)[k], NthGood(bad[k], 0, blk - 2)) << k << " " << blk;
    }
    // The identity without header blocks.
    BadBlockMgr* t = Up(WctSettings({{0, 3}, {3, 2}}, 3), Image(6), kClean);
    ASSERT_NE(t, nullptr);
    for (uint32_t blk : {0u, 1u, 4u, 500u}) EXPECT_EQ(Tr(t, blk)[0], blk);
}

TEST_F(Wct, Layout2ReservationPlacesTheNextPartitionFortyBlocksOn) {
    const std::vector<std::set<uint32_t>> bad = {{}, {5}, {1, 44}, {4, 5, 6, 45, 46}};
    BadBlockMgr* s = Up(WctSettings({{0, 2}, {2, 2}, {4, 3, 0, 40}, {7, 4}, {11, 2}}, 2), Image(13), bad);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (uint32_t blk = 0; blk < 4; ++blk) EXPECT_EQ(Tr(s, blk)[k], NthGood(bad[k], 0, blk));
        const uint32_t p2 = NthGood(bad[k], Tr(s, 3)[k] + 1, 0);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Tr(s, 4 + i)[k], NthGood(bad[k], p2, i));
        // Partition 3 starts 40 blocks after partition 2's first block, whatever it needed.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Tr(s, 7 + i)[k], NthGood(bad[k], p2 + 40, i));
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Tr(s, 11 + i)[k], NthGood(bad[k], Tr(s, 10)[k] + 1, i));
        EXPECT_EQ(Tr(s, 13)[k], kNone);
    }
}

// ---- FMD 4.x regions ----

// Code partitions in 0..11, the FS area logical 12.. (three FS blocks, pattern blocks
// logical 15 and 16), physical regions from 64; the map table in image block 17.
constexpr uint32_t kFsL = 12;
constexpr uint32_t kFsP = 64;
constexpr size_t kTable = size_t{17} * kBlockBytes;

Bytes Fmd4Image(const std::vector<uint32_t>& ordinals) {
    Bytes img = Image(18);
    testsupport::PutFmd4MapTable(img, kBlockBytes, kTable, ordinals);
    return img;
}

std::map<std::string, uint32_t> Fmd4Settings(uint32_t regions, uint32_t fsP = kFsP) {
    return WithFmd4Area(WctSettings({{0, 4}, {4, 4}, {8, 4}}, 3), kFsL, fsP, 256 * regions, kTable);
}

TEST_F(Wct, Fmd4BadBlockAtARegionStartMovesPatternAndData) {
    const std::vector<std::set<uint32_t>> bad = {{}, {64}, {320, 321}, {66, 100}};
    BadBlockMgr* s = Up(Fmd4Settings(2), Fmd4Image({0, 1, 2}), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_FALSE(notified);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Tr(s, 15)[k], NthGood(bad[k], 64, 0));   // region 0's pattern block
        EXPECT_EQ(Tr(s, 16)[k], NthGood(bad[k], 320, 0));  // region 1, empty
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Tr(s, kFsL + j)[k], NthGood(bad[k], 64, 1 + j));
        for (uint32_t blk = 0; blk < kFsL; ++blk) EXPECT_EQ(Tr(s, blk)[k], NthGood(bad[k], 0, blk));
    }
    EXPECT_EQ(Tr(s, 15)[1], 65u);
    EXPECT_EQ(Tr(s, kFsL)[1], 66u);
    // Pattern pages: the template (the page before the map table) with bad blocks + 12.
    const auto pages = Pages(s, 15, 0);
    for (int k = 0; k < 4; ++k) {
        Bytes want = ImagePage(16, kPagesPerBlock - 1);
        const uint32_t v = 12 + static_cast<uint32_t>(std::count_if(bad[k].begin(), bad[k].end(),
                                                                    [](uint32_t b) { return b >= 64 && b < 320; }));
        PutLE32(want, 64, v);
        PutLE32(want, 320, v);
        ExpectedWctSpare(want, true, v);
        EXPECT_EQ(pages[k], want) << k;
    }
    EXPECT_EQ(pages[1][64], 13);
}

TEST_F(Wct, Fmd4FirstDataInRegion2GivesRegions1And2PatternsAndRegion0None) {
    const std::vector<std::set<uint32_t>> bad = {{}, {577}, {320}, {}};
    BadBlockMgr* s = Up(Fmd4Settings(3), Fmd4Image({488, 489}), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Tr(s, kFsL + 2)[k], kNone);  // region 0: no pattern block
        EXPECT_EQ(Tr(s, kFsL + 3)[k], NthGood(bad[k], 320, 0));
        EXPECT_EQ(Tr(s, kFsL + 4)[k], NthGood(bad[k], 576, 0));
        EXPECT_EQ(Tr(s, kFsL)[k], NthGood(bad[k], 576, 1));
        EXPECT_EQ(Tr(s, kFsL + 1)[k], NthGood(bad[k], 576, 2));
    }
}

// ---- Socket failures of the FS area ----

TEST_F(Wct, CodeAreaReachingTheFirstFsBlockFailsThatSocket) {
    BadBlockMgr* s = Up(Fmd4Settings(1, kFsL), Fmd4Image({0}), {{}, {5}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Log(), kHead + "FS Image start after 12, on DUT3, currently 12 \n");
    EXPECT_EQ(Tr(s, kFsL)[0], 13u);
    EXPECT_EQ(Tr(s, kFsL)[1], kNone);
}

TEST_F(Wct, DataOrdinalBeyondTheLastRegionFailsTheSocket) {
    BadBlockMgr* s = Up(Fmd4Settings(1), Fmd4Image({244}), kClean);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Log().find("Found too many bad blocks in FS area: 0, on DUT4, max allowed is 243 \n"), std::string::npos);
    EXPECT_EQ(Tr(s, kFsL)[0], kNone);
}

TEST_F(Wct, MoreDataBlocksThanTheRegionHoldsFailTheSocket) {
    // 246 data blocks in region 0 of two: 255 good blocks after the pattern block hold them
    // on a clean socket, the 245 left with ten bad blocks do not.
    std::set<uint32_t> tenBad;
    for (uint32_t b = 300; b < 310; ++b) tenBad.insert(b);
    const uint32_t table = kFsL + 246 + 2;
    auto settings = WithFmd4Area(WctSettings({{0, 4}, {4, 4}, {8, 4}}, 3), kFsL, kFsP, 512,
                                 static_cast<uint32_t>(size_t{table} * kBlockBytes));
    Bytes img = Image(table);
    testsupport::PutFmd4MapTable(img, kBlockBytes, size_t{table} * kBlockBytes, std::vector<uint32_t>(246, 0));
    BadBlockMgr* s = Up(settings, img, {{}, tenBad, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Log(), kHead + "Found too many bad blocks in FS area: 10, on DUT3, max allowed is 242 \n");
    EXPECT_EQ(Tr(s, kFsL)[1], kNone);
    EXPECT_EQ(Tr(s, kFsL + 245)[0], kFsP + 246);
}

TEST_F(Wct, FsAreaCountCoversTheRegionSpanOnly) {
    // 244 - 3 = 241 allowed; 242 bad blocks past the region's last block are not counted.
    std::set<uint32_t> many;
    for (uint32_t b = 0; b < 20; ++b) many.insert(kFsP + 256 + b);
    BadBlockMgr* s = Up(Fmd4Settings(1), Fmd4Image({0, 1, 2}), {many, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Log(), kHead + "");
    EXPECT_EQ(Tr(s, kFsL)[0], kFsP + 1);
}

// ---- Pages ----

TEST_F(Wct, BootHeaderListAndBlockTableOfLayout3) {
    const std::vector<std::set<uint32_t>> bad = {{}, {3}, {1, 2}, {13}};
    BadBlockMgr* s = Up(WctSettings({{0, 8}, {8, 4}, {12, 3, 0x01}}, 3), Image(16), bad);
    ASSERT_NE(s, nullptr);
    const auto boot = Pages(s, 0, 0);
    const auto list = Pages(s, 8, kPagesPerBlock - 1);
    const auto table = Pages(s, 12, 0);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto phys = [&](uint32_t b) { return NthGood(bad[k], 0, b); };
        Bytes b = ImagePage(0, 0);
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t j = 1; j <= 6; ++j) PutLE16(b, 64 * r + 50 + 2 * (j - 1), phys(j));
        ExpectedWctSpare(b, false, 0);
        EXPECT_EQ(boot[k], b);
        Bytes l = ImagePage(8, kPagesPerBlock - 1);
        PutLE32(l, 8, phys(8));
        PutLE32(l, 24, phys(12));
        PutTag(l, 28, "ENFB");
        for (uint32_t e = 2; e < 10; ++e) PutLE32(l, 16 * e + 8, 0);
        PutLE32(l, 160, 2);
        ExpectedWctSpare(l, false, 0);
        EXPECT_EQ(list[k], l);
        Bytes t = ImagePage(12, 0);
        for (uint32_t e = 0; e < 3; ++e) PutLE32(t, 4 * e, phys(13 + e));  // the last: the block after
        ExpectedWctSpare(t, false, 0);
        EXPECT_EQ(table[k], t);
    }
    // Socket 0 without bad blocks: the boot values 1..6.
    for (uint32_t j = 1; j <= 6; ++j) EXPECT_EQ(boot[0][50 + 2 * (j - 1)], j);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 12, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(Wct, BlockTableOf512EntriesFillsPage0AndRespares1) {
    const std::vector<std::set<uint32_t>> bad = {{}, {10}, {}, {600}};
    BadBlockMgr* s = Up(WctSettings({{0, 2}, {2, 2}, {4, 512, 0x01}}, 3), Image(6), bad);
    ASSERT_NE(s, nullptr);
    const auto p0 = Pages(s, 4, 0);
    const auto p1 = Pages(s, 4, 1);
    for (int k = 0; k < 4; ++k) {
        Bytes t = ImagePage(4, 0);
        for (uint32_t e = 0; e < 512; ++e) PutLE32(t, 4 * e, NthGood(bad[k], 0, 5 + e));
        ExpectedWctSpare(t, false, 0);
        EXPECT_EQ(p0[k], t) << k;
        Bytes u = ImagePage(4, 1);
        ExpectedWctSpare(u, false, 0);
        EXPECT_EQ(p1[k], u) << k;
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    EXPECT_EQ(Pages(s, 4, 2, &mode)[0], ImagePage(4, 2));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(Wct, Layout2SpacePageOfTwoPartitionsSumsToFbFfFfFf) {
    Bytes img = Image(4);
    std::fill_n(img.begin() + static_cast<long>((2 * kPagesPerBlock + 1) * kPageBytes), 4, 0xFF);
    BadBlockMgr* s = Up(WctSettings({{0, 2}, {2, 2}}, 2), img, kClean);
    ASSERT_NE(s, nullptr);
    Bytes space = ImagePage(2, 1);
    std::fill(space.begin() + 4, space.begin() + 268, 0);
    std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
    space[268] = 0xFB;
    space[269] = space[270] = space[271] = 0xFF;
    ExpectedWctSpare(space, false, 0);
    EXPECT_EQ(Pages(s, 2, 1)[0], space);
    // The list header: the name over the image's bytes, its spare bytes kept.
    Bytes header = ImagePage(2, 0);
    std::memcpy(header.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    EXPECT_EQ(Pages(s, 2, 0)[2], header);
    // The list: no partition from 2 on, count 0, the image's tags.
    Bytes list = ImagePage(2, 2);
    for (uint32_t e = 0; e < 10; ++e) PutLE32(list, 16 * e + 8, 0);
    PutLE32(list, 160, 0);
    ExpectedWctSpare(list, false, 0);
    EXPECT_EQ(Pages(s, 2, 2)[3], list);
}

TEST_F(Wct, Layout2SpaceAndListEntriesWithReservationTagsAndUImage) {
    const std::vector<std::set<uint32_t>> bad = {{}, {5}, {}, {}};
    BadBlockMgr* s = Up(WctSettings({{0, 2}, {2, 2}, {4, 2}, {6, 3, 0x02 | 0x08, 10}, {9, 2, 0x10}}, 2), Image(11), bad);
    ASSERT_NE(s, nullptr);
    for (int k : {0, 1}) {
        auto phys = [&](uint32_t b) { return Tr(s, b)[k]; };
        Bytes space = ImagePage(2, 1);
        std::fill(space.begin() + 4, space.begin() + 268, 0);
        PutLE32(space, 4, 3);
        const uint32_t rec[3][3] = {{phys(4), phys(5), phys(5)},
                                    {phys(6), phys(8), phys(6) + 9},
                                    {phys(9), phys(10), phys(10)}};
        for (uint32_t e = 0; e < 3; ++e)
            for (uint32_t f = 0; f < 3; ++f) PutLE32(space, 8 + 12 * e + 4 * f, rec[e][f]);
        std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
        PutLE32(space, 128, phys(9));
        PutLE32(space, 132, phys(10));
        uint32_t sum = 0;
        for (uint32_t w = 0; w < 67; ++w)
            sum += space[4 * w] | space[4 * w + 1] << 8 | space[4 * w + 2] << 16 | uint32_t{space[4 * w + 3]} << 24;
        PutLE32(space, 268, sum);
        ExpectedWctSpare(space, false, 0);
        EXPECT_EQ(Pages(s, 2, 1)[k], space) << k;
        Bytes list = ImagePage(2, 2);
        for (uint32_t e = 0; e < 10; ++e) PutLE32(list, 16 * e + 8, 0);
        PutLE32(list, 8, phys(6));  // bit 0x08: partition 3's block also in the first entry
        PutLE32(list, 24, phys(6));
        PutTag(list, 28, "RESB");
        PutLE32(list, 40, phys(9));
        PutLE32(list, 160, 3);
        ExpectedWctSpare(list, false, 0);
        EXPECT_EQ(Pages(s, 2, 2)[k], list) << k;
    }
}

// ---- Errors of the settings and the image ----

struct ErrorCase {
    const char* name;
    std::map<std::string, uint32_t> settings;
    const char* error;
};

class WctErrors : public Wct, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WctErrors, AreReportedAtInitialize) {
    BadBlockMgr* s = Up(GetParam().settings, Fmd4Image({0}), kClean);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
    EXPECT_FALSE(notified);
    for (uint32_t blk : {0u, 2u, 20u}) EXPECT_EQ(Tr(s, blk)[0], kNone);
}

std::map<std::string, uint32_t> With(std::map<std::string, uint32_t> s, const char* name, uint32_t v) {
    s[name] = v;
    return s;
}

const std::map<std::string, uint32_t> kThree = WctSettings({{0, 2}, {2, 2}, {4, 2, 0x01}}, 3);
const std::map<std::string, uint32_t> kLayout1 =
    With(With(WctSettings({{0, 2}, {2, 2}, {4, 2}, {6, 2}}, 1), "Ex-Header Block", 1), "Ex-Header Addr", 100);

INSTANTIATE_TEST_SUITE_P(
    Cases, WctErrors,
    ::testing::Values(
        ErrorCase{"MaxPartitions17", With(kThree, "Max Partitions", 17),
                  "553 Image Error: Number of Partitions exceeds 16."},
        ErrorCase{"MaxPartitions0", With(kThree, "Max Partitions", 0), "553 Image Error: Number of Partitions set to 0."},
        ErrorCase{"Layout0", With(kThree, "Feature set", 4), "553 Image Error: Feature set layout 0 is not supported."},
        ErrorCase{"PartitionPastDevice", With(kThree, "MTK Partition 2 Start", 1025),
                  "553 Partition Address exceeds device size."},
        ErrorCase{"TableBlockPastProgrammedBlocks", With(kThree, "MTK Partition 2 Start", 1024 - 20),
                  "553 Partition Address exceeds device size."},
        ErrorCase{"PatternBlocksPastProgrammedBlocks",
                  WithFmd4Area(kThree, 1024 - 20 - 2, 64, 512, static_cast<uint32_t>(kTable)),
                  "553 Partition Address exceeds device size."},
        ErrorCase{"Layout1Fmd4WithFileSystem", With(kLayout1, "MTK Partition 3 Attribute", 0x04),
                  "553 Format 3 does not use FMD4x \n"},
        ErrorCase{"ExHeaderRecordPastTheBlock", With(kLayout1, "Ex-Header Addr", 64 * 2048 - 127),
                  "553 Image Error: ex-header record out of range."},
        ErrorCase{"ExHeaderBlockOutsideTheImage", With(kLayout1, "Ex-Header Block", 1 | (1024u << 16)),
                  "553 Image Error: ex-header record out of range."},
        ErrorCase{"MapTablePastTheImage", WithFmd4Area(kThree, 12, 64, 256, 200 * kBlockBytes),
                  "553 Image Error: map table out of range."}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
