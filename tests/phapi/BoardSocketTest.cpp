// Set-up, board detection, FPGA wait states, socket modes and the register bit switches.
#include "PhapiFixture.h"
#include "tests/support/CaseName.h"

namespace {

// The wait states sit in bits 4 to 7, so the two presets are 0xFF000070 and 0xFFF00090. They
// differ, so a restore that mixed up the chip selects would show.
constexpr uint32_t kOr0 = 0xFF000000u | (7u << 4);  // wait states 7 on CS0
constexpr uint32_t kOr3 = 0xFFF00000u | (9u << 4);  // wait states 9 on CS3

struct BoardCase {
    const char* name;
    uint32_t br0;
    uint32_t br3;
    // Expected result: 1 when the CS3 base lies in the window, 2 when only the CS0 base does, 0
    // when neither does.
    int type;
};
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

// The rows fix the edges of the address window: 0xFA4FFFFF is still inside, while 0xFA3FFFFF and
// 0xFA500000 are outside. When both chip selects match, CS3 wins.
const BoardCase kBoards[] = {
    {"Cs3InWindow", 0xFE000001, 0xFA400001, 1},
    {"Cs3TopOfWindow", 0xFE000001, 0xFA4FFFFF, 1},
    {"Cs3AndCs0InWindowPrefersCs3", 0xFA400001, 0xFA400001, 1},
    {"Cs0InWindow", 0xFA400001, 0x00000000, 2},
    {"Cs3JustAboveWindowCs0InIt", 0xFA400001, 0xFA500000, 2},
    {"NeitherInWindow", 0xFE000001, 0x00000000, 0},
    {"Cs3JustBelowWindow", 0xFE000001, 0xFA3FFFFF, 0},
    {"Cs0JustAboveWindow", 0xFA500001, 0xFA500001, 0},
};

class BoardTest : public PhapiTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardTest, DetectsTypeAndKeepsWaitStatesForRestore) {
    const BoardCase& c = GetParam();
    // The memory controller registers must be filled before Register(), because the set-up detects
    // the board from them and remembers the wait states that -1 later restores.
    bus.ImmrSet(simmap::kImmrBR0, c.br0, 32);
    bus.ImmrSet(simmap::kImmrOR0, kOr0, 32);
    bus.ImmrSet(simmap::kImmrBR3, c.br3, 32);
    bus.ImmrSet(simmap::kImmrOR3, kOr3, 32);
    Register();
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(ph.BoardTypeGet(), c.type);

    ph.SetFPGAAccessWS(3);
    // Both option registers are read while 3 wait states are in force, since the next call with -1
    // puts the old value back.
    const uint32_t or0 = bus.ImmrGet(simmap::kImmrOR0, 32);
    const uint32_t or3 = bus.ImmrGet(simmap::kImmrOR3, 32);
    ph.SetFPGAAccessWS(-1);
    // Only the chip select that serves the board may change: 3 << 4 gives 0x30 in its field, and
    // the other register keeps its preset. After -1 the changed one must equal its preset again.
    if (c.type == 1) {
        EXPECT_EQ(or3, 0xFFF00030u);
        EXPECT_EQ(or0, kOr0);
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), kOr3);
    } else if (c.type == 2) {
        EXPECT_EQ(or0, 0xFF000030u);
        EXPECT_EQ(or3, kOr3);
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR0, 32), kOr0);
    } else {
        EXPECT_EQ(or0, kOr0);
        EXPECT_EQ(or3, kOr3);
    }

    const auto errors = host.Errors();
    if (c.type == 0) {
        // One report at set-up, then one for each wait-state call; nothing changed.
        ASSERT_EQ(errors.size(), 3u);
        EXPECT_EQ(errors[0].code, 37u);
        EXPECT_EQ(errors[0].text, "unable to determine Controller Board type");
        EXPECT_EQ(errors[0].file, "LM_Phapi");
        for (size_t i = 1; i < 3; ++i) {
            // The wait-state calls share code 37 with the set-up but carry a different text, which
            // tells the two places apart.
            EXPECT_EQ(errors[i].code, 37u);
            EXPECT_EQ(errors[i].text, "unknown Controller Board type");
            EXPECT_EQ(errors[i].file, "LM_Phapi");
        }
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR0, 32), kOr0);
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), kOr3);
    } else {
        EXPECT_TRUE(errors.empty());
    }
}

// The table names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Boards, BoardTest, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

struct WsCase {
    int ws;
    // Values 0 to 15 fit the four-bit field. -1 is left out of the table because it is a request
    // to restore, not a wait-state count.
    bool accepted;
};
// Writes the sign as a word, so -2 prints as "ws minus 2".
void PrintTo(const WsCase& c, std::ostream* os) { *os << "ws " << (c.ws < 0 ? "minus " : "") << (c.ws < 0 ? -c.ws : c.ws); }

class WaitStateTest : public PhapiTest, public ::testing::WithParamInterface<WsCase> {};

TEST_P(WaitStateTest, WritesOnlyTheWaitStateField) {
    const WsCase& c = GetParam();
    bus.SetBoardType(1);
    // Bit 0x8000 has to be clear in this preset: on CS3 SetFPGAAccessWS clears it by itself, which
    // would count as a changed neighbour here.
    bus.ImmrSet(simmap::kImmrOR3, 0xFFF00F5Au & ~0x8000u, 32);  // ws 5, neighbours set
    Register();
    ph.SetFPGAAccessWS(c.ws);
    const auto errors = host.Errors();
    if (c.accepted) {
        EXPECT_TRUE(errors.empty());
        // The field is emptied before the new value goes in. For 15 the register reads 0xFFF00FFA,
        // for 0 it reads 0xFFF00F0A; a plain OR over the old 5 would give 0x50 for 0.
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), 0xFFF00F0Au | (static_cast<uint32_t>(c.ws) << 4));
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 39u);
        EXPECT_FALSE(errors[0].hasText);
        EXPECT_EQ(errors[0].file, "LM_Phapi");
        // A refused value must leave the register exactly as it was, including the old wait
        // states.
        EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), 0xFFF00F5Au);
    }
}

INSTANTIATE_TEST_SUITE_P(Range, WaitStateTest,
                         ::testing::Values(WsCase{0, true}, WsCase{1, true}, WsCase{15, true},
                                           WsCase{16, false}, WsCase{-2, false}, WsCase{100, false},
                                           WsCase{-1000, false}),
                         testsupport::PrintedName());

// One call makes two changes: 0xFFF08050 loses bit 0x8000 and its wait states go from 5 to 4,
// giving 0xFFF00040. The console line is the sign that the bit was found set.
TEST_F(PhapiTest, WaitStatePatchClearsBit8000OnCs3) {
    bus.SetBoardType(1);
    bus.ImmrSet(simmap::kImmrOR3, 0xFFF08050u, 32);
    Register();
    ph.SetFPGAAccessWS(4);
    EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), 0xFFF00040u);
    EXPECT_TRUE(ConsoleHas("LM_Phapi::SetFPGAAccessWS: patching mem controller setup"));
    // Restoring puts back the wait states found at set-up; the bit stays cleared.
    ph.SetFPGAAccessWS(-1);
    EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), 0xFFF00050u);
    EXPECT_TRUE(host.Errors().empty());
}

// Same bit, other chip select: on CS0 only the wait states change, from 0xFF008050 to 0xFF008040,
// and no patch message appears.
TEST_F(PhapiTest, WaitStatePatchNotAppliedOnCs0) {
    bus.SetBoardType(2);
    bus.ImmrSet(simmap::kImmrOR0, 0xFF008050u, 32);
    Register();
    ph.SetFPGAAccessWS(4);
    EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR0, 32), 0xFF008040u);
    EXPECT_FALSE(ConsoleHas("LM_Phapi::SetFPGAAccessWS: patching mem controller setup"));
}

TEST_F(PhapiTest, SetupTakesTheHostsRegisterAndPortAddresses) {
    Register();
    // The register ids are written as plain numbers, so this test does not lean on the FPGA_REG_
    // constants that the other tests use.
    EXPECT_EQ(ph.SocketRegAddr(), simmap::FpgaRegAddr(6));
    EXPECT_EQ(ph.ControlRegAddr(), simmap::FpgaRegAddr(5));
    EXPECT_EQ(ph.ModeRegAddr(), simmap::FpgaRegAddr(26));
    EXPECT_EQ(ph.VersionRegAddr(), simmap::FpgaRegAddr(12));
    EXPECT_EQ(ph.PinCtrlRegAddr(), simmap::FpgaRegAddr(8));
    EXPECT_EQ(ph.PinFuncRegAddr(), simmap::FpgaRegAddr(21));
    EXPECT_EQ(ph.ScopeRegAddr(), simmap::kScopeReg);
    EXPECT_EQ(ph.SingleSktBaseAddrGet(), simmap::kSingleSktPort);
    EXPECT_EQ(ph.GangSktBaseAddrGet(), simmap::kGangSktPort);
    EXPECT_EQ(ph.GangCompareAddrGet(), simmap::kGangComparePort);
    EXPECT_EQ(ph.GangCompareMaskAddrGet(), simmap::kGangCompareMask);
    // The free functions must give the same answers as the methods of the global object.
    EXPECT_EQ(::SingleSktBaseAddrGet(), simmap::kSingleSktPort);
    EXPECT_EQ(::GangSktBaseAddrGet(), simmap::kGangSktPort);
    EXPECT_EQ(ph.FPGAVerGet(), SimProgrammer::kStandardFpgaId);
    EXPECT_TRUE(host.Errors().empty());
}

// A null host must not mark the set-up as done, or a later registration with a real host would be
// skipped.
TEST_F(PhapiTest, NullHostIsIgnored) {
    LM_Phapi::LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST_F(PhapiTest, WrappersWithoutHostTouchNothingAndSetUpLater) {
    // With no host the wrappers answer 0 and must not start the set-up, since it would have no
    // addresses to work with.
    EXPECT_EQ(::ActiveDUTMaskGet(), 0u);
    EXPECT_EQ(::ActiveSocketMaskGet(), 0u);
    ::ScopePinSet(true);
    EXPECT_EQ(::SysEvtChk(), 0);
    EXPECT_EQ(::SingleSktBaseAddrGet(), 0u);
    EXPECT_FALSE(LM_Phapi::m_initialized);
    // ScopePinSet(true) above must not have reached the register.
    EXPECT_EQ(regs.Get16(simmap::kScopeReg), 0u);
    // The host's registration still runs the whole set-up.
    Register();
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(::ActiveDUTMaskGet(), 0xFu);
    EXPECT_EQ(::SingleSktBaseAddrGet(), simmap::kSingleSktPort);
}

TEST_F(PhapiTest, SysEvtChkForwardsTheHostsAnswer) {
    Register();
    // One check is allowed to pass: the first call returns 0 and the second reports the stop.
    host.StopAfterEvtChecks(1);
    EXPECT_EQ(::SysEvtChk(), 0);
    EXPECT_NE(::SysEvtChk(), 0);
}

TEST_F(PhapiTest, SetupRunsOnce) {
    Register();
    // A second set-up would now find no board, changing the type to 0 and logging error 37. The
    // type staying 1 and the empty log show that neither the second registration nor the direct
    // Initialize() call repeated it.
    bus.SetBoardType(0);
    Register();
    theLM_Phapi.Initialize();
    EXPECT_EQ(ph.BoardTypeGet(), 1);
    EXPECT_TRUE(host.Errors().empty());
}

// ---- Socket masks ----

struct MaskCase {
    uint16_t socketReg;
    uint32_t dutMask;
    uint32_t socketMask;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << "reg 0x" << std::hex << c.socketReg; }

class MaskTest : public PhapiTest, public ::testing::WithParamInterface<MaskCase> {};

// The DUT mask is the register shifted right by 12, and the socket mask is the same four bits in
// reverse order. For 0xA000 the DUT mask is 0xA (1010), so the socket mask is 0x5 (0101). The row
// 0x2FFF shows that the lower 12 bits play no part.
TEST_P(MaskTest, DutMaskFromBits12To15AndSocketMaskReversed) {
    Register();
    Set16(FPGA_REG_SOCKET_ID, GetParam().socketReg);
    EXPECT_EQ(ph.ActiveDUTMaskGet(), GetParam().dutMask);
    EXPECT_EQ(ph.ActiveSocketMaskGet(), GetParam().socketMask);
    EXPECT_EQ(::ActiveDUTMaskGet(), GetParam().dutMask);
    EXPECT_EQ(::ActiveSocketMaskGet(), GetParam().socketMask);
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskTest,
                         ::testing::Values(MaskCase{0x1000, 0x1, 0x8}, MaskCase{0x2FFF, 0x2, 0x4},
                                           MaskCase{0x3000, 0x3, 0xC}, MaskCase{0x6000, 0x6, 0x6},
                                           MaskCase{0xA000, 0xA, 0x5}, MaskCase{0xE000, 0xE, 0x7},
                                           MaskCase{0xF000, 0xF, 0xF}, MaskCase{0x0FFF, 0x0, 0x0}),
                         testsupport::PrintedName());

TEST_F(PhapiTest, MasksFollowTheHostsActiveSockets) {
    Register();
    EXPECT_EQ(ph.ActiveDUTMaskGet(), 0xFu);
    host.SetSocketPresent(4, false);  // module socket index 0
    EXPECT_EQ(ph.ActiveDUTMaskGet(), 0xEu);
    EXPECT_EQ(ph.ActiveSocketMaskGet(), 0x7u);
    // Host socket numbers run against the DUT bits: socket 4 is bit 0 and socket 2 is bit 2.
    // Dropping bit 2 from 0xE leaves 0xA, which reversed is 0x5.
    host.SetSocketPresent(2, false);  // module socket index 2
    EXPECT_EQ(ph.ActiveDUTMaskGet(), 0xAu);
    EXPECT_EQ(ph.ActiveSocketMaskGet(), 0x5u);
}

// Socket register 0xAB5A: DUT mask 0xA, bit 0x800 (byte swap) set, read-DUT field 3,
// other bits 0x005A; control register has the GNG bit 0x80.
constexpr uint16_t kSocketPreset = 0xAB5A;
constexpr uint16_t kControlPreset = 0x0080;

struct SingleCase {
    uint16_t dut;
    uint16_t socketReg;
    // Counts from 1, while the register field in bits 8 and 9 holds this number less one.
    uint16_t readDut;
};
void PrintTo(const SingleCase& c, std::ostream* os) { *os << "dut " << c.dut; }

class SingleSktTest : public PhapiTest, public ::testing::WithParamInterface<SingleCase> {};

// The mask becomes the single bit of the chosen DUT and the read field becomes DUT - 1, while
// 0x0800 and 0x005A stay. For DUT 3 that is 0x4000 + 0x0800 + 0x0200 + 0x005A = 0x4A5A. DUT 0
// empties the mask but still leaves DUT 1 as the one to read.
TEST_P(SingleSktTest, SetsModeReadDutAndSingleBit) {
    const SingleCase& c = GetParam();
    Register();
    Set16(FPGA_REG_SOCKET_ID, kSocketPreset);
    Set16(FPGA_REG_CONTROL_ID, kControlPreset);
    ph.SetSingleSktMode(c.dut);
    EXPECT_EQ(Get16(FPGA_REG_SOCKET_ID), c.socketReg);
    // Bit 0x0200 marks single mode; it is added to the preset 0x0080, which must survive.
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), 0x0280);
    uint16_t dut = 0, socket = 0;
    EXPECT_TRUE(ph.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, c.readDut);
    EXPECT_TRUE(ph.ActiveReadSocketGet(&socket));
    // Sockets are numbered in the opposite direction from DUTs, both from 1: DUT 1 is socket 4 and
    // DUT 4 is socket 1.
    EXPECT_EQ(socket, 5 - c.readDut);
    EXPECT_TRUE(host.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Duts, SingleSktTest,
                         ::testing::Values(SingleCase{0, 0x085A, 1}, SingleCase{1, 0x185A, 1},
                                           SingleCase{2, 0x295A, 2}, SingleCase{3, 0x4A5A, 3},
                                           SingleCase{4, 0x8B5A, 4}),
                         testsupport::PrintedName());

TEST_F(PhapiTest, SingleSktModeBeyondFourIsError39) {
    Register();
    Set16(FPGA_REG_SOCKET_ID, kSocketPreset);
    Set16(FPGA_REG_CONTROL_ID, kControlPreset);
    // 5 is the first number past the last DUT, 0xFFFF the largest the parameter can hold. The
    // range check has to come before any register write, as both presets must be intact
    // afterwards.
    for (uint16_t dut : {5, 6, 0xFFFF}) ph.SetSingleSktMode(dut);
    EXPECT_EQ(Get16(FPGA_REG_SOCKET_ID), kSocketPreset);
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), kControlPreset);
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.code, 39u);
        EXPECT_FALSE(e.hasText);
    }
}

TEST_F(PhapiTest, GangSktModeClearsSingleModeAndWritesMask) {
    Register();
    Set16(FPGA_REG_SOCKET_ID, kSocketPreset);
    Set16(FPGA_REG_CONTROL_ID, 0x0280);
    ph.SetGangSktMode(0x5);
    // The new mask 0x5 replaces 0xA in the top four bits; the lower 12 bits, with byte swap and
    // read field, are kept.
    EXPECT_EQ(Get16(FPGA_REG_SOCKET_ID), 0x5B5A);
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), kControlPreset);
    uint16_t dut = 0;
    // In gang mode the answer is false because there is no single read DUT, but the output is
    // filled in from the field all the same.
    EXPECT_FALSE(ph.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 4);  // read-DUT field 3 kept
    // An empty mask is a legal request, not an error.
    ph.SetGangSktMode(0);
    EXPECT_EQ(Get16(FPGA_REG_SOCKET_ID), 0x0B5A);
    ph.SetGangSktMode(0xF);
    EXPECT_EQ(ph.ActiveDUTMaskGet(), 0xFu);
    EXPECT_TRUE(host.Errors().empty());
}

// 16 is the first value that does not fit the four mask bits. On refusal single mode must also
// stay on, so the control register still reads 0x0280.
TEST_F(PhapiTest, GangSktModeSixteenOrMoreIsError39) {
    Register();
    Set16(FPGA_REG_SOCKET_ID, kSocketPreset);
    Set16(FPGA_REG_CONTROL_ID, 0x0280);
    ph.SetGangSktMode(16);
    ph.SetGangSktMode(0x8000);
    EXPECT_EQ(Get16(FPGA_REG_SOCKET_ID), kSocketPreset);
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), 0x0280);
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 39u);
    EXPECT_FALSE(errors[0].hasText);
    EXPECT_EQ(errors[0].file, "LM_Phapi");
}

// ---- Bit switches ----

struct SwitchCase {
    const char* name;
    // A plain function pointer. The lambdas in the table convert to it because they capture
    // nothing and reach the module through its global object.
    void (*fn)(bool);
    BusAddr reg;
    uint16_t bit;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

const SwitchCase kSwitches[] = {
    {"NandLegacyMode", [](bool on) { theLM_Phapi.SetNandLegacyMode(on); }, simmap::FpgaRegAddr(26), 0x0010},
    {"HWByteSwap", [](bool on) { theLM_Phapi.EnableHWByteSwap(on); }, simmap::FpgaRegAddr(6), 0x0800},
    {"GNGWSBit", [](bool on) { theLM_Phapi.SetGNGWSBit(on); }, simmap::FpgaRegAddr(5), 0x0080},
    {"ScopePin", [](bool on) { theLM_Phapi.ScopePinSet(on); }, simmap::kScopeReg, 0x0080},
};

class SwitchTest : public PhapiTest, public ::testing::WithParamInterface<SwitchCase> {};

// Runs the switch first with all other bits set and then with all of them clear. A write that
// cleared a neighbour would fail the first half, one that set a neighbour the second.
TEST_P(SwitchTest, SetsAndClearsOnlyItsBit) {
    const SwitchCase& c = GetParam();
    Register();
    const uint16_t others = static_cast<uint16_t>(~c.bit);
    regs.Set16(c.reg, others);
    c.fn(true);
    EXPECT_EQ(regs.Get16(c.reg), 0xFFFF);
    c.fn(false);
    EXPECT_EQ(regs.Get16(c.reg), others);
    regs.Set16(c.reg, 0);
    c.fn(true);
    EXPECT_EQ(regs.Get16(c.reg), c.bit);
    c.fn(false);
    EXPECT_EQ(regs.Get16(c.reg), 0);
}

INSTANTIATE_TEST_SUITE_P(Bits, SwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhapiTest, ScopePinWrapperDrivesTheScopeRegister) {
    Register();
    ::ScopePinSet(true);
    EXPECT_EQ(regs.Get16(simmap::kScopeReg), 0x0080);
    ::ScopePinSet(false);
    EXPECT_EQ(regs.Get16(simmap::kScopeReg), 0);
}

struct ShiftCase {
    bool byteSwap;
    bool on;
    bool shiftBit;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << (c.byteSwap ? "swap" : "no swap") << (c.on ? " on" : " off"); }

class AddressShiftTest : public PhapiTest, public ::testing::WithParamInterface<ShiftCase> {};

// The expected shift bit, 0x0002, is set exactly when the byte swap state and the request are
// equal, so without byte swap the meaning of on and off is reversed. The swap state is bit 0x0800
// of the socket register.
TEST_P(AddressShiftTest, ShiftBitFollowsByteSwapAndRequest) {
    const ShiftCase& c = GetParam();
    Register();
    Set16(FPGA_REG_SOCKET_ID, c.byteSwap ? 0x0800 : 0x0000);
    // Start from the opposite state with a neighbour bit that must stay.
    Set16(FPGA_REG_MODE_ID, c.shiftBit ? 0x0010 : 0x0012);
    ph.EnableAddressShift(c.on);
    EXPECT_EQ(Get16(FPGA_REG_MODE_ID), c.shiftBit ? 0x0012 : 0x0010);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressShiftTest,
                         ::testing::Values(ShiftCase{true, true, true}, ShiftCase{true, false, false},
                                           ShiftCase{false, true, false}, ShiftCase{false, false, true}),
                         testsupport::PrintedName());

TEST_F(PhapiTest, Set32BitAddressShiftChoosesOneOfTheTwoBits) {
    Register();
    // Both shift bits, 0x0400 and 0x0002, are set before each call. 1 keeps 0x0400, 0 keeps
    // 0x0002, and any other number here clears both, while the neighbour 0x0010 stays.
    const struct {
        int n;
        uint16_t mode;
    } cases[] = {{1, 0x0410}, {0, 0x0012}, {2, 0x0010}, {-1, 0x0010}};
    for (const auto& c : cases) {
        Set16(FPGA_REG_MODE_ID, 0x0412);
        ph.Set32BitAddressShift(c.n);
        EXPECT_EQ(Get16(FPGA_REG_MODE_ID), c.mode) << "n=" << c.n;
    }
}

TEST_F(PhapiTest, OscillatorOnAndOff) {
    Register();
    Set32(FPGA_REG_PIN_CTRL_ID, 0x80000F0Fu);
    Set32(FPGA_REG_PIN_FUNC_ID, 0xA5C35AF0u);
    Set16(FPGA_REG_CONTROL_ID, 0x0080);
    // Switching on touches three registers: bit 31 of the pin control is cleared, the code 0x3C
    // replaces 0xC3 in bits 16 to 23 of the pin function, and control bit 0x1000 is set.
    ph.OSC_Control_A31(true, 0x3C);
    EXPECT_EQ(Get32(FPGA_REG_PIN_CTRL_ID), 0x00000F0Fu);
    EXPECT_EQ(Get32(FPGA_REG_PIN_FUNC_ID), 0xA53C5AF0u);
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), 0x1080);
    // Switching off reverses the control bit and bit 31, but leaves the code in the pin function
    // register.
    ph.OSC_Control_A31(false, 0x3C);
    EXPECT_EQ(Get16(FPGA_REG_CONTROL_ID), 0x0080);
    EXPECT_EQ(Get32(FPGA_REG_PIN_CTRL_ID), 0x80000F0Fu);
    EXPECT_EQ(Get32(FPGA_REG_PIN_FUNC_ID), 0xA53C5AF0u);
}

TEST_F(PhapiTest, OscillatorCodeStaysInBits16To23) {
    Register();
    Set32(FPGA_REG_PIN_FUNC_ID, 0xA5C35AF0u);
    // The code is wider than its eight-bit field; the top byte of the register must still read
    // 0xA5.
    ph.OSC_Control_A31(true, 0x1FF);
    EXPECT_EQ(Get32(FPGA_REG_PIN_FUNC_ID), 0xA5FF5AF0u);
}

TEST_F(PhapiTest, VersionIsTheLow16Bits) {
    Register();
    // Written after the set-up, so the value has to come from the register at the time of the call
    // and not from a copy taken earlier.
    Set16(FPGA_REG_VERSION_ID, 0x1234);
    EXPECT_EQ(ph.FPGAVerGet(), 0x1234u);
}

// ---- Fresh module ----

TEST_F(PhapiTest, ResetForNewModuleRestoresConstructedState) {
    // The steps up to the reset move the state away from its defaults, so that each check
    // afterwards has something to detect.
    host.SetSetting("Debug Messages in Eventlog", 1);
    Register();
    ASSERT_TRUE(ph.DebugToEventLog());
    ASSERT_NE(ph.AlignedBufGet(100), nullptr);
    ph.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0xF, 77);
    // Just a non-null marker: the address is not a BadBlockMgr and must not be used as one.
    LM_Phapi::m_BBMgr_p = reinterpret_cast<BadBlockMgr*>(&host);

    LM_Phapi::ResetForNewModule();
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
    EXPECT_EQ(ph.ArenaBlocksLive(), 0);
    EXPECT_EQ(ph.ArenaBytesUsed(), 0u);
    EXPECT_EQ(ph.BoardTypeGet(), 0);
    EXPECT_EQ(ph.SocketRegAddr(), 0u);
    EXPECT_FALSE(ph.DebugToEventLog());
    // Start values that differ from the expected ones, so DEV_OP_NONE and 0 can only come from the
    // call.
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_READ;
    uint64_t addr = 1;
    ph.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(addr, 0u);
}

}  // namespace
