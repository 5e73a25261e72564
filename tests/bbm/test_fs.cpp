// The file-system-style reserved area: reserved blocks at the device end, upward
// replacements, the block map in page 0 of block 0, its byte order, the set-up checks
// and the failures at power-up.
#include <cstring>

#include "ReservedAreaUtil.h"
#include "support/ReplacementOracle.h"
#include "support/ReservedAreaPages.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kFs = 0xB;
constexpr uint32_t kRbaStart = kDevBlocks - kMaxBad;  // 1004
using Bytes = std::vector<uint8_t>;

class FsTest : public ReservedAreaTest {};

Bytes ExpectedPage0(const uint8_t* imagePage, uint32_t pageBytes,
                    const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool highFirst = false) {
    return reservedpages::FsPage0(imagePage, pageBytes, pairs, highFirst);
}

TEST_F(FsTest, ReservedAreaIsTheLastTwentyBlocks) {
    BadBlockMgr* s = BuildReady(kFs, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1004u);
    const std::vector<std::string> log = {"No image page get.\n", "m_usRBAStartNo=1004, m_usRBABlkAmount=20",
                                          "m_usUBAStartNo=0", "Max user data size = 135708672 bytes"};
    const std::vector<std::string> written = host.EventLog();
    std::string all;
    for (const auto& w : written) all += "[" + w + "]";
    for (const auto& line : log) EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line << " in " << all;
    EXPECT_TRUE(host.Errors().empty());
    Report(s, {{}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(s, 1003), (std::vector<uint32_t>{1003, 1003, 1003, 1003}));
    // Past the user area the blocks skip over the reserved area (nothing asks for them).
    EXPECT_EQ(Translate(s, 1004), (std::vector<uint32_t>{1024, 1024, 1024, 1024}));
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(FsTest, SmallImageIsProgrammedWhole) {
    BadBlockMgr* s = BuildReady(kFs, Params(12));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 12u);
    EXPECT_EQ(s->NumBlocksReadGet(), 12u);
}

// ---- The worked examples, each on its own socket ----

TEST_F(FsTest, WorkedExamplesPageAndTranslation) {
    const auto p = Params(8);
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{5, 700}, {5, 1005, 1006}, {}, {7}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(p, 8);
    const Handed h = Pages(s, 0, 0, w);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(h.data[k], nullptr);
        EXPECT_EQ(BufferBytes(h.data[k]), kPageBytes);
    }
    // 5 -> 1004, 700 -> 1005: 05 00 EC 03 BC 02 ED 03.
    Bytes want0(kPageBytes, 0xFF);
    std::memcpy(want0.data(), ImagePage(0, 0), 8);
    const uint8_t pairs0[] = {0x05, 0x00, 0xEC, 0x03, 0xBC, 0x02, 0xED, 0x03};
    std::memcpy(want0.data() + 8, pairs0, sizeof pairs0);
    EXPECT_EQ(Bytes(h.data[0], h.data[0] + kPageBytes), want0);
    EXPECT_EQ(Bytes(h.data[1], h.data[1] + kPageBytes),
              ExpectedPage0(ImagePage(0, 0), kPageBytes, {{5, 1004}, {1005, 1007}, {1006, 1008}}));
    // Without bad blocks: the image's bytes 0-7, then 0xFF to the end of the spare area.
    EXPECT_EQ(Bytes(h.data[2], h.data[2] + kPageBytes), ExpectedPage0(ImagePage(0, 0), kPageBytes, {}));
    EXPECT_EQ(Bytes(h.data[3], h.data[3] + kPageBytes), ExpectedPage0(ImagePage(0, 0), kPageBytes, {{7, 1004}}));

    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{1004, 1004, 5, 5}));
    EXPECT_EQ(Translate(s, 6), (std::vector<uint32_t>{6, 6, 6, 6}));
    EXPECT_EQ(Translate(s, 7), (std::vector<uint32_t>{7, 7, 7, 1004}));
    EXPECT_EQ(Translate(s, 700), (std::vector<uint32_t>{1005, 700, 700, 700}));
    EXPECT_EQ(Translate(s, 1005)[1], 1007u);
    EXPECT_EQ(Translate(s, 1006)[1], 1008u);
    EXPECT_TRUE(host.Errors().empty());
    ExpectNoBufferLeft();
}

TEST_F(FsTest, OtherPagesAreTheImagePages) {
    const auto p = Params(3);
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{5}, {}, {}, {}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = Window(p, 3);
    for (auto [blk, page] : {std::pair<uint32_t, uint32_t>{0, 1}, {0, 63}, {1, 0}, {2, 0}, {2, 63}}) {
        const Handed h = Pages(s, blk, page, w);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(h.data[0], ImagePage(blk, page)) << blk << "/" << page;
    }
    // The read path takes the image page, map or not.
    unsigned char* read = nullptr;
    s->PageDataGetRead(0, 0, read, w);
    EXPECT_EQ(read, ImagePage(0, 0));
    // A window that does not hold block 0 page 0: the base's error 40 and no data.
    ImagePageInfo none{};
    const Handed h = Pages(s, 0, 0, none);
    for (const auto* d : h.data) EXPECT_EQ(d, nullptr);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 1u);
}

// ---- Replacements against the oracle on random ascending lists ----

TEST_F(FsTest, ReplacementsAreTheUnlistedReservedBlocksUpward) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        BadBlockMgr* s = BuildReady(kFs, Params());
        ASSERT_NE(s, nullptr);
        std::vector<std::set<uint32_t>> bad(4);
        for (auto& b : bad) {
            const uint32_t inRba = std::uniform_int_distribution<uint32_t>(0, 8)(rng);
            const uint32_t inUser = std::uniform_int_distribution<uint32_t>(0, kMaxBad - inRba)(rng);
            b = RandomBad(rng, inUser, {{1, kRbaStart}});
            for (uint32_t x : RandomBad(rng, inRba, {{kRbaStart, kDevBlocks}})) b.insert(x);
        }
        Report(s, bad);
        ASSERT_FALSE(s->BadBlocksReadNotify());
        for (int k = 0; k < 4; ++k) {
            uint32_t j = 0;
            for (uint32_t b : bad[k]) {
                // The walk does not stop at the device end; the oracle's area is unbounded.
                const uint32_t want = testsupport::KthUnlisted(kRbaStart, 2 * kMaxBad, bad[k], j++, false);
                ASSERT_EQ(Translate(s, b)[k], want) << "socket " << k << " block " << b;
                if (b < kRbaStart) {
                    ASSERT_LT(want, kDevBlocks);
                }
            }
            for (uint32_t L = 0; L < kRbaStart; L += 37)
                if (bad[k].count(L) == 0) {
                    ASSERT_EQ(Translate(s, L)[k], L);
                }
        }
        DestroyAll();
        host.ClearLogs();
    }
}

// ---- Byte order of the fields ----

struct OrderRow {
    const char* name;
    uint8_t busWidth;
    int option8;
    bool highFirst;
};
void PrintTo(const OrderRow& r, std::ostream* os) { *os << r.name; }
class FsOrder : public FsTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(FsOrder, FieldsAreLowByteFirstUnlessTheHostSwaps) {
    const OrderRow& r = GetParam();
    host.SetOption(8, r.option8);
    const auto p = Params(2, r.busWidth == 16 ? 1024 : 2048, r.busWidth);
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    Report(s, {{3, 0x1234 % 1000}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = Window(p, 2);
    const Handed h = Pages(s, 0, 0, w);
    ASSERT_NE(h.data[0], nullptr);
    const uint32_t second = 0x1234 % 1000;  // 660
    EXPECT_EQ(Bytes(h.data[0], h.data[0] + kPageBytes),
              ExpectedPage0(ImagePage(0, 0), kPageBytes, {{3, 1004}, {second, 1005}}, r.highFirst));
}

INSTANTIATE_TEST_SUITE_P(Orders, FsOrder,
                         ::testing::Values(OrderRow{"Bus8", 8, 1, false}, OrderRow{"Bus8Option0", 8, 0, false},
                                           OrderRow{"Bus16", 16, 1, false},
                                           OrderRow{"Bus16Option0HighFirst", 16, 0, true}),
                         [](const ::testing::TestParamInfo<OrderRow>& i) { return std::string(i.param.name); });

// ---- Set-up checks ----

struct SetupRow {
    const char* name;
    uint32_t devBlocks;
    uint32_t imgBlocks;
    uint32_t maxBad;
    std::vector<std::string> errors;
    uint32_t progBlocks;
};
void PrintTo(const SetupRow& r, std::ostream* os) { *os << r.name; }
class FsSetup : public FsTest, public ::testing::WithParamInterface<SetupRow> {};

TEST_P(FsSetup, ErrorsInOrder) {
    const SetupRow& r = GetParam();
    auto p = Params(r.imgBlocks);
    p.dwDevBlocks = r.devBlocks;
    p.dwMaxBadBlks = r.maxBad;
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), r.errors);
    EXPECT_EQ(s->NumBlocksProgGet(), r.progBlocks);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsSetup,
    ::testing::Values(
        SetupRow{"Plain", 1024, 1024, 20, {}, 1004},
        SetupRow{"ImageLargerThanDevice", 1024, 1025, 20, {"553 Image blks exceed device blks"}, 1004},
        SetupRow{"NoDevice", 0, 0, 0, {"553 UBA area exceeds device size.", "553 UBA start block is in RBA area."}, 0},
        // The reserved area as large as the device: no user area is left.
        SetupRow{"ReserveIsDevice", 530, 530, 530,
                 {"553 UBA start block is in RBA area.", "553 FS map does not fit in page 0."}, 0},
        // A reserve larger than the device is caught rather than wrapped.
        SetupRow{"ReserveBeyondDevice", 100, 100, 101,
                 {"553 RBA area exceeds device size.", "553 UBA start block is in RBA area."}, 0},
        // 8 + 4 x 526 = 2112 bytes fill the page exactly; one entry more does not fit.
        SetupRow{"MapFillsPage", 1024, 400, 526, {}, 400},
        SetupRow{"MapOneEntryTooMany", 1024, 400, 527, {"553 FS map does not fit in page 0."}, 400}),
    [](const ::testing::TestParamInfo<SetupRow>& i) { return std::string(i.param.name); });

TEST_F(FsTest, ImageLargerThanTheUserAreaIsError41) {
    host.SetImage(Bytes(size_t{kBlockBytes} * 1005, 0xFF));
    BadBlockMgr* s = BuildReady(kFs, Params());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, ERR_IMAGE_TOO_LARGE);
}

TEST_F(FsTest, MapLongerThanThePageStopsAtThePageEnd) {
    auto p = Params(1);
    p.dwMaxBadBlks = 530;
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> bad;
    for (uint32_t b = 1; b <= 530; ++b) bad.insert(b);
    Report(s, {{}, bad});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(p, 1);
    const Handed h = Pages(s, 0, 0, w);
    ASSERT_NE(h.data[1], nullptr);
    ASSERT_EQ(BufferBytes(h.data[1]), kPageBytes);
    // Reserve 494..1023: entry j is block j + 1 -> 494 + j (blocks 1..530 below 494 are
    // replaced upward; the listed ones at 494.. push the later ones on).
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    uint32_t j = 0;
    for (uint32_t b : bad) {
        if (pairs.size() == 526) break;
        pairs.emplace_back(b, testsupport::KthUnlisted(494, 2000, bad, j++, false));
    }
    EXPECT_EQ(Bytes(h.data[1], h.data[1] + kPageBytes), ExpectedPage0(ImagePage(0, 0), kPageBytes, pairs));
    ExpectNoBufferLeft();
}

// ---- Buffers ----

struct AllocRow {
    const char* name;
    int64_t succeed;  // allocations that succeed first
    std::vector<std::string> errors;
};
void PrintTo(const AllocRow& r, std::ostream* os) { *os << r.name; }
class FsAlloc : public FsTest, public ::testing::WithParamInterface<AllocRow> {};

TEST_P(FsAlloc, FailedAllocationIsReportedAndPage0IsNotHandedOut) {
    const AllocRow& r = GetParam();
    const auto p = Params(1);
    BadBlockMgr* s = Build(kFs, p);
    ASSERT_NE(s, nullptr);
    host.FailAllocAfter(r.succeed);
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), r.errors);
    host.ClearAllocFailures();
    host.ClearLogs();
    s->NewDevicesNotify();
    Report(s, {{4}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = Window(p, 1);
    const Handed h = Pages(s, 0, 0, w);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
    for (const auto* d : h.data) EXPECT_EQ(d, nullptr);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsAlloc,
    ::testing::Values(
        // Four lists and the scratch list come first.
        AllocRow{"MapBuffers", 5, {"553 Allocation of FS map Failed.", "553 Allocation of FS map page 0 Failed."}},
        AllocRow{"Page0Buffers", 9, {"553 Allocation of FS map page 0 Failed."}},
        AllocRow{"LastPage0Buffer", 12, {"553 Allocation of FS map page 0 Failed."}}),
    [](const ::testing::TestParamInfo<AllocRow>& i) { return std::string(i.param.name); });

TEST_F(FsTest, SecondInitializeKeepsTheBuffersAndDestructorFreesThem) {
    BadBlockMgr* s = BuildReady(kFs, Params(1));
    ASSERT_NE(s, nullptr);
    const size_t live = host.LiveBuffers().size();
    EXPECT_EQ(live, 5u + 8u);
    s->Initialize();
    EXPECT_EQ(host.LiveBuffers().size(), live);
    SimProgrammer::ClearConsole();
    ExpectNoBufferLeft();
    EXPECT_NE(Console().find("BBMgrFS: dtor\n"), std::string::npos) << Console();
}

// ---- Failures at power-up ----

struct FailRow {
    const char* name;
    std::set<uint32_t> bad;  // on socket index 1 (host socket 3)
    int answer;
    bool result;
    std::vector<std::string> log;
    std::vector<uint32_t> reportData;  // the data word of each failure report
};
void PrintTo(const FailRow& r, std::ostream* os) { *os << r.name; }
class FsFail : public FsTest, public ::testing::WithParamInterface<FailRow> {};

TEST_P(FsFail, SocketsFailedAtPowerUp) {
    const FailRow& r = GetParam();
    BadBlockMgr* s = BuildReady(kFs, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, r.bad});
    host.ClearLogs();
    host.SetFailReportAnswer(r.answer);
    EXPECT_EQ(s->BadBlocksReadNotify(), r.result);
    EXPECT_EQ(host.EventLog(), r.log);
    const auto reports = host.FailReports();
    ASSERT_EQ(reports.size(), r.reportData.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(reports[i].mask, 0x2);
        EXPECT_EQ(reports[i].address, 0u);
        EXPECT_EQ(reports[i].data, r.reportData[i]);
    }
}

std::set<uint32_t> Blocks(uint32_t first, uint32_t n) {
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.insert(first + i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsFail,
    ::testing::Values(
        FailRow{"Block0Bad", {0, 9}, 1, false, {"Block 0 is bad on Skt3", "Block 0 for map table is bad on DUT2."}, {1, 0}},
        // The host stops at the base's report: the map is not built.
        FailRow{"Block0BadHostStops", {0, 9}, 0, true, {"Block 0 is bad on Skt3"}, {1}},
        FailRow{"TwentyBadBlocks", Blocks(100, 20), 0, false, {}, {}},
        FailRow{"TwentyOneBadBlocks", Blocks(100, 21), 1, false, {"To many bad blocks on Skt3, need:22 blocks"}, {1}},
        FailRow{"TwentyOneBadBlocksHostStops", Blocks(100, 21), 0, true,
                {"To many bad blocks on Skt3, need:22 blocks"}, {1}}),
    [](const ::testing::TestParamInfo<FailRow>& i) { return std::string(i.param.name); });

TEST_F(FsTest, MapFollowsEachScan) {
    const auto p = Params(1);
    BadBlockMgr* s = BuildReady(kFs, p);
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = Window(p, 1);
    Report(s, {{}, {}, {9, 10}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Bytes(Pages(s, 0, 0, w).data[2], Pages(s, 0, 0, w).data[2] + kPageBytes),
              ExpectedPage0(ImagePage(0, 0), kPageBytes, {{9, 1004}, {10, 1005}}));
    s->NewDevicesNotify();
    Report(s, {{}, {}, {11}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Bytes(Pages(s, 0, 0, w).data[2], Pages(s, 0, 0, w).data[2] + kPageBytes),
              ExpectedPage0(ImagePage(0, 0), kPageBytes, {{11, 1004}}));
    EXPECT_EQ(Translate(s, 9)[2], 9u);
}

}  // namespace

namespace {

TEST_F(FsTest, NoDataArrayIsTheBaseAssertion) {
    BadBlockMgr* s = BuildReady(kFs, Params(1));
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = Window(Params(1), 1);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    s->PageDataGet(0, 0, mode, nullptr, w);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"32 assert failed: data != NULL"});
}

}  // namespace
