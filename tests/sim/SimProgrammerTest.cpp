// The simulated programmer: what it installs and how it keeps the FPGA in step with the host.
#include <gtest/gtest.h>

#include "phapi/LM_Phapi.h"
#include "platform/Bus.h"
#include "platform/Console.h"
#include "sim/SimAddressMap.h"
#include "sim/SimProgrammer.h"

namespace {

uint16_t SocketReg(SimProgrammer& p) {
    return static_cast<uint16_t>(p.BusSim().DeviceRead(simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID), 16));
}

TEST(SimProgrammer, InstallsBusClockAndConsole) {
    SimProgrammer p;
    EXPECT_EQ(&TheBus(), &p.BusSim());
    const uint32_t t0 = PlatformClockUs();
    p.AdvanceNs(2500000);
    EXPECT_EQ(PlatformClockUs() - t0, 2500u);
    dbgprintf("first %d\n", 1);
    dbgprintf("second ");
    dbgprintf("half\n");
    dbgprintf("open");
    EXPECT_EQ(SimProgrammer::ConsoleText(), "first 1\nsecond half\nopen");
    EXPECT_EQ(SimProgrammer::ConsoleLines(),
              (std::vector<std::string>{"first 1", "second half", "open"}));
    SimProgrammer::ClearConsole();
    EXPECT_TRUE(SimProgrammer::ConsoleLines().empty());
}

TEST(SimProgrammer, HostDelaysAdvanceTheSimulatedClock) {
    SimProgrammer p;
    const uint64_t t0 = p.TimeNs();
    p.Host().DelayMs(5);
    p.Host().DelayUs(7);
    EXPECT_EQ(p.TimeNs() - t0, 5007000u);
}

TEST(SimProgrammer, FpgaIdentityAndSocketRegisterAtStart) {
    SimProgrammer p;
    EXPECT_EQ(p.BusSim().Rd16(simmap::FpgaRegAddr(FPGA_REG_VERSION_ID)),
              SimProgrammer::kStandardFpgaId);
    EXPECT_EQ(SocketReg(p) >> 12, 0xF);
    EXPECT_TRUE(p.BusSim().Violations().empty());
}

TEST(SimProgrammer, SocketRegisterFollowsTheHostsActiveSet) {
    SimProgrammer p;
    const BusAddr reg = simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID);
    p.BusSim().Wr16(reg, 0xF000 | 0x0800 | 0x0100);  // byte swap and read DUT 2 set
    p.Host().SocketStateSet(4, 4);                    // host socket 4 = DUT bit 0
    EXPECT_EQ(SocketReg(p), 0xE900);
    p.Host().SocketFailReport(AlgorithmTypes::DEV_OP_PROGRAM, 0x8, 0, 0);  // host socket 1
    EXPECT_EQ(SocketReg(p), 0x6900);
    p.Host().SocketStateSet(1, 4);
    EXPECT_EQ(SocketReg(p), 0x7900);
    p.Host().SetSocketPresent(2, false);  // DUT bit 2
    EXPECT_EQ(SocketReg(p), 0x3900);
}

TEST(SimProgrammer, HostChangesKeepTheModulesOwnSubsetOfOtherSockets) {
    SimProgrammer p;
    const BusAddr reg = simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID);
    p.BusSim().Wr16(reg, 0x2000 | 0x0100);  // the module drives DUT 1 alone
    p.Host().SocketFailReport(AlgorithmTypes::DEV_OP_VERIFY, 0x1, 0, 0);  // DUT 0 fails
    EXPECT_EQ(SocketReg(p), 0x2100);
    p.Host().SocketStateSet(4, 3);  // DUT 1 switched off by the host
    EXPECT_EQ(SocketReg(p), 0x0100);
    p.Host().SocketStateSet(1, 3);
    EXPECT_EQ(SocketReg(p), 0x2100);
}

class SocketModel : public SimBusDevice {
public:
    uint32_t BusRead(BusAddr a, unsigned) override { return a == socketReg ? value : 0; }
    void BusWrite(BusAddr a, uint32_t v, unsigned) override {
        if (a == socketReg) value = v;
    }
    BusAddr socketReg = simmap::FpgaRegAddr(FPGA_REG_SOCKET_ID);
    uint32_t value = 0x0042;
};

TEST(SimProgrammer, AttachedFpgaGetsTheDutMask) {
    SimProgrammer p;
    p.Host().SetSocketPresent(3, false);
    SocketModel fpga;
    p.AttachFpga(&fpga);
    EXPECT_EQ(fpga.value, 0xD042u);
    p.Host().SetSocketPresent(3, true);
    EXPECT_EQ(fpga.value, 0xF042u);
    p.AttachFpga(nullptr);
}

TEST(SimProgrammer, StartsTheModuleServicesFresh) {
    {
        SimProgrammer first;
        LM_Phapi::LMRegisterAPI(&first.Host());
        EXPECT_EQ(LM_Phapi::m_flashapi_p, &first.Host());
    }
    SimProgrammer second;
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_FALSE(LM_Phapi::m_initialized);
}

// The module's hardware services find what the programmer presents.
TEST(SimProgrammer, ModuleServicesSeeBoardFpgaAndSockets) {
    SimProgrammer p;
    p.Host().SetSocketPresent(2, false);  // DUT bit 2
    LM_Phapi::LMRegisterAPI(&p.Host());
    EXPECT_EQ(theLM_Phapi.BoardTypeGet(), 1);
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), SimProgrammer::kStandardFpgaId);
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xBu);
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0xDu);
    p.Host().SocketFailReport(AlgorithmTypes::DEV_OP_ERASE, 0x1, 0, 0);
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xAu);
    // Wait states go to OR3 bits 4-7 and back to the value found at start.
    theLM_Phapi.SetFPGAAccessWS(3);
    EXPECT_EQ((p.BusSim().ImmrGet(simmap::kImmrOR3, 32) >> 4) & 0xF, 3u);
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ((p.BusSim().ImmrGet(simmap::kImmrOR3, 32) >> 4) & 0xF, 5u);
    EXPECT_TRUE(p.Host().Errors().empty());
    EXPECT_TRUE(p.BusSim().Violations().empty());
}

TEST(SimProgrammer, BoardWithoutFpgaChipSelectIsReported) {
    SimProgrammer p;
    p.BusSim().SetBoardType(0);
    LM_Phapi::LMRegisterAPI(&p.Host());
    EXPECT_EQ(theLM_Phapi.BoardTypeGet(), 0);
    const auto errors = p.Host().Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].code, 37u);
    EXPECT_EQ(errors[0].text, "unable to determine Controller Board type");
}

}  // namespace
