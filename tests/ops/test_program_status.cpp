// Program status: every page's status is checked on the sockets that wrote it, and a
// failure is reported with the address of the page that failed, wherever that page
// lies (first page, inside a block, last page before the next block, last page of the
// window), on both data paths. With "Verify After Programming" a page that reads back
// wrong fails its socket as a verify failure; a program failure stays a program one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "OpsRig.h"

using namespace opstest;

namespace {

uint8_t* PageOf(std::vector<uint8_t>& img, uint32_t block, uint32_t page) {
    return img.data() + (size_t{block} * kPages + page) * kPageBytes;
}

// Pages [0, firstData) of an image block are erased (free); every later page of the
// block holds data (the mark byte stays erased).
void FreeLeadingPages(std::vector<uint8_t>& img, uint32_t block, uint32_t firstData) {
    for (uint32_t p = 0; p < kPages; ++p) {
        uint8_t* page = PageOf(img, block, p);
        if (p < firstData) {
            std::memset(page, 0xFF, kPageBytes);
        } else if (page[0] == 0xFF && page[1] == 0xFF) {
            for (uint32_t i = 0; i < kMainBytes; ++i) page[i] = static_cast<uint8_t>(i * 7 + p);
        }
    }
}

struct FailCase {
    const char* name;
    int hostSocket;
    uint32_t logical;    // image block whose physical block fails to program
    uint32_t firstData;  // first page of that block the image gives data for
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
// Six image blocks; host socket 2 has bad block 1, host socket 3 bad blocks 2 and 3.
const FailCase kFailCases[] = {
    {"FirstPageOfABlock", 2, 4, 0},
    {"PageInsideABlock", 3, 2, 9},
    {"LastPageBeforeTheNextBlock", 1, 3, 63},
    {"LastPageOfTheWindow", 4, 5, 63},
};

class ProgramFailAddress : public ::testing::TestWithParam<std::tuple<uint16_t, FailCase>> {};

TEST_P(ProgramFailAddress, ReportNamesThePageThatFailed) {
    const FailCase c = std::get<1>(GetParam());
    OpsRig rig(std::get<0>(GetParam()));
    rig.MarkBad(2, {1});
    rig.MarkBad(3, {2, 3});
    std::vector<uint8_t> img = MakeImage(6);
    FreeLeadingPages(img, c.logical, c.firstData);
    rig.SetImage(img);
    rig.host().SetSetting("Skip Free Pages", 1);
    rig.nand(c.hostSocket).FailProgramOnBlock(NthGoodBlock(c.logical, rig.BadOf(c.hostSocket)));
    rig.Start();

    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_PROGRAM, c.hostSocket, (c.logical << 12) | c.firstData));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(rig.host().SocketFailed(s), s == c.hostSocket) << s;
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramFailAddress,
                         ::testing::Combine(::testing::Values(kWordFpga, kBatchFpga), ::testing::ValuesIn(kFailCases)),
                         [](const ::testing::TestParamInfo<std::tuple<uint16_t, FailCase>>& i) {
                             return std::string(PathName(std::get<0>(i.param))) + std::get<1>(i.param).name;
                         });

// The host stops at the failure: the result is 6 and the report has the failing page.
TEST(ProgramFailStop, HostStopEndsTheProgramWithSixAtTheFailingPage) {
    for (uint16_t fpga : {kWordFpga, kBatchFpga}) {
        OpsRig rig(fpga);
        std::vector<uint8_t> img = MakeImage(4);
        FreeLeadingPages(img, 1, 20);
        rig.SetImage(img);
        rig.host().SetSetting("Skip Free Pages", 1);
        rig.host().SetFailReportAnswer(0);
        rig.nand(3).FailProgramOnBlock(1);
        rig.Start();
        EXPECT_EQ(rig.Program(), 6) << PathName(fpga);
        const auto reports = rig.host().FailReports();
        ASSERT_EQ(reports.size(), 1u) << PathName(fpga);
        EXPECT_EQ(reports[0].address, (1u << 12) | 20u) << PathName(fpga);
        // Nothing of the next block was written.
        for (int s = 1; s <= 4; ++s) EXPECT_FALSE(rig.nand(s).IsWritten(2, 0)) << PathName(fpga) << " " << s;
    }
}

struct AfterProgramCase {
    const char* name;
    bool programFails;  // else the page reads back with a flipped bit
    AlgorithmTypes::DEV_OP_E op;
};
void PrintTo(const AfterProgramCase& c, std::ostream* os) { *os << c.name; }
const AfterProgramCase kAfterProgramCases[] = {
    {"ReadBackMismatchIsAVerifyFailure", false, AlgorithmTypes::DEV_OP_VERIFY},
    {"ProgramStatusFailureStaysAProgramFailure", true, AlgorithmTypes::DEV_OP_PROGRAM},
};

class VerifyAfterProgramming : public ::testing::TestWithParam<AfterProgramCase> {};

// The batch path compares while it programs; the failure is reported once, with the
// right operation and page, and the separate verify adds nothing.
TEST_P(VerifyAfterProgramming, FailureIsReportedOnceWithItsOperation) {
    const AfterProgramCase c = GetParam();
    OpsRig rig(kBatchFpga);
    rig.MarkBad(1, {1});
    rig.SetImage(MakeImage(4));
    rig.host().SetSetting("Verify After Programming", 1);
    const uint32_t phys = NthGoodBlock(2, rig.BadOf(1));
    if (c.programFails)
        rig.nand(1).FailProgramOnBlock(phys);
    else
        rig.nand(1).AddReadFlip(phys, 30, 2047, 0x04);
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, c.op);
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(1));
    EXPECT_EQ(reports[0].address, (2u << 12) | (c.programFails ? 0u : 30u));
    EXPECT_TRUE(rig.host().SocketFailed(1));
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_EQ(rig.host().FailReports().size(), 1u);
    // The other sockets hold the image.
    for (int s = 2; s <= 4; ++s)
        for (uint32_t p : {0u, 30u, 62u}) EXPECT_EQ(rig.nand(s).Page(2, p), rig.ExpectedPage(s, 2, p)) << s;
}

INSTANTIATE_TEST_SUITE_P(Batch, VerifyAfterProgramming, ::testing::ValuesIn(kAfterProgramCases),
                         [](const ::testing::TestParamInfo<AfterProgramCase>& i) { return std::string(i.param.name); });

}  // namespace
