// Pantech H9 (0x76): per case the eight system pages of each socket byte for byte against
// a system block written here from the worked bad-block lists, and the three partitions'
// maps; the selection; the set-up errors; the state after a failed set-up; the buffers.
#include <cstring>
#include <map>

#include "ReservedAreaUtil.h"
#include "codecs/RbaCodes.h"
#include "include/ByteOrder.h"
#include "support/PantechPages.h"

using namespace bbmtest;
using pantechtest::SourceBlock;
using pantechtest::SystemPage;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPantech = 0x76;

struct PantechCase {
    const char* name;
    uint32_t sizes[3];
    std::set<uint32_t> bad;                      // socket 0
    std::vector<uint32_t> lists[3];              // bad blocks each partition's list holds
    std::vector<std::pair<uint32_t, uint32_t>> maps;  // logical -> physical on socket 0
    bool socketFails = false;
    uint32_t blocks = kDevBlocks;
    uint32_t maxBad = kMaxBad;
};

class Pantech : public ReservedAreaTest {
protected:
    BadBlockMgr* Up(const uint32_t (&sizes)[3], const std::set<uint32_t>& bad, uint32_t blocks = kDevBlocks,
                    uint32_t maxBad = kMaxBad) {
        host.SetSetting("Pantech_Skip: Boot and DMSS Size (in blocks)", sizes[0]);
        host.SetSetting("Pantech_Skip: Data 1 Size (in blocks)", sizes[1]);
        host.SetSetting("Pantech_Skip: Data 2 Size (in blocks)", sizes[2]);
        auto p = Params(blocks);
        p.dwDevBlocks = blocks;
        p.dwMaxBadBlks = maxBad;
        BadBlockMgr* s = BuildReady(kPantech, p);
        if (s != nullptr) Report(s, {bad});
        return s;
    }
};

class PantechCases : public Pantech, public ::testing::WithParamInterface<PantechCase> {};

TEST_P(PantechCases, SystemPagesAndMapsAsWorkedOut) {
    const PantechCase& c = GetParam();
    BadBlockMgr* s = Up(c.sizes, c.bad, c.blocks, c.maxBad);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), c.socketFails ? 1u : 0u);
    if (c.socketFails) {
        EXPECT_EQ(host.FailReports()[0].mask, 1u);
        EXPECT_NE(host.EventLogText().find("on DUT4"), std::string::npos) << host.EventLogText();
    }

    auto p = Params(c.blocks);
    ImagePageInfo w = Window(p, 2);
    const Bytes src = SourceBlock(c.lists);
    const std::vector<uint32_t> none[3];
    const Bytes clean = SourceBlock(none);
    for (uint32_t i = 0; i < 8; ++i) {
        const Handed h = Pages(s, 0, i, w);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
        ASSERT_NE(h.data[0], nullptr);
        ASSERT_NE(h.data[1], nullptr);
        const Bytes want = SystemPage(src, i);
        for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(h.data[0][k], want[k]) << "page " << i << " byte " << k;
        EXPECT_EQ(Bytes(h.data[1], h.data[1] + 2112), SystemPage(clean, i)) << "page " << i;
    }
    // The next page of block 0 is the image's.
    const Handed img = Pages(s, 0, 8, w);
    EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_GANG);

    for (auto [l, ph] : c.maps) EXPECT_EQ(Translate(s, l)[0], ph) << "logical " << l;
    if (!c.socketFails) {
        for (auto [l, ph] : c.maps) EXPECT_EQ(Translate(s, l)[1], l) << "logical " << l << " on a clean socket";
    }
    ExpectNoBufferLeft();
}

std::vector<PantechCase> Cases() {
    constexpr uint32_t kNo = BadBlockMgr::kNoBlock;
    return {
        {"NoBadBlocks", {10, 20, 0}, {}, {}, {{0, 0}, {9, 9}, {384, 384}, {403, 403}}},
        {"Bad5", {10, 20, 0}, {5}, {{5}, {}, {}}, {{4, 4}, {5, 6}, {9, 10}, {384, 384}}},
        {"Bad384", {10, 20, 0}, {384}, {{}, {384}, {}}, {{9, 9}, {384, 385}, {403, 404}}},
        {"Bad5And384And390", {10, 20, 0}, {5, 384, 390}, {{5}, {384, 390}, {}}, {{5, 6}, {384, 385}, {389, 391}}},
        // Bad blocks past the last block a partition uses are not in its list.
        {"BadPastThePartitionsData", {10, 20, 0}, {200, 500}, {}, {{9, 9}, {403, 403}}},
        // Boot size 0: logical 0 is still the system block.
        {"BootSizeZero", {0, 5, 0}, {}, {}, {{0, 0}, {384, 384}}},
        // Partition 0 full: a bad block moves its last data block to 384, which is partition 1's.
        {"BootPartitionFull", {384, 5, 0}, {5}, {{5}, {}, {}}, {{4, 4}, {5, 6}, {382, 383}, {383, kNo}, {384, kNo}},
         true},
        // Partition 1 maps only below NumBlocksProgGet (1024 - 20).
        {"Data1UpToTheProgrammedBlocks", {1, 640, 0}, {1000}, {{}, {1000}, {}}, {{999, 999}, {1003, 1004}}},
        // Partition 2 on a 2048-block device.
        {"Data2On2048Blocks", {1, 1, 100}, {1024, 1030}, {{}, {}, {1024, 1030}}, {{1024, 1025}, {1029, 1031}}, false,
         2048},
    };
}

INSTANTIATE_TEST_SUITE_P(Pantech, PantechCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pantech, SystemPageStartsWithTheReversedNameAndEndsItsSectorsWithTheCheck) {
    BadBlockMgr* s = Up({10, 0, 0}, {});
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(Params(), 1);
    const Handed h = Pages(s, 0, 0, w);
    ASSERT_NE(h.data[0], nullptr);
    EXPECT_EQ(Bytes(h.data[0], h.data[0] + 8), (Bytes{'F', 'N', 'K', 'O', 'Y', 'S', '_', 'S'}));
    // Sector 1 of page 0 holds source bytes 512..1023: the record words 3, 13, 11 reversed.
    EXPECT_EQ(Bytes(h.data[0] + 528, h.data[0] + 540), (Bytes{0, 0, 0, 3, 0, 0, 0, 13, 0, 0, 0, 11}));
    // Sector 3 of page 6 holds 0xFF source bytes: 520 bytes of 0xFF and their check.
    const Handed last = Pages(s, 0, 6, w);
    ASSERT_NE(last.data[0], nullptr);
    Bytes ff(520, 0xFF), check(8);
    RS10_T3(ff.data(), check.data());
    EXPECT_EQ(Bytes(last.data[0] + 1584, last.data[0] + 2104), ff);
    EXPECT_EQ(Bytes(last.data[0] + 2104, last.data[0] + 2112), check);
}

TEST_F(Pantech, SelectionDropsTheBlocksBetweenThePartitionsDataUpToTheDeviceEnd) {
    BadBlockMgr* s = Up({10, 20, 5}, {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    for (uint32_t b : {0u, 9u, 384u, 403u}) EXPECT_EQ(host.SectorSelectedGet(1, b), 1) << b;
    for (uint32_t b : {10u, 383u, 404u, 1023u}) EXPECT_EQ(host.SectorSelectedGet(1, b), 0) << b;
    ASSERT_FALSE(s->BadBlocksReadNotify());
    // A block out of the job is a padding block: translating it is an error.
    EXPECT_EQ(Translate(s, 10), (std::vector<uint32_t>(4, BadBlockMgr::kNoBlock)));
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "553 A bad block (unused) padding sector is being translated.");
}

TEST_F(Pantech, AbsentSizesAreZero) {
    auto p = Params();
    BadBlockMgr* s = BuildReady(kPantech, p);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(host.SectorSelectedGet(1, 0), 1);
    EXPECT_EQ(host.SectorSelectedGet(1, 1), 0);
    EXPECT_EQ(host.SectorSelectedGet(1, 384), 0);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 0)[0], 0u);
}

TEST_F(Pantech, TooLongListFailsTheSocket) {
    // 508 bad blocks among partition 1's data: the list holds 507.
    std::set<uint32_t> bad;
    for (uint32_t b = 400; b < 908; ++b) bad.insert(b);
    BadBlockMgr* s = Up({1, 100, 0}, bad, kDevBlocks, 600);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_NE(host.EventLogText().find("exceeds 507 entries on DUT4"), std::string::npos) << host.EventLogText();
}

TEST_F(Pantech, HostStopAfterAFailedSocketEndsTheRead) {
    host.SetFailReportAnswer(0);
    BadBlockMgr* s = Up({384, 5, 0}, {5});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

struct PantechError {
    const char* name;
    uint32_t sizes[3];
    uint32_t mainBytes;
    const char* text;
};

class PantechErrors : public Pantech, public ::testing::WithParamInterface<PantechError> {};

TEST_P(PantechErrors, ReportAndLeaveNothingUsable) {
    const PantechError& c = GetParam();
    host.SetSetting("Pantech_Skip: Boot and DMSS Size (in blocks)", c.sizes[0]);
    host.SetSetting("Pantech_Skip: Data 1 Size (in blocks)", c.sizes[1]);
    host.SetSetting("Pantech_Skip: Data 2 Size (in blocks)", c.sizes[2]);
    BadBlockMgr* s = Build(kPantech, Params(kDevBlocks, c.mainBytes));
    ASSERT_NE(s, nullptr);
    s->Initialize();
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], std::string("553 ") + c.text);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>(4, BadBlockMgr::kNoBlock)));
    ImagePageInfo w = Window(Params(), 1);
    for (const uint8_t* d : Pages(s, 0, 0, w).data) EXPECT_EQ(d, nullptr);
    EXPECT_EQ(host.Errors().size(), 1u);
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Pantech, PantechErrors,
    ::testing::Values(PantechError{"BootTooLarge", {385, 0, 0}, 2048, "Too many bytes in Boot and DMSS Code"},
                      PantechError{"Data1TooLarge", {1, 641, 0}, 2048, "Data 1 Size too large"},
                      PantechError{"Data2TooLarge", {1, 1, 1024}, 2048, "Data 2 Size too large"},
                      PantechError{"SmallPages", {1, 1, 0}, 512,
                                   "The system block needs pages of 2048 + 64 bytes on an 8-bit device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pantech, FailedAllocationIsReportedAndEverythingTakenIsReturned) {
    for (int64_t ok = 0; ok < 12; ++ok) {
        const size_t before = host.Errors().size();
        host.FailAllocAfter(ok);
        BadBlockMgr* s = Build(kPantech, Params());
        if (s != nullptr) s->Initialize();
        host.ClearAllocFailures();
        if (s == nullptr) continue;
        ASSERT_GT(host.Errors().size(), before) << ok;
        EXPECT_EQ(host.Errors()[before].code, 553u) << ok;
        EXPECT_TRUE(s->BadBlocksReadNotify());
        DestroyAll();
    }
    ExpectNoBufferLeft();
}

}  // namespace
