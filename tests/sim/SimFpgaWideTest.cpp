// The FPGA batch engine with four 16-bit devices, through the FPGA driver: a program
// transfer moves page-RAM words (bytes most significant first) to the devices, and a
// compare counts bit errors and records them at word offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nandhw/NANDHardwareAPI.h"
#include "phapi/LM_Phapi.h"
#include "sim/SimFpga.h"
#include "sim/SimGeometry.h"
#include "sim/SimProgrammer.h"

namespace {

constexpr uint32_t kPageBytes = 2112;  // 1056 words
constexpr uint32_t kPageWords = 1056;
// Page 7 of block 3 on every socket: row 199 = 0xC7; two column cycles, two row cycles.
const uint32_t kAddrBlock3Page7[5] = {0, 0, 0xC7C7C7C7, 0, 0};

class WideBatch : public ::testing::Test {
protected:
    WideBatch() : prog(sim::SimGeometry::Large2048x16()), fpga(prog.InstallFpga(0xF116, 5)) {
        LM_Phapi::LMRegisterAPI(&prog.Host());
        api = NANDHardwareAPI::CreateObj();
        api->Initialize(&prog.Host(), false);
        NAND_API_PARMS p{};
        p.PageSize = kPageWords;
        p.NumAddrBytes = 4;
        p.DataWidth = 16;
        p.TwoByteReadCmd = 1;
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
        api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_A28, PIN_A29);
        api->SM_Clear();
        api->SM_SetSwitchMask(2, 1);
        for (uint32_t n = 0; n < kPageBytes; ++n) page[n] = static_cast<uint8_t>(n * 7 + (n >> 5));
    }
    ~WideBatch() override {
        EXPECT_TRUE(fpga.Notes().empty());
        for (int s = 0; s < 4; ++s) EXPECT_TRUE(fpga.Nand(s).Notes().empty()) << s;
        EXPECT_TRUE(prog.Host().Errors().empty());
        api->DeleteObj();
    }

    SimProgrammer prog;
    SimFpga& fpga;
    NANDHardwareAPI* api = nullptr;
    std::vector<uint8_t> page = std::vector<uint8_t>(kPageBytes);
};

TEST_F(WideBatch, ProgramTransferWritesWordsHighByteFirst) {
    api->CopyData2BRAM(page.data(), false, kPageBytes);
    api->SM_SetNandAddr(kAddrBlock3Page7, false);
    api->SM_DataWriteBuff8(kPageWords, false);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(fpga.Nand(s).PageContent(3, 7) == page) << "socket " << s;
        EXPECT_EQ(fpga.Nand(s).ProgramCount(3, 7), 1u);
    }
}

TEST_F(WideBatch, CompareRecordsBitErrorsAtWordOffsets) {
    for (int s = 0; s < 4; ++s) fpga.Nand(s).SetPage(3, 7, page);
    // Socket 2: word 100 (bytes 200, 201) differs in 3 bits, spare word 1030 in 1 bit.
    fpga.Nand(2).AddReadFlip(3, 7, 200, 0x81);
    fpga.Nand(2).AddReadFlip(3, 7, 201, 0x10);
    fpga.Nand(2).AddReadFlip(3, 7, 2061, 0x02);
    api->CopyData2BRAM(page.data(), false, kPageBytes);
    api->SM_SetNandAddr(kAddrBlock3Page7, false);
    api->SM_DataCompareBuff8(kPageWords, false, true);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0x4);
    // Socket 2's 8-bit counter: 4 bits.
    EXPECT_EQ(fpga.SmReg(SimFpga::kSmBitErr), 4u << 16);
    EXPECT_EQ(fpga.RamWord(SimFpga::kErrBitRam), (100u << 16) | (3u << 8));
    EXPECT_EQ(fpga.RamWord(SimFpga::kErrBitRam + 4), (1030u << 16) | (1u << 8));
    EXPECT_EQ(fpga.RamWord(SimFpga::kErrBitRam + 8), 0u);
}

}  // namespace
