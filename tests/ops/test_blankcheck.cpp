// Blank check beyond the plain case: a scheme that names the sockets to check per block,
// buffers the host cannot give, and a batch blank check after a failing verify (the
// compare starts from a clean state machine).
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "schemes/skip/BBMgr_Skip.h"

using namespace opstest;

namespace {

// The value SetUp stores under "Bad block handling type" to select this scheme, so it must differ
// from the ids of other registered schemes, such as 0x7F03 in test_allowances.cpp.
constexpr uint32_t kWindowSchemeId = 0x7F04;

// The skip layout; the blank check leaves module socket 0 (host socket 4) out of
// logical block 3.
class WindowScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<WindowScheme>(p, 0); }
    explicit WindowScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    int BBMDisturbBlankCheck() override { return 1; }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        // blk is the logical block. Slot k belongs to host socket 4 - k, so the copy fills sockets
        // 3, 2 and 1. It must run before slot 0 is cleared, or all four pointers would be null and
        // no socket would stay in the check.
        if (blk == 3) {
            mode = DATA_MODE_SET;
            for (int k = 1; k < 4; ++k) data[k] = data[0];
            data[0] = nullptr;
        }
    }
};

}  // namespace

BB_REGISTER_SCHEME(WindowScheme, "Test blank-check window", kWindowSchemeId, "..\\test_blankcheck");

namespace {

// Searches all errors of the job so far and needs the exact text, not a part of it.
bool HasError(OpsRig& rig, uint32_t code, const char* text) {
    for (const auto& e : rig.host().Errors())
        if (e.code == code && e.text == text) return true;
    return false;
}

class BlankCheckWindow : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        // Replaces the setting 0x1 made by the OpsRig constructor; it has to be in place before
        // Start connects the algorithm.
        rig.host().SetSetting("Bad block handling type", kWindowSchemeId);
        rig.SetImage(MakeImage(6));
        rig.SelectFirstBlocks(6);
    }
    OpsRig rig{GetParam()};
};

TEST_P(BlankCheckWindow, SocketTheSchemeLeavesOutIsNotChecked) {
    rig.nand(4).SetByte(3, 9, 40, 0x00);  // left out: not a failure
    rig.nand(2).SetByte(3, 9, 40, 0x00);  // checked
    rig.Start();
    const size_t buffers = rig.host().LiveBuffers().size();
    EXPECT_EQ(rig.BlankCheck(), 0);
    // No block is marked bad, so logical block 3 is physical block 3. The batch path reports the
    // page, 0x3009; the word path adds the byte offset 40, giving 0x3031.
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_BLANKCHECK, 2, ((3u << 12) | 9u) + (GetParam() == kWordFpga ? 40u : 0u)));
    EXPECT_EQ(rig.host().ActiveDutMask(), 0x0F & ~OpsRig::MaskOf(2));
    EXPECT_EQ(rig.host().LiveBuffers().size(), buffers);
}

TEST_P(BlankCheckWindow, WindowWithoutItsBufferIsReportedAndEverySocketIsChecked) {
    rig.nand(4).SetByte(3, 9, 40, 0x00);
    rig.Start();
    const size_t buffers = rig.host().LiveBuffers().size();
    // Armed after Start, so that the blank check's own first allocation fails and not one made
    // while connecting.
    rig.host().FailNextAllocs(1);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(HasError(rig, ERR_ALG_RUNTIME, "No Enough Memory!"));
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    // The same written byte that passes when the window applies now fails host socket 4.
    EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(4));
    EXPECT_EQ(rig.host().LiveBuffers().size(), buffers);
}

INSTANTIATE_TEST_SUITE_P(Paths, BlankCheckWindow, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

TEST(BatchBlankCheck, WithoutItsPageBufferItReportsAndFails) {
    OpsRig rig(kBatchFpga);
    rig.SetImage(MakeImage(4));
    rig.Start();
    const size_t buffers = rig.host().LiveBuffers().size();
    rig.host().FailNextAllocs(1);
    // The result is the one a host stop gives, but here no socket is blamed.
    EXPECT_EQ(rig.BlankCheck(), 3);
    EXPECT_TRUE(HasError(rig, ERR_ALG_RUNTIME, "No Enough Memory!"));
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_EQ(rig.host().LiveBuffers().size(), buffers);
}

TEST(BatchBlankCheck, AfterAFailingVerifyErasedBlocksPassAndAWrittenPageFails) {
    OpsRig rig(kBatchFpga);
    rig.SetImage(MakeImage(4));
    rig.SelectFirstBlocks(6);
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    rig.nand(1).AddReadFlip(2, 3, 4, 0x01);
    EXPECT_EQ(rig.Verify(), 0);
    ASSERT_EQ(rig.host().FailReports().size(), 1u);
    ASSERT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.BlankCheck(), 0);
    // Still only the verify's report: the earlier mismatch must not show up as a blank check
    // failure.
    EXPECT_EQ(rig.host().FailReports().size(), 1u);
    // The last byte of the last page of block 1 (2048 + 64 - 1 = 2111), with a single bit cleared,
    // so a compare that ends early would miss it.
    rig.nand(3).SetByte(1, 63, 2111, 0x7F);
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(reports[1].mask, OpsRig::MaskOf(3));
    EXPECT_EQ(reports[1].address, (1u << 12) | 63u);
}

}  // namespace
