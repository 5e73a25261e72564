// The MTK File Trans layout on one scheme object: maps of the worked layouts, the pages
// it writes (compared with pages derived here from the image and the expected blocks),
// its failures and its refusals.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkFixture.h"
#include "support/CaseName.h"

using namespace bbmtest;
using namespace mtktest;
using testsupport::MtkPartition;
using testsupport::MtkSettings;

namespace {

constexpr uint32_t kId = 0x63;

class FileTrans : public MtkSchemeTest {
protected:
    MtkFileTrans* Up(const std::vector<MtkPartition>& parts, Bytes img, const std::vector<std::set<uint32_t>>& bad,
                     uint32_t maxBad = kMaxBad) {
        return UpScheme(kId, MtkSettings(parts), std::move(img), bad, maxBad);
    }
};

// ---- The worked layouts ----

// Code partitions 0..9 and 10..29, the FS partition of two regions at 256 with 400 FS
// blocks (placement values 0..399), bad block 3 on socket index 1.
const std::vector<MtkPartition> kWorked = {{0, 10, 1, 0}, {10, 20, 1, 0}, {256, 512, 0, 400}};

TEST_F(FileTrans, WorkedLayoutShiftsTheCodeBlocksPastBadBlock3) {
    MtkFileTrans* s = Up(kWorked, Image(16, 256, 2, Iota(400)), {{}, {3}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(notified);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Tr(s, j)[1], j);
    for (uint32_t j = 3; j < 30; ++j) EXPECT_EQ(Tr(s, j)[1], j + 1) << j;
    for (uint32_t j = 0; j < 30; ++j) EXPECT_EQ(Tr(s, j)[0], j);
    // The pattern blocks are logical 656 and 657, at the regions' first blocks.
    EXPECT_EQ(Tr(s, 656), (std::array<uint32_t, 4>{256, 256, 256, 256}));
    EXPECT_EQ(Tr(s, 657), (std::array<uint32_t, 4>{512, 512, 512, 512}));
    // Values 0..243 fill region 0 after its pattern block, 244.. region 1.
    EXPECT_EQ(Tr(s, 256 + 243)[2], 256u + 244);
    EXPECT_EQ(Tr(s, 256 + 244)[2], 513u);

    // The code-partition list, last page of logical block 10: record 1 holds the
    // physical start of partition 2, the count is one.
    const auto list = Pages(s, 10, kPagesPerBlock - 1);
    for (int k = 0; k < 4; ++k) {
        Bytes want = ImagePage(10, kPagesPerBlock - 1);
        PutLE32(want, 8, k == 1 ? 11 : 10);
        for (uint32_t r = 2; r <= 10; ++r) PutLE32(want, 16 * (r - 1) + 8, 0);
        PutLE16(want, 160, 1);
        ExpectedV1Spare(want, false, 0);
        EXPECT_EQ(list[k], want) << "socket index " << k;
    }
    // The boot-block list: logical blocks 1..6 of every socket in each of the 8 records.
    const auto boot = Pages(s, 0, 0);
    for (int k = 0; k < 4; ++k) {
        Bytes want = ImagePage(0, 0);
        for (uint32_t g = 0; g < 8; ++g)
            for (uint32_t j = 1; j <= 6; ++j) PutLE16(want, 64 * g + 50 + 2 * (j - 1), k == 1 && j >= 3 ? j + 1 : j);
        ExpectedV1Spare(want, false, 0);
        EXPECT_EQ(boot[k], want) << "socket index " << k;
    }
}

TEST_F(FileTrans, AtMost88BadBlocksAreAllowedInTheWorkedFsArea) {
    // 244 x 2 - 400 = 88; socket 0 has 88 in the FS area (up to block 768), socket 2 89.
    std::set<uint32_t> ok;
    std::set<uint32_t> over;
    for (uint32_t b = 0; b < 88; ++b) ok.insert(300 + b);
    over = ok;
    over.insert(768);  // the block right after the last region counts
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        host.SetFailReportAnswer(answer);
        MtkFileTrans* s = Up(kWorked, Image(16, 256, 2, Iota(400)), {ok, {}, over, {}}, 100);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(notified, answer == 0);
        EXPECT_NE(Log().find("Found too many bad blocks in FS area: 89, on DUT2, max allowed is 88 \n"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(Log().find("on DUT4"), std::string::npos);
        // Go on maps every socket; stop maps none.
        EXPECT_EQ(Tr(s, 656)[0], answer == 0 ? kNone : 256u);
        DestroyAll();
    }
}

TEST_F(FileTrans, PatternPageOfARegionWith12BadBlocksHolds24) {
    std::set<uint32_t> bad;
    for (uint32_t b = 0; b < 12; ++b) bad.insert(520 + b);
    MtkFileTrans* s = Up(kWorked, Image(16, 256, 2, Iota(400)), {{}, {}, {}, bad});
    ASSERT_NE(s, nullptr);
    const auto pages = Pages(s, 657, 0);
    for (int k = 0; k < 4; ++k) {
        Bytes want = ImagePage(657, 0);
        const uint32_t v = k == 3 ? 24 : 12;
        PutLE32(want, 64, v);
        PutLE32(want, 320, v);
        ExpectedV1Spare(want, true, v);
        EXPECT_EQ(pages[k], want) << "socket index " << k;
    }
    EXPECT_EQ(pages[3][64], 0x18);
    // Only page 0 of a pattern block is written.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 657, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(FileTrans, TwoRegionPlacementAroundBadBlocks) {
    const std::vector<uint32_t> values = {0, 1, 2, 3, 4, 300, 301, 302, 303, 304};
    MtkFileTrans* s = Up({{0, 10, 1, 0}, {10, 20, 1, 0}, {256, 512, 0, 10}}, Image(16, 256, 2, values),
                         {{256, 257, 260, 512}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(Tr(s, 266)[0], 258u);
    EXPECT_EQ(Tr(s, 267)[0], 513u);
    const uint32_t bad[] = {259, 261, 262, 263, 264, 514, 515, 516, 517, 518};
    const uint32_t clean[] = {257, 258, 259, 260, 261, 513, 514, 515, 516, 517};
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(Tr(s, 256 + k)[0], bad[k]) << k;
        EXPECT_EQ(Tr(s, 256 + k)[1], clean[k]) << k;
    }
    EXPECT_EQ(Tr(s, 266)[1], 256u);
    EXPECT_EQ(Tr(s, 267)[1], 512u);
    // Region 0 of socket 0 has three bad blocks: pattern value 15.
    EXPECT_EQ(Pages(s, 266, 0)[0][64], 15);
}

// A second Initialize whose settings give more file-system regions than the first: the
// per-region buffers grow with them (the first Initialize sized them for one region), and
// the maps come out as on a scheme built with the second settings.
TEST_F(FileTrans, ASecondInitializeWithMoreRegionsGrowsTheRegionBuffers) {
    const std::vector<uint32_t> values = {0, 1, 2, 3, 4, 300, 301, 302, 303, 304};
    const std::vector<std::set<uint32_t>> bad = {{256, 257, 260, 512}, {}, {}, {}};
    MtkFileTrans* s = Up({{0, 10, 1, 0}, {10, 20, 1, 0}, {256, 256, 0, 5}}, Image(16, 256, 1, {0, 1, 2, 3, 4}), bad);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();

    for (const auto& [name, value] : MtkSettings({{0, 10, 1, 0}, {10, 20, 1, 0}, {256, 512, 0, 10}}))
        host.SetSetting(name, value);
    image = Image(16, 256, 2, values);
    host.SetImage(image);
    s->Initialize();
    Report(s, bad);
    s->BadBlocksReadNotify();
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    const uint32_t want[] = {259, 261, 262, 263, 264, 514, 515, 516, 517, 518};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(Tr(s, 256 + k)[0], want[k]) << k;
    EXPECT_EQ(Tr(s, 267)[0], 513u);
}

// ---- Block tables ----

TEST_F(FileTrans, TableOfA512BlockPartitionFillsPage0AndRespares1) {
    MtkFileTrans* s = Up({{0, 2, 1, 0}, {2, 512, 1, 1}, {768, 256, 0, 0}}, Image(4), {{}, {5}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    const auto p0 = Pages(s, 2, 0);
    const auto p1 = Pages(s, 2, 1);
    for (int k = 0; k < 4; ++k) {
        Bytes want0 = ImagePage(2, 0);
        for (uint32_t e = 0; e < 512; ++e) {
            const uint32_t logical = 3 + e;
            PutLE32(want0, 4 * e, k == 1 && logical >= 5 ? logical + 1 : logical);
        }
        ExpectedV1Spare(want0, false, 0);
        EXPECT_EQ(p0[k], want0) << k;
        Bytes want1 = ImagePage(2, 1);
        ExpectedV1Spare(want1, false, 0);
        EXPECT_EQ(p1[k], want1) << k;
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    const auto p2 = Pages(s, 2, 2, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(p2[0], ImagePage(2, 2));
}

TEST_F(FileTrans, TableEntryOfTheBlockAfterTheDeviceIsNone) {
    // Partition 2 holds blocks 1000..1023; its table's last entry names block 1024.
    Bytes img = Image(4);
    img.resize(size_t{1004} * kBlockBytes, 0x33);
    MtkFileTrans* s = Up({{0, 2, 1, 0}, {1000, 24, 1, 1}, {1024, 0, 0, 0}}, std::move(img), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    const auto p0 = Pages(s, 1000, 0);
    for (uint32_t e = 0; e < 23; ++e) EXPECT_EQ(p0[0][4 * e], static_cast<uint8_t>(1001 + e)) << e;
    EXPECT_EQ(Bytes(p0[0].begin() + 92, p0[0].begin() + 96), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(p0[0][96], ImagePage(1000, 0)[96]);
}

TEST_F(FileTrans, Block0Page0IsTheBootListEvenWhenPartition1HasATable) {
    MtkFileTrans* s = Up({{0, 10, 1, 1}, {10, 20, 1, 0}, {256, 256, 0, 0}}, Image(12), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    const Bytes page0 = Pages(s, 0, 0)[0];
    const Bytes img0 = ImagePage(0, 0);
    EXPECT_TRUE(std::equal(img0.begin(), img0.begin() + 50, page0.begin()));  // no table entries
    EXPECT_EQ(page0[50], 1);
    // Page 1 holds no entry (10 entries fit page 0) and is left as the image holds it;
    // the table of partition 1 starts nowhere else.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 0, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

// ---- Without an FS partition ----

struct NoFsCase {
    const char* name;
    MtkPartition third;
};
void PrintTo(const NoFsCase& c, std::ostream* os) { *os << c.name; }

class FileTransNoFs : public FileTrans, public ::testing::WithParamInterface<NoFsCase> {};

TEST_P(FileTransNoFs, TheWholeDeviceIsSkipMappedAndTheListCountsNone) {
    MtkFileTrans* s = Up({{0, 10, 1, 0}, {10, 20, 1, 0}, GetParam().third}, Image(12), {{3}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->m_FS_Start, kDevBlocks);
    EXPECT_EQ(Tr(s, 2)[0], 2u);
    EXPECT_EQ(Tr(s, 3)[0], 4u);
    EXPECT_EQ(Tr(s, 1000)[0], 1001u);
    const Bytes list = Pages(s, 10, kPagesPerBlock - 1)[0];
    Bytes want = ImagePage(10, kPagesPerBlock - 1);
    for (uint32_t r = 1; r <= 10; ++r) PutLE32(want, 16 * (r - 1) + 8, 0);
    PutLE16(want, 160, 0xFFFF);
    ExpectedV1Spare(want, false, 0);
    EXPECT_EQ(list, want);
}

INSTANTIATE_TEST_SUITE_P(Configurations, FileTransNoFs,
                         ::testing::Values(NoFsCase{"UnusedFsPartition", {kUnused, 0, 0, 0}},
                                           NoFsCase{"NoCodeFlag0Partition", {kUnused, 0, 1, 0}}),
                         testsupport::PrintedName());

// ---- Too many bad blocks overall ----

TEST_F(FileTrans, TooManyBadBlocksFailTheSocketAndTheAnswerDecides) {
    std::set<uint32_t> many;
    for (uint32_t b = 0; b < kMaxBad + 1; ++b) many.insert(40 + b);
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        host.SetFailReportAnswer(answer);
        MtkFileTrans* s = Up(kWorked, Image(16, 256, 2, Iota(400)), {{}, {}, many, {}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(notified, answer == 0);
        ASSERT_FALSE(host.FailReports().empty());
        EXPECT_EQ(host.FailReports().back().mask, 4);
        EXPECT_EQ(Tr(s, 5)[0], answer == 0 ? kNone : 5u);
        DestroyAll();
    }
}

// ---- Refusals and failures ----

struct RefusalCase {
    const char* name;
    std::vector<MtkPartition> parts;
    std::string error;  // empty: accepted
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FileTransRefusal : public FileTrans, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FileTransRefusal, AStructurePastTheProgrammedBlocksIsRefused) {
    const RefusalCase& c = GetParam();
    MtkFileTrans* s = Up(c.parts, Image(12), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> errors = ErrorTexts();
    if (c.error.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << (errors.empty() ? "" : errors[0]);
    }
}

// Bound: 1024 - 20 = 1004 blocks are programmed.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FileTransRefusal,
    ::testing::Values(
        RefusalCase{"ListBlockAtTheBound", {{0, 2, 1, 0}, {1004, 10, 1, 0}, {1014, 0, 0, 0}},
                    "553 Partition Address exceeds device size."},
        RefusalCase{"TableBlockAtTheBound", {{0, 2, 1, 0}, {2, 2, 1, 0}, {1004, 4, 1, 1}, {1010, 0, 0, 0}},
                    "553 Partition Address exceeds device size."},
        RefusalCase{"PatternBlockAtTheBound", {{0, 2, 1, 0}, {2, 2, 1, 0}, {512, 256, 0, 492}},
                    "553 Partition Address exceeds device size."},
        RefusalCase{"PatternBlockBelowTheBound", {{0, 2, 1, 0}, {2, 2, 1, 0}, {512, 256, 0, 0}}, ""},
        RefusalCase{"StartPastTheDevice", {{0, 2, 1, 0}, {2, 2, 1, 0}, {1025, 0, 0, 0}},
                    "553 Partition Address exceeds device size."}),
    testsupport::PrintedName());

TEST_F(FileTrans, APlacementTablePastTheImageIsRefused) {
    for (size_t cut : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(cut);
        Bytes img = Image(16, 256, 2, Iota(400));
        const size_t tableEnd = size_t{kBlockBytes} * 658 + 4 * 400;
        img.resize(tableEnd - cut);
        const size_t before = host.Errors().size();
        MtkFileTrans* s = Up(kWorked, std::move(img), {{}, {}, {}, {}});
        ASSERT_NE(s, nullptr);
        const std::vector<std::string> all = ErrorTexts();
        const std::vector<std::string> errors(all.begin() + static_cast<long>(before), all.end());
        if (cut == 0) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{"553 Image Error: map table out of range."});
            EXPECT_TRUE(notified);
        }
        DestroyAll();
    }
}

struct FsFailCase {
    const char* name;
    std::vector<uint32_t> values;
    std::set<uint32_t> bad;  // of socket index 2
    std::string line;
};
void PrintTo(const FsFailCase& c, std::ostream* os) { *os << c.name; }

class FileTransFsFail : public FileTrans, public ::testing::WithParamInterface<FsFailCase> {};

TEST_P(FileTransFsFail, TheSocketFailsAndKeepsNoBlock) {
    const FsFailCase& c = GetParam();
    const uint32_t n = static_cast<uint32_t>(c.values.size());
    MtkFileTrans* s =
        Up({{0, 2, 1, 0}, {2, 2, 1, 0}, {16, 512, 0, n}}, Image(4, 16, 2, c.values), {{}, {}, c.bad, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 4);
    for (uint32_t b : {0u, 16u, 16u + n}) {
        EXPECT_EQ(Tr(s, b)[2], kNone) << b;
        EXPECT_NE(Tr(s, b)[1], kNone) << b;
    }
}

std::vector<uint32_t> Zeros(uint32_t n) { return std::vector<uint32_t>(n, 0); }

INSTANTIATE_TEST_SUITE_P(
    Placements, FileTransFsFail,
    ::testing::Values(
        // 487 slots in the two regions with bad block 300: value 487 lies past the last one
        // (on the other sockets it is the last slot).
        FsFailCase{"ValuePastTheLastRegion", {0, 1, 2, 487}, {300},
                   "Found too many bad blocks in FS area: 1, on DUT2, max allowed is 484 \n"},
        // 252 FS blocks into region 0 with 6 bad blocks: 250 good after its pattern block.
        FsFailCase{"MoreBlocksThanTheRegionHolds", Zeros(251), {20, 21, 22, 23, 24, 25},
                   "Found too many bad blocks in FS area: 6, on DUT2, max allowed is 237 \n"}),
    testsupport::PrintedName());

TEST_F(FileTrans, ACodeBlockPushedOntoTheFsStartFailsTheSocket) {
    // Code partitions fill blocks 0..15 up to the FS area at 16; bad block 5 on socket 1.
    MtkFileTrans* s = Up({{0, 4, 1, 0}, {4, 12, 1, 0}, {16, 256, 0, 0}}, Image(4), {{}, {5}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Log().find("FS Image start after 16, on DUT3, currently 16 \n"), std::string::npos) << Log();
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 2);
    EXPECT_EQ(Tr(s, 15)[1], kNone);
    EXPECT_EQ(Tr(s, 15)[0], 15u);
    // Block 15 switched off (only 0..14 programmed) the same socket passes.
    DestroyAll();
    s = Up({{0, 4, 1, 0}, {4, 11, 1, 0}, {16, 256, 0, 0}}, Image(4), {{}, {5}, {}, {}});
    EXPECT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(Tr(s, 14)[1], 15u);
}

TEST_F(FileTrans, AnUnmappedBlockGetsNoneWithADebugLine) {
    MtkFileTrans* s = Up({{0, 2, 1, 0}, {2, 2, 1, 0}, {16, 256, 0, 0}}, Image(4), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    SimProgrammer::ClearConsole();
    EXPECT_EQ(Tr(s, 17), (std::array<uint32_t, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_NE(Console().find("unused 17 blk in 3 has called\n"), std::string::npos) << Console();
}

TEST_F(FileTrans, FailedAllocationsAreReported) {
    for (int64_t n : {0, 1, 2, 4, 5, 8}) {
        SCOPED_TRACE(n);
        const size_t before = host.Errors().size();
        host.FailAllocAfter(n + 5);  // the base's five lists first
        MtkFileTrans* s = Up(kWorked, Image(16, 256, 2, Iota(400)), {{}, {}, {}, {}});
        host.ClearAllocFailures();
        if (s == nullptr) continue;
        const std::vector<std::string> all = ErrorTexts();
        const std::vector<std::string> errors(all.begin() + static_cast<long>(before), all.end());
        EXPECT_NE(std::find(errors.begin(), errors.end(), "553 Malloc is not successful."), errors.end());
        Pages(s, 0, 0);  // nothing is written through a missing buffer
        DestroyAll();
    }
}

// ---- 16-bit devices ----

TEST_F(FileTrans, On16BitDevicesTheFieldsAreWrittenIntoTheSwappedPage) {
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        host.SetOption(8, option);
        for (const auto& [name, value] : MtkSettings({{0, 10, 1, 0}, {10, 20, 1, 0}, {256, 256, 0, 0}}))
            host.SetSetting(name, value);
        image = Image(12);
        host.SetImage(image);
        auto* s = dynamic_cast<MtkFileTrans*>(BuildReady(kId, Params(kDevBlocks, kMainBytes / 2, 16)));
        ASSERT_NE(s, nullptr);
        Report(s, {{}, {}, {}, {}});
        s->BadBlocksReadNotify();
        const Bytes page = Pages(s, 0, 0)[0];
        // Block 1 at bytes 50, 51 of record 0: little-endian in the swapped page.
        EXPECT_EQ(page[50], option == 0 ? 0 : 1);
        EXPECT_EQ(page[51], option == 0 ? 1 : 0);
        EXPECT_EQ(page[0], ImagePage(0, 0)[0]);
        EXPECT_EQ(page[49], ImagePage(0, 0)[49]);
        DestroyAll();
    }
}

}  // namespace
