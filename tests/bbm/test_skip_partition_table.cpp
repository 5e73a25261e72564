// The paired-plane partition table skip on 4096 blocks of 128 pages of 4096 + 128 bytes:
// the pair maps against the k-th good pair counted in the test, every page of the eight
// table blocks against a page patched here from the field table (values derived from the
// bad blocks alone, the sector code at its spare offsets), and each refusal with its code
// and text: geometry, settings, memory, a socket that cannot hold its blocks.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "include/ByteOrder.h"
#include "support/PartitionTableReference.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kId = 0xB7;
using namespace ptref;
constexpr const char* kGeometryError =
    "553 Skip in Partitions with Table needs 4096+128-byte pages and 128 pages per block";

class PartitionTableTest : public SkipSchemeTest {
protected:
    static BadBlockMgr::BB_SCHEME_PARAMS Geo(uint32_t img, uint32_t main = kMain, uint32_t spare = kSpare,
                                            uint32_t ppb = kPpb, uint32_t maxBad = 300) {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dwDevBlocks = kBlocks;
        p.dwImgBlocks = img;
        p.dwPagesPerBlk = ppb;
        p.dwMaxBadBlks = maxBad;
        p.dwMainWords = main;
        p.dwSpareWords = spare;
        p.ucBusWidth = 8;
        return p;
    }
    BadBlockMgr* Make(const Layout& lay, BadBlockMgr::BB_SCHEME_PARAMS p, bool setAll = true) {
        p.pFlashAPI = &host;
        if (setAll) {
            host.SetSetting("SPWT:Table Partition Start Block", lay.T);
            host.SetSetting("SPWT:Table Partition Block Number", lay.L);
            host.SetSetting("SPWT:Data Partition Start Block", lay.D);
            host.SetSetting("SPWT:Free Block Numer", lay.F);
        }
        return BuildReady(kId, p);
    }
    std::vector<uint32_t> Phys(BadBlockMgr* s, uint32_t blk) {
        std::vector<uint32_t> out(4, 0x5A5A5A5Au);
        s->BlockNumTranslate(blk, out.data());
        return out;
    }
    // The image blocks T .. T + 8 of the table, each byte from its position.
    static std::vector<uint8_t> TableImage(uint32_t blocks) {
        std::vector<uint8_t> img(size_t{blocks} * kPpb * kPage);
        uint32_t x = 12345;
        for (auto& b : img) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        return img;
    }
    static ImagePageInfo WindowFrom(std::vector<uint8_t>& img, uint32_t firstBlock) {
        ImagePageInfo w{};
        w.beg_data_p = img.data();
        w.end_data_p = img.data() + img.size() - 1;
        w.offset_lo = static_cast<uint32_t>(uint64_t{firstBlock} * kPpb * kPage);
        w.num_sectors = 1;
        return w;
    }
};

// ---- Pair maps ----

struct MapRow {
    const char* name;
    Layout lay;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    uint32_t badPairBlocks0;              // socket 0's count, by hand
};
void PrintTo(const MapRow& r, std::ostream* os) { *os << r.name; }
std::string MapName(const ::testing::TestParamInfo<MapRow>& i) { return i.param.name; }

class PartitionTableMaps : public PartitionTableTest, public ::testing::WithParamInterface<MapRow> {};

TEST_P(PartitionTableMaps, EveryLogicalBlockMapsToItsPair) {
    const MapRow& row = GetParam();
    BadBlockMgr* s = Make(row.lay, Geo(kBlocks));
    ASSERT_NE(s, nullptr);
    Report(s, row.bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->NumBlocksProgGet(), kBlocks - row.lay.F);
    EXPECT_EQ(s->NumBlocksReadGet(), kBlocks - row.lay.F);
    std::vector<Reference> refs;
    for (size_t k = 0; k < 4; ++k)
        refs.emplace_back(row.lay, k < row.bad.size() ? row.bad[k] : std::set<uint32_t>{}, s->NumBlocksProgGet());
    EXPECT_EQ(refs[0].badPairBlocks, row.badPairBlocks0);
    for (uint32_t b = 0; b < s->NumBlocksProgGet(); ++b) {
        const std::vector<uint32_t> got = Phys(s, b);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], refs[k].map[b]) << "block " << b << " socket " << k;
    }
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

const MapRow kMapRows[] = {
    {"NoBadBlocks", {}, {{}, {}, {}, {}}, 0},
    // Bad 65: pair 64/65 skipped, logical 64/65 on 66/67 and every later pair one up.
    {"Bad65MovesThePartitionUpOnePair", {}, {{65}, {}, {}, {}}, 2},
    {"BothBlocksOfOnePairCountOnce", {}, {{66, 67}, {67, 68}, {}, {}}, 2},
    {"NeighboursOfTwoPairsCountTwice", {}, {{67, 68}, {66, 67}, {}, {}}, 4},
    // Below T: the leading area's pairs move, the table partition does not.
    {"LeadingAreaBadBlocks", {}, {{3, 10, 63}, {1}, {40, 900}, {62, 64, 4095}}, 0},
    {"FreePoolBadBlocks", {}, {{3890, 3900, 3901, 4094}, {3887}, {}, {2000, 2001, 2003}}, 6},
    {"SmallTableStart", {2, 3776, 0, 208}, {{1, 2}, {5, 7}, {3}, {}}, 2},
    {"LargerPool", {64, 3000, 200, 400}, {{100, 3700}, {3695}, {}, {71}}, 4},
};
INSTANTIATE_TEST_SUITE_P(Maps, PartitionTableMaps, ::testing::ValuesIn(kMapRows), MapName);

// ---- Table pages ----

class PartitionTablePages : public PartitionTableTest, public ::testing::WithParamInterface<MapRow> {};

TEST_P(PartitionTablePages, EveryTablePageCarriesTheSocketsFieldsAndCodes) {
    const MapRow& row = GetParam();
    const uint32_t T = row.lay.T;
    BadBlockMgr* s = Make(row.lay, Geo(kBlocks));
    ASSERT_NE(s, nullptr);
    Report(s, row.bad);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    std::vector<Reference> refs;
    for (size_t k = 0; k < 4; ++k) refs.emplace_back(row.lay, row.bad[k], s->NumBlocksProgGet());
    // The window covers the eight table blocks and the one after them.
    std::vector<uint8_t> img = TableImage(9);
    ImagePageInfo w = WindowFrom(img, T);
    size_t patched = 0;
    for (uint32_t blk = T; blk < T + 9; ++blk)
        for (uint32_t page = 0; page < kPpb; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
            s->PageDataGet(blk, page, mode, data, w);
            const uint8_t* src = img.data() + (size_t{blk - T} * kPpb + page) * kPage;
            const bool table = blk < T + 8 && (blk - T) / 2 * 64 + page / 2 <= 235;
            ASSERT_EQ(mode, table ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG)
                << "block " << blk << " page " << page;
            if (!table) {
                ASSERT_EQ(data[0], src) << "block " << blk << " page " << page;
                continue;
            }
            ++patched;
            for (int k = 0; k < 4; ++k) {
                ASSERT_NE(data[k], nullptr);
                const std::vector<uint8_t> want = ExpectedPage(refs[k], src, blk, page);
                const std::vector<uint8_t> got(data[k], data[k] + kPage);
                if (got != want) {
                    size_t off = 0;
                    while (got[off] == want[off]) ++off;
                    FAIL() << "block " << blk << " page " << page << " socket " << k << " differs at byte " << off;
                }
            }
        }
    EXPECT_EQ(patched, size_t{236 * 2 * 2});  // 236 page pairs, on both blocks of a pair
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Pages, PartitionTablePages, ::testing::ValuesIn(kMapRows), MapName);

// Spot values written by hand: no bad blocks, defaults: the even page of table block 64
// page 0 has logical 64's block 64 at offset 12, data block 112 at 1208, its own pair
// (64) at 1804, 4032 good blocks and no bad pairs; the last pair lists 104 free pairs from
// block 3888.
TEST_F(PartitionTableTest, HandWorkedFieldsOfTheFirstAndLastPair) {
    BadBlockMgr* s = Make(Layout{}, Geo(kBlocks), false);
    ASSERT_NE(s, nullptr);
    Report(s, {{65}, {}, {}, {}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    std::vector<uint8_t> img(size_t{8} * kPpb * kPage, 0xFF);
    ImagePageInfo w = WindowFrom(img, 64);
    BadBlockMgr::DATA_MODE_E mode{};
    unsigned char* data[4] = {};
    s->PageDataGet(64, 0, mode, data, w);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(LoadLE32(data[1] + 12), 64u);
    EXPECT_EQ(LoadLE32(data[1] + 1208), 112u);
    EXPECT_EQ(LoadLE32(data[1] + 1804), 64u);
    EXPECT_EQ(LoadLE32(data[1] + 3284), 4032u);
    EXPECT_EQ(LoadLE32(data[1] + 3288), 0u);
    // Socket 0 lost pair 64/65: logical 64 is block 66, 112 is 114, 3 fields moved.
    EXPECT_EQ(LoadLE32(data[0] + 12), 66u);
    EXPECT_EQ(LoadLE32(data[0] + 1208), 114u);
    EXPECT_EQ(LoadLE32(data[0] + 3284), 4030u);
    EXPECT_EQ(LoadLE32(data[0] + 3288), 2u);
    // Untouched image bytes between the fields.
    EXPECT_EQ(data[1][108], 0xFF);
    EXPECT_EQ(data[1][2256], 0xFF);
    s->PageDataGet(70, 86, mode, data, w);  // E = 3 * 64 + 43 = 235
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(LoadLE32(data[1] + 2256), 104u);
    EXPECT_EQ(LoadLE32(data[1] + 2260), 3888u);
    EXPECT_EQ(LoadLE32(data[1] + 2260 + 4 * 103), 4094u);
    EXPECT_EQ(data[1][2260 + 4 * 104], 0xFF);
    EXPECT_EQ(LoadLE32(data[0] + 2256), 103u);  // one pair fewer left for the pool
    EXPECT_EQ(LoadLE32(data[0] + 2260), 3890u);
    // Data block 112 + 16 * 235 = 3872.
    EXPECT_EQ(LoadLE32(data[1] + 1208), 3872u);
    // An all-0xFF sector with its fields is coded; the code of sector 1 (no fields, not
    // coded on other pages) is written on the last pair's even page.
    EXPECT_NE(std::vector<uint8_t>(data[1] + kMain + 16 + 3, data[1] + kMain + 32),
              std::vector<uint8_t>(13, 0xFF));
}

// ---- Refusals: geometry, settings and memory leave the scheme inert ----

struct RefusalRow {
    const char* name;
    BadBlockMgr::BB_SCHEME_PARAMS geo;
    Layout lay;
    int allocsBeforeFailure;  // -1: none fails; else this many succeed, then all fail
    std::vector<std::string> errors;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }
std::string RefusalName(const ::testing::TestParamInfo<RefusalRow>& i) { return i.param.name; }

class PartitionTableRefusals : public PartitionTableTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(PartitionTableRefusals, InertSchemeFailsEverySocketTranslatesNothingAndPagesTheImage) {
    const RefusalRow& row = GetParam();
    // The scheme's maps come first, then its page buffers, then the base's lists.
    if (row.allocsBeforeFailure >= 0) host.FailAllocAfter(row.allocsBeforeFailure);
    BadBlockMgr* s = Make(row.lay, row.geo);
    ASSERT_NE(s, nullptr);
    host.ClearAllocFailures();
    EXPECT_EQ(ErrorTexts(), row.errors);
    Report(s, {{65}, {}, {}, {}});
    host.SetFailReportAnswer(1);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fails[k].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(fails[k].mask, 1u << k);
        EXPECT_EQ(fails[k].address, 0u);
        EXPECT_EQ(fails[k].data, 1u);
    }
    for (uint32_t b : {0u, 64u, 65u, 100u})
        EXPECT_EQ(Phys(s, b), std::vector<uint32_t>(4, kNo)) << "block " << b;
    // Pages are the image's own, even those of the table blocks.
    const uint32_t ppb = row.geo.dwPagesPerBlk;
    const uint32_t pageBytes = row.geo.dwMainWords + row.geo.dwSpareWords;
    std::vector<uint8_t> img(size_t{2} * ppb * pageBytes, 0x3C);
    ImagePageInfo w{};
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + img.size() - 1;
    w.offset_lo = 64 * ppb * pageBytes;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(64, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], img.data());
    EXPECT_EQ(ErrorTexts(), row.errors);
    // Nothing deselected.
    EXPECT_TRUE(host.Selected(1, 0));
    // Every buffer taken goes back once.
    DestroyAll();
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
}

BadBlockMgr::BB_SCHEME_PARAMS G(uint32_t main, uint32_t spare, uint32_t ppb) {
    BadBlockMgr::BB_SCHEME_PARAMS p;
    p.dwDevBlocks = kBlocks;
    p.dwImgBlocks = kBlocks;
    p.dwPagesPerBlk = ppb;
    p.dwMaxBadBlks = 100;
    p.dwMainWords = main;
    p.dwSpareWords = spare;
    return p;
}
Layout With(uint32_t T, uint32_t L, uint32_t D, uint32_t F) { return Layout{T, L, D, F}; }

const RefusalRow kRefusals[] = {
    {"ThisDevice2048x64Ppb64", G(2048, 64, 64), {}, -1, {kGeometryError}},
    {"Spare224", G(4096, 224, 128), {}, -1, {kGeometryError}},
    {"Ppb64", G(4096, 128, 64), {}, -1, {kGeometryError}},
    {"Main8192", G(8192, 128, 128), {}, -1, {kGeometryError}},
    {"OddTableStart", G(4096, 128, 128), With(65, 3776, 112, 208), -1,
     {"553 Unexpected setting for SPWT:Table Partition Start Block"}},
    {"OddFreeBlocks", G(4096, 128, 128), With(64, 3776, 112, 207), -1,
     {"553 Unexpected setting for SPWT:Free Block Numer"}},
    {"TablePastTheDevice", G(4096, 128, 128), With(64, 4033, 112, 208), -1,
     {"553 Unexpected setting for SPWT:Table Partition Block Number"}},
    {"DataBlocksPastTheDevice", G(4096, 128, 128), With(64, 3776, 321, 208), -1,
     {"553 Unexpected setting for SPWT:Data Partition Start Block"}},
    {"FreePoolOverflowsThePage", G(4096, 128, 128), With(64, 3776, 112, 920), -1,
     {"553 Unexpected setting for SPWT:Free Block Numer"}},
    {"NoBlockMap", G(4096, 128, 128), {}, 0,
     {"553 No Enough memory allocated\n", "553 Not enough memory for the bad block lists."}},
    {"NoThirdBlockMap", G(4096, 128, 128), {}, 2,
     {"553 No Enough memory allocated\n", "553 Not enough memory for the bad block lists."}},
    {"NoPageBuffer", G(4096, 128, 128), {}, 5,
     {"553 No Enough memory allocated\n", "553 Not enough memory for the bad block lists."}},
};
INSTANTIATE_TEST_SUITE_P(Refusals, PartitionTableRefusals, ::testing::ValuesIn(kRefusals), RefusalName);

// The largest settings still accepted: T + L = dev, D + 3776 = dev, 2260 + 2F = 4096.
TEST_F(PartitionTableTest, SettingsAtTheirBoundsAreAccepted) {
    BadBlockMgr* s = Make(With(64, 4032, 320, 918), Geo(kBlocks));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_FALSE(host.Selected(1, 63));
}

// A zero answer to the failure report ends power-up.
TEST_F(PartitionTableTest, ZeroFailAnswerStopsPowerUp) {
    BadBlockMgr* s = Make(Layout{}, Geo(kBlocks, 2048, 64, 64));
    ASSERT_NE(s, nullptr);
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

// ---- A socket that cannot hold its blocks ----

struct ShortRow {
    const char* name;
    Layout lay;
    uint32_t imgBlocks;
    std::set<uint32_t> bad;  // socket 0's
    int partition;
    uint32_t lastBlock;  // the image block that lands past the device end
};
void PrintTo(const ShortRow& r, std::ostream* os) { *os << r.name; }
std::string ShortName(const ::testing::TestParamInfo<ShortRow>& i) { return i.param.name; }

std::set<uint32_t> OddBlocksFrom(uint32_t first, uint32_t count) {
    std::set<uint32_t> b;
    for (uint32_t i = 0; i < count; ++i) b.insert(first + 2 * i + 1);
    return b;
}

class PartitionTableShort : public PartitionTableTest, public ::testing::WithParamInterface<ShortRow> {};

TEST_P(PartitionTableShort, SocketFailsAtPowerUpAndItsBlockIsError40) {
    const ShortRow& row = GetParam();
    BadBlockMgr* s = Make(row.lay, Geo(row.imgBlocks));
    ASSERT_NE(s, nullptr);
    Report(s, {row.bad, {}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask, 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
    std::string log;
    for (const auto& l : host.EventLog()) log += l;
    EXPECT_NE(log.find("Not enough blocks in partition " + std::to_string(row.partition) + " on DUT4 \n"),
              std::string::npos)
        << log;
    const Reference ref(row.lay, row.bad, s->NumBlocksProgGet());
    EXPECT_FALSE(ref.fits);
    // The block past the end is error 40 and stays in phys; the other sockets map.
    const std::vector<uint32_t> p = Phys(s, row.lastBlock);
    EXPECT_EQ(p[0], ref.map[row.lastBlock]);
    EXPECT_GE(p[0], kBlocks);
    EXPECT_NE(p[0], kNo);
    EXPECT_EQ(p[1], row.lastBlock);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 "});
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

const ShortRow kShort[] = {
    // 129 lost pairs: logical 3839 (pair 1887 of the partition) needs pair 2048.
    {"TablePartitionRunsOut", {}, 3840, OddBlocksFrom(100, 129), 1, 3839},
    // The table partition fits (its length 2), the last image block does not: 105 lost
    // pairs push logical 3887 (pair 1911) past pair 2047.
    {"LastImageBlockRunsOut", With(64, 2, 112, 208), 3888, OddBlocksFrom(200, 105), 1, 3887},
};
INSTANTIATE_TEST_SUITE_P(Short, PartitionTableShort, ::testing::ValuesIn(kShort), ShortName);

// With one pair fewer lost the table partition and an image of 3840 blocks fit.
TEST_F(PartitionTableTest, OnePairFewerLostFits) {
    BadBlockMgr* s = Make(Layout{}, Geo(3840));
    Report(s, {OddBlocksFrom(100, 128), {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(Phys(s, 3839)[0], 4095u);
}

// ---- Initialisation ----

TEST_F(PartitionTableTest, LeadingAreaDeselectedAndPartitionsLogged) {
    BadBlockMgr* s = Make(Layout{}, Geo(kBlocks), false);
    ASSERT_NE(s, nullptr);
    for (uint32_t b = 0; b < 64; ++b) EXPECT_FALSE(host.Selected(1, b)) << b;
    EXPECT_TRUE(host.Selected(1, 64));
    for (uint32_t b : {0u, 63u}) EXPECT_TRUE(host.Selected(0, b)) << b;
    EXPECT_GE(host.SelectApplyCount(), 1);
    std::string log;
    for (const auto& l : host.EventLog()) log += l;
    EXPECT_NE(log.find("Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70"),
              std::string::npos)
        << log;
    EXPECT_TRUE(host.Violations().empty());
    // Maps are empty until the first scan.
    EXPECT_EQ(Phys(s, 70), std::vector<uint32_t>(4, kNo));
}

TEST_F(PartitionTableTest, BuffersTakenOnceAndAllReturned) {
    BadBlockMgr* s = Make(Layout{}, Geo(kBlocks));
    ASSERT_NE(s, nullptr);
    const size_t live = host.LiveBuffers().size();
    s->Initialize();
    EXPECT_EQ(host.LiveBuffers().size(), live);
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
    EXPECT_NE(Console().find("BBMgr_Skip_Partition_Table: dtor\n"), std::string::npos);
}

}  // namespace
