// "Skip Free Pages" and "Skip Last Free Space": all-0xFF pages of the image are not
// programmed, and a later job with data in those pages programs them.
#include <gtest/gtest.h>

#include <cstring>

#include "OpsRig.h"

using namespace opstest;

namespace {

class FreePages : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

// MakeImage leaves pages 7 and 63 of every block all 0xFF.
TEST_P(FreePages, FreePagesAreNotProgrammedAndANewJobProgramsThemWhenTheyHoldData) {
    rig.host().SetSetting("Skip Free Pages", 1);
    rig.MarkBad(2, {2});
    rig.SetImage(MakeImage(4));
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    for (int s = 1; s <= 4; ++s) {
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t b = NthGoodBlock(n, rig.BadOf(s));
            EXPECT_EQ(rig.nand(s).ProgramCount(b, 7), 0u) << s << ":" << b;
            EXPECT_EQ(rig.nand(s).ProgramCount(b, 63), 0u) << s << ":" << b;
            EXPECT_EQ(rig.nand(s).ProgramCount(b, 8), 1u) << s << ":" << b;
        }
    }
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());

    // The next job: the same module, a new image whose page 7 holds data everywhere.
    rig.alg->PowerDown();
    std::vector<uint8_t> next = MakeImage(4, 2);
    for (uint32_t b = 0; b < 4; ++b) std::memset(next.data() + (size_t{b} * kPages + 7) * kPageBytes, 0x3C, 100);
    rig.SetImage(next);
    rig.alg->PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    ASSERT_EQ(rig.Program(), 0);
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    for (int s = 1; s <= 4; ++s) {
        const uint32_t b = NthGoodBlock(1, rig.BadOf(s));
        EXPECT_EQ(rig.nand(s).Page(b, 7), rig.ExpectedPage(s, b, 7)) << s;
        EXPECT_EQ(rig.nand(s).Byte(b, 7, 0), 0x3C) << s;
    }
}

TEST_P(FreePages, OnlyTheTrailingFreePagesAreSkippedWithSkipLastFreeSpace) {
    rig.host().SetSetting("Skip Last Free Space", 1);
    std::vector<uint8_t> img = MakeImage(2);
    // Block 1 ends in a run of free pages from page 60 on.
    for (uint32_t p = 60; p < kPages; ++p) std::memset(img.data() + (size_t{kPages} + p) * kPageBytes, 0xFF, kPageBytes);
    rig.SetImage(img);
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig.nand(s).ProgramCount(0, 7), 1u) << s;   // free, but not at the end
        EXPECT_EQ(rig.nand(s).ProgramCount(0, 62), 1u) << s;
        EXPECT_EQ(rig.nand(s).ProgramCount(0, 63), 0u) << s;
        EXPECT_EQ(rig.nand(s).ProgramCount(1, 59), 1u) << s;
        for (uint32_t p = 60; p < kPages; ++p) EXPECT_EQ(rig.nand(s).ProgramCount(1, p), 0u) << s << ":" << p;
    }
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, FreePages, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

// A state machine that reports no socket failure still leaves the program status to
// check: a failing page fails its socket.
TEST(BatchProgramStatus, FailingPageIsFoundFromTheStatusEvenWhenTheTransferReportsNone) {
    OpsRig rig(kBatchFpga);
    rig.SetImage(MakeImage(4));
    rig.nand(3).FailProgramOnBlock(2);
    // The control register never shows failing sockets (bits 4-7).
    rig.fpga.SetReadFault(simmap::kFpgaBase + SimFpga::kSmCtrl, ~0xF0u, 0);
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(3));
    EXPECT_EQ(reports[0].address, 2u << 12);
}

// The chip's bit-error allowance runs out and stays out.
TEST(ChipAllowance, ExhaustedAllowanceFailsTheSocketAndNeverWraps) {
    OpsRig rig(kBatchFpga);
    rig.SetImage(MakeImage(3));
    rig.host().SetSetting("Error bits allowed in one page", 4);
    rig.host().SetSetting("Error bits allowed per chip", 3);
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    rig.nand(1).AddReadFlip(0, 4, 10, 0x03);  // 2 bits: 1 left on the chip
    rig.nand(1).AddReadFlip(1, 4, 10, 0x03);  // 2 bits: more than is left
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_VERIFY, 1, (1u << 12) | 4u));
    EXPECT_EQ(rig.engine->m_pErrorBitsAllowLeftPerChip[3], 0u);
    EXPECT_EQ(rig.engine->m_pErrorBitsAllowLeftPerChip[0], 3u);
}

}  // namespace
