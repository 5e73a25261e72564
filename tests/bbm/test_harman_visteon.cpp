// The Harman, Humax and Visteon layouts: the Harman V2 valid-page counts (which settings
// are read and which pages of a partition's last data block are handed out), the Harman
// shortage line, the 256-partition Visteon settings and tail, and the Visteon UBI bound:
// partitions from the first MTD block on never fail a socket and never spill past End,
// its page data per socket, its error 40 and its debug lines.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PartitionSchemeUtil.h"
#include "schemes/multipartition/MpfCore.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;
using testsupport::PartitionRange;
using testsupport::PartitionSettings;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHarmanV2 = 0xDD;
constexpr uint32_t kVisteon = 0x109;
constexpr uint32_t kVisteonUbi = 0x114;

class LayoutTest : public PartitionSchemeTest {
protected:
    std::vector<std::string> Queried(const std::string& part) const {
        std::vector<std::string> v;
        for (const std::string& n : host.QueriedSettings())
            if (n.find(part) != std::string::npos) v.push_back(n);
        return v;
    }
    std::vector<std::string> LinesStarting(const char* head) const {
        std::vector<std::string> v;
        for (const std::string& l : host.EventLog())
            if (l.rfind(head, 0) == 0) v.push_back(l);
        return v;
    }
    // The host's window over image blocks first .. first + blocks - 1, each byte numbered.
    void MakeImage(uint32_t first, uint32_t blocks) {
        image.resize(size_t{blocks} * kBlockBytes);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + i / kPageBytes);
        winFirst = first;
        win = ImagePageInfo{};
        win.beg_data_p = image.data();
        win.end_data_p = image.data() + image.size() - 1;
        win.offset_lo = first * kBlockBytes;
    }
    unsigned char* ImagePage(uint32_t blk, uint32_t page) {
        return image.data() + (size_t{blk - winFirst} * kPagesPerBlock + page) * kPageBytes;
    }
    uint32_t winFirst = 0;
    std::vector<uint8_t> image;
    ImagePageInfo win{};
};

// ---- Harman V2: valid-page counts ----

// Six used partitions; partition 6 = Start 200, Length 3.
std::vector<PartitionRange> SixPartitions() {
    return {{0, 9, 5}, {10, 19, 5}, {20, 29, 5}, {30, 39, 5}, {40, 59, 10}, {200, 209, 3}};
}

TEST_F(LayoutTest, HarmanV2ReadsValidPageCountsFromTheFifthUsedPartitionOn) {
    // Four used: no count is read, every page of each last data block is handed out.
    Set(PartitionSettings({{0, 9, 5}, {10, 19, 5}, {20, 29, 5}, {30, 39, 5}}));
    host.SetSetting("QMP Partition 4 validpagecnt", 1);
    BadBlockMgr* s = BuildReady(kHarmanV2, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_TRUE(Queried("validpagecnt").empty());
    MakeImage(34, 1);
    for (uint32_t page = 0; page < kPagesPerBlock; ++page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        unsigned char* data[4] = {};
        s->PageDataGet(34, page, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        ASSERT_EQ(data[0], ImagePage(34, page)) << page;
    }

    // Six used: partitions 5 and 6 are read, a missing one is reported by name.
    host.ClearLogs();
    Set(PartitionSettings(SixPartitions()));
    host.SetSetting("QMP Partition 6 validpagecnt", 150);
    s->Initialize();
    EXPECT_EQ(Queried("validpagecnt"),
              (std::vector<std::string>{"QMP Partition 5 validpagecnt", "QMP Partition 6 validpagecnt"}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Missing parameter: QMP Partition 5 validpagecnt"});

    // A hole at partition 3 ends the count there: nothing is read.
    host.ClearLogs();
    std::vector<PartitionRange> holed = SixPartitions();
    holed[2] = {kNone, kNone, 0};
    Set(PartitionSettings(holed));
    s->Initialize();
    EXPECT_TRUE(Queried("validpagecnt").empty());
}

struct ValidPageCase {
    const char* name;
    uint32_t count;       // valid-page count of partition 6
    uint32_t firstUnset;  // first page of block 202 not handed out (64: all handed out)
};
void PrintTo(const ValidPageCase& c, std::ostream* os) { *os << c.name; }
class HarmanV2Pages : public LayoutTest, public ::testing::WithParamInterface<ValidPageCase> {};

TEST_P(HarmanV2Pages, TheLastDataBlockStopsAfterItsValidPages) {
    const ValidPageCase& c = GetParam();
    Set(PartitionSettings(SixPartitions()));
    host.SetSetting("QMP Partition 5 validpagecnt", 0xFFFFFFFFu);  // every page of block 49 written
    host.SetSetting("QMP Partition 6 validpagecnt", c.count);
    BadBlockMgr* s = BuildReady(kHarmanV2, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t blk : {49u, 200u, 201u, 202u, 203u}) {
        MakeImage(blk, 1);
        for (uint32_t page = 0; page < kPagesPerBlock; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
            unsigned char* data[4] = {};
            s->PageDataGet(blk, page, mode, data, win);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            const bool handed = blk != 202 || page < c.firstUnset;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(data[k], handed ? ImagePage(blk, page) : nullptr) << blk << "/" << page << " socket " << k;
            // Reading back compares against the image, valid pages or not.
            unsigned char* read = nullptr;
            s->PageDataGetRead(blk, page, read, win);
            ASSERT_EQ(read, ImagePage(blk, page)) << blk << "/" << page;
        }
    }
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

// 150 - 2 x 64 = 22: pages 0..22 of block 202 are written.
INSTANTIATE_TEST_SUITE_P(Counts, HarmanV2Pages,
                         ::testing::Values(ValidPageCase{"Count150", 150, 23}, ValidPageCase{"Count128", 128, 1},
                                           ValidPageCase{"Count190", 190, 63}, ValidPageCase{"Count191", 191, 64},
                                           ValidPageCase{"Count192", 192, 64}, ValidPageCase{"Count100", 100, 64}),
                         testsupport::PrintedName{});

TEST_F(LayoutTest, HarmanLayoutsReportAShortSocketOnTheirDutLine) {
    for (uint32_t id : {0xBEu, kHarmanV2}) {
        host.ClearLogs();
        Set(PartitionSettings({{0, 9, 5}, {10, 19, 5}}));
        BadBlockMgr* s = BuildReady(id, Params());
        ASSERT_NE(s, nullptr);
        Report(s, {{}, {}, Blocks(12, 6), {}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        EXPECT_EQ(LinesStarting("Not enough"), std::vector<std::string>{"Not enough blocks in partition 1 on DUT2 \n"});
        ASSERT_EQ(host.FailReports().size(), 1u);
        EXPECT_EQ(host.FailReports()[0].mask, 0x4);
        uint32_t phys[4] = {};
        s->BlockNumTranslate(14, phys);
        EXPECT_EQ(phys[2], 20u);  // past End, into the following blocks
        EXPECT_EQ(phys[0], 14u);
    }
}

// ---- Visteon: 256 partitions ----

TEST_F(LayoutTest, VisteonReadsAll768SettingsAndSwitchesTheTailOffThroughTheFirstUnused) {
    std::vector<PartitionRange> parts;
    for (uint32_t i = 0; i < 20; ++i) parts.push_back({i * 20, i * 20 + 19, 15});
    Set(PartitionSettings(parts, "QMP", 256));
    host.SelectAll(1, true);
    auto* s = dynamic_cast<MpfScheme<256>*>(BuildReady(kVisteon, Params()));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    const std::vector<std::string> names = Queried("QMP Partition ");
    EXPECT_EQ(names.size(), 768u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 768u);
    EXPECT_EQ(names.back(), "QMP Partition 256 Length");
    EXPECT_EQ(host.SelectApplyCount(), 256);
    // Partition 20's data ends at 395; partition 21 carries the tail from the device end.
    EXPECT_EQ(s->m_dwPartitionGap[20], kDevBlocks - 395);
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(host.Selected(1, b), b < 400 && b % 20 < 15) << b;
    Report(s, {{}, {}, {}, {381, 382}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[3][381], 383u);
    EXPECT_EQ(s->m_dwBlockMap[3][394], 396u);
    EXPECT_EQ(s->m_dwBlockMap[3][395], 397u);
    EXPECT_EQ(s->m_dwBlockMap[0][395], 395u);
    EXPECT_EQ(s->m_dwBlockMap[3][400], kNone);
    EXPECT_TRUE(host.FailReports().empty());
}

// ---- Visteon UBI: the bounded walk ----

struct UbiCase {
    const char* name;
    bool mtd1Set;  // "MTD1 Start block" = 512, else absent (0)
    PartitionRange part;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    std::vector<std::string> lines;       // event-log lines of interest, in order
    uint8_t failMask;
};
void PrintTo(const UbiCase& c, std::ostream* os) { *os << c.name; }
class VisteonUbiWalk : public LayoutTest, public ::testing::WithParamInterface<UbiCase> {};

TEST_P(VisteonUbiWalk, NoBlockPastEndAndOnlyBelowTheUbiAreaAFailure) {
    const UbiCase& c = GetParam();
    Set(PartitionSettings({{0, 9, 5}, c.part}, "QMP", 256));
    if (c.mtd1Set) host.SetSetting("MTD1 Start block", 512);
    auto* s = dynamic_cast<MpfScheme<256>*>(BuildReady(kVisteonUbi, Params()));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    Report(s, c.bad);
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (int k = 0; k < 4; ++k) {
        const std::set<uint32_t> bad = c.bad[size_t(k)];
        for (uint32_t b = 0; b < kDevBlocks; ++b) {
            uint32_t want = kNone;
            if (b < 10)
                want = testsupport::KthUnlisted(0, 10, bad, b, false);
            else if (b >= c.part.start && b <= c.part.end)
                want = testsupport::KthUnlisted(c.part.start, c.part.end - c.part.start + 1, bad, b - c.part.start, false);
            if (want == testsupport::kNoReplacement) want = kNone;
            ASSERT_EQ(s->m_dwBlockMap[k][b], want) << "socket " << k << " logical " << b;
        }
    }
    std::vector<std::string> lines;
    for (const std::string& l : host.EventLog())
        if (l.rfind("Not enough", 0) == 0 || l.rfind("UBI", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    const uint8_t mask = FailMask();
    EXPECT_EQ(host.FailReports().size(), size_t(__builtin_popcount(c.failMask)));
    EXPECT_EQ(mask, c.failMask);
}

// Ten bad blocks in a partition of 101 blocks with 95 data blocks: 91 good, logical
// Start + 91 .. End without a block, four of them data blocks.
INSTANTIATE_TEST_SUITE_P(
    Walks, VisteonUbiWalk,
    ::testing::Values(
        UbiCase{"InTheUbiArea", true, {600, 700, 95}, {{}, Blocks(640, 10), {}, {}},
                {"UBI partition 1 on SKT 3: 4 data blocks not written \n"}, 0},
        UbiCase{"BelowTheUbiArea", true, {100, 200, 95}, {{}, Blocks(140, 10), {}, {}},
                {"Not enough blocks in partition 1 on SKT 3 \n"}, 0x2},
        UbiCase{"BelowTheUbiAreaOnTwoSockets", true, {100, 200, 95}, {Blocks(100, 7), {}, {}, {150, 152, 154, 156, 158, 160, 162}},
                {"Not enough blocks in partition 1 on SKT 4 \n", "Not enough blocks in partition 1 on SKT 1 \n"}, 0x9},
        UbiCase{"WithoutMtd1NothingFails", false, {100, 200, 95}, {{}, Blocks(140, 10), {}, {}},
                {"UBI partition 1 on SKT 3: 4 data blocks not written \n"}, 0},
        UbiCase{"SparesEnough", true, {600, 700, 95}, {Blocks(600, 6), {}, {}, {700}}, {}, 0},
        UbiCase{"BadPastEndDoNotCount", true, {600, 700, 95}, {{}, {}, Blocks(701, 20), {}}, {}, 0}),
    testsupport::PrintedName{});

TEST_F(LayoutTest, VisteonUbiWritesNothingOnASocketWithoutABlockAndTheImageElsewhere) {
    Set(PartitionSettings({{600, 700, 95}}, "QMP", 256));
    host.SetSetting("MTD1 Start block", 512);
    BadBlockMgr* s = BuildReady(kVisteonUbi, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, Blocks(610, 10), {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    MakeImage(600, 101);
    for (uint32_t blk : {600u, 690u, 691u, 694u, 700u}) {
        for (uint32_t page : {0u, 63u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            unsigned char* data[4] = {};
            s->PageDataGet(blk, page, mode, data, win);
            const bool gap = blk >= 691;
            EXPECT_EQ(mode, gap ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG) << blk;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(data[k], gap && k == 1 ? nullptr : ImagePage(blk, page)) << blk << " socket " << k;
            uint32_t phys[4] = {};
            s->BlockNumTranslate(blk, phys);
            EXPECT_EQ(phys[1] == kNone, gap) << blk;
        }
    }
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();

    // Outside the device or the block: error 40 and nothing handed out.
    for (auto [blk, page] : {std::pair<uint32_t, uint32_t>{kDevBlocks, 0}, {0, kPagesPerBlock}, {kNone, kNone}}) {
        host.ClearLogs();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        unsigned char* data[4] = {image.data(), image.data(), image.data(), image.data()};
        s->PageDataGet(blk, page, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        for (const unsigned char* d : data) EXPECT_EQ(d, nullptr) << blk << "/" << page;
        const auto e = host.Errors();
        ASSERT_EQ(e.size(), 1u) << blk << "/" << page;
        EXPECT_EQ(e[0].code, ERR_OUT_OF_BLOCKS);
        EXPECT_FALSE(e[0].hasText);
        EXPECT_EQ(e[0].file, "BBMgr_Visteon_UBI");
    }
}

TEST_F(LayoutTest, VisteonUbiDebugLines) {
    Set(PartitionSettings({{10, 19, 5}, {600, 609, 8}}, "QMP", 256));
    host.SetSetting("MTD1 Start block", 0x200);
    host.SetSetting("MTD3 Start block", 0x3A0);
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kVisteonUbi, Params());
    ASSERT_NE(s, nullptr);
    // From partition 256 down: the first unused one after the used ones, partition 2,
    // then partition 1 with its gap below it; then the MTD blocks that are set.
    char pad2[32];
    std::snprintf(pad2, sizeof pad2, "m_dwPad[2]=%x\n", unsigned(kDevBlocks - 608));
    const std::string want = std::string(pad2) + "PassCCCCC\nPassCCCCC\nm_dwPad[0]=a\nm_MTD1_StartBLK=200\nm_MTD3_StartBLK=3a0\n";
    const std::string c = Console();
    ASSERT_GE(c.size(), want.size()) << c;
    EXPECT_EQ(c.substr(c.size() - want.size()), want) << c;
    // Socket index 0 (host socket 4): 601..603 bad, so logical 607..609 have no block; the
    // line names socket 3 whatever the socket. Data block 607 is lost.
    Report(s, {Blocks(601, 3), {}, {}, {}});
    host.ClearLogs();
    SimProgrammer::ClearConsole();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(Console(), "m_dwBlockMap[3][25f]=ffffffff\nm_dwBlockMap[3][260]=ffffffff\n"
                         "m_dwBlockMap[3][261]=ffffffff\n");
    EXPECT_EQ(LinesStarting("UBI"),
              std::vector<std::string>{"UBI partition 1 on SKT 4: 1 data blocks not written \n"});
    EXPECT_TRUE(host.FailReports().empty());
}

}  // namespace
