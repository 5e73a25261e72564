// What schemes may ask of the engine's operations: a block-map entry "nothing for this
// socket" (0xFFFFFFFF) leaves that socket out of every command on the block, a page
// without data for some sockets is written on the others only, and blocks named for
// programming before the image are programmed and verified once, outside the main pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "OpsRig.h"
#include "schemes/skip/BBMgr_Skip.h"

using namespace opstest;

namespace {

// Test-only scheme IDs, far from the registered range.
constexpr uint32_t kHoleSchemeId = 0x7F01;
constexpr uint32_t kPreProgSchemeId = 0x7F02;

// Skip layout with holes: logical block 2 has no block on socket index 1 (host socket
// 3); block 5's pages carry no data for socket index 2 (host socket 2). Erase follows
// the block map.
class HoleScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<HoleScheme>(p, 0); }
    explicit HoleScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override {
        BBMgr_Skip::BlockNumTranslate(blk, phys);
        if (blk == 2) phys[1] = kNoBlock;
    }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
        if (blk == 5) {
            mode = DATA_MODE_SET;
            data[2] = nullptr;
        }
    }
    int NeedBBMStyleErase() override { return 1; }
};

// Block 3 is programmed and verified before the image.
class PreProgScheme : public BBMgr_Skip {
public:
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<PreProgScheme>(p, 0); }
    explicit PreProgScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    uint32_t GetNumBlocksPreProg() override { return 1; }
    uint32_t GetPreProgBlock(uint32_t n, uint32_t* phys) override {
        (void)phys;
        return n == 0 ? 3 : kNoBlock;
    }
};

}  // namespace

BB_REGISTER_SCHEME(HoleScheme, "Test holes", kHoleSchemeId, "..\\test_scheme_rules");

namespace {

class PreProgRegistration {
public:
    PreProgRegistration() { BadBlockMgr::AddBBScheme(&Query); }
    static bool Query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
        static constexpr BadBlockMgr::BBSchemeRecord rec{"Test pre-program", kPreProgSchemeId, "..\\test_scheme_rules",
                                                         &PreProgScheme::Construct};
        return BadBlockMgr::BBSchemeQueryAnswer(rec, q, answer);
    }
};
const PreProgRegistration preProgRegistration;

class SchemeRules : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

TEST_P(SchemeRules, SocketWithoutABlockIsLeftOutOfEveryCommand) {
    rig.host().SetSetting("Bad block handling type", kHoleSchemeId);
    rig.SetImage(MakeImage(8));
    rig.SelectFirstBlocks(10);
    // Old data in block 2 of host socket 3 (no block for logical block 2 there) and in
    // block 2 of host socket 1 (erased as usual).
    rig.nand(3).SetByte(2, 0, 10, 0x00);
    rig.nand(1).SetByte(2, 0, 10, 0x00);
    rig.Start();

    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.nand(3).EraseCount(2), 0u);
    EXPECT_EQ(rig.nand(1).EraseCount(2), 1u);
    // The left-out socket's old byte is still there, and the blank check leaves it be.
    EXPECT_EQ(rig.nand(3).Byte(2, 0, 10), 0x00);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());

    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_EQ(rig.host().ActiveDutMask(), 0x0F);  // every socket is on again
    for (uint32_t p = 0; p < kPages; ++p) {
        EXPECT_EQ(rig.nand(3).ProgramCount(2, p), 0u) << p;
        EXPECT_EQ(rig.nand(1).Page(2, p), rig.ExpectedPage(1, 2, p)) << p;
        // Block 5's pages went to every socket but host socket 2.
        EXPECT_FALSE(rig.nand(2).IsWritten(5, p)) << p;
        EXPECT_EQ(rig.nand(4).Page(5, p), rig.ExpectedPage(4, 5, p)) << p;
    }
    EXPECT_EQ(rig.nand(3).Page(3, 12), rig.ExpectedPage(3, 3, 12));

    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());

    // Reading host socket 3: logical block 2 has nothing there, the window keeps its bytes.
    std::vector<uint8_t> out;
    ASSERT_EQ(rig.Read(3, rig.ImageBlocks(), out), 0);
    for (uint32_t b = 0; b < rig.ImageBlocks(); ++b) {
        const uint8_t* got = out.data() + size_t{b} * kBlockBytes;
        if (b == 2) {
            EXPECT_TRUE(std::all_of(got, got + kBlockBytes, [](uint8_t v) { return v == 0x5A; }));
        } else {
            EXPECT_EQ(std::memcmp(got, rig.image.data() + size_t{b} * kBlockBytes, kBlockBytes), 0) << b;
        }
    }
}

TEST_P(SchemeRules, PreProgrammedBlockIsWrittenOnceAndSelectedAgainAtTheNextPowerUp) {
    rig.host().SetSetting("Bad block handling type", kPreProgSchemeId);
    // A host whose selection changes take effect when they are applied.
    rig.host().SetSelectImmediate(false);
    rig.MarkBad(2, {1});
    rig.SetImage(MakeImage(6));
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    EXPECT_TRUE(rig.host().Errors().empty()) << rig.host().Errors().front().text;
    rig.ExpectSkipLayout();
    for (int s = 1; s <= 4; ++s) {
        uint32_t twice = 0;
        for (uint32_t p = 0; p < kPages; ++p)
            if (rig.nand(s).ProgramCount(NthGoodBlock(3, rig.BadOf(s)), p) != 1) ++twice;
        EXPECT_EQ(twice, 0u) << "pages of block 3 not programmed exactly once on socket " << s;
    }
    // During the job the main pass leaves the block out; the next power-up selects it again.
    EXPECT_FALSE(rig.host().Selected(1, 3));
    rig.alg->PowerDown();
    rig.alg->PowerUp();
    EXPECT_TRUE(rig.host().Selected(1, 3));
}

TEST_P(SchemeRules, LastPageStatusIsCheckedOnASocketLeftOutOfTheNextBlock) {
    // Image block 1 has data in its last page only; host socket 3 fails to program it
    // and has no block for image block 2, the next one programmed.
    rig.host().SetSetting("Bad block handling type", kHoleSchemeId);
    rig.host().SetSetting("Skip Free Pages", 1);
    std::vector<uint8_t> img = MakeImage(4);
    uint8_t* block1 = img.data() + size_t{1} * kBlockBytes;
    std::memset(block1, 0xFF, size_t{kPages - 1} * kPageBytes);
    std::memset(block1 + size_t{kPages - 1} * kPageBytes, 0x42, kMainBytes);
    rig.SetImage(img);
    rig.nand(3).FailProgramOnBlock(1);
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_PROGRAM, 3, (1u << 12) | (kPages - 1)));
    EXPECT_TRUE(rig.host().SocketFailed(3));
}

TEST_P(SchemeRules, PageWithPerSocketDataThatReadsBackWrongNeverPasses) {
    // Image block 5 is given per socket (nothing for host socket 2); with the compare
    // while programming on, a flipped bit on host socket 4 fails that socket as a verify
    // failure, during the program pass (batch) or in the verify (word path).
    rig.host().SetSetting("Bad block handling type", kHoleSchemeId);
    rig.host().SetSetting("Verify After Programming", 1);
    rig.SetImage(MakeImage(7));
    rig.nand(4).AddReadFlip(5, 12, 77, 0x80);
    rig.Start();
    EXPECT_EQ(rig.Program(), 0);
    EXPECT_EQ(rig.host().FailReports().size(), GetParam() == kBatchFpga ? 1u : 0u);
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_VERIFY, 4, (5u << 12) | 12u));
    EXPECT_TRUE(rig.host().SocketFailed(4));
    EXPECT_FALSE(rig.host().SocketFailed(2));
}

TEST_P(SchemeRules, EraseByTheBlockMapStopsWhenTheHostStopsOnABlockWithALeftOutSocket) {
    // Logical block 2 has no block on host socket 3; host socket 1 fails to erase it.
    rig.host().SetSetting("Bad block handling type", kHoleSchemeId);
    rig.SetImage(MakeImage(8));
    rig.nand(1).FailEraseOnBlock(2);
    rig.host().SetFailReportAnswer(0);
    rig.Start();
    EXPECT_EQ(rig.Erase(), 10);
    EXPECT_TRUE(rig.OnlyFailure(AlgorithmTypes::DEV_OP_ERASE, 1, 2u << 12));
    EXPECT_EQ(rig.nand(3).EraseCount(2), 0u);
    EXPECT_EQ(rig.nand(2).EraseCount(2), 1u);
    // The erase ended at the failing block.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(rig.nand(s).EraseCount(3), 0u) << s;
    // Every socket but the failed one is on again.
    EXPECT_EQ(rig.host().ActiveDutMask(), 0x0F & ~OpsRig::MaskOf(1));
}

TEST_P(SchemeRules, AHostStopCountsWhileSocketsAreLeftOut) {
    // Host socket 1 fails in image block 2 (host socket 3 has no block there), then in
    // image block 5 (no data for host socket 2): each time the host's stop ends the
    // program, and nothing after the failing block is written.
    for (const uint32_t block : {2u, 5u}) {
        OpsRig r{GetParam()};
        r.host().SetSetting("Bad block handling type", kHoleSchemeId);
        r.host().SetFailReportAnswer(0);
        r.SetImage(MakeImage(8));
        r.nand(1).FailProgramOnBlock(block);
        r.Start();
        EXPECT_EQ(r.Program(), 6) << block;
        EXPECT_TRUE(r.host().SocketFailed(1)) << block;
        for (int s = 2; s <= 4; ++s) EXPECT_FALSE(r.nand(s).IsWritten(block + 1, 0)) << block << " " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SchemeRules, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
