// The table-block layouts at the scheme's interface: block counts, the table block's
// translation, the offset form without a table, and the refused settings.
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

// Builds a scheme for one table-block layout. Host settings such as "device blocks offset" have to
// be set before Mode() is called, since it builds and initializes in one go and the tests read
// errors, counts and selections straight after it.
class ModeTableTest : public SkipSchemeTest {
protected:
    BadBlockMgr* Mode(uint32_t id, uint32_t imgBlocks, uint32_t maxBad = kMaxBad, uint32_t mainBytes = kMainBytes) {
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(imgBlocks, mainBytes);
        // With 512 main bytes the page needs 16 spare words to come to 528 bytes, the limit that
        // the longest-list cases are worked out against.
        if (mainBytes == 512) p.dwSpareWords = 16;
        p.dwMaxBadBlks = maxBad;
        BadBlockMgr* s = Build(id, p);
        if (s != nullptr) s->Initialize();
        return s;
    }
};

// One layout with the block counts it must offer. prog can exceed read by one, because the table
// block is programmed on top of the blocks that are read back.
struct CountRow {
    const char* name;
    uint32_t id;
    uint32_t imgBlocks;
    uint32_t offset;
    uint32_t prog;
    uint32_t read;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so a failing case shows its name instead
// of a dump of the struct's bytes.
void PrintTo(const CountRow& r, std::ostream* os) { *os << r.name; }
class ModeCounts : public ModeTableTest, public ::testing::WithParamInterface<CountRow> {};

// Room = 1024 - offset - 20 - 1.
TEST_P(ModeCounts, BlockCounts) {
    const CountRow& r = GetParam();
    host.SetSetting("device blocks offset", r.offset);
    BadBlockMgr* s = Mode(r.id, r.imgBlocks);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->NumBlocksProgGet(), r.prog);
    EXPECT_EQ(s->NumBlocksReadGet(), r.read);
}

// The longest list that fits: 20 + 2 x 254 bytes end at the 528-byte page's end.
TEST_F(ModeTableTest, Mode5ListFillsTheSmallPage) {
    // 254 entries is the last length that fits, so an empty error list here and the refusal of 255
    // in ModeRefusals together pin the limit from both sides.
    Mode(0x48, 10, 254, 512);
    EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
}

// With offset 0 the room is 1024 - 0 - 20 - 1 = 1003 blocks, plus the table block for programming,
// hence 1004 and 1003. Offset 3 gives 1000 for both counts, as no table is added. For a ten-block
// image 0x35 adds a table block (11 and 10), while 0x48 counts the table among the ten.
INSTANTIATE_TEST_SUITE_P(Layouts, ModeCounts,
                         ::testing::Values(CountRow{"Mode4SmallImage", 0x35, 10, 0, 11, 10},
                                           CountRow{"Mode4FullImage", 0x35, 1024, 0, 1004, 1003},
                                           CountRow{"Mode4Offset3", 0x35, 1024, 3, 1000, 1000},
                                           CountRow{"Mode5SmallImage", 0x48, 10, 0, 10, 10},
                                           CountRow{"Mode5FullImage", 0x48, 1024, 0, 1004, 1003},
                                           CountRow{"Mode5Offset3", 0x48, 1024, 3, 1000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ten image blocks are 0 to 9, so the table answers to image block 10 and sits on physical
// block 0 of both sockets checked. The image starts behind it, each socket stepping over its own
// bad blocks.
TEST_F(ModeTableTest, TableBlockTakesTheFirstGoodBlockAndTheImageTheNextOnes) {
    BadBlockMgr* s = Mode(0x35, 10);
    s->NewDevicesNotify();
    Report(s, {{1, 5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4];
    s->BlockNumTranslate(10, phys);  // the table block
    EXPECT_EQ(phys[0], 0u);
    EXPECT_EQ(phys[1], 0u);
    // Image blocks 0..3 on 2, 3, 4, 6 (bad 1 and 5) on socket 0, 1..4 elsewhere.
    const uint32_t want0[] = {2, 3, 4, 6};
    for (uint32_t k = 0; k < 4; ++k) {
        s->BlockNumTranslate(k, phys);
        EXPECT_EQ(phys[0], want0[k]) << k;
        EXPECT_EQ(phys[1], k + 1) << k;
    }
}

// Here the table takes image block 9 itself. The selection is checked before any device
// notification, so it must come from building and initializing. Afterwards block 9 translates to
// physical block 0.
TEST_F(ModeTableTest, Mode5SmallImageTableIsTheImagesLastBlockSwitchedOn) {
    BadBlockMgr* s = Mode(0x48, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Selected(1, 9));
    EXPECT_TRUE(host.Selected(0, 9));
    uint32_t phys[4];
    s->NewDevicesNotify();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    s->BlockNumTranslate(9, phys);
    EXPECT_EQ(phys[2], 0u);
}

// With offset 3 and no bad blocks, image block k goes to 3 + 1 + k, so block 1 is 5 on socket 1.
// On socket 0 block 5 is bad and the same image block moves to 6.
TEST_F(ModeTableTest, OffsetLeavesNoTable) {
    host.SetSetting("device blocks offset", 3);
    BadBlockMgr* s = Mode(0x35, 10);
    s->NewDevicesNotify();
    Report(s, {{5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4];
    s->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 4u);
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[1], 5u);
    std::vector<uint8_t> image(size_t{kBlockBytes} * 10, 0x11);
    ImagePageInfo win;
    win.beg_data_p = image.data();
    // The window's end pointer is the last valid byte, not one past it.
    win.end_data_p = image.data() + image.size() - 1;
    // The mode starts as SET so that finding GANG afterwards proves the call changed it. The data
    // pointer must lead into the image itself, at the start of block 9.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(9, 0, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], image.data() + size_t{9} * kBlockBytes);
}

// A setting that has to be refused, with the one error text expected for it.
struct ModeRefusal {
    const char* name;
    uint32_t id;
    uint32_t offset;
    uint32_t maxBad;
    uint32_t mainBytes;
    std::string error;
};
void PrintTo(const ModeRefusal& r, std::ostream* os) { *os << r.name; }
class ModeRefusals : public ModeTableTest, public ::testing::WithParamInterface<ModeRefusal> {};

TEST_P(ModeRefusals, ReportedAndNothingOffered) {
    const ModeRefusal& r = GetParam();
    host.SetSetting("device blocks offset", r.offset);
    BadBlockMgr* s = Mode(r.id, 1024, r.maxBad, r.mainBytes);
    // The whole error list is compared, so a second report for the same setting fails the test as
    // well. A refused layout must also offer zero blocks to program.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{r.error});
    EXPECT_EQ(s->NumBlocksProgGet(), 0u);
}

// Offset 1003 leaves 1024 - 1003 - 20 - 1 = 0 blocks. Offset 5000 is larger than the device, where
// the same subtraction in unsigned arithmetic would wrap to a huge room instead of going below
// zero.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ModeRefusals,
    ::testing::Values(ModeRefusal{"Mode4OffsetLeavesNoBlock", 0x35, 1003, 20, 2048, "553 Unexpected setting for device blocks offset"},
                      ModeRefusal{"Mode5OffsetPastTheDevice", 0x48, 5000, 20, 2048, "553 Unexpected setting for device blocks offset"},
                      // 19 + 2 x 255 bytes pass the 528-byte page; Mode5's list starts a byte later.
                      ModeRefusal{"Mode4ListPastTheSmallPage", 0x35, 0, 255, 512, "553 Unexpected setting for BB: max allowed"},
                      ModeRefusal{"Mode5ListPastTheSmallPage", 0x48, 0, 255, 512, "553 Unexpected setting for BB: max allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
