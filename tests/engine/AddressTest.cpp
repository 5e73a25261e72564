// Device addressing: translation into per-socket and die-relative blocks (a socket
// without a block is left out of the command), dies, socket switching, the address
// cycles, resets, the single-socket program and the failure report.
#include <array>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

namespace {

std::vector<uint8_t> Pattern(uint8_t seed) {
    std::vector<uint8_t> v(SimNand::kPageBytes);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

bool PageIs(SimNand& nand, uint32_t block, uint32_t page, const std::vector<uint8_t>& want) {
    const SimNand::PageData got = nand.Page(block, page);
    return std::equal(want.begin(), want.end(), got.begin());
}

// Commands and address bytes a device saw, as "C70" / "A05".
std::vector<std::string> CommandsAndAddresses(const SimNand& nand) {
    std::vector<std::string> out;
    char text[8];
    for (const auto& c : nand.CycleLog()) {
        if (c.kind == SimNand::CycleKind::Command)
            std::snprintf(text, sizeof text, "C%02X", c.value);
        else if (c.kind == SimNand::CycleKind::Address)
            std::snprintf(text, sizeof text, "A%02X", c.value);
        else
            continue;
        out.push_back(text);
    }
    return out;
}

// A scheme map: socket 0 ten blocks on, socket 1 the logical block, socket 2 nothing,
// socket 3 one block on.
uint32_t SkewedMap(uint32_t blk, int s) {
    switch (s) {
    case 0: return blk + 10;
    case 1: return blk;
    case 2: return 0xFFFFFFFFu;
    default: return blk + 1;
    }
}

class EngineAddress : public ::testing::Test {
protected:
    void SetUp() override {
        Cfg().map = SkewedMap;
        rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
        rig.Start();
        ASSERT_TRUE(rig.Host().Errors().empty()) << rig.ErrorTexts().front();
    }
    StdNand& E() { return *rig.engine; }

    // One page on the translated blocks through the engine's steps.
    void ProgramPage(uint32_t logical, uint32_t page, const std::vector<uint8_t>& data, bool selectDie) {
        uint32_t phys[4] = {0, 0, 0, 0};
        uint32_t dieBlocks[4];
        uint32_t dies[4];
        E().BlockNumTranslate(logical, phys, dieBlocks, dies);
        ASSERT_EQ(E().CheckDieExist(0, dies), 1);
        if (selectDie) {
            ASSERT_EQ(E().SwitchToDie(0, dies), 1);
        }
        ASSERT_EQ(E().BlkAddSet(StdNand::CMD_PROGRAM, false, logical, dieBlocks, page, 750, false), 0);
        E().PageProgramGang(data.data(), SimNand::kPageBytes);
        E().CmdSend(StdNand::CMD_PROGRAM_CONFIRM);
        ASSERT_EQ(E().BusyWait(750, AlgorithmTypes::DEV_OP_PROGRAM, StdNand::DeviceAddrCompute(logical, page), true), 0);
        EXPECT_EQ(E().StatusFailMask(), 0);
        // The socket without a block was off for the page only.
        EXPECT_EQ(rig.Host().ActiveDutMask(), 0xB);
        ASSERT_EQ(E().ResetDevice(), 0);
        EXPECT_EQ(rig.Host().ActiveDutMask(), 0xF);
        EXPECT_EQ(E().DisabledDutsGet(), 0u);
    }

    EngineRig rig;
};

TEST_F(EngineAddress, TranslationGivesPhysicalAndDieBlocksPerSocket) {
    uint32_t phys[4] = {0, 0, 0, 0};
    uint32_t dieBlocks[4];
    uint32_t dies[4];
    EXPECT_EQ(E().BlockNumTranslate(7, phys, dieBlocks, dies), 1);
    EXPECT_EQ((std::array<uint32_t, 4>{phys[0], phys[1], phys[2], phys[3]}),
              (std::array<uint32_t, 4>{17, 7, 0xFFFFFFFF, 8}));
    EXPECT_EQ((std::array<uint32_t, 4>{dieBlocks[0], dieBlocks[1], dieBlocks[2], dieBlocks[3]}),
              (std::array<uint32_t, 4>{17, 7, StdNand::kNoBlock, 8}));
    EXPECT_EQ((std::array<uint32_t, 4>{dies[0], dies[1], dies[2], dies[3]}),
              (std::array<uint32_t, 4>{0, 0, StdNand::kNoDie, 0}));

    // Without the physical array the scheme is not asked.
    E().BlockNumTranslate(7, nullptr, dieBlocks, dies);
    EXPECT_EQ((std::array<uint32_t, 4>{dieBlocks[0], dieBlocks[1], dieBlocks[2], dieBlocks[3]}),
              (std::array<uint32_t, 4>{7, 7, 7, 7}));

    // Outside the scheme's range the caller's blocks pass through.
    Cfg().numBlocksProg = 100;
    Cfg().numBlocksRead = 100;
    uint32_t given[4] = {1, 2, 3, 4};
    E().BlockNumTranslate(200, given, dieBlocks, dies);
    EXPECT_EQ((std::array<uint32_t, 4>{given[0], given[1], given[2], given[3]}), (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ((std::array<uint32_t, 4>{dieBlocks[0], dieBlocks[1], dieBlocks[2], dieBlocks[3]}),
              (std::array<uint32_t, 4>{1, 2, 3, 4}));

    // A block beyond the device is no block either.
    Cfg().numBlocksProg = 1024;
    Cfg().map = [](uint32_t blk, int s) { return s == 1 ? 1024u : blk; };
    E().BlockNumTranslate(3, phys, dieBlocks, dies);
    EXPECT_EQ(dieBlocks[1], StdNand::kNoBlock);
    EXPECT_EQ(dies[1], StdNand::kNoDie);
}

TEST_F(EngineAddress, ASocketWithoutABlockIsLeftOutOfTheCommand) {
    const auto before = Pattern(0x33);
    rig.Nand(2).SetPage(7, 3, before);  // socket 2's own block 7 holds other data
    rig.Nand(0).SetCycleLog(true);
    const auto data = Pattern(0x5A);
    ProgramPage(7, 3, data, true);

    EXPECT_TRUE(PageIs(rig.Nand(0), 17, 3, data));
    EXPECT_TRUE(PageIs(rig.Nand(1), 7, 3, data));
    EXPECT_TRUE(PageIs(rig.Nand(3), 8, 3, data));
    EXPECT_TRUE(PageIs(rig.Nand(2), 7, 3, before));
    EXPECT_EQ(rig.Nand(2).ProgramCount(7, 3), 0u);  // no program reached it
    EXPECT_FALSE(rig.Nand(2).IsWritten(17, 3));
    EXPECT_FALSE(rig.Nand(2).IsWritten(8, 3));
    EXPECT_FALSE(rig.Nand(0).IsWritten(7, 3));
    EXPECT_TRUE(rig.Fails().empty());

    // Socket 0 got its own row: block 17 page 3 = row 1091 = 0x0443, after two column bytes.
    const auto cycles = CommandsAndAddresses(rig.Nand(0));
    const std::vector<std::string> program = {"C80", "A00", "A00", "A43", "A04"};
    EXPECT_NE(std::search(cycles.begin(), cycles.end(), program.begin(), program.end()), cycles.end())
        << ::testing::PrintToString(cycles);
}

TEST_F(EngineAddress, TheCommandLeavesANoBlockSocketOutEvenWithoutDieSelection) {
    const auto before = Pattern(0x11);
    rig.Nand(2).SetPage(7, 0, before);
    const auto data = Pattern(0x77);
    ProgramPage(7, 0, data, false);
    EXPECT_TRUE(PageIs(rig.Nand(2), 7, 0, before));
    EXPECT_TRUE(PageIs(rig.Nand(1), 7, 0, data));
    EXPECT_TRUE(PageIs(rig.Nand(0), 17, 0, data));
}

TEST_F(EngineAddress, ResetSendsResetAndPutsTheDeviceIntoReadMode) {
    rig.Nand(1).SetCycleLog(true);
    EXPECT_EQ(E().ResetDie(), 0);
    // Reset, its ready wait, the wait before the read command, the reset before a read
    // (reset_flags bit 2) and its wait, the read command with two column and two row
    // bytes, the wait and the read command again.
    const std::vector<std::string> want = {"CFF", "C70", "C70", "CFF", "C70", "C00", "A00",
                                           "A00", "A00", "A00", "C70", "C00"};
    EXPECT_EQ(CommandsAndAddresses(rig.Nand(1)), want);
}

TEST_F(EngineAddress, ADeviceThatNeverGetsReadyFailsItsSocketOnly) {
    rig.checkDeviceNotes = false;
    rig.Nand(1).SetNeverReady(true);
    EXPECT_EQ(E().ResetDevice(), 0);  // the host lets the others go on
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_READ, 0x2, 0));
    EXPECT_EQ(rig.Fails().size(), 1u);
    EXPECT_TRUE(rig.Host().SocketFailed(HostSocket(1)));
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_NONE;
    uint64_t address = 1;
    theLM_Phapi.SocketFailStatusGet(1, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(address, 0u);
}

TEST_F(EngineAddress, AStopAfterATimeoutEndsTheReset) {
    rig.checkDeviceNotes = false;
    rig.Nand(3).SetNeverReady(true);
    rig.Host().SetFailReportAnswer(0);
    EXPECT_EQ(E().ResetDevice(), 1);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_READ, 0x8, 0));
}

TEST_F(EngineAddress, SocketSwitchingAndTheFailureReportWhileSocketsAreOff) {
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_READ, 0, 0, 0), 0);
    EXPECT_TRUE(E().SetDutsState(0x5));
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0x5);
    EXPECT_EQ(E().DisabledDutsGet(), 0xAu);
    // While sockets are off for die work a failure never stops the operation.
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_READ, 0, 0, 0), 1);
    rig.Host().SetFailReportAnswer(0);
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 0x5003, 0xC0), 1);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 0x5003));
    // Socket 0 failed meanwhile: switching all on again brings back the switched-off only.
    EXPECT_TRUE(E().SetDutsState(0xFF));
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xE);
    EXPECT_EQ(E().DisabledDutsGet(), 0u);
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_READ, 0x4, 0, 0), 0);  // the host's answer now
    EXPECT_FALSE(E().SetDutsState(0x1));  // only the failed socket kept: none on
    EXPECT_TRUE(E().SetDutsState(0xFF));
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xA);
}

TEST_F(EngineAddress, SocketsOffForWantOfABlockLeaveTheHostsStopStanding) {
    // Socket 3 has no block here: the command leaves it out and switches it off.
    const uint32_t dieBlocks[4] = {5, 5, 5, StdNand::kNoBlock};
    ASSERT_EQ(E().BlkAddSet(StdNand::CMD_READ_MAIN_ARRAY, false, 5, dieBlocks, 0, 750, false), 0);
    EXPECT_EQ(E().DisabledDutsGet(), 0x8u);
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_READ, 0, 0, 0), 0);
    // A failure on another socket: the host's "stop" ends the operation.
    rig.Host().SetFailReportAnswer(0);
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 0x5003, 0xC0), 0);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x1, 0x5003));
    // Die work on top mutes the answer again, and switching all on clears both.
    EXPECT_TRUE(E().SetDutsState(0x2));
    EXPECT_EQ(E().DisabledDutsGet(), 0xCu);
    EXPECT_EQ(E().MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x2, 0x5004, 0xC0), 1);
    EXPECT_TRUE(E().SetDutsState(0xFF));
    EXPECT_EQ(E().DisabledDutsGet(), 0u);
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xC);
}

TEST_F(EngineAddress, SingleSocketProgramWritesOneSocketAndChecksItsStatus) {
    const auto data = Pattern(0x21);
    const uint32_t dieBlocks[4] = {9, 9, 9, 9};
    EXPECT_EQ(E().PageProgramDut(2, 9, dieBlocks, 1, data.data(), SimNand::kPageBytes), 0);
    EXPECT_TRUE(PageIs(rig.Nand(2), 9, 1, data));
    for (int s : {0, 1, 3}) EXPECT_FALSE(rig.Nand(s).IsWritten(9, 1)) << s;
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xF);
    EXPECT_TRUE(rig.Fails().empty());

    rig.Nand(2).FailProgramOnBlock(9);
    EXPECT_EQ(E().PageProgramDut(2, 9, dieBlocks, 2, data.data(), SimNand::kPageBytes), 0);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x4, (9u << 12) | 2));
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xB);  // the failed socket stays off

    rig.Host().SetFailReportAnswer(0);
    rig.Nand(1).FailProgramOnBlock(9);
    EXPECT_EQ(E().PageProgramDut(1, 9, dieBlocks, 3, data.data(), SimNand::kPageBytes), 1);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_PROGRAM, 0x2, (9u << 12) | 3));
}

TEST(EngineDies, TwoDieTranslationAndSelection) {
    EngineRig rig;
    NandDieInfo dies[2] = {{0x00F1, PIN_CE, 0, 511}, {0x00DA, PinAddr(20), 512, 1023}};
    rig.parms.alg_flags = (1u << 8) | (1u << 12);  // two dies, die-relative blocks from the die start
    rig.engine = StdNand::CreateObj(&rig.parms, devfile::_pins, devfile::_sects, &rig.params, nullptr, dies, 0, 0,
                                    0, 0, 0, false);
    ASSERT_NE(rig.engine, nullptr);
    StdNand& e = *rig.engine;
    e.ProgApiPtrSet(&rig.Host());
    e.Initialize();
    EXPECT_TRUE(rig.Host().Errors().empty());
    EXPECT_EQ(e.DieCount(), 2u);
    EXPECT_TRUE(rig.ConsoleHas("StdNand::Initialize DieNumber = #2"));
    EXPECT_TRUE(rig.ConsoleHas("SUBTRACT_STARTBLK for die block translate = true"));
    EXPECT_TRUE(rig.EventLogHas("Disable ZW as Multi-Dies not supported yet"));

    uint32_t dieBlocks[4];
    uint32_t dieOf[4];
    e.BlockNumTranslate(700, nullptr, dieBlocks, dieOf);
    EXPECT_EQ(dieBlocks[0], 188u);
    EXPECT_EQ(dieOf[3], 1u);
    e.BlockNumTranslate(511, nullptr, dieBlocks, dieOf);
    EXPECT_EQ(dieBlocks[2], 511u);
    EXPECT_EQ(dieOf[2], 0u);

    rig.Host().ClearLogs();
    EXPECT_EQ(e.SwitchToDie(1, nullptr), 1);
    EXPECT_EQ(e.m_pinCE, PinAddr(20));
    EXPECT_EQ(e.m_CurIdWord2, 0x00DA);
    const auto calls = rig.Host().Calls();
    const auto ceLow = std::find(calls.begin(), calls.end(), "PinLevelSet(180,0,0,0)");
    EXPECT_NE(ceLow, calls.end()) << ::testing::PrintToString(calls);

    // Sockets whose block lies on the other die are off while this die works.
    const uint32_t perSocket[4] = {0, 1, 1, 0};
    EXPECT_EQ(e.CheckDieExist(1, perSocket), 1);
    EXPECT_EQ(e.SwitchToDie(1, perSocket), 1);
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0x6);
    const uint32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(e.CheckDieExist(1, none), 0);
    EXPECT_EQ(e.SwitchToDie(0, nullptr), 1);
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xF);
    EXPECT_EQ(e.m_CurIdWord2, 0x00F1);

    // A die beyond the table is refused and changes nothing: no CE pin, no socket, no ID.
    rig.Host().ClearLogs();
    for (uint32_t die : {2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(e.SwitchToDie(die, nullptr), 0) << die;
        EXPECT_EQ(e.SwitchToDie(die, perSocket), 0) << die;
    }
    EXPECT_EQ(e.m_pinCE, PIN_CE);
    EXPECT_EQ(e.m_CurIdWord2, 0x00F1);
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xF);
    for (const auto& call : rig.Host().Calls()) EXPECT_EQ(call.find("PinLevelSet"), std::string::npos) << call;
}

TEST(EngineDies, MoreDiesThanTheDeviceFileDescribesIsReported) {
    EngineRig rig;
    rig.parms.alg_flags = 1u << 8;
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, "Error: No die info while die numbers > 1"));
    EXPECT_EQ(e.DieCount(), 1u);  // the table the engine made has one die
    uint32_t dieBlocks[4];
    uint32_t dies[4];
    e.BlockNumTranslate(1000, nullptr, dieBlocks, dies);
    EXPECT_EQ(dieBlocks[0], 1000u);
    EXPECT_EQ(dies[0], 0u);
}

}  // namespace
