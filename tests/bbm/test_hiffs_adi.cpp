// ADI HiFFS (0xa3): per case the map pages of each copy byte for byte against a page built
// here from the worked entries, the map blocks, the boot map and the replacements; the
// selection; the 16-bit byte order; the set-up errors and the state after them; the buffers.
#include <cstring>
#include <map>

#include "ReservedAreaUtil.h"
#include "codecs/HammingFormatters.h"
#include "include/ByteOrder.h"
#include "support/HiffsPages.h"

using namespace bbmtest;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kHiffs = 0xA3;
constexpr uint32_t kNo = BadBlockMgr::kNoBlock;

struct HiffsCase {
    const char* name;
    uint32_t version;
    uint32_t boot;
    uint32_t imgBlocks;
    std::set<uint32_t> bad;                     // socket 0
    std::map<uint32_t, uint32_t> entries;       // entry -> value, the others 0x00FFFFFF
    std::vector<uint32_t> mapBlocks;            // physical, copy 0 first
    std::vector<std::pair<uint32_t, uint32_t>> maps;  // logical -> physical on socket 0
    const char* failLine = nullptr;             // socket 0 fails with this event-log text
    uint32_t maxBad = kMaxBad;
};

using hiffstest::MapPage;

class Hiffs : public ReservedAreaTest {
protected:
    BadBlockMgr* Up(uint32_t version, uint32_t boot, uint32_t imgBlocks, const std::set<uint32_t>& bad,
                    uint32_t maxBad = kMaxBad) {
        host.SetSetting("HiFFS Version", version);
        host.SetSetting("BootCode SizeBlock", boot);
        auto p = Params(imgBlocks);
        p.dwMaxBadBlks = maxBad;
        BadBlockMgr* s = BuildReady(kHiffs, p);
        if (s != nullptr) Report(s, {bad});
        return s;
    }
};

class HiffsCases : public Hiffs, public ::testing::WithParamInterface<HiffsCase> {};

TEST_P(HiffsCases, MapPagesBlocksAndReplacementsAsWorkedOut) {
    const HiffsCase& c = GetParam();
    BadBlockMgr* s = Up(c.version, c.boot, c.imgBlocks, c.bad, c.maxBad);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    const uint32_t n = c.version == 0 ? 2 : c.version;
    const uint32_t rn = c.maxBad + n;
    const uint32_t e = c.imgBlocks - rn;
    EXPECT_EQ(s->NumBlocksProgGet(), e + n);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    if (c.failLine != nullptr) {
        ASSERT_EQ(host.FailReports().size(), 1u);
        EXPECT_EQ(host.FailReports()[0].mask, 1u);
        EXPECT_NE(host.EventLogText().find(c.failLine), std::string::npos) << host.EventLogText();
    } else {
        EXPECT_TRUE(host.FailReports().empty());
    }

    for (uint32_t k = 0; k < c.mapBlocks.size(); ++k) EXPECT_EQ(Translate(s, e + k)[0], c.mapBlocks[k]) << "copy " << k;
    for (auto [l, ph] : c.maps) EXPECT_EQ(Translate(s, l)[0], ph) << "logical " << l;
    if (c.failLine != nullptr) return;

    ImagePageInfo w = Window(Params(c.imgBlocks), 2);
    const uint32_t pages = (rn + 119) / 120;
    for (uint32_t copy = 0; copy < n; ++copy)
        for (uint32_t page = 0; page <= pages; ++page) {
            const Handed h = Pages(s, e + copy, page, w);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
            ASSERT_NE(h.data[0], nullptr);
            const Bytes want = page < pages ? MapPage(c.entries, rn, copy, page) : Bytes(kPageBytes, 0xFF);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(h.data[0][i], want[i]) << "copy " << copy << " page " << page << " byte " << i;
            // A socket without bad blocks: the map blocks alone.
            if (page == 0) {
                EXPECT_EQ(LoadLE32(h.data[1] + 12), 0x00FFFFFCu);
            }
        }
    ExpectNoBufferLeft();
}

std::vector<HiffsCase> Cases() {
    const std::map<uint32_t, uint32_t> two = {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}};
    auto with = [](std::map<uint32_t, uint32_t> m, std::map<uint32_t, uint32_t> more) {
        for (auto [k, v] : more) m[k] = v;
        return m;
    };
    return {
        {"NoBadBlocks", 0, 4, 1024, {}, two, {1002, 1003}, {{0, 0}, {3, 3}, {8, 8}, {1001, 1001}}},
        {"BadBootBlock2", 0, 4, 1024, {2}, two, {1002, 1003}, {{0, 0}, {1, 1}, {2, 3}, {3, 4}}},
        {"Bad100", 0, 4, 1024, {100}, with(two, {{21, 100}}), {1002, 1003}, {{100, 1023}, {101, 101}}},
        {"BadMapBlock1002", 0, 4, 1024, {1002}, {{0, 0x00FFFFF9}, {1, 0x00FFFFFC}, {2, 0x00FFFFFC}, {21, 1002}},
         {1003, 1004}, {}},
        // A bad replacement-area block is passed over and marked.
        {"BadPoolBlock", 0, 4, 1024, {100, 1023}, with(two, {{21, 0x00FFFFF9}, {20, 100}}), {1002, 1003},
         {{100, 1022}}},
        // Every listed block of the map's area is marked, the walk meets it or not.
        {"BadPoolBlockUnmet", 0, 4, 1024, {1010}, with(two, {{8, 0x00FFFFF9}}), {1002, 1003}, {}},
        // Three map copies, 23 entries.
        {"ThreeMapBlocks", 3, 4, 1024, {9}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}, {2, 0x00FFFFFC}, {22, 9}},
         {1001, 1002, 1003}, {{9, 1023}}},
        // The image ends before the device: the map copies are logical 978, 979 on 1002, 1003.
        {"ImageShorterThanDevice", 0, 4, 1000, {100}, with(two, {{21, 100}}), {1002, 1003}, {{100, 1023}, {977, 977}}},
        // 130 entries: two map pages per copy.
        {"TwoMapPages", 0, 4, 1024, {50}, with({{0, 0x00FFFFFC}, {1, 0x00FFFFFC}}, {{129, 50}}), {894, 895},
         {{50, 1023}}, nullptr, 128},
        {"BootAreaFull", 0, 8, 1024, {3}, two, {}, {}, "too many bad blocks in boot partition on the device need:1 blocks"},
        // Bad 1002 and 1003 push the map blocks to 1004/1005; the replacements of 100, 1002
        // and 1003 would run into them.
        {"ReplacementsReachTheMapBlocks", 0, 4, 1024,
         [] {
             std::set<uint32_t> b{100, 1002, 1003};
             for (uint32_t k = 1006; k <= 1021; ++k) b.insert(k);
             return b;
         }(),
         {}, {1004, 1005}, {{100, 1023}},
         "Reserved block array too small, need:19 blocks on DUT4"},
    };
}

INSTANTIATE_TEST_SUITE_P(Hiffs, HiffsCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hiffs, FirstMapPageOfTheWorkedCaseHasItsChecksum) {
    BadBlockMgr* s = Up(0, 4, 1024, {});
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(Params(), 1);
    const Handed h0 = Pages(s, 1002, 0, w);
    ASSERT_NE(h0.data[0], nullptr);
    EXPECT_EQ(LoadLE32(h0.data[0] + 508), 0x73B3C690u);
    EXPECT_EQ(LoadLE32(h0.data[0] + 4), 0u);
    const Handed h1 = Pages(s, 1003, 0, w);
    ASSERT_NE(h1.data[0], nullptr);
    EXPECT_EQ(LoadLE32(h1.data[0] + 4), 1u);
    // Spare bytes 11..13 and 15.. stay 0xFF, byte 14 is 0.
    EXPECT_EQ(Bytes(h0.data[0] + kMainBytes + 11, h0.data[0] + kMainBytes + 16), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0xFF}));
    // Main-area pages are the image's.
    const Handed img = Pages(s, 10, 0, w);
    EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(Hiffs, SelectionDropsTheUnusedBootBlocksAndTakesTheMapCopies) {
    for (uint32_t b : {1002u, 1003u}) {
        host.SectorSelectSet(1, b, 0);
        host.SectorSelectSet(0, b, 0);
    }
    BadBlockMgr* s = Up(0, 4, 1024, {});
    ASSERT_NE(s, nullptr);
    for (uint32_t b : {0u, 3u, 8u, 1001u, 1002u, 1003u}) EXPECT_EQ(host.SectorSelectedGet(1, b), 1) << b;
    for (uint32_t b : {4u, 7u}) EXPECT_EQ(host.SectorSelectedGet(1, b), 0) << b;
    for (uint32_t b : {1002u, 1003u}) EXPECT_EQ(host.SectorSelectedGet(0, b), 1) << b;
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
}

TEST_F(Hiffs, SixteenBitDeviceWithOption8ZeroHasEveryPairExchanged) {
    host.SetOption(8, 0);
    host.SetSetting("HiFFS Version", 0);
    host.SetSetting("BootCode SizeBlock", 4);
    BadBlockMgr* s = BuildReady(kHiffs, Params(kDevBlocks, kMainBytes / 2, 16));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    ASSERT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(Params(kDevBlocks, kMainBytes / 2, 16), 1);
    const Handed h = Pages(s, 1002, 0, w);
    ASSERT_NE(h.data[0], nullptr);
    Bytes want = MapPage({{0, 0x00FFFFFC}, {1, 0x00FFFFFC}}, 22, 0, 0);
    const auto ecc = Hamming512_3B_ADI(want.data(), 2);
    std::memcpy(&want[kMainBytes + 8], ecc.data(), 3);
    for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    EXPECT_EQ(Bytes(h.data[0], h.data[0] + kPageBytes), want);
    EXPECT_EQ(Bytes(h.data[0], h.data[0] + 4), (Bytes{0xC7, 0x0E, 0x5D, 0xB3}));
}

struct HiffsError {
    const char* name;
    uint32_t version;
    uint32_t boot;
    uint32_t imgBlocks;
    uint32_t mainBytes;
    int64_t code;
    const char* text;
};

class HiffsErrors : public Hiffs, public ::testing::WithParamInterface<HiffsError> {};

TEST_P(HiffsErrors, ReportAndLeaveNothingUsable) {
    const HiffsError& c = GetParam();
    host.SetSetting("HiFFS Version", c.version);
    host.SetSetting("BootCode SizeBlock", c.boot);
    auto p = Params(c.imgBlocks, c.mainBytes);
    BadBlockMgr* s = Build(kHiffs, p);
    ASSERT_NE(s, nullptr);
    s->Initialize();
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], std::to_string(c.code) + " " + c.text);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 1), (std::vector<uint32_t>(4, kNo)));
    ImagePageInfo w = Window(Params(), 1);
    for (const uint8_t* d : Pages(s, 1, 0, w).data) EXPECT_EQ(d, nullptr);
    EXPECT_EQ(host.Errors().size(), 1u);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Hiffs, HiffsErrors,
    ::testing::Values(
        HiffsError{"BootAboveEight", 0, 9, 1024, 2048, 553, "'BootCode SizeBlock' exceeds the 8 blocks of the boot area"},
        HiffsError{"ImageExceedsDevice", 0, 4, 1025, 2048, 553, "Image blks exceed device blks"},
        HiffsError{"ImageBelowTheAreas", 0, 4, 29, 2048, 553,
                   "'HiFFS Version' map blocks and the reserved blocks leave no main area in the image"},
        HiffsError{"HugeVersion", 0xFFFFFFFF, 4, 1024, 2048, 553,
                   "'HiFFS Version' map blocks and the reserved blocks leave no main area in the image"},
        HiffsError{"SmallPages", 0, 4, 1024, 256, 553, "The map pages do not fit the page or the block"}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine programs only the job image's blocks: an image that ends before the map
// copies (logical 1002, 1003) would pass without a map.
TEST_F(Hiffs, JobImageShortOfTheMapCopiesIsRefused) {
    host.SetSetting("HiFFS Version", 0);
    host.SetSetting("BootCode SizeBlock", 4);
    host.SetJobParam(18, std::to_string(uint64_t{1003} * kBlockBytes));
    BadBlockMgr* s = Build(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    s->Initialize();
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "553 Image blks do not reach the table blocks");
    EXPECT_TRUE(s->BadBlocksReadNotify());
    host.SetJobParam(18, std::to_string(uint64_t{1003} * kBlockBytes + 1));
    s->Initialize();
    EXPECT_EQ(host.Errors().size(), 1u) << ErrorTexts().back();
}

TEST_F(Hiffs, MissingSettingIsReported) {
    host.SetSetting("HiFFS Version", 0);
    BadBlockMgr* s = Build(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    s->Initialize();
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "553 Missing parameter: BootCode SizeBlock");
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

TEST_F(Hiffs, CopyBeyondTheMapBlocksIsAnAssertion) {
    BadBlockMgr* s = Up(0, 4, 1024, {});
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(Params(), 1);
    for (const uint8_t* d : Pages(s, 1004, 0, w).data) EXPECT_EQ(d, nullptr);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "32 assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
}

TEST_F(Hiffs, HostStopAfterAFailedSocketBuildsNoMap) {
    host.SetFailReportAnswer(0);
    BadBlockMgr* s = Up(0, 8, 1024, {3});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 10), (std::vector<uint32_t>(4, kNo)));
}

TEST_F(Hiffs, FailedAllocationIsReportedAndEverythingTakenIsReturned) {
    for (int64_t ok = 0; ok < 16; ++ok) {
        const size_t before = host.Errors().size();
        host.SetSetting("HiFFS Version", 0);
        host.SetSetting("BootCode SizeBlock", 4);
        host.FailAllocAfter(ok);
        BadBlockMgr* s = Build(kHiffs, Params());
        if (s != nullptr) s->Initialize();
        host.ClearAllocFailures();
        if (s == nullptr) continue;
        if (host.Errors().size() > before) {
            EXPECT_EQ(host.Errors()[before].code, 553u) << ok;
            EXPECT_TRUE(s->BadBlocksReadNotify());
        }
        DestroyAll();
    }
    ExpectNoBufferLeft();
}

}  // namespace
