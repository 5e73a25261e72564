// Address routing of the simulated bus: the IMMR page, the FPGA window, the rest.
#include <gtest/gtest.h>

#include "sim/SimAddressMap.h"
#include "sim/SimBus.h"
#include "sim/SimRegisterFile.h"
#include "tests/support/CaseName.h"

namespace {

// Gives each test a new SimBus and checks through its Rd and Wr calls where an address ends up.
// The bus answers the IMMR page itself; the FPGA window and the stream block go to the register
// file, or to a SimBusDevice while one is attached. An access outside these, or a misaligned one,
// leaves a violation, and a read of that kind gives 0. Time and access count live in the bus and
// move as it is used, so the order of reads matters in the timer and budget tests.
constexpr BusAddr kImmr = simmap::kImmrBase;

// The access that reaches the budget calls the handler once; accesses before the budget
// was set do not count towards it.
TEST(SimBusBudget, TheAccessThatReachesTheBudgetCallsTheHandlerOnce) {
    SimBus bus;
    for (int i = 0; i < 5; ++i) bus.Rd32(kImmr + 0x100);
    int calls = 0;
    uint64_t at = 0;
    bus.SetAccessBudget(3, [&] {
        ++calls;
        at = bus.AccessCount();
    });
    // Reads and writes count alike at any width: this read is the first, the write the second, the
    // 16-bit read below the third.
    bus.Rd32(kImmr + 0x100);
    bus.Wr32(kImmr + 0x100, 1);
    EXPECT_EQ(calls, 0);
    bus.Rd16(kImmr + 0x100);
    EXPECT_EQ(calls, 1);
    // The count runs from the start of the bus and already includes the access that fired: 5 + 3 =
    // 8.
    EXPECT_EQ(at, 8u);
    // Four more accesses would reach a budget of 3 again if it were re-armed after firing.
    for (int i = 0; i < 4; ++i) bus.Rd32(kImmr + 0x100);
    EXPECT_EQ(calls, 1);
}

TEST(SimBusImmr, ReadImmrAnswersTheInternalMapBase) {
    SimBus bus;
    EXPECT_EQ(bus.ReadImmr() & 0xFFFF0000u, 0xFA200000u);
}

struct BoardCase {
    int type;
    uint32_t br0, br3;
    bool br3InWindow, br0InWindow;
};
void PrintTo(const BoardCase& c, std::ostream* os) { *os << "board type " << c.type; }

class SimBusBoard : public ::testing::TestWithParam<BoardCase> {};

// The module finds the FPGA window by adding 0x05C00000 to BRn: at most 0xFFFFF = in it.
TEST_P(SimBusBoard, ChipSelectRegistersDescribeTheBoard) {
    const BoardCase c = GetParam();
    SimBus bus;
    bus.SetBoardType(c.type);
    const uint32_t br0 = bus.Rd32(kImmr + simmap::kImmrBR0);
    const uint32_t br3 = bus.Rd32(kImmr + simmap::kImmrBR3);
    EXPECT_EQ(br0, c.br0);
    EXPECT_EQ(br3, c.br3);
    // The sum wraps at 32 bits: 0xFA400001 gives 0x00000001, inside; 0xFE000001 gives 0x03C00001
    // and a zero register 0x05C00000, both outside.
    EXPECT_EQ(static_cast<uint32_t>(br3 + 0x05C00000u) <= 0xFFFFFu, c.br3InWindow);
    EXPECT_EQ(static_cast<uint32_t>(br0 + 0x05C00000u) <= 0xFFFFFu, c.br0InWindow);
    // Bits 4 to 7 are checked in the OR register that goes with the BR in the window: OR3 for type
    // 1, OR0 for type 2. Type 0 has neither there.
    if (c.type == 1) {
        EXPECT_EQ((bus.Rd32(kImmr + simmap::kImmrOR3) >> 4) & 0xF, 5u);
    }
    if (c.type == 2) {
        EXPECT_EQ((bus.Rd32(kImmr + simmap::kImmrOR0) >> 4) & 0xF, 5u);
    }
    EXPECT_TRUE(bus.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Types, SimBusBoard,
                         ::testing::Values(BoardCase{1, 0xFE000001, 0xFA400001, true, false},
                                           BoardCase{2, 0xFA400001, 0x00000000, false, true},
                                           BoardCase{0, 0xFE000001, 0x00000000, false, false}),
                         testsupport::PrintedName());

TEST(SimBusImmr, ChipSelectRegistersReadBackWritesAtAnyWidth) {
    SimBus bus;
    const BusAddr or3 = kImmr + simmap::kImmrOR3;
    bus.Wr32(or3, (bus.Rd32(or3) & ~0xF0u) | (3u << 4));
    EXPECT_EQ((bus.Rd32(or3) >> 4) & 0xF, 3u);
    EXPECT_EQ(bus.ImmrGet(simmap::kImmrOR3, 32), bus.Rd32(or3));
    // Big-endian halves and bytes of the same register.
    bus.Wr32(or3, 0x12345678);
    EXPECT_EQ(bus.Rd16(or3), 0x1234);
    EXPECT_EQ(bus.Rd16(or3 + 2), 0x5678);
    EXPECT_EQ(bus.Rd8(or3 + 3), 0x78);
    // Byte 1 holds bits 16 to 23, so 0x34 becomes 0xAB and the other three bytes must stay.
    bus.Wr8(or3 + 1, 0xAB);
    EXPECT_EQ(bus.Rd32(or3), 0x12AB5678u);
    EXPECT_TRUE(bus.Violations().empty());
}

TEST(SimBusTimer, Tcn1AdvancesOnEveryReadAndWraps) {
    SimBus bus;
    const BusAddr tcn = kImmr + simmap::kImmrTCN1;
    const uint64_t t0 = bus.TimeNs();
    const uint16_t a = bus.Rd16(tcn);
    const uint16_t b = bus.Rd16(tcn);
    // A read returns the counter and then moves it one tick. The cast keeps the difference right
    // if it wraps between the reads: 0x0000 - 0xFFFF is 1 in 16 bits.
    EXPECT_EQ(static_cast<uint16_t>(b - a), 1);
    EXPECT_EQ(bus.TimeNs() - t0, 2 * SimBus::kTcn1TickNs);
    // A side-effect-free look does not move it.
    EXPECT_EQ(bus.ImmrGet(simmap::kImmrTCN1, 16), bus.ImmrGet(simmap::kImmrTCN1, 16));
    // 1 MHz from the simulated time.
    bus.AdvanceNs(1000 * 1000);
    // Reading b left the counter at b + 1; 1,000,000 ns add 1000 ticks, hence 1001.
    EXPECT_EQ(static_cast<uint16_t>(bus.Rd16(tcn) - b), 1001);
    // From 0xFFFF the next read is 0: a wait for "the counter moved" ends.
    bus.ImmrSet(simmap::kImmrTCN1, 0xFFFF, 16);
    EXPECT_EQ(bus.Rd16(tcn), 0xFFFF);
    EXPECT_EQ(bus.Rd16(tcn), 0x0000);
    EXPECT_TRUE(bus.Violations().empty());
}

TEST(SimBusTimer, AStoppedTimerStandsStillUntilStarted) {
    SimBus bus;
    const BusAddr tcn = kImmr + simmap::kImmrTCN1;
    const uint16_t a = bus.Rd16(tcn);
    bus.SetTimerStopped(true);
    const uint64_t t0 = bus.TimeNs();
    // Reading a moved the counter to a + 1 before the stop, and there it stays.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bus.Rd16(tcn), static_cast<uint16_t>(a + 1));
    bus.AdvanceNs(10 * SimBus::kTcn1TickNs);
    EXPECT_EQ(bus.Rd16(tcn), static_cast<uint16_t>(a + 1));
    EXPECT_EQ(bus.TimeNs() - t0, 10 * SimBus::kTcn1TickNs);  // the reads took no time
    bus.SetTimerStopped(false);
    // Running again it shows the time that passed: a + 1 + 10 ticks.
    EXPECT_EQ(bus.Rd16(tcn), static_cast<uint16_t>(a + 11));
    EXPECT_TRUE(bus.Violations().empty());
}

TEST(SimBusFpga, WindowAndStreamBlockReachTheRegisterFile) {
    SimBus bus;
    const BusAddr reg = simmap::FpgaRegAddr(6);
    bus.Wr16(reg, 0xF123);
    EXPECT_EQ(bus.Rd16(reg), 0xF123);
    EXPECT_EQ(bus.RegisterFile().Get16(reg), 0xF123);
    // The last aligned 32-bit word of the window; the same access 2 bytes further on is a
    // violation row below.
    bus.Wr32(simmap::kFpgaBase + simmap::kFpgaSize - 4, 0xCAFEF00D);
    EXPECT_EQ(bus.Rd32(simmap::kFpgaBase + simmap::kFpgaSize - 4), 0xCAFEF00Du);
    bus.Wr8(simmap::kStreamBase, 0x5A);
    EXPECT_EQ(bus.Rd8(simmap::kStreamBase), 0x5A);
    EXPECT_TRUE(bus.Violations().empty());
}

class CountingDevice : public SimBusDevice {
public:
    uint32_t BusRead(BusAddr a, unsigned width) override {
        last = a;
        lastWidth = width;
        ++reads;
        // Cuts the pattern to the access width, 0xA5A5 for 16 bits. Width 32 has its own mask
        // because shifting a 32-bit value by 32 is undefined.
        return 0xA5A5A5A5u & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
    }
    void BusWrite(BusAddr a, uint32_t v, unsigned width) override {
        last = a;
        lastWidth = width;
        written = v;
        ++writes;
    }
    BusAddr last = 0;
    unsigned lastWidth = 0;
    uint32_t written = 0;
    int reads = 0, writes = 0;
};

TEST(SimBusFpga, AttachedDeviceServesTheWindowUntilDetached) {
    SimBus bus;
    CountingDevice dev;
    bus.AttachFpga(&dev);
    EXPECT_EQ(bus.Rd16(simmap::kGangSktPort), 0xA5A5);
    EXPECT_EQ(dev.last, simmap::kGangSktPort);
    EXPECT_EQ(dev.lastWidth, 16u);
    bus.Wr32(simmap::kStreamBase + 8, 77);
    EXPECT_EQ(dev.written, 77u);
    EXPECT_EQ(dev.writes, 1);
    // The IMMR page never reaches the device.
    bus.Rd32(kImmr + simmap::kImmrBR3);
    EXPECT_EQ(dev.reads, 1);
    // Null detaches the device: the register file serves the window again and the device's write
    // count stays at 1.
    bus.AttachFpga(nullptr);
    bus.Wr16(simmap::kDevBase, 3);
    EXPECT_EQ(bus.Rd16(simmap::kDevBase), 3);
    EXPECT_EQ(dev.writes, 1);
}

struct BadAccess {
    const char* name;
    BusAddr a;
    unsigned width;
    bool write;
};
void PrintTo(const BadAccess& c, std::ostream* os) { *os << c.name; }

class SimBusViolation : public ::testing::TestWithParam<BadAccess> {};

TEST_P(SimBusViolation, IsRecordedAndReadsAnswerZero) {
    const BadAccess c = GetParam();
    SimBus bus;
    CountingDevice dev;
    // With a device attached, a bad access that was passed on would show in its counters.
    bus.AttachFpga(&dev);
    uint32_t v = 1;
    if (c.write) {
        if (c.width == 8) bus.Wr8(c.a, 1);
        if (c.width == 16) bus.Wr16(c.a, 1);
        if (c.width == 32) bus.Wr32(c.a, 1);
    } else {
        if (c.width == 8) v = bus.Rd8(c.a);
        if (c.width == 16) v = bus.Rd16(c.a);
        if (c.width == 32) v = bus.Rd32(c.a);
    }
    // One access leaves one violation, even the 32-bit read whose first half lies inside the
    // window.
    ASSERT_EQ(bus.Violations().size(), 1u) << c.name;
    if (!c.write) {
        EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(dev.reads + dev.writes, 0) << "an unrouted access reached the device";
    bus.ClearViolations();
    EXPECT_TRUE(bus.Violations().empty());
}

// Most rows sit just outside a range. The misaligned ones start inside the window, so alignment
// alone must reject them: base + 2 suits a 16-bit access but not a 32-bit one.
INSTANTIATE_TEST_SUITE_P(
    Unrouted, SimBusViolation,
    ::testing::Values(BadAccess{"null", 0x00000000, 32, false},
                      BadAccess{"host pointer style", 0x7FFF1234, 16, true},
                      BadAccess{"below the FPGA", simmap::kFpgaBase - 2, 16, false},
                      BadAccess{"past the FPGA", simmap::kFpgaBase + simmap::kFpgaSize, 8, false},
                      BadAccess{"across the FPGA end", simmap::kFpgaBase + simmap::kFpgaSize - 2,
                                32, false},
                      BadAccess{"past the IMMR page", simmap::kImmrBase + simmap::kImmrSize, 32,
                                true},
                      BadAccess{"past the stream block", simmap::kStreamBase + simmap::kStreamSize,
                                16, false},
                      BadAccess{"misaligned 16", simmap::kFpgaBase + 1, 16, false},
                      BadAccess{"misaligned 32", simmap::kFpgaBase + 2, 32, true}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a parameter name, so the spaces
        // have to go.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
