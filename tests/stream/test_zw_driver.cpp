// The driver's streaming block on the streaming FPGA build (0xF117): loader control, the
// page-ring window and the state machine's offset into the ring.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nandhw/NANDHardwareAPI.h"
#include "sim/SimAddressMap.h"
#include "sim/SimFpgaStream.h"
#include "support/NandFixture.h"

namespace {

constexpr BusAddr kRing = NANDHardwareAPI::kZwRingWindow;
constexpr BusAddr kLengthA = 0xFA800228;
constexpr BusAddr kLengthB = 0xFA800240;

class ZwRig : public NandRig {
public:
    explicit ZwRig(uint8_t width = 8) : NandRig(SimFpgaStream::kStreamingId, 0) {
        NANDHardwareAPI* a = Driver();
        NAND_API_PARMS p{};
        p.PageSize = width == 8 ? 2112 : 1056;
        p.NumAddrBytes = 4;
        p.DataWidth = width;
        p.TwoByteReadCmd = 1;
        a->SetFPGADefaults();
        a->SM_InitNandParameters(&p);
        Host().ClearLogs();
    }
    ~ZwRig() {
        EXPECT_TRUE(Bus().Violations().empty());
        EXPECT_TRUE(Host().Violations().empty());
    }
    NANDHardwareAPI& api() { return *Driver(); }
    SimFpgaStream& stream() { return static_cast<SimFpgaStream&>(fpga); }
    uint32_t Rd(BusAddr a) { return Bus().DeviceRead(a, 32); }
    uint32_t PagesField() { return (stream().ControlBits() >> 24) & 0x3F; }
};

TEST(ZwDriver, InstallsTheStreamingModel) {
    ZwRig rig;
    EXPECT_TRUE(rig.api().IsZWSupported());
    EXPECT_NE(dynamic_cast<SimFpgaStream*>(&rig.fpga), nullptr);
}

TEST(ZwDriver, DefaultFpgaHasNoLoader) {
    NandRig plain;
    EXPECT_EQ(dynamic_cast<SimFpgaStream*>(&plain.fpga), nullptr);
    EXPECT_FALSE(plain.Driver()->IsZWSupported());
}

struct StartOpCase {
    const char* name;
    uint8_t width;
    uint32_t count;
    uint32_t ringOffset;
    bool setLength;
    bool spare;
    uint32_t offsetReg;
    uint32_t pageCountReg;
    uint32_t lengthReg;  // 0: not written
};
void PrintTo(const StartOpCase& c, std::ostream* os) { *os << c.name; }

class ZwStartOp : public ::testing::TestWithParam<StartOpCase> {};

TEST_P(ZwStartOp, WritesOffsetCountAndLength) {
    const StartOpCase& c = GetParam();
    ZwRig rig(c.width);
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, c.count, c.ringOffset, true, c.setLength, c.spare);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmZwOffset), c.offsetReg);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmPageCount), c.pageCountReg);
    EXPECT_EQ(rig.Rd(kLengthA), c.lengthReg);
    EXPECT_EQ(rig.Rd(kLengthB), c.lengthReg);
    // No operation: nothing started.
    EXPECT_EQ(rig.fpga.SmTransfers(), 0u);
    EXPECT_TRUE(rig.Host().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZwStartOp,
    ::testing::Values(StartOpCase{"Wrap8", 8, 2112, 0x4804, false, false, 4, 2112, 0},
                      StartOpCase{"Wrap16", 16, 1056, 0x4804, false, false, 2, 1056, 0},
                      StartOpCase{"Length8", 8, 2112, 0x2400, true, true, 0x2400, 0x20000000u | 2112, 2112},
                      StartOpCase{"Length16", 16, 1056, 0x2400, true, false, 0x1200, 1056, 2112},
                      StartOpCase{"CountLow16", 8, 0x12345, 0, false, false, 0, 0x2345, 0}),
    [](const ::testing::TestParamInfo<StartOpCase>& i) { return std::string(i.param.name); });

TEST(ZwDriver, StartOpOnABusyStateMachineIsReported) {
    ZwRig rig;
    rig.fpga.SetStateMachineStuck(true);
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, 2112, 0, true, false, false);
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"32: ZW_StartOp: SM is busy!"});
}

TEST(ZwDriver, CopyFromTheRingWrapsAtItsEnd) {
    ZwRig rig;
    rig.Bus().DeviceWrite(kRing + 0x47FC, 0xA1B2C3D4, 32);
    rig.Bus().DeviceWrite(kRing + 0x0000, 0x11223344, 32);
    unsigned char out[8] = {};
    rig.api().ZW_CopyBRAMBuffer(out, 8, 0x47FC, true);
    const unsigned char want[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(want, want + 8));
    EXPECT_EQ(rig.Rd(kLengthA), 8u);
    EXPECT_EQ(rig.Rd(kLengthB), 8u);
    // The ring window and the state machine's view at D + 0x18000 are the same RAM.
    EXPECT_EQ(rig.fpga.RamWord(SimFpga::kZwRam + 0x47FC), 0xA1B2C3D4u);
}

TEST(ZwDriver, CopyOfUnalignedSizesIsRefused) {
    ZwRig rig;
    unsigned char out[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    rig.api().ZW_CopyBRAMBuffer(out, 6, 0, false);
    rig.api().ZW_CopyBRAMBuffer(out, 8, 2, false);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: (nBytes%4)==0",
                                                          "32: assert failed: (byte_addr%4)==0"}));
    for (unsigned char b : out) EXPECT_EQ(b, 0x5A);
}

TEST(ZwDriver, PagesPerLoadGoIntoBits24To29) {
    ZwRig rig;
    rig.api().SD_MassStorageSetNumPages(16);
    EXPECT_EQ(rig.PagesField(), 15u);
    EXPECT_EQ(rig.stream().Loads(), 0u);

    // A load of 4 pages of 2112 bytes from the host's stream at ring address 0x2400.
    std::vector<uint8_t> image(4 * 2112);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    rig.Host().SetImage(image);
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, 2112, 0, true, true, false);
    rig.api().ZW_MassStorageSetAddrWrapMode(true);
    ASSERT_TRUE(rig.api().ZW_MassStorageSetBRAMAddr(0x2400));
    EXPECT_EQ(rig.api().ZW_MassStorageGetCurrentBRAMBuffer(), 1);
    rig.api().SD_MassStorageLoad(4);
    EXPECT_EQ(rig.PagesField(), 3u);
    EXPECT_TRUE(rig.api().SD_MassStorageWaitDone());
    EXPECT_EQ(rig.stream().Loads(), 1u);
    EXPECT_EQ(rig.stream().RingBytes(0x2400, static_cast<uint32_t>(image.size())), image);
    EXPECT_TRUE(rig.stream().StreamNotes().empty());
    EXPECT_TRUE(rig.Host().Errors().empty());

    rig.api().SD_MassStorageLoad(16);
    EXPECT_EQ(rig.PagesField(), 15u);
    EXPECT_TRUE(rig.api().SD_MassStorageWaitDone());

    rig.api().ZW_Reset();
    EXPECT_EQ(rig.PagesField(), 15u);
    EXPECT_EQ(rig.stream().ControlBits() & 0x800000u, 0u);
    EXPECT_EQ(rig.stream().ControlBits() & 0xC0000000u, 0u);
}

TEST(ZwDriver, StuckLoadGivesUpWithOneReport) {
    ZwRig rig;
    rig.Host().SetImage(std::vector<uint8_t>(2112, 0x00));
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, 2112, 0, true, true, false);
    rig.stream().SetLoadStuck(true);
    rig.api().SD_MassStorageLoad(1);
    EXPECT_FALSE(rig.api().SD_MassStorageWaitDone());
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"553: "});
    EXPECT_EQ(rig.Host().Errors()[0].file, "NANDAPI");
}

TEST(ZwDriver, EachLoadErrorBitIsReported) {
    ZwRig rig;
    rig.Host().SetImage(std::vector<uint8_t>(2112, 0x00));
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, 2112, 0, true, true, false);
    rig.stream().SetLoadErrors(0x800 | 0x2000);
    rig.api().SD_MassStorageLoad(1);
    EXPECT_FALSE(rig.api().SD_MassStorageWaitDone());
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"553: ", "553: "}));
}

TEST(ZwDriver, RingAddressThatDoesNotHoldIsReportedOnce) {
    ZwRig rig;
    rig.stream().SetAddressReadFault(0x10);
    EXPECT_FALSE(rig.api().ZW_MassStorageSetBRAMAddr(0x2400));
    EXPECT_EQ(rig.ErrorTexts(), std::vector<std::string>{"553: i=000\n"});
    // The register holds the address x 2.
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmBramAddr), 0x4800u);
}

TEST(ZwDriver, RingAddressWhileALoadIsBusyIsReported) {
    ZwRig rig;
    rig.Host().SetImage(std::vector<uint8_t>(2112, 0x00));
    rig.api().ZW_StartOp(AlgorithmTypes::DEV_OP_NONE, 2112, 0, true, true, false);
    rig.stream().SetLoadBusyReads(3);
    rig.api().SD_MassStorageLoad(1);
    EXPECT_FALSE(rig.api().ZW_MassStorageSetBRAMAddr(0));
    // Busy for the first check and the next two of the ten reads.
    EXPECT_EQ(rig.ErrorTexts(),
              (std::vector<std::string>{"553: SM_BUSY\n", "553: SM_BUSY: i=000\n", "553: SM_BUSY: i=001\n"}));
}

TEST(ZwDriver, MultiplexerAndDataInputTakeOnlyTheirModes) {
    ZwRig rig;
    rig.api().ZW_SetBRAM_Mux(2);
    EXPECT_EQ(rig.stream().ControlBits() & 0xC0000000u, 0x80000000u);
    rig.api().ZW_DataInputSel(1);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmCtrl) & 0x20000u, 0x20000u);
    rig.api().ZW_SetBRAM_Mux(1);
    rig.api().ZW_DataInputSel(2);
    EXPECT_EQ(rig.ErrorTexts(), (std::vector<std::string>{"32: assert failed: false", "32: assert failed: false"}));
    rig.api().ZW_SetBRAM_Mux(0);
    rig.api().ZW_DataInputSel(0);
    EXPECT_EQ(rig.stream().ControlBits() & 0xC0000000u, 0u);
    EXPECT_EQ(rig.fpga.SmReg(SimFpga::kSmCtrl) & 0x20000u, 0u);
}

}  // namespace
