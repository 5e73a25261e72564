// The two schemes that lay the image one to one: "None" and "None_IgnoreBB".
#include "BbmFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_None_IgnoreBB.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t blk) {
    uint32_t phys[4] = {1, 1, 1, 1};
    s->BlockNumTranslate(blk, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

}  // namespace

class NoneTest : public BbmTest {
protected:
    // An image of `blocks` blocks and a window over all of it.
    ImagePageInfo ImageWindow(uint32_t blocks) {
        image.assign(size_t{blocks} * kBlockBytes, 0x5A);
        ImagePageInfo w;
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        return w;
    }
    unsigned char* PageOf(uint32_t blk, uint32_t page) {
        return image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes;
    }
    std::vector<uint8_t> image;
};

TEST_F(NoneTest, NoneMapsEveryBlockToItselfAndFailsNoSocket) {
    auto* s = Ready<BBMgr_None>(Params(2000));
    EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(s, 777), (std::vector<uint32_t>{777, 777, 777, 777}));
    EXPECT_EQ(s->NumBlocksProgGet(), kDevBlocks);  // image larger than the device
    EXPECT_EQ(s->NumBlocksReadGet(), 2000u);
    auto* small = Ready<BBMgr_None>(Params(10));
    EXPECT_EQ(small->NumBlocksProgGet(), 10u);

    s->ReportBadBlock(0xF, 0);
    for (uint32_t b = 1; b < 40; ++b) s->ReportBadBlock(0x1, b);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(NoneTest, MarkerOffsetSetting) {
    struct Row {
        bool set;
        uint32_t value;
        uint32_t mainWords;
        uint32_t offset;
        bool error;
    };
    const Row rows[] = {
        {false, 0, 2048, 0, false},
        {true, 1, 2048, 48, false},
        {true, 1, 512, 0, true},
        {true, 0, 2048, 0, false},
        {true, 2, 2048, 0, false},
    };
    for (const Row& r : rows) {
        for (int ignore = 0; ignore < 2; ++ignore) {
            SCOPED_TRACE(testing::Message() << r.value << " main " << r.mainWords << " ignore " << ignore);
            DestroyAll();
            host.ClearLogs();
            if (r.set)
                host.SetSetting("Bad Block Marker Offset", r.value);
            else
                host.ClearSetting("Bad Block Marker Offset");
            BadBlockMgr* s = ignore ? static_cast<BadBlockMgr*>(Place<BBMgr_None_IgnoreBB>(Params(kDevBlocks, r.mainWords)))
                                    : Place<BBMgr_None>(Params(kDevBlocks, r.mainWords));
            EXPECT_EQ(s->GetBadBlockMarkOffset(), r.offset);
            if (r.error) {
                const auto errors = host.Errors();
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].code, 553u);
                EXPECT_EQ(errors[0].text, "Invalid setting for \"BB Marker Offset\"");
            } else {
                EXPECT_TRUE(host.Errors().empty());
            }
        }
    }
}

TEST_F(NoneTest, IgnoreBBLeavesEachBadBlockOutOnItsSocket) {
    auto* s = Ready<BBMgr_None_IgnoreBB>(Params(20));
    ImagePageInfo w = ImageWindow(20);
    s->NewDevicesNotify();
    s->ReportBadBlock(0x4, 7);   // socket index 2 = host socket 2
    s->ReportBadBlock(0x9, 12);  // socket indices 0 and 3
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());

    EXPECT_EQ(Translate(s, 7), (std::vector<uint32_t>{7, 7, kNoBlock, 7}));
    EXPECT_EQ(Translate(s, 12), (std::vector<uint32_t>{kNoBlock, 12, 12, kNoBlock}));
    EXPECT_EQ(Translate(s, 8), (std::vector<uint32_t>{8, 8, 8, 8}));

    SimProgrammer::ClearConsole();
    for (uint32_t page : {0u, 1u, 63u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        s->PageDataGet(7, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(data[0], PageOf(7, page));
        EXPECT_EQ(data[1], PageOf(7, page));
        EXPECT_EQ(data[2], nullptr);
        EXPECT_EQ(data[3], PageOf(7, page));
    }
    EXPECT_EQ(Console(), "   Drop Block 7, Skt 2\n");  // once, on page 0

    SimProgrammer::ClearConsole();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data[4] = {};
    s->PageDataGet(12, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(data[0], nullptr);
    EXPECT_EQ(data[1], PageOf(12, 0));
    EXPECT_EQ(data[3], nullptr);
    EXPECT_EQ(Console(), "   Drop Block 12, Skt 4\n   Drop Block 12, Skt 1\n");

    // A good block is paged as the base does it, for all sockets at once.
    s->PageDataGet(8, 3, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (auto* d : data) EXPECT_EQ(d, PageOf(8, 3));
    // Reading keeps the image page.
    unsigned char* readDst = nullptr;
    s->PageDataGetRead(7, 0, readDst, w);
    EXPECT_EQ(readDst, PageOf(7, 0));
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(NoneTest, IgnoreBBAlwaysWritesBlock0) {
    auto* s = Ready<BBMgr_None_IgnoreBB>(Params(4));
    ImagePageInfo w = ImageWindow(4);
    s->NewDevicesNotify();
    s->ReportBadBlock(0xF, 0);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    SimProgrammer::ClearConsole();
    s->PageDataGet(0, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (auto* d : data) EXPECT_EQ(d, PageOf(0, 0));
    EXPECT_EQ(Console(), "");
}

TEST_F(NoneTest, IgnoreBBRebuildsItsMapsForEveryDeviceSet) {
    auto* s = Ready<BBMgr_None_IgnoreBB>(Params());
    // Before any scan every block maps to itself.
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{5, 5, 5, 5}));
    s->NewDevicesNotify();
    s->ReportBadBlock(0x2, 5);
    s->BadBlocksReadNotify();
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{5, kNoBlock, 5, 5}));
    // The next set of devices: block 5 is good again, block 6 bad.
    s->NewDevicesNotify();
    s->ReportBadBlock(0x2, 6);
    s->BadBlocksReadNotify();
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{5, 5, 5, 5}));
    EXPECT_EQ(Translate(s, 6), (std::vector<uint32_t>{6, kNoBlock, 6, 6}));
    // A logical block beyond the device has no physical block anywhere.
    EXPECT_EQ(Translate(s, kDevBlocks), (std::vector<uint32_t>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    EXPECT_EQ(Translate(s, 0xFFFFFFFFu), (std::vector<uint32_t>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"40 ", "40 "}));
}

TEST_F(NoneTest, IgnoreBBFreesItsMaps) {
    Ready<BBMgr_None_IgnoreBB>(Params());
    // Four maps of 4 bytes per block beside the base's lists.
    size_t maps = 0;
    for (const auto& b : host.LiveBuffers()) maps += b.bytes == kDevBlocks * 4 ? 1 : 0;
    EXPECT_EQ(maps, 4u);
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty()) << ::testing::PrintToString(host.Violations());
    EXPECT_EQ(Console(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(NoneTest, IgnoreBBWithoutMemoryReportsAndWritesNothing) {
    host.FailAllocAfter(5);  // the base lists succeed, the maps do not
    auto* s = Ready<BBMgr_None_IgnoreBB>(Params());
    host.ClearAllocFailures();
    EXPECT_EQ(ErrorCount(553), 4u);
    EXPECT_EQ(Translate(s, 3), (std::vector<uint32_t>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    EXPECT_FALSE(s->BadBlocksReadNotify());
}
