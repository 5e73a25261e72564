// The MTK WCT layout with FMD 5.x in layout 1: the code partitions placed through the map
// table (from the entry after partition 0's last block, five entries left out in front of
// partition 3, bad entries skipped), the regions' data blocks replaced by reserved blocks
// of their group, the map blocks, the replacement records in the mapping-table pages, and
// the list, space, block-table, ex-header and boot pages that name map-table entries;
// all derived here from the image this test builds.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkFixture.h"
#include "support/MtkWctImage.h"
#include "support/SchemeNeeds.h"

using namespace mtktest;
using testsupport::Fmd5Entry;
using testsupport::Fmd5Region;
using testsupport::WithSetting;

namespace {

constexpr uint32_t kId = 0xB2;
constexpr uint32_t kT = 2048 - 12;  // the map table: entries 2.. behind page 0's spare area
constexpr uint32_t kExAddr = 2048 - 64;  // the ex-header record across the end of page 0

// Partitions: 0 {0,2}, 1 {2,2} (the ex-header blocks 2 and 3), 2 {4,2} (list pages),
// 3 {6,2}, 4 {8,3} a table partition, 5 {11,2} the U-Image; the file-system partition
// 6 {16,11}: region 0 at 16 (map block 17, data 18..21), region 1 at 22 (map block 23,
// data 24..26).
std::map<std::string, uint32_t> Settings(uint32_t exAddr = kExAddr) {
    auto s = testsupport::WctSettings(
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 3, 0x01}, {11, 2, 0x10}, {16, 11, 0x04}}, 1, 0x500);
    s["Ex-Header Block"] = 2 | 3u << 16;
    s["Ex-Header Addr"] = exAddr;
    s["Map Table Offset"] = kT;
    return s;
}

const Fmd5Region kRegion0 = {1, 2, 4, 4, 64, [] {
    std::vector<uint32_t> t(40);
    for (uint32_t j = 0; j < 4; ++j) t[j] = Fmd5Entry(100 + j, j % 2);
    const uint32_t groups[] = {1, 0, 0, 1, 1, 0};
    for (uint32_t k = 4; k < 10; ++k) t[k] = Fmd5Entry(110 + k - 4, groups[k - 4]);
    for (uint32_t k = 10; k < 37; ++k) t[k] = Fmd5Entry(120 + k, 1);
    t[37] = Fmd5Entry(152, 0);
    t[38] = Fmd5Entry(151, 0);
    t[39] = Fmd5Entry(150, 1);
    return t;
}()};
const Fmd5Region kRegion1 = {1, 1, 3, 3, 32, {Fmd5Entry(200, 0), Fmd5Entry(201, 0), Fmd5Entry(202, 0),
                                             Fmd5Entry(210, 0), Fmd5Entry(211, 0), Fmd5Entry(220, 0)}};

Bytes Fmd5Image() {
    Bytes img = Image(27);
    std::vector<uint32_t> entries(40);
    for (uint32_t i = 0; i < 40; ++i) entries[i] = i;
    testsupport::PutFmd5MapTable(img, kMainBytes, 64, kT, 0, entries);
    testsupport::PutFmd5Region(img, kBlockBytes, 16, kRegion0);
    testsupport::PutFmd5Region(img, kBlockBytes, 22, kRegion1);
    return img;
}

// The map-table entry index of each code block on a socket with these bad blocks: the
// reference walk of the placement rule.
std::map<uint32_t, uint32_t> CodeIndexes(const std::set<uint32_t>& bad) {
    std::map<uint32_t, uint32_t> idx;
    uint32_t last = 0;
    for (uint32_t b = 0, n = 0; n < 2; ++b)
        if (bad.count(b) == 0) last = b, ++n;
    uint32_t i = last + 1;  // entries are i -> block i
    const uint32_t parts[][2] = {{2, 2}, {4, 2}, {6, 2}, {8, 3}, {11, 2}};
    for (const auto& p : parts) {
        if (p[0] == 6) i += 5;
        for (uint32_t blk = p[0]; blk < p[0] + p[1]; ++blk) {
            while (bad.count(i) != 0) ++i;
            idx[blk] = i++;
        }
    }
    return idx;
}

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
            if (bad[k].count(b) == 0) EXPECT_EQ(Tr(s, n++)[k], b);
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

TEST_F(WctFmd5, ListSpaceTableExHeaderAndBootPagesNameMapTableEntries) {
    const std::vector<std::set<uint32_t>> bad = {{}, {1}, {12}, {}};
    BadBlockMgr* s = UpAny(kId, Settings(), Fmd5Image(), bad);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::map<uint32_t, uint32_t> ix = CodeIndexes(bad[k]);
        // List page: entry k = 2 (the first) none, 3 and 4 their starts, U-Image none.
        Bytes list = ImagePage(4, 2);
        for (uint32_t e = 0; e < 10; ++e) PutLE32(list, 16 * e + 8, 0);
        PutLE32(list, 24, ix.at(6));
        PutLE32(list, 40, ix.at(8));
        std::memcpy(list.data() + 44, "ENFB", 4);
        PutLE32(list, 160, 3);
        ExpectedWctSpare(list, false, 0);
        EXPECT_EQ(Pages(s, 4, 2)[k], list);
        // Space page: partitions 3 and 4, the U-Image in the extra entry.
        Bytes space = ImagePage(4, 1);
        std::fill(space.begin() + 4, space.begin() + 268, 0);
        PutLE32(space, 4, 2);
        const uint32_t rec[] = {ix.at(6), ix.at(7), ix.at(7), ix.at(8), ix.at(10), ix.at(10)};
        for (uint32_t f = 0; f < 6; ++f) PutLE32(space, 8 + 4 * f, rec[f]);
        std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
        PutLE32(space, 128, ix.at(11));
        PutLE32(space, 132, ix.at(12));
        PutLE32(space, 268, SuperBlockSum(space));
        ExpectedWctSpare(space, false, 0);
        EXPECT_EQ(Pages(s, 4, 1)[k], space);
        // Block table of partition 4: blocks 9, 10 and the next partition's 11.
        Bytes table = ImagePage(8, 0);
        for (uint32_t e = 0; e < 3; ++e) PutLE32(table, 4 * e, ix.at(9 + e));
        ExpectedWctSpare(table, false, 0);
        EXPECT_EQ(Pages(s, 8, 0)[k], table);
        // Ex-header record: the image's 128 bytes of block 2 from 1984 (across page 0's
        // end), blocks 2 and 3 at 32 and 36, the last block of partition 1 at 72.
        Bytes record(128);
        std::copy_n(ImagePage(2, 0).begin() + 1984, 64, record.begin());
        std::copy_n(ImagePage(2, 1).begin(), 64, record.begin() + 64);
        PutLE32(record, 32, ix.at(2));
        PutLE32(record, 36, ix.at(3));
        PutLE32(record, 72, ix.at(3));
        for (uint32_t blk : {2u, 3u}) {
            Bytes p0 = ImagePage(blk, 0);
            std::copy_n(record.begin(), 64, p0.begin() + 1984);
            ExpectedWctSpare(p0, false, 0);
            EXPECT_EQ(Pages(s, blk, 0)[k], p0) << blk;
            Bytes p1 = ImagePage(blk, 1);
            std::copy_n(record.begin() + 64, 64, p1.begin());
            ExpectedWctSpare(p1, false, 0);
            EXPECT_EQ(Pages(s, blk, 1)[k], p1) << blk;
        }
        // Boot header: +24 XORed with the record's words; one block value before partition 1.
        uint32_t x = 0;
        for (uint32_t w = 0; w < 32; ++w)
            x ^= record[4 * w] | record[4 * w + 1] << 8 | record[4 * w + 2] << 16 | uint32_t{record[4 * w + 3]} << 24;
        Bytes boot = ImagePage(0, 0);
        for (uint32_t r = 0; r < 8; ++r) {
            const size_t at = 64 * r + 24;
            const uint32_t v = boot[at] | boot[at + 1] << 8 | boot[at + 2] << 16 | uint32_t{boot[at + 3]} << 24;
            PutLE32(boot, at, v ^ x);
            for (uint32_t j = 1; j <= 6; ++j) PutLE16(boot, 64 * r + 50 + 2 * (j - 1), j < 2 ? Tr(s, j)[k] : 0);
        }
        ExpectedWctSpare(boot, false, 0);
        EXPECT_EQ(Pages(s, 0, 0)[k], boot);
    }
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
