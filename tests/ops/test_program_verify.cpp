// Program and verify end to end on the simulated programmer, on the word path and on
// the batch path: the image goes around each socket's factory bad blocks, byte for byte.
#include <gtest/gtest.h>

#include "OpsRig.h"

using namespace opstest;

namespace {

class ProgramVerify : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        rig.MarkBad(1, {3, 4});
        rig.MarkBad(2, {1});
        rig.MarkBad(3, {10, 20, 21, 22});
        // Host socket 4 has no bad blocks.
        rig.SetImage(MakeImage(24));
    }
    OpsRig rig{GetParam()};
};

TEST_P(ProgramVerify, ImageLandsOnTheGoodBlocksOfEachSocket) {
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
    rig.ExpectSkipLayout();
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_EQ(rig.host().ActiveDutMask(), 0x0F);
}

TEST_P(ProgramVerify, EraseBlankCheckProgramVerifyOnUsedDevices) {
    // Devices that hold old data everywhere, bad blocks aside.
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b = 0; b < 40; ++b)
            if (rig.BadOf(s).count(b) == 0) rig.nand(s).SetByte(b, 5, 100, 0x00);
    // The user's selection keeps the job to the blocks the image needs (and keeps the
    // test short); blocks above the scheme's range are erased whatever the selection.
    rig.SelectFirstBlocks(40);
    rig.nand(2).SetByte(1010, 0, 0, 0x00);
    rig.Start();
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.nand(2).Byte(1010, 0, 0), 0xFF);
    EXPECT_EQ(rig.nand(2).EraseCount(500), 0u);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_EQ(rig.Verify(), 0);
    for (auto& f : rig.host().FailReports()) ADD_FAILURE() << "fail op " << f.op << " mask " << int(f.mask) << " addr " << std::hex << f.address;
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
    rig.ExpectSkipLayout();
    // Bad blocks kept their factory marks: the erase left them alone.
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b : rig.BadOf(s)) EXPECT_EQ(rig.nand(s).EraseCount(b), 0u) << s << ":" << b;
}

TEST_P(ProgramVerify, ReadReturnsTheImage) {
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    for (int s : {1, 3}) {
        std::vector<uint8_t> out;
        ASSERT_EQ(rig.Read(s, rig.ImageBlocks(), out), 0);
        EXPECT_TRUE(out == rig.image) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramVerify, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
