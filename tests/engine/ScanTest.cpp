// Bad-block discovery on devices with bad blocks at different places per socket: the
// factory-mark scan and its options, scheme mark tables, the scheme's own scan styles,
// and the power-down rescan with its consistency check.
#include <array>
#include <map>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

namespace {

constexpr uint32_t kSpare0 = SimNand::kMainBytes;  // first spare byte: this device's mark

// The table as expected: block -> socket mask, all other blocks 0.
void ExpectTable(const unsigned char* table, const std::map<uint32_t, uint8_t>& bad) {
    for (uint32_t b = 0; b < SimNand::kBlocks; ++b) {
        const auto it = bad.find(b);
        const uint8_t want = it == bad.end() ? 0 : it->second;
        EXPECT_EQ(table[b], want) << "block " << b;
    }
}

// The test scheme answering `style`, with "bad block detection" `detection`.
void UseSchemeStyle(EngineRig& rig, uint32_t detection, BadBlockMgr::BB_QUERY_STYLE_E style) {
    rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
    rig.Host().SetSetting("bad block detection", detection);
    Cfg().style = style;
}

TEST(EngineScan, FactoryMarksAtDifferentPlacesPerSocket) {
    EngineRig rig;
    rig.FactoryBad(0, 5);
    rig.FactoryBad(0, 700);
    rig.FactoryBad(1, 1023);
    rig.FactoryBad(2, 0);
    rig.FactoryBad(3, 5);
    rig.FactoryBad(3, 6);
    // A mark on the second page only, any non-erased value.
    rig.MarkByte(1, 300, 1, kSpare0, 0x7F);
    // Not marks: a byte beside the mark, and the last page.
    rig.MarkByte(2, 301, 0, kSpare0 + 1, 0x00);
    rig.MarkByte(3, 302, 63, kSpare0, 0x00);
    StdNand& e = rig.Start();
    e.PowerUp();
    ExpectTable(e.PrimaryTable(), {{0, 0x4}, {5, 0x9}, {6, 0x8}, {300, 0x2}, {700, 0x1}, {1023, 0x2}});
    EXPECT_TRUE(rig.Fails().empty());
    EXPECT_TRUE(rig.ConsoleHas("StdNand::BadBlockMemUpdate(): read 0x7F on blk 300, page 1 on DUT2"));
}

TEST(EngineScan, MarkPagesFromTheDeviceRecord) {
    EngineRig rig;
    rig.parms.alg_flags = (1u << 6) | (1u << 4);  // pages 0 and 63
    rig.MarkByte(0, 10, 63, kSpare0, 0x00);
    rig.MarkByte(1, 11, 1, kSpare0, 0x00);  // page 1 is no mark page now
    rig.MarkByte(2, 12, 0, kSpare0, 0x00);
    StdNand& e = rig.Start();
    EXPECT_EQ(e.NumBBMarkPages(), 2u);
    EXPECT_EQ(e.GetRealBBMarkPage(0, 0), 0u);
    EXPECT_EQ(e.GetRealBBMarkPage(1, 0), 63u);
    // An index past the mark pages (not only past 4) is said and answered as the index.
    EXPECT_FALSE(rig.ConsoleHas("GetRealBBMarkPage non right condition met!\n"));
    EXPECT_EQ(e.GetRealBBMarkPage(2, 0), 2u);
    EXPECT_TRUE(rig.ConsoleHas("GetRealBBMarkPage non right condition met!\n"));
    EXPECT_EQ(e.GetBBMarkPages(63), 1u);
    EXPECT_EQ(e.GetBBMarkPages(1), 0u);
    e.PowerUp();
    ExpectTable(e.PrimaryTable(), {{10, 0x1}, {12, 0x4}});
}

TEST(EngineScan, MarkPositionSetting) {
    EngineRig rig;
    rig.Host().SetSetting("BB: mark position", 5);
    rig.MarkByte(0, 20, 0, kSpare0 + 5, 0x00);
    rig.MarkByte(1, 21, 0, kSpare0, 0x00);
    StdNand& e = rig.Start();
    e.PowerUp();
    ExpectTable(e.PrimaryTable(), {{20, 0x1}});
}

TEST(EngineScan, ZeroMarkMeansBadWithTheDeviceOption) {
    EngineRig rig;
    rig.parms.alg_flags = 1u << 7;
    rig.MarkByte(0, 30, 0, kSpare0, 0x00);
    rig.MarkByte(1, 31, 0, kSpare0, 0x5A);  // neither 0x00 nor erased: good here
    rig.MarkByte(3, 32, 1, kSpare0, 0x00);
    StdNand& e = rig.Start();
    e.PowerUp();
    ExpectTable(e.PrimaryTable(), {{30, 0x1}, {32, 0x8}});
}

struct TableCase {
    const char* name;
    std::vector<uint16_t> table;
    // (socket, spare byte) set to 0x00 in block 40 page 0, and the sockets marked
    std::vector<std::pair<int, uint32_t>> zeros;
    uint8_t marked;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// 63 skipped spare words, then `tail` from the last spare word (index 63) on.
std::vector<uint16_t> SpareLongTable(std::vector<uint16_t> tail) {
    std::vector<uint16_t> t(SimNand::kPageBytes - SimNand::kMainBytes - 1, 0);
    t.insert(t.end(), tail.begin(), tail.end());
    if (tail.empty()) t.push_back(0);  // the spare area's last word, and no end after it
    return t;
}

class EngineSpecialTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(EngineSpecialTable, MarksTheBlockWhereTheTableSays) {
    const TableCase& c = GetParam();
    EngineRig rig;
    rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
    Cfg().specialTable = c.table.data();
    for (auto [s, off] : c.zeros) rig.MarkByte(s, 40, 0, kSpare0 + off, 0x00);
    StdNand& e = rig.Start();
    e.PowerUp();
    if (c.marked != 0)
        ExpectTable(e.PrimaryTable(), {{40, c.marked}});
    else
        ExpectTable(e.PrimaryTable(), {});
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineSpecialTable,
    ::testing::Values(
        // The first spare word marks the block.
        TableCase{"FirstWordAny", {2, 0, 0, 0, 0, 0, 15}, {{0, 0}, {1, 1}, {3, 0}}, 0x9},
        // Both words must be non-erased.
        TableCase{"BothWordsAll", {1, 1, 15}, {{0, 0}, {0, 1}, {1, 0}, {2, 1}}, 0x1},
        // Either of two positions after a skipped one.
        TableCase{"SkipThenAny", {0, 4, 4, 15}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0x6},
        // A table that ends before any position marks nothing.
        TableCase{"OnlySkips", {0, 0, 15}, {{0, 0}, {1, 1}}, 0},
        // The last spare byte is the last position looked at: entries after the spare
        // area (here an "all" one that the erased bytes beyond would fail) are not used.
        TableCase{"EntriesAfterTheSpareAreaAreNotUsed", SpareLongTable({2, 1, 15}), {{1, 63}}, 0x2},
        // A table without its end stops at the spare area's end.
        TableCase{"NoEndStopsAtTheSpareEnd", SpareLongTable({}), {{0, 63}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineScanStyles, TablePagesReadBackFromEverySocket) {
    EngineRig rig;
    UseSchemeStyle(rig, 1, BadBlockMgr::BBMARK_TABLE);
    Cfg().tablePages = {{1020, 0}, {1021, 3}};
    Cfg().giveBBInfo = true;
    Cfg().bbInfo.assign(1024, 0);
    Cfg().bbInfo[9] = 0x2;
    rig.FactoryBad(0, 5);  // the scheme's table decides: the factory mark is not scanned
    for (int s = 0; s < 4; ++s) {
        rig.MarkByte(s, 1020, 0, 0, static_cast<uint8_t>(0x10 + s));
        rig.MarkByte(s, 1020, 0, 2111, static_cast<uint8_t>(0x20 + s));
        rig.MarkByte(s, 1021, 3, 7, static_cast<uint8_t>(0x30 + s));
    }
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.EventLogHas("BBM Use BBMARK_TABLE BB mark style"));
    e.PowerUp();
    ASSERT_EQ(Cfg().tableSeen.size(), 2u);
    for (int s = 0; s < 4; ++s) {
        const auto& first = Cfg().tableSeen[0][s];
        ASSERT_EQ(first.size(), 2112u);
        EXPECT_EQ(first[0], 0x10 + s);
        EXPECT_EQ(first[1], 0xFF);
        EXPECT_EQ(first[2111], 0x20 + s);
        EXPECT_EQ(Cfg().tableSeen[1][s][7], 0x30 + s);
        EXPECT_EQ(Cfg().tableSeen[1][s][0], 0xFF);
    }
    ExpectTable(e.PrimaryTable(), {{9, 0x2}});
    EXPECT_TRUE(rig.Fails().empty());
}

TEST(EngineScanStyles, PageCheckComparesWhatTheSchemeExpects) {
    EngineRig rig;
    UseSchemeStyle(rig, 1, BadBlockMgr::BBMARK_PAGECHECK);
    Cfg().markNumPages = [](int blk) { return blk == 3 ? 1 : 0; };
    Cfg().markQuery = [](int, int, int& page, uint16_t* expected, uint16_t* mask) {
        page = 2;
        for (int k = 0; k < 2112; ++k) {
            expected[k] = 0xFFFF;
            mask[k] = 0xFFFF;  // not compared
        }
        expected[0] = 0x00A5;
        mask[0] = 0xFF00;
    };
    Cfg().giveBBInfo = true;
    Cfg().bbInfo.assign(1024, 0);
    rig.MarkByte(1, 3, 2, 0, 0xA5);
    rig.MarkByte(2, 3, 2, 1, 0x00);  // not compared
    StdNand& e = rig.Start();
    e.PowerUp();
    ASSERT_EQ(Cfg().markResults.size(), 1u);
    EXPECT_EQ(Cfg().markResults[0].first, 3);
    const auto& result = Cfg().markResults[0].second;
    EXPECT_EQ(result[0], 0xD);  // sockets 0, 2 and 3 read 0xFF, not 0xA5
    EXPECT_EQ(result[1], 0x0);
    EXPECT_EQ(result[2111], 0x0);
}

TEST(EngineScanStyles, ARefusedStyleFailsEverySocket) {
    EngineRig rig;
    UseSchemeStyle(rig, 1, BadBlockMgr::BBMARK_TABLE);
    Cfg().tablePages = {{1, 0}};
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.EventLogHas("BB mark style As error met"));
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_BBDETECT, 0xF, 0));
    EXPECT_TRUE(rig.HasError(553, "Unknown error calling BadBlockMemUpdate"));
}

TEST(EngineScanStyles, ARefusedStyleFallsBackToTheFactoryMarks) {
    EngineRig rig;
    UseSchemeStyle(rig, 2, BadBlockMgr::BBMARK_TABLE);
    Cfg().tablePages = {{1, 0}};
    rig.FactoryBad(2, 66);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.EventLogHas("Use BBMARK_DEFAULT BB mark style As error met"));
    EXPECT_TRUE(rig.Fails().empty());
    ExpectTable(e.PrimaryTable(), {{66, 0x4}});
}

TEST(EngineScanStyles, ABufferThatCannotBeHadEndsTheScan) {
    EngineRig rig;
    UseSchemeStyle(rig, 2, BadBlockMgr::BBMARK_TABLE);
    Cfg().tablePages = {{1, 0}};
    StdNand& e = rig.Start();
    rig.Host().FailNextAllocs(1);
    e.PowerUp();
    EXPECT_TRUE(rig.HasError(553, "No enough memory allocated\n"));
    EXPECT_TRUE(Cfg().tableSeen.empty());
    EXPECT_TRUE(rig.HasError(553, "Unknown error calling BadBlockMemUpdate"));
}

// A scheme's table page or mark page outside the device is reported and ends its loop:
// nothing is read there (it would be another block's page) and nothing is written.
struct OutsideCase {
    const char* name;
    BadBlockMgr::BB_QUERY_STYLE_E style;
    int blk, page;  // the second query's answer
    const char* text;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class EngineScanOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(EngineScanOutside, ReportedAndTheLoopEnds) {
    const OutsideCase& c = GetParam();
    EngineRig rig;
    UseSchemeStyle(rig, 1, c.style);
    Cfg().giveBBInfo = true;
    Cfg().bbInfo.assign(1024, 0);
    if (c.style == BadBlockMgr::BBMARK_TABLE) {
        Cfg().tablePages = {{1020, 0}, {c.blk, c.page}, {1021, 0}};
    } else {
        Cfg().markNumPages = [](int blk) { return blk <= 4 ? 3 : 0; };
        Cfg().markQuery = [&c](int idx, int, int& page, uint16_t* expected, uint16_t* mask) {
            page = idx == 1 ? c.page : 0;
            for (int k = 0; k < 2112; ++k) expected[k] = mask[k] = 0xFFFF;
        };
    }
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{std::string("32: ") + c.text});
    // Only the page before the bad answer was looked at.
    if (c.style == BadBlockMgr::BBMARK_TABLE) {
        EXPECT_EQ(Cfg().tableSeen.size(), 1u);
    } else {
        ASSERT_EQ(Cfg().markResults.size(), 1u);
        EXPECT_EQ(Cfg().markResults[0].first, 0);
    }
    EXPECT_TRUE(rig.Fails().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rig.Nand(s).PagesStored(), 0u) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineScanOutside,
    ::testing::Values(
        OutsideCase{"TableBlockAfterTheDevice", BadBlockMgr::BBMARK_TABLE, 1024, 0,
                    "assert failed: table page inside the device"},
        OutsideCase{"TableBlockNegative", BadBlockMgr::BBMARK_TABLE, -1, 0, "assert failed: table page inside the device"},
        OutsideCase{"TablePageOfTheNextBlock", BadBlockMgr::BBMARK_TABLE, 1020, 64,
                    "assert failed: table page inside the device"},
        OutsideCase{"TablePageNegative", BadBlockMgr::BBMARK_TABLE, 1020, -1, "assert failed: table page inside the device"},
        OutsideCase{"MarkPageOfTheNextBlock", BadBlockMgr::BBMARK_PAGECHECK, 0, 64,
                    "assert failed: mark page inside the block"},
        OutsideCase{"MarkPageNegative", BadBlockMgr::BBMARK_PAGECHECK, 0, -1, "assert failed: mark page inside the block"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineScan, BlocksBeyondTheDeviceCountAsBad) {
    EngineRig rig;
    rig.FactoryBad(2, 1023);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(e.IsBlockBad(2, 1023));
    EXPECT_FALSE(e.IsBlockBad(1, 1023));
    EXPECT_TRUE(rig.ErrorTexts().empty());
    EXPECT_TRUE(e.IsBlockBad(1, 1024));
    EXPECT_TRUE(e.IsBlockBad(0, 0xFFFFFFFFu));
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: nBlockNum<m_DevBlocks",
                                                          "32: assert failed: nBlockNum<m_DevBlocks"}));
}

// ---- Bad-block marks inside the image ----

class EngineImageMark : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start();
        for (auto& p : pages) p.assign(SimNand::kPageBytes, 0xFF);
    }
    void Check(int mode, const uint16_t* table, uint32_t words = SimNand::kPageBytes) {
        unsigned char* ptrs[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
        rig.engine->CheckImageBadBlkmark(words, ptrs, mode, 3, 1, table);
    }
    EngineRig rig;
    std::array<std::vector<uint8_t>, 4> pages;
};

TEST_F(EngineImageMark, GangPageWithAMarkAtTheMarkPosition) {
    pages[0][kSpare0] = 0x00;
    Check(BadBlockMgr::DATA_MODE_GANG, nullptr);
    EXPECT_TRUE(rig.EventLogHas("Datafile has invalid bad block mark: blk=3, page=1"));
    EXPECT_TRUE(rig.EventLogHas("m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0"));
    // The host hears what is wrong, not the settings behind it.
    ASSERT_EQ(rig.CountErrors(553), 1);
    EXPECT_TRUE(rig.HasError(553, "Datafile has invalid bad block mark: blk=3, page=1\n"));
}

TEST_F(EngineImageMark, GangModeLooksAtTheOneBufferAllSocketsGet) {
    pages[3][kSpare0] = 0x00;  // not the gang buffer
    Check(BadBlockMgr::DATA_MODE_GANG, nullptr);
    EXPECT_TRUE(rig.Host().Errors().empty());
}

TEST_F(EngineImageMark, PerSocketPagesNameTheSocket) {
    const uint16_t table[] = {2, 0, 0, 15};
    pages[2][kSpare0] = 0x12;
    Check(BadBlockMgr::DATA_MODE_SET, table);
    EXPECT_TRUE(rig.HasError(553, "Datafile has invalid bad block mark: blk=3, page=1 skt=2 BBmark != NULL i =  0\n"));
    EXPECT_EQ(rig.CountErrors(553), 1);
}

TEST_F(EngineImageMark, AllPositionsMustBeMarked) {
    const uint16_t table[] = {1, 1, 15};
    pages[0][kSpare0] = 0x00;  // the second position is erased: no mark
    Check(BadBlockMgr::DATA_MODE_GANG, table);
    EXPECT_TRUE(rig.Host().Errors().empty());
}

TEST_F(EngineImageMark, NotCheckedWithoutSpareDataOrOnceThePassSucceeded) {
    pages[0][kSpare0] = 0x00;
    Check(BadBlockMgr::DATA_MODE_GANG, nullptr, SimNand::kMainBytes);
    rig.engine->m_bImageMarkPassed = true;
    Check(BadBlockMgr::DATA_MODE_GANG, nullptr);
    EXPECT_TRUE(rig.Host().Errors().empty());
}

// ---- Power-down rescan ----

TEST(EngineRescan, ABlockThatWentBadDuringTheJobFailsItsSocket) {
    EngineRig rig;
    rig.FactoryBad(0, 5);
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.MarkByte(1, 42, 0, kSpare0, 0x00);
    e.PowerDown();
    EXPECT_TRUE(rig.EventLogHas("Inconsistent Bad Block Info: Block 42 was 0x0, now it's 0x2"));
    ASSERT_EQ(rig.Fails().size(), 1u);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_READ, 0x2, 0));
}

TEST(EngineRescan, AMarkThatDisappearedFailsItsSocket) {
    EngineRig rig;
    rig.MarkByte(0, 5, 0, kSpare0, 0x00);
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.MarkByte(0, 5, 0, kSpare0, 0xFF);
    e.PowerDown();
    EXPECT_TRUE(rig.EventLogHas("Inconsistent Bad Block Info: Block 5 was 0x1, now it's 0x0"));
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_READ, 0x1, 0));
}

TEST(EngineRescan, NoRescanWithoutTheMarkCheckSetting) {
    EngineRig rig;
    rig.Host().SetSetting("Check BB Marker In DataFile", 0);
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.MarkByte(1, 42, 0, kSpare0, 0x00);
    rig.Host().ClearLogs();
    e.PowerDown();
    const auto calls = rig.Host().Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "BadBlockScanNotify(0)"), calls.end());
    EXPECT_TRUE(rig.Fails().empty());
}

TEST(EngineRescan, ASocketThatFailedEarlierIsNotCompared) {
    EngineRig rig;
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.Host().SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, 0x2, 0, 0);
    rig.MarkByte(1, 42, 0, kSpare0, 0x00);
    e.PowerDown();
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
}

// The scheme's blocks to mark are expected bad at power-down unless their marks were
// written in this power cycle.
class EngineRescanNewBad : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
        Cfg().markResult = 0;
        Cfg().toMark[0] = {17};
        Cfg().markPageCount = 1;
    }
    EngineRig rig;
};

TEST_F(EngineRescanNewBad, UnwrittenMarksAreNoInconsistency) {
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_EQ(e.PrimaryTable()[17], 0x1);
    e.PowerDown();  // a job without a program: nothing was written
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
    EXPECT_TRUE(rig.Fails().empty());
    EXPECT_FALSE(rig.Nand(0).IsWritten(17, 0));
    EXPECT_EQ(Cfg().cleanUpCalls, 1);
}

TEST_F(EngineRescanNewBad, WrittenMarksAreFoundAgain) {
    Cfg().markPageBytes = {{kSpare0, 0x00}};
    StdNand& e = rig.Start();
    e.PowerUp();
    e.WriteNewBadBlocks();
    e.PowerDown();
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
    EXPECT_TRUE(rig.Fails().empty());
}

TEST_F(EngineRescanNewBad, WrittenMarksThatDoNotReadAsMarksFail) {
    StdNand& e = rig.Start();  // the mark page stays all 0xFF
    e.PowerUp();
    e.WriteNewBadBlocks();
    e.PowerDown();
    EXPECT_TRUE(rig.EventLogHas("Inconsistent Bad Block Info: Block 17 was 0x1, now it's 0x0"));
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_READ, 0x1, 0));
}

TEST_F(EngineRescanNewBad, MarksLeftUnwrittenByAStopAreNoInconsistency) {
    Cfg().markPageBytes = {{kSpare0, 0x00}};
    Cfg().toMark[1] = {18};
    rig.Nand(0).FailProgramOnBlock(17);
    rig.Host().SetFailReportAnswer(0);  // the host stops at the first failure
    StdNand& e = rig.Start();
    e.PowerUp();
    e.WriteNewBadBlocks();
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 17u << 12));
    EXPECT_FALSE(rig.Nand(1).IsWritten(18, 0));  // never reached
    e.PowerDown();
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
}

TEST_F(EngineRescanNewBad, MarksKeptInTheTableOnlyAreExpected) {
    Cfg().markResult = 1;
    StdNand& e = rig.Start();
    e.PowerUp();
    e.PowerDown();
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
}

TEST_F(EngineRescanNewBad, APowerUpAfterAPowerUpComparesWithTheNewDevices) {
    rig.FactoryBad(0, 17);  // the first device set has block 17 bad already
    StdNand& e = rig.Start();
    e.PowerUp();
    // The devices are changed without a power-down: block 17 is good now.
    rig.Nand(0).ClearArray();
    Cfg().markPageBytes = {{kSpare0, 0x00}, {0, 0x4D}};
    e.PowerUp();
    EXPECT_FALSE(rig.HasError(553, "Memory Leak Detected"));
    e.WriteNewBadBlocks();
    EXPECT_EQ(rig.Nand(0).Byte(17, 0, 0), 0x4D);
    EXPECT_EQ(rig.Nand(0).Byte(17, 0, kSpare0), 0x00);
}

}  // namespace
