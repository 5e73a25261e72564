// The Windows CE remap table on its own, on a 16-bit device of 1024 blocks x 64 pages x
// (1024 + 32) words with at most 20 bad blocks: its job does not shrink with the image,
// its buffers come from the host, and the first image page must be there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BbmFixture.h"

using namespace bbmtest;

namespace {

class SamMsTest : public BbmTest {
protected:
    BadBlockMgr* Build(uint32_t imgBlocks) {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(0x10, &query)) return nullptr;
        BadBlockMgr* s = nullptr;
        const BadBlockMgr::BB_SCHEME_PARAMS p = Params(imgBlocks, kMainBytes / 2, 16);
        if (!BadBlockMgr::BBSchemeContruct(query, &p, &s)) return nullptr;
        return Keep<BadBlockMgr>(s);
    }
    void ImageOf(uint32_t pages) { host.SetImage(std::vector<uint8_t>(size_t{pages} * kPageBytes, 0x5A)); }
};

// An image of 10 blocks: the table's logical block is still 1003 and selected; pages past
// the image are handed over erased and a read of them is passed over.
TEST_F(SamMsTest, ShortImageKeepsTheTableBlock) {
    ImageOf(10 * kPagesPerBlock);
    BadBlockMgr* s = Build(10);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Initialize(), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(host.SectorSelectedGet(1, 1003), 1);
    EXPECT_EQ(host.SectorSelectedGet(0, 1003), 1);
    ASSERT_FALSE(s->BadBlocksReadNotify());
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    ImagePageInfo win{};
    s->PageDataGet(500, 3, mode, data, win);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    ASSERT_NE(data[0], nullptr);
    EXPECT_TRUE(std::all_of(data[0], data[0] + kPageBytes, [](unsigned char v) { return v == 0xFF; }));
    unsigned char* read = data[0];
    s->PageDataGetRead(500, 3, read, win);
    EXPECT_EQ(read, nullptr);
}

TEST_F(SamMsTest, MissingFirstImagePageIsError40) {
    BadBlockMgr* s = Build(kDevBlocks);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->Initialize(), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 "});
}

TEST_F(SamMsTest, RefusedBufferIsReported) {
    ImageOf(kPagesPerBlock);
    BadBlockMgr* s = Build(kDevBlocks);
    ASSERT_NE(s, nullptr);
    host.FailNextAllocs(1);
    EXPECT_NE(s->Initialize(), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 No Enough memory allocated\n"});
}

}  // namespace
