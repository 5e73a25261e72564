// The MTK WCT layout with FMD 5.x in layout 1: the code partitions placed through the map
// table (from the entry after partition 0's last block, five entries left out in front of
// partition 3, bad entries skipped), the regions' data blocks replaced by reserved blocks
// of their group, the map blocks, the replacement records in the mapping-table pages, and
// the list, space, block-table, ex-header and boot pages that name map-table entries;
// all derived here from the image this test builds.
#include <algorithm>
#include <functional>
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

constexpr uint32_t kId = 0xB2;

Bytes Fmd5Image() { return mtktest::Fmd5Image(Image(27)); }

class WctFmd5 : public MtkSchemeTest {};

TEST_F(WctFmd5, CodePartitionsFollowTheMapTableFromPartition0sLastBlock) {
    const std::vector<std::set<uint32_t>> bad = {{}, {1}, {12}, {0, 7, 8}};
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        uint32_t n = 0;
        for (uint32_t b = 0; n < 2; ++b)
            if (bad[k].count(b) == 0) {
                EXPECT_EQ(Tr(s, n++)[k], b);
            }
        for (const auto& [blk, i] : CodeIndexes(bad[k])) EXPECT_EQ(Tr(s, blk)[k], i) << blk;
    }
    // A clean socket: partition 3 starts five entries after partition 2's end.
    EXPECT_EQ(Tr(s, 5)[0], 5u);
    EXPECT_EQ(Tr(s, 6)[0], 11u);
}

TEST_F(WctFmd5, BadDataBlockTakesItsGroupsNextReserveAndABadReserveIsReplacedToo) {
    const std::vector<std::set<uint32_t>> bad = {{}, {100, 111}, {151, 201}, {103, 113, 114, 115}};
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Log().find("Found"), std::string::npos) << Log();
    // Socket 0: the table as it is; map blocks from the top group-0 entries.
    const uint32_t want0[] = {151, 100, 101, 102, 103, 220, 200, 201, 202};
    const uint32_t logical[] = {17, 18, 19, 20, 21, 23, 24, 25, 26};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Tr(s, logical[i])[0], want0[i]) << logical[i];
    // Socket 1: data 0 (group 0) skips entry 4 (group 1), takes 111 (bad), then 112.
    EXPECT_EQ(Tr(s, 18)[1], 112u);
    // Socket 2: the bad map-block candidate 151 gives way to 152; region 1 data 1 to 210.
    EXPECT_EQ(Tr(s, 17)[2], 152u);
    EXPECT_EQ(Tr(s, 25)[2], 210u);
    // Socket 3: data 3 (group 1, bad) takes the first reserve, 110 (group 1).
    EXPECT_EQ(Tr(s, 21)[3], 110u);

    // Mapping-table page 0 of region 0: per record the slot at 2 x data index and the
    // group's used count at table size - 16 + 2 x group; the later record wins.
    const auto pages = Pages(s, 17, 0);
    Bytes m1 = ImagePage(17, 0);
    PutLE16(m1, 0, 6 / 2);      // second record: reserve index 6
    PutLE16(m1, 48, 6 / 2 + 1);
    ExpectedWctSpare(m1, true, 0, false);
    EXPECT_EQ(pages[1], m1);
    Bytes m3 = ImagePage(17, 0);
    PutLE16(m3, 6, 4 / 2);  // data 3 took reserve index 4
    PutLE16(m3, 48 + 2, 4 / 2 + 1);
    ExpectedWctSpare(m3, true, 0, false);
    EXPECT_EQ(pages[3], m3);
    Bytes m0 = ImagePage(17, 0);
    ExpectedWctSpare(m0, true, 0, false);
    EXPECT_EQ(pages[0], m0);
    // Codes at 8, 24, 40, 56; spare 4..7 as the image holds them.
    EXPECT_TRUE(std::equal(m0.begin() + 2048 + 4, m0.begin() + 2048 + 8, ImagePage(17, 0).begin() + 2048 + 4));
    // Past the table's 64 bytes: the image page for all sockets.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 17, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(WctFmd5, UsedCountsGoToThePageHoldingTheirTableBytes) {
    // A mapping table of 2064 bytes: the counts from byte 2048 lie in page 1.
    Bytes img = Fmd5Image();
    Fmd5Region region = kRegion0;
    region.mapTableSize = 2048 + 16;
    testsupport::PutFmd5Region(img, kBlockBytes, 16, region);
    BadBlockMgr* s = UpAny(kId, Settings(), img, {{100}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    Bytes p0 = ImagePage(17, 0);
    PutLE16(p0, 0, 2);  // data 0 on reserve 5: slot 2
    ExpectedWctSpare(p0, true, 0, false);
    EXPECT_EQ(Pages(s, 17, 0)[0], p0);
    Bytes p1 = ImagePage(17, 1);
    PutLE16(p1, 0, 3);  // group 0's used count
    ExpectedWctSpare(p1, true, 0, false);
    EXPECT_EQ(Pages(s, 17, 1)[0], p1);
}

TEST_F(WctFmd5, Layout3FileSystemDiskMapsItsRegionAndPassesTheMapBlockOn) {
    // Layout 3: one disk from logical 16 whose size (6 blocks: region 0) is the count at
    // the map table; partitions 0 {0,2} and 1 {2,2} on the map-table entries.
    Bytes img = Fmd5Image();
    testsupport::PutImageWord(img, kT, 6);
    auto settings = testsupport::WctSettings({{0, 2}, {2, 2}}, 3, 0x500);
    settings["FielSystem Start Block"] = 16;
    settings["Map Table Offset"] = kT;
    BadBlockMgr* s = UpAny(kId, settings, img, {{}, {100}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Tr(s, 16)[0], kNone);  // the header block
    EXPECT_EQ(Tr(s, 17)[0], 151u);
    EXPECT_EQ(Tr(s, 18)[0], 100u);
    EXPECT_EQ(Tr(s, 18)[1], 111u);
    EXPECT_EQ(Tr(s, 2)[0], 2u);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    EXPECT_EQ(Pages(s, 17, 0, &mode)[1], ImagePage(17, 0));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(WctFmd5, ListSpaceTableExHeaderAndBootPagesNameMapTableEntries) {
    const std::vector<std::set<uint32_t>> bad = {{}, {1}, {12}, {}};
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), bad);
    ASSERT_NE(s, nullptr);
    const ImagePageFn img = [this](uint32_t b, uint32_t p) { return ImagePage(b, p); };
    const uint32_t pages[][2] = {{4, 0}, {4, 1}, {4, 2}, {8, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {0, 0}};
    for (int k = 0; k < 3; ++k)
        for (const auto& [blk, page] : pages)
            EXPECT_EQ(Pages(s, blk, page)[k], ExpectedPage(img, blk, page, CodeIndexes(bad[k]), Tr(s, 1)[k]))
                << k << ": " << blk << "/" << page;
    // The list header's spare bytes are the image's.
    const Bytes header = ImagePage(4, 0);
    const Bytes got = Pages(s, 4, 0)[1];
    EXPECT_TRUE(std::equal(header.begin() + 2048, header.end(), got.begin() + 2048));
}

TEST_F(WctFmd5, ExHeaderRecordEndingAtThePageEndLeavesPage1ToItsSpare) {
    BadBlockMgr* s = UpAny(kId, Settings(2048 - 128), Fmd5Image(), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    Bytes p0 = ImagePage(2, 0);
    PutLE32(p0, 1920 + 32, 2);
    PutLE32(p0, 1920 + 36, 3);
    PutLE32(p0, 1920 + 72, 3);
    ExpectedWctSpare(p0, false, 0);
    EXPECT_EQ(Pages(s, 2, 0)[0], p0);
    Bytes p1 = ImagePage(2, 1);
    ExpectedWctSpare(p1, false, 0);
    EXPECT_EQ(Pages(s, 2, 1)[0], p1);
}

// ---- Failures ----

TEST_F(WctFmd5, NoGoodGroup0EntryAboveTheReservesFailsTheSocket) {
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), {{}, {210, 211, 220}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Log().find("Found too many bad blocks on DUT3, Can not allocate FS remap block \n"), std::string::npos);
    EXPECT_EQ(Tr(s, 23)[1], kNone);
    EXPECT_EQ(Tr(s, 23)[0], 220u);
}

TEST_F(WctFmd5, ReserveSearchStopsAtTheTableEnd) {
    // Region 1 has two reserves; three bad data blocks need three.
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), {{}, {}, {200, 201, 202, 210}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Log().find("Found too many bad blocks on DUT2, Can not allocate FS remap block \n"), std::string::npos);
}

struct Fmd5Error {
    const char* name;
    uint32_t word;   // word of region 0's header
    uint32_t value;
    const char* error;
};

class WctFmd5Errors : public WctFmd5, public ::testing::WithParamInterface<Fmd5Error> {};

TEST_P(WctFmd5Errors, AreImageErrors) {
    Bytes img = Fmd5Image();
    testsupport::PutImageWord(img, size_t{16} * kBlockBytes + 4 * GetParam().word, GetParam().value);
    BadBlockMgr* s = UpAny(kId, Settings(), img, {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
    EXPECT_EQ(Tr(s, 2)[0], kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WctFmd5Errors,
    ::testing::Values(Fmd5Error{"NoGroups", 1, 0, "553 Image Error: FS region header out of range."},
                      Fmd5Error{"NineGroups", 1, 9, "553 Image Error: FS region header out of range."},
                      Fmd5Error{"DataPastTheTable", 3, 41, "553 Image Error: FS region header out of range."},
                      Fmd5Error{"ReservesPastTheTable", 5, 41, "553 Image Error: FS region header out of range."},
                      Fmd5Error{"RegionPastItsDisk", 0, 9, "553 Image Error: FS region header out of range."},
                      Fmd5Error{"DataGroupOutsideTheRegion", 12 + 1, Fmd5Entry(101, 2),
                                "553 Image Error: FS region header out of range."}),
    [](const ::testing::TestParamInfo<Fmd5Error>& info) { return std::string(info.param.name); });

TEST_F(WctFmd5, MapTableWithoutPartition0sLastBlockIsAnImageError) {
    // No entry from the last image block on names block 1: the search ends at the image's end.
    BadBlockMgr* s = UpAny(kId, WithSetting(Settings(), "Map Table Offset", 26 * kBlockBytes), Fmd5Image(),
                           {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Image Error: map table out of range."});
}

}  // namespace
