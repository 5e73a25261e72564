// Failures on one socket fail only that socket, with the operation and the address of
// the failing block or page; verify allowances; blank check of a written page.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "OpsRig.h"

using namespace opstest;

namespace {

class Faults : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        rig.MarkBad(1, {3, 4});
        rig.MarkBad(2, {1});
        rig.MarkBad(3, {10});
        rig.SetImage(MakeImage(8));
    }
    bool WordPath() const { return GetParam() == kWordFpga; }
    // The one failure report of the job.
    SimHost::FailReport OnlyReport() {
        const auto reports = rig.host().FailReports();
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? SimHost::FailReport{AlgorithmTypes::DEV_OP_NONE, 0, 0, 0} : reports.front();
    }
    OpsRig rig{GetParam()};
};

TEST_P(Faults, ProgramFailureFailsOnlyItsSocketAtTheFailingPage) {
    // Image block 5 lies in physical block 6 on host socket 2 (block 1 is bad there).
    rig.nand(2).FailProgramOnBlock(NthGoodBlock(5, rig.BadOf(2)));
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(f.mask, OpsRig::MaskOf(2));
    EXPECT_EQ(f.address, 5u << 12);  // the first page of the block is the one that failed
    EXPECT_TRUE(rig.host().SocketFailed(2));
    for (int s : {1, 3, 4}) EXPECT_FALSE(rig.host().SocketFailed(s)) << s;
    // The other sockets carry the whole image.
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.host().FailReports().size(), 1u);
    for (int s : {1, 3, 4})
        for (uint32_t n = 0; n < rig.ImageBlocks(); ++n)
            EXPECT_EQ(rig.nand(s).Page(NthGoodBlock(n, rig.BadOf(s)), 33), rig.ExpectedPage(s, NthGoodBlock(n, rig.BadOf(s)), 33));
}

TEST_P(Faults, ProgramFailureEndsTheJobWhenTheHostStops) {
    rig.nand(4).FailProgramOnBlock(2);
    rig.host().SetFailReportAnswer(0);
    rig.Start();
    EXPECT_EQ(rig.Program(), 6);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(f.mask, OpsRig::MaskOf(4));
    EXPECT_EQ(f.address, 2u << 12);
    // Nothing after the failing block was started.
    EXPECT_FALSE(rig.nand(1).IsWritten(NthGoodBlock(3, rig.BadOf(1)), 0));
}

TEST_P(Faults, EraseFailureFailsOnlyItsSocketAtTheBlock) {
    rig.SelectFirstBlocks(20);
    rig.nand(3).FailEraseOnBlock(15);
    rig.Start();
    EXPECT_EQ(rig.Erase(), 0);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_ERASE);
    EXPECT_EQ(f.mask, OpsRig::MaskOf(3));
    EXPECT_EQ(f.address, 15u << 12);
    EXPECT_TRUE(rig.host().SocketFailed(3));
    // The other sockets went on: a later block and the blocks above the scheme's range.
    for (int s : {1, 2, 4}) {
        EXPECT_EQ(rig.nand(s).EraseCount(16), 1u) << s;
        EXPECT_EQ(rig.nand(s).EraseCount(1023), 1u) << s;
    }
    EXPECT_EQ(rig.nand(3).EraseCount(16), 0u);
}

TEST_P(Faults, EraseEndsWhenTheHostStopsAfterAFailure) {
    rig.SelectFirstBlocks(20);
    rig.nand(1).FailEraseOnBlock(2);
    rig.host().SetFailReportAnswer(0);
    rig.Start();
    EXPECT_EQ(rig.Erase(), 10);
    EXPECT_EQ(OnlyReport().address, 2u << 12);
    EXPECT_EQ(rig.nand(2).EraseCount(5), 0u);
}

TEST_P(Faults, EraseOfABlockBadOnOneSocketStopsWhenTheHostStops) {
    // Block 3 is bad on host socket 1 (left out of the erase there); a failure of
    // another socket on that block still ends the erase when the host stops.
    rig.SelectFirstBlocks(20);
    rig.nand(4).FailEraseOnBlock(3);
    rig.host().SetFailReportAnswer(0);
    rig.Start();
    EXPECT_EQ(rig.Erase(), 10);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.mask, OpsRig::MaskOf(4));
    EXPECT_EQ(f.address, 3u << 12);
    EXPECT_EQ(rig.nand(1).EraseCount(3), 0u);
    EXPECT_EQ(rig.nand(2).EraseCount(4), 0u);
}

TEST_P(Faults, VerifyStopsWithElevenWhenTheHostStops) {
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    rig.nand(1).AddReadFlip(NthGoodBlock(6, rig.BadOf(1)), 0, 2000, 0x10);
    rig.host().SetFailReportAnswer(0);
    EXPECT_EQ(rig.Verify(), 11);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.mask, OpsRig::MaskOf(1));
    EXPECT_EQ(f.address, 6u << 12);
}

TEST_P(Faults, BlankCheckFailsOnAWrittenPage) {
    rig.SelectFirstBlocks(10);
    // Logical block 2 is physical block 2 on host socket 1 (its bad blocks lie above).
    rig.nand(1).SetByte(2, 6, 300, 0x12);
    rig.host().SetFailReportAnswer(0);
    rig.Start();
    EXPECT_EQ(rig.BlankCheck(), 3);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(f.mask, OpsRig::MaskOf(1));
    EXPECT_EQ(f.data, 0xFFFF);
    // The word path names the failing word, the batch path the page.
    EXPECT_EQ(f.address, ((2u << 12) | 6u) + (WordPath() ? 300u : 0u));
}

TEST_P(Faults, BlankCheckGoesOnWithTheOtherSockets) {
    rig.SelectFirstBlocks(10);
    // Logical block 5 is physical block 6 on host socket 2.
    rig.nand(2).SetByte(6, 0, 2100, 0xFE);
    rig.Start();
    EXPECT_EQ(rig.BlankCheck(), 0);
    const SimHost::FailReport f = OnlyReport();
    EXPECT_EQ(f.mask, OpsRig::MaskOf(2));
    EXPECT_EQ(f.address, (5u << 12) + (WordPath() ? 2100u : 0u));
}

TEST_P(Faults, BlankCheckPassesOnErasedDevices) {
    rig.SelectFirstBlocks(10);
    rig.Start();
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, Faults, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

struct FlipCase {
    const char* name;
    uint32_t allowed;  // "Error bits allowed in one page"; 0 = not set
    uint8_t bits;      // flipped bits in one byte
    bool fails;
};
void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }
const FlipCase kFlipCases[] = {
    {"NoAllowanceOneBit", 0, 0x01, true},
    {"TwoAllowedTwoBits", 2, 0x81, false},
    {"TwoAllowedThreeBits", 2, 0x07, true},
    {"FourAllowedFourBits", 4, 0xF0, false},
};

class VerifyAllowance : public ::testing::TestWithParam<std::tuple<uint16_t, FlipCase>> {};

TEST_P(VerifyAllowance, BitErrorsPassUpToThePageAllowance) {
    const FlipCase c = std::get<1>(GetParam());
    OpsRig rig(std::get<0>(GetParam()));
    rig.MarkBad(4, {1, 2});
    rig.SetImage(MakeImage(6));
    if (c.allowed != 0) rig.host().SetSetting("Error bits allowed in one page", c.allowed);
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    ASSERT_EQ(rig.Verify(), 0);
    ASSERT_TRUE(rig.host().FailReports().empty());
    // Image block 3, page 9, byte 100 of host socket 4 now reads back wrong.
    rig.nand(4).AddReadFlip(NthGoodBlock(3, rig.BadOf(4)), 9, 100, c.bits);
    EXPECT_EQ(rig.Verify(), 0);
    const auto reports = rig.host().FailReports();
    if (!c.fails) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(4));
    EXPECT_EQ(reports[0].address, (3u << 12) | 9u);
}

INSTANTIATE_TEST_SUITE_P(Paths, VerifyAllowance,
                         ::testing::Combine(::testing::Values(kWordFpga, kBatchFpga), ::testing::ValuesIn(kFlipCases)),
                         [](const ::testing::TestParamInfo<std::tuple<uint16_t, FlipCase>>& i) {
                             return std::string(PathName(std::get<0>(i.param))) + std::get<1>(i.param).name;
                         });

// With the compare while programming (batch path), a page that reads back wrong fails
// its socket during the program pass, and the separate verify step is left out.
TEST(VerifyAfterProgramming, MismatchWhileProgrammingIsReported) {
    OpsRig rig(kBatchFpga);
    rig.MarkBad(3, {2});
    rig.SetImage(MakeImage(5));
    rig.host().SetSetting("Verify After Programming", 1);
    rig.nand(3).AddReadFlip(NthGoodBlock(4, rig.BadOf(3)), 17, 5, 0x20);
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_VERIFY, 3, (4u << 12) | 17u));
    EXPECT_TRUE(rig.host().SocketFailed(3));
    EXPECT_EQ(rig.Verify(), 0);  // host operation 10: compared already
}

}  // namespace
