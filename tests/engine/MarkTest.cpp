// Bad-block marking and filling, read back from the devices: the scheme's new marks,
// the zero fill of bad blocks, the fixed mark in every page, and the zero fill of the
// initial bad blocks at power-up.
#include <array>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

namespace {

// Drives a StdNand engine against four simulated devices and judges it by what their arrays hold
// afterwards. A test usually prepares the scheme's answers in Cfg(), the host settings and the bad
// blocks first, because rig.Start() builds on them, then calls PowerUp() and one of the marking or
// filling methods. In the EngineFill00 tests PowerUp() does the writing itself. Expected pages
// come from Filled() and are compared whole, while write, program and erase counts show that other
// pages and sockets were left alone.
constexpr uint32_t kSpare0 = SimNand::kMainBytes;

using Page = std::vector<uint8_t>;

Page Filled(uint8_t v) { return Page(SimNand::kPageBytes, v); }

Page Read(SimNand& nand, uint32_t block, uint32_t page) {
    const auto p = nand.Page(block, page);
    return Page(p.begin(), p.end());
}

// What the device holds after a program of `written` over `before`: bits only clear.
Page ProgramOver(const Page& before, const Page& written) {
    // Both pages must have the same length, as only before's size bounds the loop. Example: a byte
    // already 0x00 stays 0x00 under 0xFF, since 0x00 & 0xFF = 0x00.
    Page out(before.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(before[i] & written[i]);
    return out;
}

// A factory bad block's mark pages: main area erased, spare area 0x00.
Page FactoryMarkPage() {
    Page p = Filled(0xFF);
    std::fill(p.begin() + kSpare0, p.end(), 0x00);
    return p;
}

class EngineMark : public ::testing::Test {
protected:
    // Runs before the test body, so the scheme is already selected when the body calls
    // rig.Start(). Tests that need other settings from the beginning build their own rig instead.
    void SetUp() override { rig.Host().SetSetting("Bad block handling type", kTestSchemeId); }
    EngineRig rig;
};

TEST_F(EngineMark, NewBadBlocksGetTheSchemesMarkPageOnTheirSocketOnly) {
    Cfg().markResult = 0;
    Cfg().toMark[0] = {17, 5};
    Cfg().toMark[2] = {17};
    Cfg().markPageCount = 2;
    // Pairs of byte offset and value. Bytes not listed stay 0xFF, as the expected page below
    // shows.
    Cfg().markPageBytes = {{0, 0xAB}, {kSpare0, 0x00}};
    rig.FactoryBad(0, 5);  // bad already: not written again
    StdNand& e = rig.Start();
    e.PowerUp();
    // Drops the power-up output, so the console text checked below can only come from
    // WriteNewBadBlocks().
    SimProgrammer::ClearConsole();
    e.WriteNewBadBlocks();

    Page mark = Filled(0xFF);
    mark[0] = 0xAB;
    mark[kSpare0] = 0x00;
    for (int s : {0, 2}) {
        EXPECT_EQ(Read(rig.Nand(s), 17, 0), mark) << s;
        EXPECT_EQ(Read(rig.Nand(s), 17, 1), mark) << s;
        // With markPageCount 2 the marks go to pages 0 and 1, so page 2 is the first that must
        // stay untouched.
        EXPECT_FALSE(rig.Nand(s).IsWritten(17, 2)) << s;
    }
    for (int s : {1, 3}) EXPECT_FALSE(rig.Nand(s).IsWritten(17, 0)) << s;
    // The factory mark itself does not count as a program, so 0 proves that block 5 was skipped
    // although toMark[0] lists it. The console line below leaves it out too.
    EXPECT_EQ(rig.Nand(0).ProgramCount(5, 0), 0u);
    EXPECT_EQ(Read(rig.Nand(0), 5, 0), FactoryMarkPage());
    EXPECT_TRUE(rig.ConsoleHas("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:DUT0-17, DUT2-17, \n"));
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xF);
    EXPECT_TRUE(rig.Fails().empty());
    EXPECT_TRUE(rig.Host().Errors().empty());
}

TEST_F(EngineMark, AListEntryBeyondTheDeviceIsReportedAndNothingIsWrittenThere) {
    Cfg().markResult = 0;
    // Blocks run from 0 to 1023, so 1024 is the first number outside. The valid block 3 comes
    // after it to show that one bad entry does not end the list.
    Cfg().toMark[1] = {1024, 3};
    Cfg().markPageCount = 1;
    Cfg().markPageBytes = {{kSpare0, 0x00}};
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.HasError(32, "assert failed: dwBadBlock<m_NumBlocks"));
    // Socket 1 is bit 1, hence 0x2. The table already has the block after PowerUp(), before its
    // mark is written.
    EXPECT_EQ(e.PrimaryTable()[3], 0x2);
    e.WriteNewBadBlocks();
    EXPECT_EQ(rig.Nand(1).Byte(3, 0, kSpare0), 0x00);
    EXPECT_EQ(rig.Nand(1).PagesStored(), 1u);  // block 3 page 0 only
}

TEST_F(EngineMark, AMarkPageCountBeyondTheBlockStaysInTheBlock) {
    Cfg().markResult = 0;
    Cfg().toMark[3] = {200};
    // One more than the 64 pages of a block. Unbounded, the 65th mark page would land on page 0 of
    // block 201, a good block.
    Cfg().markPageCount = 65;
    Cfg().markPageBytes = {{kSpare0, 0x00}};
    StdNand& e = rig.Start();
    e.PowerUp();
    e.WriteNewBadBlocks();
    EXPECT_TRUE(rig.HasError(32, "assert failed: m_MarkPageCount<=m_PagesPerBlock"));
    EXPECT_TRUE(rig.Nand(3).IsWritten(200, 63));
    EXPECT_FALSE(rig.Nand(3).IsWritten(201, 0));
    EXPECT_EQ(rig.Nand(3).PagesStored(), 64u);
}

TEST_F(EngineMark, NoMarkPagesWritesNothing) {
    Cfg().markResult = 0;
    Cfg().toMark[0] = {17};
    Cfg().markPageCount = 0;
    StdNand& e = rig.Start();
    e.PowerUp();
    e.WriteNewBadBlocks();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rig.Nand(s).PagesStored(), 0u) << s;
}

TEST_F(EngineMark, AMarkPageThatFailsToProgramIsReported) {
    Cfg().markResult = 0;
    Cfg().toMark[2] = {17};
    Cfg().markPageCount = 1;
    rig.Nand(2).FailProgramOnBlock(17);
    StdNand& e = rig.Start();
    e.PowerUp();
    e.WriteNewBadBlocks();
    // The failure names socket 2 as mask 0x4 and block 17 as address 17 << 12 = 0x11000.
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x4, 17u << 12));
}

TEST_F(EngineMark, ZeroFillWritesPagesZeroAndOneOfBadBlocksOnTheBadSocketsOnly) {
    rig.FactoryBad(0, 5);
    rig.FactoryBad(1, 5);
    rig.FactoryBad(1, 9);
    rig.MarkByte(3, 700, 1, kSpare0, 0x00);  // marked on page 1 only
    StdNand& e = rig.Start();
    e.PowerUp();
    e.FillBadBlock();
    const Page zeros = Filled(0x00);
    for (auto [s, b] : std::vector<std::pair<int, uint32_t>>{{0, 5}, {1, 5}, {1, 9}, {3, 700}}) {
        EXPECT_EQ(Read(rig.Nand(s), b, 0), zeros) << s << " " << b;
        EXPECT_EQ(Read(rig.Nand(s), b, 1), zeros) << s << " " << b;
        EXPECT_FALSE(rig.Nand(s).IsWritten(b, 2)) << s << " " << b;
    }
    // Each of these blocks is bad on some other socket but good on the one named here, so a fill
    // sent to all sockets at once would show up.
    for (auto [s, b] : std::vector<std::pair<int, uint32_t>>{{2, 5}, {3, 5}, {0, 9}, {0, 700}})
        EXPECT_FALSE(rig.Nand(s).IsWritten(b, 0)) << s << " " << b;
    // This test does not set eraseBeforeFill, so the zeros must go over the old content without an
    // erase.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rig.Nand(s).EraseCount(5), 0u);
    EXPECT_TRUE(rig.Fails().empty());
}

TEST_F(EngineMark, ZeroFillAfterEraseWhenTheSchemeAsks) {
    Cfg().fillZeros = 1;
    Cfg().eraseBeforeFill = 1;
    rig.FactoryBad(2, 8);
    StdNand& e = rig.Start();
    EXPECT_TRUE(e.FillBadBlockWanted());
    e.PowerUp();
    e.FillBadBlock();
    EXPECT_EQ(Read(rig.Nand(2), 8, 0), Filled(0x00));
    EXPECT_EQ(Read(rig.Nand(2), 8, 1), Filled(0x00));
    // The erase reaches all four sockets although block 8 is bad on socket 2 only. The zero fill
    // after it is limited to socket 2, as the next line checks for socket 1.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rig.Nand(s).EraseCount(8), 1u) << s;
    EXPECT_FALSE(rig.Nand(1).IsWritten(8, 0));
}

TEST_F(EngineMark, FixedMarkInEveryPageOfEveryBadBlock) {
    rig.MarkByte(2, 33, 0, kSpare0, 0x00);
    StdNand& e = rig.Start();
    rig.Host().SetSetting("Bad block handling type", 88);  // as the first program reads it
    EXPECT_TRUE(e.MarkBadBlockWanted());
    e.PowerUp();
    Page before0 = Filled(0xFF);
    before0[kSpare0] = 0x00;
    e.MarkBadBlock();
    Page mark = Filled(0xFF);
    // These are spare bytes 5, 21, 37 and 53 (2048 + 5 = 2053), one in every 16 bytes of the spare
    // area.
    for (uint32_t off : {2053u, 2069u, 2085u, 2101u}) mark[off] = 0x00;
    // Page 0 keeps its old 0x00 at the first spare byte, because programming 0xFF there cannot set
    // bits again. The other 63 pages were erased and hold the mark exactly.
    EXPECT_EQ(Read(rig.Nand(2), 33, 0), ProgramOver(before0, mark));
    for (uint32_t p = 1; p < 64; ++p) ASSERT_EQ(Read(rig.Nand(2), 33, p), mark) << p;
    for (int s : {0, 1, 3}) EXPECT_EQ(rig.Nand(s).PagesStored(), 0u) << s;
    EXPECT_TRUE(rig.Fails().empty());
}

// Without a page buffer neither fill nor mark writes or erases anything.
TEST_F(EngineMark, FillAndMarkWithoutAPageBufferAreReportedAndWriteNothing) {
    // Makes the erase count below meaningful: with an erase requested, a count of 0 shows that the
    // fill gave up before erasing.
    Cfg().eraseBeforeFill = 1;
    rig.FactoryBad(1, 5);
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.Host().ClearLogs();
    // Armed only after PowerUp(), so that the failing allocation is the page buffer of the next
    // call and not one made at power-up. It covers one allocation and is armed again for
    // MarkBadBlock().
    rig.Host().FailNextAllocs(1);
    e.FillBadBlock();
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"553: No enough memory allocated\n"});
    rig.Host().ClearLogs();
    rig.Host().FailNextAllocs(1);
    e.MarkBadBlock();
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"553: No enough memory allocated\n"});
    EXPECT_EQ(Read(rig.Nand(1), 5, 0), FactoryMarkPage());
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.Nand(s).EraseCount(5), 0u) << s;
        EXPECT_EQ(rig.Nand(s).ProgramCount(5, 0), 0u) << s;
        // The fill writes pages 0 and 1 only, while MarkBadBlock() writes every page, so page 2 is
        // checked for the mark's sake.
        EXPECT_EQ(rig.Nand(s).ProgramCount(5, 2), 0u) << s;
    }
    EXPECT_TRUE(rig.Fails().empty());
}

TEST(EngineMarkSmallPage, FixedMarkNeedsALargePageDevice) {
    EngineRig rig;
    // The geometry has to be changed before Start(), which is why this test does not use the
    // EngineMark fixture.
    rig.params.page_size = 512;
    rig.params.spare_size = 16;
    StdNand& e = rig.Start();
    e.MarkBadBlock();
    EXPECT_TRUE(rig.HasError(552, "MarkBadBlock() can only run with large page device!"));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rig.Nand(s).PagesStored(), 0u);
}

TEST(EngineFill00, InitialBadBlocksGetZerosInTheirMarkPagesAtPowerUp) {
    EngineRig rig;
    rig.Host().SetJobType(1);
    rig.Host().SetSetting("Fill00 to Initial BB", 1);
    rig.FactoryBad(1, 12);
    // Any value but 0xFF at the mark position counts as bad here, so 0x3C on page 1 is enough. The
    // fill must then clear page 0 as well.
    rig.MarkByte(3, 40, 1, kSpare0, 0x3C);
    StdNand& e = rig.Start();
    e.PowerUp();
    const Page zeros = Filled(0x00);
    for (auto [s, b] : std::vector<std::pair<int, uint32_t>>{{1, 12}, {3, 40}}) {
        EXPECT_EQ(Read(rig.Nand(s), b, 0), zeros) << s;
        EXPECT_EQ(Read(rig.Nand(s), b, 1), zeros) << s;
        EXPECT_FALSE(rig.Nand(s).IsWritten(b, 2));
    }
    EXPECT_EQ(rig.Nand(0).PagesStored(), 0u);
    EXPECT_EQ(rig.Nand(2).PagesStored(), 0u);
    EXPECT_EQ(e.PrimaryTable()[12], 0x2);
    EXPECT_EQ(e.PrimaryTable()[40], 0x8);
    // The rescan at power-down finds the same blocks and writes nothing more.
    e.PowerDown();
    EXPECT_TRUE(rig.Fails().empty());
    EXPECT_EQ(rig.Nand(1).ProgramCount(12, 0), 1u);
    EXPECT_EQ(rig.Nand(3).ProgramCount(40, 1), 1u);
}

TEST(EngineFill00, NotInAJobThatDoesNotProgram) {
    EngineRig rig;
    // Same setting and same kind of bad block as the test above; only the job type differs, 3
    // instead of 1, and the factory mark must survive.
    rig.Host().SetJobType(3);
    rig.Host().SetSetting("Fill00 to Initial BB", 1);
    rig.FactoryBad(1, 12);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_EQ(rig.Nand(1).ProgramCount(12, 0), 0u);
    EXPECT_EQ(Read(rig.Nand(1), 12, 0), FactoryMarkPage());
}

TEST(EngineFill00, AFillWithoutAZeroPageEndsTheScanAndWritesNothing) {
    EngineRig rig;
    rig.Host().SetJobType(1);
    rig.Host().SetSetting("Fill00 to Initial BB", 1);
    rig.FactoryBad(1, 12);
    rig.FactoryBad(2, 40);
    StdNand& e = rig.Start();
    rig.Host().FailNextAllocs(1);  // the zero page of block 12
    e.PowerUp();
    EXPECT_TRUE(rig.HasError(553, "No enough memory allocated\n"));
    EXPECT_TRUE(rig.HasError(553, "Unknown error calling BadBlockMemUpdate"));
    EXPECT_EQ(Read(rig.Nand(1), 12, 0), FactoryMarkPage());
    EXPECT_EQ(Read(rig.Nand(2), 40, 0), FactoryMarkPage());
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.Nand(s).ProgramCount(12, 0), 0u) << s;
        EXPECT_EQ(rig.Nand(s).ProgramCount(40, 0), 0u) << s;
    }
    // The scan ended at the block whose fill failed: block 40 was not reached.
    EXPECT_EQ(e.PrimaryTable()[12], 0x2);
    EXPECT_EQ(e.PrimaryTable()[40], 0x0);
}

TEST(EngineFill00, AFillThatFailsToProgramIsReported) {
    EngineRig rig;
    // No job type is set here, so the test relies on the rig's default job being one that runs the
    // fill.
    rig.Host().SetSetting("Fill00 to Initial BB", 1);
    rig.FactoryBad(0, 12);
    rig.Nand(0).FailProgramOnBlock(12);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 12u << 12));
}

}  // namespace
