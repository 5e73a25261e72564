// The shared pieces schemes build on: the special bad-block mark table in a host buffer
// and the four per-socket page buffers filled from the base paging.
#include <cstring>
#include <vector>

#include "BbmFixture.h"

#include "bbm/SocketPages.h"
#include "bbm/SpecialMarkTable.h"

using namespace bbmtest;

namespace {

// Each test ends by requiring that the simulated host recorded no violation, on top of what the
// test itself checks.
class SharedCores : public BbmTest {
protected:
    // The base teardown runs first, so violations recorded during it are still seen by this check.
    // The message with front() is evaluated only when the assertion fails, which means the list
    // has an entry to show.
    void TearDown() override {
        BbmTest::TearDown();
        EXPECT_TRUE(host.Violations().empty()) << host.Violations().front();
    }
};

// Nine entries of two bytes give the 18 bytes expected below: indexes 0 to 7 hold SPBBM_SKIP and
// index 8 holds SPBBM_END.
TEST_F(SharedCores, MarkTableIsPresetSkipWithEndLast) {
    const size_t before = host.LiveBuffers().size();
    {
        // The inner scope ends the table's life before the final count, so its destructor has to
        // give the buffer back without a call to Free().
        SpecialMarkTable t;
        EXPECT_FALSE(t.Exists());
        EXPECT_EQ(t.Codes(), nullptr);
        ASSERT_TRUE(t.Allocate(&host, 9));
        ASSERT_EQ(host.LiveBuffers().size(), before + 1);
        EXPECT_EQ(host.LiveBuffers().back().bytes, 18u);
        EXPECT_EQ(t.Size(), 9u);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(t.Codes()[i], SPBBM_SKIP) << i;
        EXPECT_EQ(t.Codes()[8], SPBBM_END);
    }
    EXPECT_EQ(host.LiveBuffers().size(), before);  // the owner's end returned it
}

// With 32 entries the writable indexes are 0 to 30. Reads beyond the table answer SPBBM_END
// instead of touching memory, so a reader that runs too far still stops.
TEST_F(SharedCores, MarkTableSetStaysInsideAndKeepsTheEnd) {
    SpecialMarkTable t;
    ASSERT_TRUE(t.Allocate(&host, 32));
    EXPECT_TRUE(t.Set(0, SPBBM_LOW_ALL));
    EXPECT_TRUE(t.Set(30, SPBBM_HIGH_ANY));
    EXPECT_FALSE(t.Set(31, SPBBM_LOW_ALL));  // the end entry
    EXPECT_FALSE(t.Set(32, SPBBM_LOW_ALL));
    // The largest index would wrap to 0 in a bounds check that adds 1 to it, so it is tried apart
    // from 32.
    EXPECT_FALSE(t.Set(0xFFFFFFFFu, SPBBM_LOW_ALL));
    EXPECT_EQ(t.At(0), SPBBM_LOW_ALL);
    EXPECT_EQ(t.At(30), SPBBM_HIGH_ANY);
    EXPECT_EQ(t.At(31), SPBBM_END);
    EXPECT_EQ(t.At(1000), SPBBM_END);
    // An early end is an entry like any other.
    EXPECT_TRUE(t.Set(6, SPBBM_END));
    EXPECT_EQ(t.Codes()[6], SPBBM_END);
}

TEST_F(SharedCores, MarkTableWithoutBufferIsNone) {
    const size_t before = host.LiveBuffers().size();
    SpecialMarkTable t;
    // The forced failure is used up by the next Allocate(). The null host and the zero entry count
    // further down are refused on their own account.
    host.FailNextAllocs(1);
    EXPECT_FALSE(t.Allocate(&host, 32));
    EXPECT_FALSE(t.Exists());
    EXPECT_FALSE(t.Set(0, SPBBM_LOW_ALL));
    EXPECT_EQ(t.At(0), SPBBM_END);
    EXPECT_FALSE(t.Allocate(nullptr, 32));
    EXPECT_FALSE(t.Allocate(&host, 0));
    // A second allocation returns the first buffer.
    ASSERT_TRUE(t.Allocate(&host, 4));
    ASSERT_TRUE(t.Allocate(&host, 8));
    // One buffer more than at the start proves that the 4-entry table was given back when the
    // 8-entry one was taken.
    EXPECT_EQ(host.LiveBuffers().size(), before + 1);
    t.Free();
    EXPECT_EQ(host.LiveBuffers().size(), before);
    t.Free();  // nothing twice
}

// A 2-block image whose bytes count up from the page number.
std::vector<unsigned char> TwoBlockImage() {
    std::vector<unsigned char> img(size_t{2} * kBlockBytes);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<unsigned char>(i / kPageBytes + i * 7);
    return img;
}

// The window's end is the address of the last byte, not one past it. A window built with the usual
// end pointer would admit one byte too many.
ImagePageInfo WindowOf(std::vector<unsigned char>& img) {
    ImagePageInfo w{};
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + img.size() - 1;
    w.num_sectors = 1;
    return w;
}

TEST_F(SharedCores, SocketPagesCopyTheBasePageIntoFourBuffers) {
    PlainScheme* s = Ready<PlainScheme>(Params(2));
    ASSERT_NE(s, nullptr);
    const size_t before = host.LiveBuffers().size();
    std::vector<unsigned char> img = TwoBlockImage();
    ImagePageInfo w = WindowOf(img);
    {
        SocketPages pages;
        EXPECT_FALSE(pages.Ready());
        ASSERT_TRUE(pages.Allocate(&host, kPageBytes));
        EXPECT_EQ(host.LiveBuffers().size(), before + 4);
        ASSERT_TRUE(pages.FillFromBase(*s, 1, 3, w));
        // Blocks have 64 pages here, so block 1 page 3 is page 67 of the image.
        const unsigned char* want = img.data() + (64 + 3) * size_t{kPageBytes};
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(pages.Page(k), nullptr);
            EXPECT_EQ(std::memcmp(pages.Page(k), want, kPageBytes), 0) << k;
            EXPECT_NE(pages.Page(k), want);  // a copy, not the image
        }
        pages.Page(2)[0] ^= 0xFF;  // one socket's patch is its own
        EXPECT_EQ(pages.Page(1)[0], want[0]);

        // The mode starts at the other value, so DATA_MODE_SET can only come from HandOut().
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        pages.HandOut(mode, data);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(data[k], pages.Page(k));
        EXPECT_EQ(pages.Page(4), nullptr);
        EXPECT_EQ(pages.Page(-1), nullptr);
    }
    EXPECT_EQ(host.LiveBuffers().size(), before);
}

TEST_F(SharedCores, SocketPagesLongerThanThePageEndInErasedBytes) {
    PlainScheme* s = Ready<PlainScheme>(Params(2));
    ASSERT_NE(s, nullptr);
    std::vector<unsigned char> img = TwoBlockImage();
    ImagePageInfo w = WindowOf(img);
    SocketPages pages;
    ASSERT_TRUE(pages.Allocate(&host, kPageBytes + 16));
    // Zeroing the buffers first shows that the 0xFF in the 16 bytes after the page is written by
    // FillFromBase().
    pages.Fill(0x00);
    ASSERT_TRUE(pages.FillFromBase(*s, 0, 0, w));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::memcmp(pages.Page(k), img.data(), kPageBytes), 0);
        for (uint32_t i = kPageBytes; i < kPageBytes + 16; ++i) EXPECT_EQ(pages.Page(k)[i], 0xFF);
    }
}

TEST_F(SharedCores, SocketPagesOutsideTheWindowAreLeftAlone) {
    PlainScheme* s = Ready<PlainScheme>(Params(2));
    ASSERT_NE(s, nullptr);
    std::vector<unsigned char> img = TwoBlockImage();
    ImagePageInfo w = WindowOf(img);
    w.end_data_p = img.data() + kBlockBytes - 1;  // block 0 only
    SocketPages pages;
    ASSERT_TRUE(pages.Allocate(&host, kPageBytes));
    // The 0x5A pattern makes a partial fill visible: a refused page must leave the four buffers as
    // they were.
    pages.Fill(0x5A);
    EXPECT_FALSE(pages.FillFromBase(*s, 1, 0, w));
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 1u);  // the base's report
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pages.Page(k)[0], 0x5A);
}

TEST_F(SharedCores, SocketPagesFillWhatIsMissingOnTheNextCall) {
    const size_t before = host.LiveBuffers().size();
    SocketPages pages;
    host.FailNextAllocs(1);
    EXPECT_FALSE(pages.Allocate(&host, kPageBytes));
    // One refused buffer does not stop the others. Socket 0's is missing, the other three are
    // kept, and FillFromBase() refuses to work until the set is complete.
    EXPECT_EQ(host.LiveBuffers().size(), before + 3);
    EXPECT_EQ(pages.Page(0), nullptr);
    PlainScheme* s = Ready<PlainScheme>(Params(2));
    std::vector<unsigned char> img = TwoBlockImage();
    ImagePageInfo w = WindowOf(img);
    EXPECT_FALSE(pages.FillFromBase(*s, 0, 0, w));
    const size_t withScheme = host.LiveBuffers().size();
    EXPECT_TRUE(pages.Allocate(&host, kPageBytes));
    EXPECT_EQ(host.LiveBuffers().size(), withScheme + 1);
    pages.Free();
    // The count in withScheme already includes the three buffers held at that time, so freeing all
    // four lands three below it, leaving just the scheme's own.
    EXPECT_EQ(host.LiveBuffers().size(), withScheme - 3);
}

}  // namespace
