// The PalmOne skip layout: page 15 of logical block 0 replaced on each socket by the
// socket's bad-block list page with its CRC in the spare area, the mark offset and CRC
// place of each page size, the early-bad-block failure, and the skip translation.
#include <cstring>

#include "SkipSchemeUtil.h"
#include "support/PalmOneListPage.h"

using namespace bbmtest;
using palmone::Crc32MReference;
using palmone::ListMain;

namespace {

constexpr uint32_t kPalmOne = 0x27;
using Bytes = std::vector<uint8_t>;

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

class PalmOne : public SkipSchemeTest {
protected:
    // An image of `blocks` blocks of the geometry, every byte numbered.
    ImagePageInfo Window(const BadBlockMgr::BB_SCHEME_PARAMS& p, uint32_t blocks) {
        const size_t pageBytes = size_t{p.dwMainWords + p.dwSpareWords} * p.ucBusWidth / 8;
        image.assign(pageBytes * p.dwPagesPerBlk * blocks, 0);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 2112);
        ImagePageInfo w{};
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.num_sectors = 1;
        return w;
    }
    // The list page of every socket as the scheme hands it out.
    std::vector<const uint8_t*> ListPages(BadBlockMgr* s, ImagePageInfo& w) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        s->PageDataGet(0, 15, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        return {data[0], data[1], data[2], data[3]};
    }
    void ExpectNoBufferLeft() {
        DestroyAll();
        for (const auto& b : host.LiveBuffers()) ADD_FAILURE() << b.bytes << "-byte buffer #" << b.seq << " left";
        for (const auto& v : host.Violations()) ADD_FAILURE() << v;
    }
    std::vector<uint8_t> image;
};

// ---- The list page, byte for byte, on each socket ----

struct ListRow {
    const char* name;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    std::vector<uint32_t> crcs;           // the known CRC of each socket's page, 0 = derive it
};

void PrintTo(const ListRow& r, std::ostream* os) { *os << r.name; }

class ListPage : public PalmOne, public ::testing::WithParamInterface<ListRow> {};

TEST_P(ListPage, EachSocketGetsItsOwnList) {
    const ListRow& r = GetParam();
    const auto p = Params(4);
    BadBlockMgr* s = BuildReady(kPalmOne, p);
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(p, 4);
    const auto pages = ListPages(s, w);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(pages[k], nullptr);
        EXPECT_EQ(BufferBytes(pages[k]), kPageBytes);  // a buffer of the whole page, in bytes
        for (int o = 0; o < k; ++o) EXPECT_NE(pages[k], pages[o]);
        const std::vector<uint32_t> bad(r.bad[k].begin(), r.bad[k].end());
        const Bytes main = ListMain(bad, kMainBytes);
        EXPECT_EQ(Bytes(pages[k], pages[k] + kMainBytes), main);
        const uint32_t crc = r.crcs[k] != 0 ? r.crcs[k] : Crc32MReference(main.data(), main.size());
        EXPECT_EQ(Crc32MReference(main.data(), main.size()), crc);
        // Spare byte 0 (the mark) stays erased; the CRC is at bytes 1 to 4.
        const uint8_t* spare = pages[k] + kMainBytes;
        EXPECT_EQ(spare[0], 0xFF);
        EXPECT_EQ(Le32(spare + 1), crc);
        for (uint32_t i = 5; i < kSpareBytes; ++i) EXPECT_EQ(spare[i], 0xFF) << "spare " << i;
    }
    EXPECT_TRUE(host.Errors().empty());
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListPage,
    ::testing::Values(
        ListRow{"NoBadBlocks", {{}, {}, {}, {}}, {0xC56225A0u, 0xC56225A0u, 0xC56225A0u, 0xC56225A0u}},
        ListRow{"BadBlocks5And700", {{5, 700}, {}, {5, 700}, {}}, {0xAB0FB2EFu, 0xC56225A0u, 0xAB0FB2EFu, 0xC56225A0u}},
        ListRow{"DifferentLists", {{1}, {2, 3}, {1023}, {4, 64, 300, 301, 302, 1000}}, {0, 0, 0, 0}},
        ListRow{"TwentyBadBlocks", {{}, {}, {}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                                 111, 112, 113, 114, 115, 116, 117, 118, 119}},
                {0xC56225A0u, 0xC56225A0u, 0xC56225A0u, 0}}),
    [](const ::testing::TestParamInfo<ListRow>& i) { return std::string(i.param.name); });

TEST_F(PalmOne, KnownPagesAreTheCrcVectors) {
    // The two pages of the worked examples against the plain vectors, not the reference.
    const auto p = Params(2);
    BadBlockMgr* s = BuildReady(kPalmOne, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{5, 700}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = Window(p, 2);
    const auto pages = ListPages(s, w);
    ASSERT_NE(pages[0], nullptr);
    ASSERT_NE(pages[1], nullptr);
    const uint8_t want0[] = {0xCE, 0xFA, 0xAD, 0xBA, 0x02, 0, 0, 0, 0x05, 0, 0, 0, 0xBC, 0x02, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    EXPECT_EQ(Bytes(pages[0], pages[0] + 20), Bytes(std::begin(want0), std::end(want0)));
    EXPECT_EQ(Le32(pages[0] + 2049), 0xAB0FB2EFu);
    const uint8_t want1[] = {0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF};
    EXPECT_EQ(Bytes(pages[1], pages[1] + 13), Bytes(std::begin(want1), std::end(want1)));
    EXPECT_EQ(Le32(pages[1] + 2049), 0xC56225A0u);
    const uint8_t crcBytes[] = {0xA0, 0x25, 0x62, 0xC5};
    EXPECT_EQ(Bytes(pages[1] + 2049, pages[1] + 2053), Bytes(std::begin(crcBytes), std::end(crcBytes)));
}

TEST_F(PalmOne, OtherPagesAreTheImagesPages) {
    const auto p = Params(3);
    BadBlockMgr* s = BuildReady(kPalmOne, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{5}, {}, {}, {7}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = Window(p, 3);
    for (auto [blk, page] : {std::pair<uint32_t, uint32_t>{0, 14}, {0, 16}, {0, 0}, {1, 15}, {2, 15}, {2, 63}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG) << blk << "/" << page;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(data[k], image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes) << blk << "/" << page;
    }
    // Past the image: the base's error 40.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data[4] = {};
    s->PageDataGet(3, 15, mode, data, w);
    EXPECT_EQ(data[0], nullptr);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 1u);
}

TEST_F(PalmOne, ListFollowsEachScan) {
    const auto p = Params(1);
    BadBlockMgr* s = BuildReady(kPalmOne, p);
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = Window(p, 1);
    // Before any scan the lists are empty.
    EXPECT_EQ(Bytes(ListPages(s, w)[2], ListPages(s, w)[2] + kMainBytes), ListMain({}, kMainBytes));
    Report(s, {{}, {}, {9, 10}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Bytes(ListPages(s, w)[2], ListPages(s, w)[2] + kMainBytes), ListMain({9, 10}, kMainBytes));
    s->NewDevicesNotify();
    Report(s, {{}, {}, {11}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Bytes(ListPages(s, w)[2], ListPages(s, w)[2] + kMainBytes), ListMain({11}, kMainBytes));
    s->Initialize();  // a second set-up keeps the buffers
    EXPECT_EQ(host.LiveBuffers().size(), 4u + 1u + 8u);  // base lists and scratch, pages, lists
    ExpectNoBufferLeft();
}

// ---- Page sizes: mark offset, CRC place, entries inside the main area ----

struct GeometryRow {
    const char* name;
    uint32_t mainWords;
    uint32_t spareWords;
    uint8_t busWidth;
    uint32_t maxBad;
    uint32_t badCount;  // bad blocks 10, 11, ... on socket index 1
    uint32_t markOffset;
    uint32_t crcAt;     // spare byte of the CRC
};

void PrintTo(const GeometryRow& r, std::ostream* os) { *os << r.name; }

class PageSizes : public PalmOne, public ::testing::WithParamInterface<GeometryRow> {};

TEST_P(PageSizes, MarkOffsetCrcPlaceAndEntries) {
    const GeometryRow& r = GetParam();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(2, r.mainWords, r.busWidth);
    p.dwSpareWords = r.spareWords;
    p.dwMaxBadBlks = r.maxBad;
    BadBlockMgr* s = Build(kPalmOne, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);  // registered with 0
    s->Initialize();
    s->NewDevicesNotify();
    EXPECT_EQ(s->GetBadBlockMarkOffset(), r.markOffset);
    std::set<uint32_t> bad;
    for (uint32_t i = 0; i < r.badCount; ++i) bad.insert(10 + i);
    Report(s, {{}, bad});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(p, 2);
    const auto pages = ListPages(s, w);
    const uint32_t mainBytes = r.mainWords * r.busWidth / 8;
    const uint32_t pageBytes = (r.mainWords + r.spareWords) * r.busWidth / 8;
    ASSERT_NE(pages[1], nullptr);
    EXPECT_EQ(BufferBytes(pages[1]), pageBytes);
    const Bytes main = ListMain(std::vector<uint32_t>(bad.begin(), bad.end()), mainBytes);
    EXPECT_EQ(Bytes(pages[1], pages[1] + mainBytes), main);
    for (uint32_t i = mainBytes; i < pageBytes; ++i) {
        const uint32_t o = i - mainBytes;
        if (o >= r.crcAt && o < r.crcAt + 4) continue;
        EXPECT_EQ(pages[1][i], 0xFF) << "spare " << o;
    }
    EXPECT_EQ(Le32(pages[1] + mainBytes + r.crcAt), Crc32MReference(main.data(), main.size()));
    EXPECT_TRUE(host.Errors().empty());
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, PageSizes,
    ::testing::Values(GeometryRow{"LargePage8Bit", 2048, 64, 8, 20, 3, 0, 1},
                      GeometryRow{"SmallPage8Bit", 512, 16, 8, 20, 3, 5, 0},
                      // 2048 bytes in 1024 words: the test is on words.
                      GeometryRow{"LargePage16BitWords1024", 1024, 32, 16, 20, 3, 5, 0},
                      GeometryRow{"Page16BitWords2048", 2048, 64, 16, 20, 3, 0, 1},
                      // 200 entries need 812 bytes: those past the main area are left out.
                      GeometryRow{"SmallPageListLongerThanMain", 512, 16, 8, 200, 200, 5, 0},
                      // 509 entries end exactly at byte 2048 with the closing magic.
                      GeometryRow{"LargePageListFillsMain", 2048, 64, 8, 600, 509, 0, 1},
                      GeometryRow{"LargePageListOneTooLong", 2048, 64, 8, 600, 510, 0, 1}),
    [](const ::testing::TestParamInfo<GeometryRow>& i) { return std::string(i.param.name); });

// ---- Early bad blocks ----

struct EarlyRow {
    const char* name;
    std::set<uint32_t> bad;  // on socket index 2 (host socket 2)
    int answer;              // the host's answer to failure reports
    std::vector<std::string> log;
    size_t reports;
    bool result;
};

void PrintTo(const EarlyRow& r, std::ostream* os) { *os << r.name; }

class EarlyBad : public PalmOne, public ::testing::WithParamInterface<EarlyRow> {};

TEST_P(EarlyBad, ThreeOfTheFirstFourFailTheSocket) {
    const EarlyRow& r = GetParam();
    BadBlockMgr* s = BuildReady(kPalmOne, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, r.bad, {}});
    host.ClearLogs();
    host.SetFailReportAnswer(r.answer);
    EXPECT_EQ(s->BadBlocksReadNotify(), r.result);
    EXPECT_EQ(host.EventLog(), r.log);
    ASSERT_EQ(host.FailReports().size(), r.reports);
    for (const auto& f : host.FailReports()) {
        EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(f.mask, 0x4);
        EXPECT_EQ(f.address, 0u);
        EXPECT_EQ(f.data, 1u);
    }
    // The list is recorded whatever the checks found.
    ImagePageInfo w{};
    const auto pages = ListPages(s, w);
    ASSERT_NE(pages[2], nullptr);
    EXPECT_EQ(Bytes(pages[2], pages[2] + kMainBytes), ListMain(std::vector<uint32_t>(r.bad.begin(), r.bad.end()), kMainBytes));
}

const char* const kEarly = "Too many early bad blocks on Skt2";
const char* const kBlock0 = "Block 0 is bad on Skt2";

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyBad,
    ::testing::Values(EarlyRow{"Blocks1To3", {1, 2, 3}, 1, {kEarly}, 1, false},
                      EarlyRow{"Blocks1To3HostStops", {1, 2, 3}, 0, {kEarly}, 1, true},
                      EarlyRow{"Blocks2And3", {2, 3, 4, 5}, 1, {}, 0, false},
                      EarlyRow{"Blocks1And3", {1, 3}, 0, {}, 0, false},
                      // Block 0 fails in the base; three early blocks fail again here.
                      EarlyRow{"Blocks0To2", {0, 1, 2}, 1, {kBlock0, kEarly}, 2, false},
                      EarlyRow{"Blocks0To3HostStops", {0, 1, 2, 3}, 0, {kBlock0, kEarly}, 2, true},
                      EarlyRow{"Block0HostStops", {0, 9}, 0, {kBlock0}, 1, true}),
    [](const ::testing::TestParamInfo<EarlyRow>& i) { return std::string(i.param.name); });

// ---- Translation and counts ----

TEST_F(PalmOne, TranslatesAsTheSkipFromBlockZero) {
    BadBlockMgr* s = BuildReady(kPalmOne, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), kDevBlocks - kMaxBad);
    EXPECT_EQ(s->NumBlocksReadGet(), kDevBlocks - kMaxBad);
    const std::vector<std::set<uint32_t>> bad = {{5, 700}, {3, 4, 10}, {}, {1000, 1001, 1002}};
    Report(s, bad);
    s->BadBlocksReadNotify();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 6u);  // the worked example
    for (uint32_t L = 0; L < s->NumBlocksProgGet(); ++L) {
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) {
            const std::multiset<uint32_t> list(bad[k].begin(), bad[k].end());
            ASSERT_EQ(phys[k], SkipReference(L, 0, list)) << L << " socket " << k;
        }
    }
    EXPECT_TRUE(host.Errors().empty());
    s->BlockNumTranslate(1022, phys);  // past the end on sockets 0, 1 and 3
    ASSERT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 3u);
    for (const auto& e : host.Errors()) {
        EXPECT_EQ(e.file, "BBMgr_Skip_PalmOne");
        EXPECT_FALSE(e.hasText);
    }
}

TEST_F(PalmOne, SmallImageIsProgrammedWhole) {
    BadBlockMgr* s = BuildReady(kPalmOne, Params(12));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 12u);
    EXPECT_EQ(s->NumBlocksReadGet(), 12u);
}

TEST_F(PalmOne, WithoutBuffersTheListPageIsAnErrorNotAPage) {
    BadBlockMgr* s = Build(kPalmOne, Params(1));
    ASSERT_NE(s, nullptr);
    host.FailAllocAfter(5);  // the base lists and the scratch list, then nothing
    s->Initialize();
    const std::vector<std::string> want = {"553 Not enough memory for the bad block list page."};
    EXPECT_EQ(ErrorTexts(), want);
    host.ClearAllocFailures();
    host.ClearLogs();
    s->NewDevicesNotify();
    Report(s, {{4}});
    s->BadBlocksReadNotify();
    ImagePageInfo w{};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data[4] = {};
    s->PageDataGet(0, 15, mode, data, w);
    for (auto* d : data) EXPECT_EQ(d, nullptr);
    EXPECT_EQ(ErrorTexts(), want);
    ExpectNoBufferLeft();
}

TEST_F(PalmOne, DestructorLine) {
    BadBlockMgr* s = BuildReady(kPalmOne, Params());
    ASSERT_NE(s, nullptr);
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_Skip_PalmOne: dtor\n"), std::string::npos) << Console();
    EXPECT_EQ(Console().find("BBMgr_Skip: dtor"), std::string::npos) << Console();
    EXPECT_TRUE(host.LiveBuffers().empty());
}

}  // namespace
