// The FPGA NAND driver's set-up against the simulated FPGA: identification of the build,
// the self-tests (passing on a good model, failing with their codes on a faulty one), the
// state-machine parameters, the pins and the hardware defaults.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/SimAddressMap.h"
#include "tests/support/NandFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Base for state-machine registers and RAMs given as bus addresses. RamWord takes the bare offset
// instead, so kBram1 = D + 0x10000 is RamWord(0x10000).
constexpr BusAddr D = simmap::kFpgaBase;

// Matches whole entries, not substrings: an expected log line must carry its trailing newline and
// an expected host call its full argument list.
bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The driver's one error report, filed under the driver's name; none for "".
void ExpectDriverError(NandRig& rig, const char* error) {
    // Each entry has the form "code: text", so one comparison checks the error code and the
    // message together.
    const auto errors = rig.ErrorTexts();
    if (*error == '\0') {
        // front() is safe to stream here because gtest evaluates the message only when the check
        // fails, that is, when the vector is not empty.
        EXPECT_TRUE(errors.empty()) << errors.front();
        return;
    }
    // Guards the indexing below. A failed ASSERT returns from this helper only, so the calling
    // test carries on with its remaining checks.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], error);
    EXPECT_EQ(rig.Host().Errors()[0].file, "NANDAPI");
}

// id and rev configure the simulated FPGA; the remaining members are what the driver must conclude
// from them.
struct BuildCase {
    uint16_t id;
    uint8_t rev;
    bool speedUp;
    bool errBitRam;
    bool zw;
    // An empty string skips the event-log check; it does not assert that no such line was logged.
    const char* eventLine;  // "" = none
    const char* error;      // "code: text" or ""
};

// int{} keeps the uint8_t revision from printing as a character. std::hex stays in force, so the
// revision comes out in hex too.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << std::hex << "0x" << c.id << " rev " << int{c.rev}; }

class DriverBuild : public ::testing::TestWithParam<BuildCase> {};

// Driver() performs the set-up, so by the time it returns the version lines, the self-test output
// and any error are already recorded and can be checked in any order.
TEST_P(DriverBuild, IdentifiesTheFpgaBuild) {
    const BuildCase c = GetParam();
    NandRig rig(c.id, c.rev);
    NANDHardwareAPI* api = rig.Driver();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->FPGAIdGet(), c.id);
    EXPECT_EQ(api->SpeedUpInstalled(), c.speedUp);
    EXPECT_EQ(api->HasErrBitRam(), c.errBitRam);
    EXPECT_EQ(api->IsZWSupported(), c.zw);

    char version[64];
    // %X neither pads nor prefixes, so id 0x0007 appears as "0x7", while the revision is decimal.
    // The same text must reach both the event log and the console.
    std::snprintf(version, sizeof version, "FPGA version (0x%X; revision %d)\n", c.id, c.rev);
    const auto log = rig.Host().EventLog();
    EXPECT_TRUE(Contains(log, version)) << version;
    EXPECT_TRUE(rig.ConsoleHas(version));
    if (*c.eventLine != '\0') {
        EXPECT_TRUE(Contains(log, c.eventLine)) << c.eventLine;
    }

    ExpectDriverError(rig, c.error);
    // The self-tests run exactly when the batch engine is usable, and pass on a good model.
    EXPECT_EQ(rig.ConsoleHas("FPGARegisterTest\n"), c.speedUp);
    EXPECT_EQ(rig.ConsoleHas("FPGATest_BRAM\n"), c.speedUp);
    EXPECT_TRUE(rig.Bus().Violations().empty());
    EXPECT_TRUE(rig.Host().LiveBuffers().empty());
}

// The rows pair up around the revision limits. 0xF110 is obsolete at 2 and accepted at 3, gaining
// speed-up; 0xF112 is obsolete at 1 but keeps speed-up there, gaining only ZW support at 2. Only
// 0xF116 and 0xF117 have the error-bit RAM. The unknown id 0xA123 is accepted with no error.
INSTANTIATE_TEST_SUITE_P(
    Builds, DriverBuild,
    ::testing::Values(
        BuildCase{0x0007, 0, false, false, false,
                  "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n",
                  "553: wrong FPGA version"},
        BuildCase{0x0008, 0, false, false, false, "Using standard FPGA (0x8)\n", ""},
        BuildCase{0xF019, 1, false, false, false, "Using Nandx16 TSOP FPGA (0xF019)\n", ""},
        BuildCase{0xA123, 1, false, false, false, "", ""},
        BuildCase{0xF110, 2, false, false, false, "Using Nand accelerated FPGA (0xF110; revision 2)\n",
                  "32: obsolete FPGA revision 0x2"},
        BuildCase{0xF110, 3, true, false, false, "Using Nand accelerated FPGA (0xF110; revision 3)\n", ""},
        BuildCase{0xF111, 6, true, false, false, "Using Nand accelerated FPGA (0xF111; revision 6)\n", ""},
        BuildCase{0xF116, 0, true, true, false, "Using Nand accelerated FPGA (0xF116; revision 0)\n", ""},
        BuildCase{0xF116, 5, true, true, false, "Using Nand accelerated FPGA (0xF116; revision 5)\n", ""},
        BuildCase{0xF112, 1, true, false, false, "Using Nand-ZW FPGA (0xF112; revision 1)\n",
                  "32: obsolete FPGA revision 0x1"},
        BuildCase{0xF112, 2, true, false, true, "Using Nand-ZW FPGA (0xF112; revision 2)\n", ""},
        BuildCase{0xF117, 0, true, true, true, "Using Nand-ZW FPGA (0xF117; revision 0)\n", ""}),
                         testsupport::PrintedName());

// Initialize returns 1 without a host and 0 on success. The object still exists after the failure,
// so it has to be released with DeleteObj, which must bring the arena back to zero blocks.
TEST(DriverSetup, InitializeWithoutHostFails) {
    NandRig rig;
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->Initialize(nullptr, false), 1);
    api->DeleteObj();
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), 0);
    EXPECT_TRUE(rig.Bus().Violations().empty());
}

TEST(DriverSetup, LivesInTheArenaAndRestoresDefaultsWhenDeleted) {
    NandRig rig;
    // Measured before creation, so the test checks the change of exactly one block and does not
    // depend on what else the arena holds.
    const int before = theLM_Phapi.ArenaBlocksLive();
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), before + 1);
    ASSERT_EQ(api->Initialize(&rig.Host(), true), 0);
    api->InitPins(PIN_CE, PinAddr(6), PinAddr(7), PinAddr(5), PinAddr(4));
    // Passes if either bit 4 or bit 8 is set; after deletion both must be clear.
    // LegacyWiringDrivesCeThroughAdx checks that both are set.
    EXPECT_NE(rig.fpga.Reg(26) & 0x110u, 0u);
    // Clears the calls recorded during set-up, so the AccessTimeSet(0) found below can only come
    // from DeleteObj.
    rig.Host().ClearLogs();
    api->DeleteObj();
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), before);
    EXPECT_EQ(rig.fpga.Reg(26) & 0x110u, 0u);  // legacy mode and legacy pins off
    EXPECT_TRUE(Contains(rig.Host().Calls(), "AccessTimeSet(0)"));
    rig.ExpectClean();
}

// ---- self-tests on a faulty model ----

struct FaultCase {
    // Becomes the gtest name suffix through the lambda at the instantiation, so it must be unique
    // and free of spaces and punctuation.
    const char* name;
    uint16_t id;
    uint8_t rev;
    BusAddr addr;
    // Bits cleared in andMask read as 0 and bits set in orMask read as 1. For example, ~0x8u with
    // 0 holds bit 3 low, and 0xFFFF with 0x8000 holds bit 15 high.
    uint32_t andMask;
    uint32_t orMask;
    const char* error;  // "" = the tests still pass
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SelfTestFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SelfTestFault, ReportsTheFailingPart) {
    const FaultCase c = GetParam();
    NandRig rig(c.id, c.rev);
    // The fault has to be in place before the first Driver() call, because the self-tests run
    // during that call.
    rig.fpga.SetReadFault(c.addr, c.andMask, c.orMask);
    // A failed self-test is reported as an error but does not withhold the driver: the pointer
    // must still be valid.
    ASSERT_NE(rig.Driver(), nullptr);
    ExpectDriverError(rig, c.error);
    EXPECT_TRUE(rig.Host().LiveBuffers().empty());  // the pattern buffer went back
}

// The first buffer has 2048 32-bit words: its last one, at 0x10000 + 4 * 2047 = 0x11FFC, lies just
// below the address RAM at 0x12000.
const BusAddr kBram1 = D + 0x10000, kAddrRam = D + 0x12000, kBram2 = D + 0x14000, kZwRam = D + 0x18000;

// Register codes follow the test order, 1 to 7. RAM data codes are 50 plus the RAM's position: 50,
// 51, 52. Code 2 depends on the build: the second buffer's address test on 0xF116, the streaming
// RAM's on 0xF117, where 3 is its data test. Rows with an empty error put a fault where the
// self-tests do not look, so they pin down the limits of the coverage.
INSTANTIATE_TEST_SUITE_P(
    Faults, SelfTestFault,
    ::testing::Values(
        // Registers in test order: compare port, four data registers, data mask, pin control 2.
        FaultCase{"ComparePort", 0xF116, 5, simmap::kGangComparePort, ~1u, 0, "32: FPGARegisterTest failed - code 1\n"},
        FaultCase{"FourthRegister", 0xF116, 5, simmap::FpgaRegAddr(2), ~1u, 0,
                  "32: FPGARegisterTest failed - code 4\n"},
        FaultCase{"DataMask", 0xF110, 3, simmap::FpgaRegAddr(7), 0xFFFF, 0x8000,
                  "32: FPGARegisterTest failed - code 6\n"},
        FaultCase{"PinCtrl2LowByte", 0xF116, 5, simmap::FpgaRegAddr(9), 0xFFFF, 0x0001,
                  "32: FPGARegisterTest failed - code 7\n"},
        FaultCase{"PinCtrl2HighByteIsNotTested", 0xF116, 5, simmap::FpgaRegAddr(9), 0x00FF, 0, ""},
        // RAMs: address test, then data test.
        FaultCase{"FirstBufferAddress", 0xF116, 5, kBram1 + 4 * 5, 0xFFFFFFFF, 0x1,
                  "32: Reset to solve: BRAM failed - code 1"},
        FaultCase{"SecondBufferAddress", 0xF116, 5, kBram2 + 4 * 1, 0xFFFFFFFF, 0x2,
                  "32: Reset to solve: BRAM failed - code 2"},
        FaultCase{"FirstBufferData", 0xF116, 5, kBram1, ~0x8u, 0, "32: Reset to solve: BRAM failed - code 50"},
        FaultCase{"AddressRamData", 0xF116, 5, kAddrRam, ~0x8u, 0, "32: Reset to solve: BRAM failed - code 51"},
        FaultCase{"SecondBufferData", 0xF116, 5, kBram2, ~0x8u, 0, "32: Reset to solve: BRAM failed - code 52"},
        FaultCase{"NoSecondBufferBeforeRevision4", 0xF110, 3, kBram2 + 4 * 1, 0xFFFFFFFF, 0x2, ""},
        FaultCase{"StreamingRamAddress", 0xF117, 0, kZwRam + 4 * 4000, 0xFFFFFFFF, 0x1,
                  "32: Reset to solve: BRAM failed - code 2"},
        FaultCase{"StreamingRamData", 0xF117, 0, kZwRam, ~0x8u, 0, "32: Reset to solve: BRAM failed - code 3"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Since exactly one error is accepted, the memory error must appear alone: a second one about the
// faulty RAM would show that the test had run anyway.
TEST(DriverSetup, NoMemoryForTheRamPatternSkipsTheRamTest) {
    NandRig rig;
    rig.fpga.SetReadFault(kBram1, ~0x8u, 0);  // a RAM fault the test would find
    // The pattern buffer is the allocation that must fail, so this is armed just before Driver()
    // starts the set-up.
    rig.Host().FailNextAllocs(1);
    ASSERT_NE(rig.Driver(), nullptr);
    ExpectDriverError(rig, "553: FPGATest_BRAM: no memory for the test pattern");
    // The heading is printed even when the test is skipped, so its presence on the console does
    // not prove that the RAMs were tested.
    EXPECT_TRUE(rig.ConsoleHas("FPGATest_BRAM\n"));
    // Nothing was written into the RAMs (the pattern test would have left them cleared
    // after filling them).
    rig.fpga.ClearReadFaults();
    EXPECT_EQ(rig.fpga.RamWord(0x10000), 0u);
    // Word 2047 is the last of the second buffer, so the two checks cover the very start and the
    // very end of the buffers.
    EXPECT_EQ(rig.fpga.RamWord(0x14000 + 4 * 2047), 0u);
    EXPECT_TRUE(rig.Host().LiveBuffers().empty());
    EXPECT_TRUE(rig.Bus().Violations().empty());
}

// Register 2 alone gives code 4 and register 7 gives code 6. The single report with 6 shows that
// the test goes on after a failure and keeps only the last code.
TEST(DriverSetup, LaterFailingRegisterOverwritesTheCode) {
    NandRig rig;
    rig.fpga.SetReadFault(simmap::FpgaRegAddr(2), ~1u, 0);
    rig.fpga.SetReadFault(simmap::FpgaRegAddr(7), ~1u, 0);
    rig.Driver();
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: FPGARegisterTest failed - code 6\n"}));
}

TEST(DriverSetup, SelfTestsLeaveRegistersAndRamAsFound) {
    NandRig rig;
    // Non-zero values set before the set-up, so a self-test that merely cleared the registers
    // afterwards would be caught.
    rig.fpga.SetReg(9, 0x0042);
    rig.fpga.SetReg(7, 0x00FF);
    rig.Driver();
    EXPECT_EQ(rig.fpga.Reg(9), 0x0042u);
    EXPECT_EQ(rig.fpga.Reg(7), 0x00FFu);
    // First and last word of the first buffer, the address RAM (16 words) and the second buffer.
    for (BusAddr off : {0x10000u, 0x10000u + 4 * 2047, 0x12000u, 0x12000u + 4 * 15, 0x14000u, 0x14000u + 4 * 2047})
        EXPECT_EQ(rig.fpga.RamWord(off), 0u) << std::hex << off;
    rig.ExpectClean();
}

// ---- state-machine parameters ----

// The device's parameters with 2 wait states.
NAND_API_PARMS DeviceParams(uint32_t busyPollUs = 0) { return NandRig::DeviceParams(2, busyPollUs); }

TEST(DriverSetup, NandParametersReachTheStateMachine) {
    NandRig rig(0xF110, 6);
    NAND_API_PARMS p = DeviceParams(50);
    rig.Driver()->SM_InitNandParameters(&p);
    // 4 address bytes, two-byte read 0x10, 8-bit bus 0x300, wait states 2 << 12.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmConfig), 0x2314u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), 2112u);
    // 50 us at 48 clocks per microsecond: 50 * 48 = 2400.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBusyWait), 2400u);
    EXPECT_TRUE(rig.ConsoleHas("NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=1\tWaitStates=2\n"));
    EXPECT_TRUE(rig.ConsoleHas("*m_SM_BUSYWAIT_REG = #2400(clks at 48Mhz)\n"));
    rig.ExpectClean();
}

TEST(DriverSetup, ParametersAndPinsNeedARecordAndAnInitializedDriver) {
    NandRig rig;
    // Created directly and not through the rig, which would initialise it; for the same reason the
    // test deletes it itself.
    NANDHardwareAPI* bare = NANDHardwareAPI::CreateObj();  // no Initialize: no addresses yet
    ASSERT_NE(bare, nullptr);
    NAND_API_PARMS p = DeviceParams();
    const uint64_t accesses = rig.Bus().AccessCount();
    bare->SM_InitNandParameters(&p);
    bare->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_A28, PIN_A29);
    // The record passed was valid, yet the first message is the one for a missing record: the
    // parameter call reports both conditions with the same text. InitPins has its own message.
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: p != NULL",
                                                          "32: assert failed: NandAPI initialized"}));
    EXPECT_EQ(rig.Bus().AccessCount(), accesses);  // nothing went to the bus
    bare->DeleteObj();
    // Drops the two errors above so that the next check sees only the one from the null record.
    rig.Host().ClearLogs();

    // An initialised driver without a record leaves the state machine as it was.
    rig.SetUpForDevice();
    const uint32_t config = rig.fpga.SmReg(SimFpga::kSmConfig);
    const uint32_t count = rig.fpga.SmReg(SimFpga::kSmPageCount);
    rig.Driver()->SM_InitNandParameters(nullptr);
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"32: assert failed: p != NULL"});
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmConfig), config);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), count);
    EXPECT_TRUE(rig.Bus().Violations().empty());
}

// Counterpart of NandParametersReachTheStateMachine: the same 50 us delay on revision 5 is not
// converted to clocks. The wait register stays 0 and a console warning tells the user.
TEST(DriverSetup, BusyPollDelayNeedsRevision6On0xF110) {
    NandRig rig(0xF110, 5);
    NAND_API_PARMS p = DeviceParams(50);
    rig.Driver()->SM_InitNandParameters(&p);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBusyWait), 0u);
    EXPECT_TRUE(rig.ConsoleHas("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #50!!!!!\n"));
}

TEST(DriverSetup, ParameterReadBackAndWidthChecks) {
    NandRig rig;
    rig.Driver();
    // Bit 4 is the two-byte-read flag, which these parameters set, so holding it low guarantees
    // that the value read back differs from the one written.
    rig.fpga.SetReadFault(D + SimFpga::kSmConfig, ~0x10u, 0);
    NAND_API_PARMS p = DeviceParams();
    rig.Driver()->SM_InitNandParameters(&p);
    p.DataWidth = 12;
    rig.Driver()->SM_InitNandParameters(&p);
    // The first call yields one error, the second two. An unsupported width therefore does not end
    // the call: the configuration is still written and verified, and fails again.
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: SM_COUNT_REG verify fail", "32: unsupported data width",
                                                          "32: SM_COUNT_REG verify fail"}));
}

TEST(DriverSetup, ErrorBitsPerSectorNeedTheRecordRam) {
    {
        NandRig rig(0xF110, 5);
        // Settings must be in place before the first Driver() call, since the driver takes them
        // over during set-up.
        rig.Host().SetSetting("Error bits allowed per sector", 3);
        rig.Driver();
        // 0xF110 has no error-bit RAM, so the requested 3 is forced to 0 and reported, where
        // 0xF116 below keeps it.
        EXPECT_EQ(rig.Driver()->ErrBitsAllowedPerSectorGet(), 0);
        EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"553: !!!!!System or FPGA or 16bits can't support Error "
                                                              "Bits for Sector, DISABLED IT!!!!!\n"}));
        EXPECT_TRUE(rig.ConsoleHas("Error Bits Checking for Sector Disabled\n"));
    }
    {
        NandRig rig(0xF116, 5);
        rig.Host().SetSetting("Error bits allowed per sector", 3);
        rig.Host().SetSetting("sector structure for error bits", 1);
        rig.Driver();
        EXPECT_EQ(rig.Driver()->ErrBitsAllowedPerSectorGet(), 3);
        EXPECT_EQ(rig.Driver()->SectorStructureGet(), 1);
        EXPECT_TRUE(rig.ErrorTexts().empty());
        EXPECT_TRUE(rig.ConsoleHas("ErrBitsAllowedPerSector = #3 \n"));
        EXPECT_TRUE(rig.ConsoleHas("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"));
    }
}

TEST(DriverSetup, DefaultsClearTheStateMachine) {
    NandRig rig;
    rig.Driver();
    // Written straight to the device, bypassing the driver, so the zeros read afterwards can only
    // come from SetFPGADefaults.
    rig.Bus().DeviceWrite(D + SimFpga::kSmPinFlags, 0x123, 32);
    rig.Bus().DeviceWrite(D + SimFpga::kSmSwitchMask + 4, 0x456, 32);
    rig.Driver()->SetFPGADefaults();
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPinFlags), 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmSwitchMask + 4), 0u);
    rig.ExpectClean();
    // A register that does not clear is reported.
    rig.fpga.SetReadFault(D + SimFpga::kSmPinFlags, 0, 0x1);
    // With andMask 0 and orMask 1 the register reads 1 whatever was written, so the check after
    // clearing cannot succeed.
    rig.Driver()->SetFPGADefaults();
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: SetFPGADefaults: Register reset fail"}));
}

// ---- pins ----

TEST(DriverPins, DevicePinsOnAnAcceleratedBuild) {
    NandRig rig;
    rig.SetUpForDevice();  // OE 9, WE 10, ALE A28, CLE A29
    // Called with zeros, so whatever the mask words hold beyond that was added by the driver. The
    // second word is the latch pins: bit 28 for ALE plus bit 29 for CLE gives 0x30000000.
    rig.Driver()->SM_SetSwitchMask(0, 0);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPinFlags), 0x0E000000u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmSwitchMask), 0xFFu);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmSwitchMask + 4), 0x30000000u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmSwitchMask + 8), 3u);
    const auto calls = rig.Host().Calls();
    for (const char* c : {"PinsInit(16)", "PinConfigure(188,1,0)", "PinConfigure(189,1,0)", "PinConfigure(8,1,1)",
                          "PinConfigure(10,4,1)", "PinConfigure(9,4,1)"})
        EXPECT_TRUE(Contains(calls, c)) << c;
    rig.Driver()->SetCLE(true);
    EXPECT_EQ(rig.fpga.Reg(4), 1u << 29);
    // CLE is released first because the next check compares the whole register: with both latches
    // high it would read 0x30000000.
    rig.Driver()->SetCLE(false);
    rig.Driver()->SetALE(true);
    EXPECT_EQ(rig.fpga.Reg(4), 1u << 28);
    rig.ExpectClean();
}

// Every latch pin the batch engine drives itself: SetALE and SetCLE switch the pin's ADX
// bit (1 << (pin - 160)), the switch mask carries both, and the pin flags are the
// engine's for that pin.
struct LatchCase {
    // Full pin numbers, not ADX indexes. PinAddr wants the index, hence the subtraction of 160 in
    // the test: 188 becomes 28.
    unsigned ale;
    unsigned cle;
    uint32_t pinFlags;
};
void PrintTo(const LatchCase& c, std::ostream* os) { *os << "ALE " << c.ale << " CLE " << c.cle; }

class EngineLatchPins : public ::testing::TestWithParam<LatchCase> {};

TEST_P(EngineLatchPins, EachLatchIsItsPinsAdxBit) {
    const LatchCase& c = GetParam();
    NandRig rig;
    rig.Driver()->InitPins(PIN_CE, PIN_WE, PIN_OE, PinAddr(c.ale - 160), PinAddr(c.cle - 160));
    rig.Driver()->SM_SetSwitchMask(0, 0);
    const uint32_t aleBit = 1u << (c.ale - 160), cleBit = 1u << (c.cle - 160);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPinFlags), c.pinFlags);
    // Both latches must be in the mask at once, whereas SetALE and SetCLE below switch them one at
    // a time.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmSwitchMask + 4), aleBit | cleBit);
    rig.Driver()->SetALE(true);
    EXPECT_EQ(rig.fpga.Reg(4), aleBit);
    rig.Driver()->SetALE(false);
    rig.Driver()->SetCLE(true);
    EXPECT_EQ(rig.fpga.Reg(4), cleBit);
    rig.Driver()->SetCLE(false);
    EXPECT_EQ(rig.fpga.Reg(4), 0u);
    rig.ExpectClean();
}

// The rows let each pin's share of the flags be read off. 178 with 177 gives 0; changing CLE to
// 189 adds 0x0C000000; changing ALE to 188 as well adds 0x02000000, making 0x0E000000. ALE 190
// gives 0x20000000.
INSTANTIATE_TEST_SUITE_P(Table, EngineLatchPins,
                         ::testing::Values(LatchCase{178, 177, 0x00000000}, LatchCase{188, 189, 0x0E000000},
                                           LatchCase{190, 177, 0x20000000}, LatchCase{178, 189, 0x0C000000}),
                         testsupport::PrintedName());

TEST(DriverPins, WithoutSpeedUpTheLinesAreAdxBitsOfThePins) {
    NandRig rig(0x0008, 0);
    rig.Driver()->InitPins(PIN_CE, PIN_WE, PIN_OE, PinAddr(20), PinAddr(21));
    rig.Driver()->SetALE(true);
    EXPECT_EQ(rig.fpga.Reg(4), 1u << 20);
    rig.Driver()->SetALE(false);
    rig.Driver()->SetCLE(true);
    EXPECT_EQ(rig.fpga.Reg(4), 1u << 21);
    rig.ExpectClean();
}

TEST(DriverPins, FpgaRoutedOeAndWeKeepTheOscillatorBits) {
    NandRig rig;
    rig.fpga.SetReg(21, 0x00AB03FF);  // oscillator frequency in bits 16-23
    rig.Driver()->InitPins(PIN_CE, PinAddr(26), PinAddr(27), PIN_A28, PIN_A29);
    // Only the low half is replaced, 0x03FF by 0x0900; 0xAB in bits 16-23 must survive a
    // read-modify-write.
    EXPECT_EQ(rig.fpga.Reg(21), 0x00AB0900u);
    // 0x0E000000 belongs to the A28/A29 latches, as in the device set-up; the extra 0x00400000
    // comes with the routed OE and WE.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPinFlags), 0x0E400000u);
    rig.ExpectClean();
}

TEST(DriverPins, UnsupportedPinsAreReported) {
    NandRig rig;
    rig.Driver()->InitPins(PIN_CE, PinAddr(1), PinAddr(2), PinAddr(3), PinAddr(4));
    // InitPins does not stop at the first bad pin. It reports each one, OE before WE, although WE
    // comes first in the arguments.
    EXPECT_EQ(rig.ErrorTexts(),
              (std::vector<std::string>{"33: unsupported setting for OE pin", "33: unsupported setting for WE pin",
                                        "33: unsupported setting for ALE pin", "33: unsupported setting for CLE pin"}));
}

TEST(DriverPins, LegacyWiringDrivesCeThroughAdx) {
    NandRig rig;
    NANDHardwareAPI* api = rig.Driver(true);
    api->InitPins(PIN_CE, PinAddr(6), PinAddr(7), PinAddr(5), PinAddr(4));
    EXPECT_TRUE(rig.ErrorTexts().empty());
    EXPECT_EQ(rig.fpga.Reg(26) & 0x110u, 0x110u);
    EXPECT_EQ(rig.fpga.Reg(8) & 0xFFu, 0x3Fu);
    rig.SocketOff(1);  // active DUT mask 0b1101
    api->PinSet(PIN_CE, PIN_LEVEL_HIGH);
    EXPECT_EQ(rig.fpga.Reg(4) & 0xFu, 0xFu);
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    // Only active sockets are driven low: bits 0, 2 and 3 drop, while bit 1 of the switched-off
    // socket stays high, leaving 0x2.
    EXPECT_EQ(rig.fpga.Reg(4) & 0xFu, 0x2u);
    api->SetCLE(true);
    EXPECT_EQ(rig.fpga.Reg(4) & 0x30u, 0x10u);
    // A level that is neither low nor high is reported as an error with code 553.
    api->PinSet(PIN_CE, static_cast<PIN_LEVEL_E>(2));
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"553: "}));
    // Other pins go to the host.
    rig.Host().ClearLogs();
    api->PinSet(PIN_WP, PIN_LEVEL_HIGH);
    EXPECT_TRUE(Contains(rig.Host().Calls(), "PinLevelSet(12,1,0,0)"));
}

// Legacy mode rejects the regular device pins, which the same call accepts on a driver set up
// without it.
TEST(DriverPins, LegacyWiringNeedsTheOldPins) {
    NandRig rig;
    rig.Driver(true)->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_A28, PIN_A29);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: "}));
}

TEST(DriverPins, CeOutsideLegacyModeGoesToTheHost) {
    NandRig rig;
    rig.SetUpForDevice();
    // Removes the pin calls made during set-up, so the PinLevelSet found below must come from
    // PinSet.
    rig.Host().ClearLogs();
    rig.Driver()->PinSet(PIN_CE, PIN_LEVEL_LOW);
    EXPECT_TRUE(Contains(rig.Host().Calls(), "PinLevelSet(8,0,0,0)"));
}

TEST(DriverPins, ExternalPinsNeedRevision5) {
    {
        NandRig rig(0xF116, 4);
        rig.Driver()->ExtPinSet(PIN_EXT2, PIN_LEVEL_HIGH, 0x5);
        EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: IsDUTSpecificCESupported()==true"}));
    }
    NandRig rig(0xF116, 5);
    NANDHardwareAPI* api = rig.Driver();
    api->ExtPinSet(PIN_EXT2, PIN_LEVEL_HIGH, 0x5);
    api->ExtPinSet(PIN_CE, PIN_LEVEL_HIGH, 0xF);
    api->ExtPinSet(PIN_CE, PIN_LEVEL_LOW, 0x2);
    // EXT2 puts socket mask 5 in bits 4-7. CE first gets 0xF in bits 16-19, then loses socket bit
    // 0x2, leaving 0xD. Each call must preserve the other pin's nibble.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmExtPin), 0x000D0050u);
    api->ExtPinSet(PIN_WP, PIN_LEVEL_HIGH, 1);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"39: "}));
    rig.fpga.SetReg(5, 0x8008);
    api->ExtPinEnable(true);
    // Enabling overwrites the whole register, so the 0x000D0050 built up above is gone. Levels set
    // with ExtPinSet have to be set after ExtPinEnable(true).
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmExtPin), 0x00F0000Fu);
    // Only bit 14 (0x4000) is switched: 0x8008 becomes 0xC008, and disabling restores 0x8008 with
    // the other bits untouched.
    EXPECT_EQ(rig.fpga.Reg(5), 0xC008u);
    api->ExtPinEnable(false);
    EXPECT_EQ(rig.fpga.Reg(5), 0x8008u);
}

TEST(DriverPins, ExternalPinsTakeOnlyTheLowNibbleOfTheSocketByte) {
    NandRig rig(0xF116, 5);
    NANDHardwareAPI* api = rig.Driver();
    // EXT2 in bits 4-7, CE in bits 16-19, pin 26 in bits 20-23: high bits of the socket
    // byte must not reach the neighbouring pin's nibble.
    api->ExtPinSet(PIN_EXT2, PIN_LEVEL_HIGH, 0xF5);
    // Unmasked, 0xF5 shifted by 4 would be 0xF50 and spill into bits 8-11.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmExtPin), 0x00000050u);
    api->ExtPinSet(static_cast<PIN_NAME_E>(26), PIN_LEVEL_HIGH, 0x0F);
    api->ExtPinSet(PIN_CE, PIN_LEVEL_HIGH, 0xA3);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmExtPin), 0x00F30050u);
    api->ExtPinSet(PIN_CE, PIN_LEVEL_LOW, 0xF1);
    // 0xF1 counts as socket mask 1, so CE goes from 3 to 2. Pin 26's nibble, directly above, must
    // keep its 0xF.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmExtPin), 0x00F20050u);
    rig.ExpectClean();
}

// The ADX pins run from 160 to 191, giving bits 0 to 31. Pins on either side, such as WE (10) and
// 192, must give 0: unchecked, 192 would mean a shift by 32, which is undefined for a 32-bit
// value.
TEST(DriverPins, AdxValueOfAPin) {
    EXPECT_EQ(GetAdxRegValue(PinAddr(0)), 1u);
    EXPECT_EQ(GetAdxRegValue(PIN_A31), 0x80000000u);
    EXPECT_EQ(GetAdxRegValue(PIN_WE), 0u);
    EXPECT_EQ(GetAdxRegValue(static_cast<PIN_NAME_E>(192)), 0u);
}

}  // namespace
