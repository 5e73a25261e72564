// The FPGA model at register level, through the simulated programmer's bus.
#include <gtest/gtest.h>

#include "sim/SimAddressMap.h"
#include "tests/support/NandFixture.h"

namespace {

constexpr BusAddr D = simmap::kFpgaBase;

class FpgaModel : public ::testing::Test {
protected:
    FpgaModel() { bus.Wr16(simmap::kGangCompareMask, 0xFF00); }
    void TearDown() override {
        for (const auto& v : rig.Bus().Violations()) ADD_FAILURE() << "bus " << v;
    }
    void Command(uint8_t c) {
        bus.Wr32(simmap::FpgaRegAddr(4), 1u << 29);
        bus.Wr16(simmap::kGangSktPort, c);
        bus.Wr32(simmap::FpgaRegAddr(4), 0);
    }
    void Address(uint8_t a) {
        bus.Wr32(simmap::FpgaRegAddr(4), 1u << 28);
        bus.Wr16(simmap::kGangSktPort, a);
        bus.Wr32(simmap::FpgaRegAddr(4), 0);
    }

    NandRig rig;
    Bus& bus = TheBus();
};

TEST_F(FpgaModel, RegisterSlotsAnswerEveryWidth) {
    const BusAddr pinFunc = simmap::FpgaRegAddr(21);
    bus.Wr32(pinFunc, 0x12345678);
    EXPECT_EQ(bus.Rd16(pinFunc), 0x5678);  // a 16-bit access reaches bits 0-15
    EXPECT_EQ(bus.Rd16(pinFunc + 2), 0x1234);
    EXPECT_EQ(bus.Rd8(pinFunc + 1), 0x56);
    bus.Wr16(pinFunc, 0xABCD);
    EXPECT_EQ(bus.Rd32(pinFunc), 0x1234ABCDu);
    // The version register: id in bits 0-15, revision in bits 24-31, read only.
    EXPECT_EQ(bus.Rd32(simmap::FpgaRegAddr(12)), 0x0500F116u);
    bus.Wr32(simmap::FpgaRegAddr(12), 0);
    EXPECT_EQ(bus.Rd16(simmap::FpgaRegAddr(12)), 0xF116);
    EXPECT_EQ(rig.fpga.Notes(), (std::vector<std::string>{"write to a read-only register"}));
}

TEST_F(FpgaModel, SocketRegisterCarriesTheHostsActiveSet) {
    EXPECT_EQ(rig.fpga.ActiveDutMask(), 0xF);
    rig.SocketOff(0);
    rig.SocketOff(3);
    EXPECT_EQ(rig.fpga.ActiveDutMask(), 0x6);
    EXPECT_EQ(bus.Rd16(simmap::FpgaRegAddr(6)) >> 12, 0x6);
}

TEST_F(FpgaModel, DataMaskSendsEachSocketItsOwnValue) {
    for (int i = 0; i < 4; ++i) rig.Nand(i).SetCycleLog(true);
    for (int i = 0; i < 4; ++i) bus.Wr16(simmap::FpgaRegAddr(i), static_cast<uint16_t>(0x10 + i));
    Command(0x90);
    bus.Wr16(simmap::FpgaRegAddr(7), 0x000F);  // low nibble from the socket, the rest from the port
    Address(0xA0);
    using K = SimNand::CycleKind;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.Nand(i).CycleLog()[1], (SimNand::Cycle{K::Address, static_cast<uint8_t>(0xA0 + i)})) << i;
    // The compare takes the same per-socket part: socket i expects 0xF0 | i.
    rig.Nand(2).SetId({0xF2});
    for (int i = 0; i < 4; ++i) bus.Wr16(simmap::FpgaRegAddr(i), static_cast<uint16_t>(0x8 + i));
    bus.Wr16(simmap::kGangComparePort, 0x00F8);
    // Socket i expects 0xF8 + i; sockets 0, 1, 3 read 0xF8, socket 2 reads 0xF2.
    EXPECT_EQ(bus.Rd16(simmap::kGangSktPort), 0xE);
    EXPECT_EQ(rig.fpga.Reg(15), 0xF2u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.Nand(i).Notes().empty()) << i;
}

TEST_F(FpgaModel, CompareMaskLeavesBitsOut) {
    Command(0x90);
    Address(0x00);
    bus.Wr16(simmap::kGangComparePort, 0x00F0);
    bus.Wr16(simmap::kGangCompareMask, 0xFF0F);
    EXPECT_EQ(bus.Rd16(simmap::kGangSktPort), 0x0);  // 0xF8 vs 0xF0 differs in bit 3 only
    bus.Wr16(simmap::kGangCompareMask, 0x0000);
    bus.Wr16(simmap::kGangComparePort, 0x00F1);
    EXPECT_EQ(bus.Rd16(simmap::kGangSktPort), 0x0);  // second ID byte; bits 8-15 read 0
    EXPECT_EQ(bus.Rd16(simmap::kGangComparePort), 0x00F1);
}

TEST_F(FpgaModel, SingleSocketPortReachesTheReadSocket) {
    for (int i = 0; i < 4; ++i) rig.Nand(i).SetId({static_cast<uint8_t>(0x30 + i)});
    Command(0x90);
    Address(0x00);
    // Outside single-socket mode: the lowest active socket.
    rig.SocketOff(0);
    EXPECT_EQ(bus.Rd16(simmap::kSingleSktPort), 0x31);
    // Single-socket mode: the read-DUT field.
    bus.Wr16(simmap::FpgaRegAddr(5), 0x200);
    bus.Wr16(simmap::FpgaRegAddr(6), static_cast<uint16_t>((bus.Rd16(simmap::FpgaRegAddr(6)) & ~0x300) | (3u << 8)));
    EXPECT_EQ(bus.Rd16(simmap::kSingleSktPort), 0x33);
    EXPECT_EQ(rig.fpga.Reg(16), 0x33u);
}

TEST_F(FpgaModel, StreamingRegistersAnswerWithoutChangingTheDataPath) {
    bus.Wr32(0xFA800218, 0x80820000 | 0x4000 | 0x400);  // mux, strobe, buffer bit, load busy
    EXPECT_EQ(bus.Rd32(0xFA800218), 0x80804000u);     // strobe and busy read 0
    bus.Wr32(0xFA800228, 2112);
    EXPECT_EQ(bus.Rd32(0xFA800228), 2112u);
    bus.Wr32(D + 0x250, 0x1234);
    EXPECT_EQ(bus.Rd32(D + 0x250), 0x1234u);
}

TEST_F(FpgaModel, StateMachineOnAStandardBuildDoesNothing) {
    rig.prog.AttachFpga(nullptr);
    {
        SimFpga standard(0x0008, 0);
        rig.prog.AttachFpga(&standard);
        bus.Wr32(D + 0x88, 16);
        bus.Wr32(D + 0x80, 0x100);
        EXPECT_EQ(standard.Notes(), (std::vector<std::string>{"state machine started on a build without one"}));
        EXPECT_EQ(standard.Nand(0).Time().commandCycles, 0u);
        rig.prog.AttachFpga(nullptr);
    }
    rig.prog.AttachFpga(&rig.fpga);
}

TEST_F(FpgaModel, DeviceTimeAccountFollowsTheAccessTime) {
    rig.fpga.SetAccessTimeNs(80);
    Command(0xFF);
    EXPECT_EQ(rig.fpga.DeviceTimeNs(0), 80u + SimNand::kTResetNs);
    rig.SocketOff(1);
    Command(0xFF);
    EXPECT_EQ(rig.fpga.DeviceTimeNs(1), 80u + SimNand::kTResetNs);
    EXPECT_EQ(rig.fpga.MaxDeviceTimeNs(), 2 * (80u + SimNand::kTResetNs));
}

}  // namespace
