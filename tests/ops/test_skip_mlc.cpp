// The MLC skips: the skip layout with pages of logical block 0 left erased (MLC, MLC2,
// MLC4, MLC5) or with every blank page left erased while programming (MLC3).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "OpsRig.h"
#include "SkipCases.h"

using namespace skipcases;

namespace {

// Blocks of 128 pages, so that pages 126 and 127 exist.
Geometry Mlc128() {
    Geometry g;
    g.pagesPerBlock = 128;
    g.imgBlocks = 4;
    return g;
}

struct MlcRow {
    const char* label;
    uint32_t id;
    const char* file;  // in its error reports
    const char* dtorLine;
    std::set<uint32_t> dropped;  // pages of logical block 0 left erased
};

const MlcRow kMlcRows[] = {
    {"MLC", 0x62, "BBMgr_Skip_MLC", "BBMgr_Skip_MLC: dtor\n", {2, 3, 4, 5, 126, 127}},
    {"MLC2", 0x8a, "BBMgr_Skip_MLC2", "BBMgr_Skip_MLC2: dtor\n", {4, 5, 6, 7, 8, 9, 126, 127}},
    {"MLC4", 0xb0, "BBMgr_Skip_MLC4", "BBMgr_Skip_MLC4: dtor\n", {4, 5, 6, 7, 8, 9, 126, 127}},
    {"MLC5", 0xba, "BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5: dtor\n", {4, 5, 6, 7, 8, 9, 126, 127}},
    {"MLC3", 0x8b, "BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3: dtor\n", {}},
};

std::string RowName(const ::testing::TestParamInfo<MlcRow>& i) { return i.param.label; }
void PrintTo(const MlcRow& r, std::ostream* os) { *os << r.label; }

class MlcFamily : public ::testing::TestWithParam<MlcRow> {
protected:
    SkipSchemeCase c;
};

TEST_P(MlcFamily, LaysTheImageOutAsTheSkipScheme) {
    Geometry g;  // this device
    ASSERT_NE(c.Build(GetParam().id, g), nullptr);
    c.Report({{3, 4, 10}, {}, {1, 2, 500, 1003}, {1023}});
    EXPECT_EQ(c.scheme->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(c.scheme->NumBlocksReadGet(), 1004u);
    for (uint32_t l = 0; l < 1004; ++l) {
        uint32_t phys[4] = {};
        c.scheme->BlockNumTranslate(l, phys);
        for (int s = 0; s < 4; ++s) ASSERT_EQ(phys[s], ReferenceSkip(l, 0, c.bad[s])) << "logical " << l << " socket " << s;
    }
    EXPECT_TRUE(c.host().Errors().empty());
    // A smaller image is programmed whole.
    g.imgBlocks = 30;
    ASSERT_NE(c.Build(GetParam().id, g), nullptr);
    EXPECT_EQ(c.scheme->NumBlocksProgGet(), 30u);
}

TEST_P(MlcFamily, BlockPastTheDeviceEndIsError40FromItsOwnFile) {
    ASSERT_NE(c.Build(GetParam().id, Geometry{}), nullptr);
    c.Report({{}, {512}, {}, {}});
    uint32_t phys[4] = {};
    c.scheme->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[1], 1024u);
    ASSERT_EQ(c.host().Errors().size(), 1u);
    const auto e = c.host().Errors().front();
    EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    EXPECT_EQ(e.file, GetParam().file);
    EXPECT_FALSE(e.hasText);
}

TEST_P(MlcFamily, DropsExactlyItsPagesOfLogicalBlockZeroWhenProgramming) {
    const Geometry g = Mlc128();
    ASSERT_NE(c.Build(GetParam().id, g), nullptr);
    c.Report({{1}, {}, {2, 3}, {}});  // wherever logical block 0 lands, its pages are dropped
    // An image without blank pages, so that only the fixed pages are dropped.
    std::vector<unsigned char> image(size_t{g.imgBlocks} * g.pagesPerBlock * g.PageBytes(), 0x3C);
    ImagePageInfo win = WindowOver(image);
    for (uint32_t blk = 0; blk < 2; ++blk)
        for (uint32_t page = 0; page < g.pagesPerBlock; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
            unsigned char* data[4] = {};
            c.scheme->PageDataGet(blk, page, mode, data, win);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            const bool dropped = blk == 0 && GetParam().dropped.count(page) != 0;
            unsigned char* const want = dropped ? nullptr : image.data() + (size_t{blk} * g.pagesPerBlock + page) * g.PageBytes();
            for (int s = 0; s < 4; ++s) ASSERT_EQ(data[s], want) << "block " << blk << " page " << page << " socket " << s;
            // Reading and its comparisons see every image page.
            unsigned char* read = nullptr;
            c.scheme->PageDataGetRead(blk, page, read, win);
            EXPECT_EQ(read, image.data() + (size_t{blk} * g.pagesPerBlock + page) * g.PageBytes());
        }
    EXPECT_TRUE(c.host().Errors().empty());
}

TEST_P(MlcFamily, DestructorNamesTheClassBeforeTheBase) {
    ASSERT_NE(c.Build(GetParam().id, Geometry{}), nullptr);
    SimProgrammer::ClearConsole();
    c.Destroy();
    const std::string text = SimProgrammer::ConsoleText();
    const size_t own = text.find(GetParam().dtorLine);
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("BadBlockMgr: dtor", own), std::string::npos) << text;
    EXPECT_EQ(text.find("BBMgr_Skip: dtor"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcFamily, ::testing::ValuesIn(kMlcRows), RowName);

// ---- MLC3 ----

// A host that names no current operation.
class NoCurrentOpHost : public SimHost {
public:
    int* CurrentOpGet() override { return nullptr; }
};

struct BlankRow {
    const char* label;
    Geometry geometry;
    int currentOp;        // -1: the host names none
    int offByteOffset;    // page byte set to 0xFE, -1: the page is all 0xFF
    bool programmed;
};

Geometry Bus16() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    g.busWidth = 16;
    return g;
}

const BlankRow kBlankRows[] = {
    {"BlankPageWhileProgramming", Geometry{}, 3, -1, false},
    {"OneFEAtTheFirstByte", Geometry{}, 3, 0, true},
    {"OneFEAtTheLastMainByte", Geometry{}, 3, 2047, true},
    {"OneFEInTheSpareArea", Geometry{}, 3, 2048, true},
    {"OneFEAtTheLastSpareByte", Geometry{}, 3, 2111, true},
    {"BlankPageWhileVerifying", Geometry{}, 5, -1, true},
    {"BlankPageOfTheHostsVerify", Geometry{}, 10, -1, true},
    {"BlankPageWhileReading", Geometry{}, 6, -1, true},
    {"BlankPageWithoutCurrentOp", Geometry{}, -1, -1, true},
    // 16-bit bus: the whole page (main and spare words, two bytes each) is compared.
    {"Bus16BlankPage", Bus16(), 3, -1, false},
    {"Bus16FEPastHalfThePage", Bus16(), 3, 1056, true},
    {"Bus16FEAtTheLastByte", Bus16(), 3, 2111, true},
};

void PrintTo(const BlankRow& r, std::ostream* os) { *os << r.label; }

class Mlc3Blank : public ::testing::TestWithParam<BlankRow> {
protected:
    NoCurrentOpHost noOpHost;  // outlives the scheme built on it
    SkipSchemeCase c;
};

TEST_P(Mlc3Blank, DropsOnlyAWhollyBlankPageWhileProgramming) {
    const BlankRow& r = GetParam();
    Geometry g = r.geometry;
    g.imgBlocks = 2;
    SimHost* schemeHost = r.currentOp < 0 ? &noOpHost : nullptr;
    if (r.currentOp >= 0) c.host().SetCurrentOp(r.currentOp);
    ASSERT_NE(c.Build(0x8b, g, schemeHost), nullptr);
    ASSERT_EQ(g.PageBytes(), 2112u);
    std::vector<unsigned char> image(size_t{g.imgBlocks} * g.pagesPerBlock * g.PageBytes(), 0x00);
    unsigned char* page = image.data() + (size_t{1} * g.pagesPerBlock + 5) * 2112;  // logical 1, page 5
    std::memset(page, 0xFF, 2112);
    if (r.offByteOffset >= 0) page[r.offByteOffset] = 0xFE;
    ImagePageInfo win = WindowOver(image);
    SimProgrammer::ClearConsole();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    c.scheme->PageDataGet(1, 5, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data[s], r.programmed ? page : nullptr) << s;
    const std::string console = SimProgrammer::ConsoleText();
    EXPECT_EQ(console.find("Page Skip on Blk = 1, Page = 5\n") != std::string::npos, !r.programmed) << console;
    // The neighbouring page holds data and is programmed.
    c.scheme->PageDataGet(1, 4, mode, data, win);
    EXPECT_EQ(data[0], page - 2112);
    EXPECT_TRUE(c.host().Errors().empty());
    EXPECT_TRUE(noOpHost.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, Mlc3Blank, ::testing::ValuesIn(kBlankRows),
                         [](const ::testing::TestParamInfo<BlankRow>& i) { return std::string(i.param.label); });

TEST(Mlc3Window, PageOutsideTheWindowIsError40AndNothingIsRead) {
    SkipSchemeCase c;
    Geometry g;
    g.imgBlocks = 2;
    ASSERT_NE(c.Build(0x8b, g), nullptr);
    std::vector<unsigned char> image(size_t{64} * 2112, 0xFF);  // one block only
    ImagePageInfo win = WindowOver(image);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    c.scheme->PageDataGet(1, 0, mode, data, win);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data[s], nullptr);
    EXPECT_EQ(c.ErrorCount(ERR_OUT_OF_BLOCKS), 1u);
}

// ---- End to end: MLC on four sockets ----

using namespace opstest;

class MlcJob : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

TEST_P(MlcJob, ProgramsTheSkipLayoutWithPagesTwoToFiveOfTheFirstBlockErased) {
    rig.host().SetSetting("Bad block handling type", 0x62);
    rig.MarkBad(1, {1, 2});
    rig.MarkBad(2, {5, 17, 18, 19});
    rig.MarkBad(3, {39});
    // Host socket 4 has no bad blocks.
    rig.SetImage(MakeImage(40));
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
    // Logical block 0 lies on block 0 of every socket (a bad block 0 fails the socket).
    const auto layout = [this](int s, uint32_t b, uint32_t p) {
        SimNand::PageData want = rig.ExpectedPage(s, b, p);
        if (b == 0 && p >= 2 && p <= 5) want.fill(0xFF);
        return want;
    };
    EXPECT_TRUE(EveryPageMatches(rig, layout));
    // Verify leaves the erased pages alone: they get no data.
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(TearsDownCleanly(rig));
}

INSTANTIATE_TEST_SUITE_P(Paths, MlcJob, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
