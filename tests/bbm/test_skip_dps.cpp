// The skip layout with a partition-structure page: its mark table entry by entry, the
// error of each bad geometry, the body and structure translations against references
// written from the layout (the n-th good block from 0, the k-th good block from the
// top), and the structure page each socket gets, byte for byte, against a page patched
// here from the field definitions with the sector code computed from its word definition.
#include <array>
#include <map>

#include "SkipSchemeUtil.h"
#include "include/ByteOrder.h"
#include "support/DpsReference.h"

using namespace bbmtest;
using dpsref::AField;
using dpsref::kCount;
using dpsref::kV;
using dpsref::NthGoodFromBottom;
using dpsref::NthGoodFromTop;
using dpsref::PatchedPage;

namespace {

constexpr uint32_t kDps = 0x54;
constexpr const char* kTooSmall = "553 Image too small for the DPS structure blocks";
constexpr const char* kLargeOnly = "553 Only Large page devices supportted by this BBM now";
constexpr const char* kWidth = "553 device data width specified niether 16 nor 8!?";

// The defaults describe an 8-bit device whose image is as long as the device. Main and spare sizes
// count bus words, not bytes, so a 16-bit geometry needs half the numbers for the same page.
struct Geometry {
    uint32_t devBlocks = kDevBlocks;
    uint32_t imgBlocks = kDevBlocks;
    uint32_t maxBad = kMaxBad;
    uint32_t mainWords = kMainBytes;
    uint32_t spareWords = kSpareBytes;
    uint8_t busWidth = 8;

    BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* host) const {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dwDevBlocks = devBlocks;
        p.dwImgBlocks = imgBlocks;
        p.dwPagesPerBlk = kPagesPerBlock;
        p.dwMaxBadBlks = maxBad;
        p.dwMainWords = mainWords;
        p.dwSpareWords = spareWords;
        p.pFlashAPI = host;
        p.ucBusWidth = busWidth;
        return p;
    }
    // For example, 1024 + 32 words on a 16-bit bus are 1056 * 16 / 8 = 2112 bytes.
    uint32_t PageBytes() const { return (mainWords + spareWords) * busWidth / 8; }
};

Geometry Image(uint32_t blocks) {
    Geometry g;
    g.imgBlocks = blocks;
    return g;
}

// An image of `blocks` image blocks, every byte from its position.
std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t pageBytes = kPageBytes) {
    std::vector<uint8_t> img(size_t{blocks} * kPagesPerBlock * pageBytes);
    // The fixed seed gives the same image on each run, so a failing byte can be reproduced. Bytes
    // are taken from bits 16 to 23 because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = 77;
    for (auto& b : img) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

ImagePageInfo WindowOver(std::vector<uint8_t>& image) {
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    // The end address is inclusive, which the window test further down relies on when it cuts a
    // page one byte short.
    w.end_data_p = image.data() + image.size() - 1;
    w.num_sectors = 1;
    return w;
}

class DpsTest : public SkipSchemeTest {
protected:
    // The scheme comes back already set up, with the errors of that set-up still in the host's
    // log. Tests that look at the state before Initialize(), or make its allocations fail, call
    // Build() instead.
    BadBlockMgr* Make(const Geometry& g) { return BuildReady(kDps, g.Params(&host)); }
};

// ---- Mark table ----

struct TableRow {
    const char* name;
    Geometry geometry;
    // The map is laid over a table of SKIP with END at 55, so a row names just the entries that
    // differ.
    std::map<uint32_t, uint16_t> codes;  // entries other than SKIP; entry 55 is END
    std::vector<std::string> errors;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name instead of
// its raw bytes.
void PrintTo(const TableRow& r, std::ostream* os) { *os << r.name; }

// DpsTest already brings in the GoogleTest base class, so the parameter comes from
// WithParamInterface. TestWithParam would add a second copy of that base.
class DpsMarkTable : public DpsTest, public ::testing::WithParamInterface<TableRow> {};

TEST_P(DpsMarkTable, EntryByEntry) {
    const TableRow& r = GetParam();
    BadBlockMgr* s = Build(kDps, r.geometry.Params(&host));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);  // none before the set-up
    s->Initialize();
    // The whole list is compared, so a missing error, an extra one or a changed order fails the
    // row.
    EXPECT_EQ(ErrorTexts(), r.errors);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    // 56 entries of two bytes each make 112 bytes. The size stays the same for the rows whose
    // table ends at entry 0.
    EXPECT_EQ(BufferBytes(t), 112u);
    std::vector<uint16_t> want(56, SPBBM_SKIP);
    want[55] = SPBBM_END;
    // The row's codes go in after the defaults, since they have to replace SKIP where both name an
    // entry.
    for (const auto& [i, c] : r.codes) want[i] = c;
    for (uint32_t i = 0; i < 56; ++i) EXPECT_EQ(t[i], want[i]) << "entry " << i;
}

Geometry Bus16(uint32_t mainWords, uint32_t spareWords) {
    Geometry g;
    g.busWidth = 16;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    return g;
}

// In Bus16, 1056 words make a 2112-byte page, so the width is the sole complaint. Bus16SmallPage
// has 264 words, or 528 bytes, and draws both errors, the width first. An END at entry 0 leaves
// the later entries at SKIP, and they are still compared.
INSTANTIATE_TEST_SUITE_P(
    Widths, DpsMarkTable,
    ::testing::Values(
        TableRow{"Bus8", Geometry{}, {{0, SPBBM_LOW_ALL}, {53, SPBBM_LOW_ALL}, {54, SPBBM_END}}, {}},
        // A 16-bit device of 2112-byte pages: no mark positions at all.
        TableRow{"Bus16", Bus16(1024, 32), {{0, SPBBM_END}}, {kWidth}},
        TableRow{"Bus16SmallPage", Bus16(256, 8), {{0, SPBBM_END}}, {kWidth, kLargeOnly}}),
    [](const ::testing::TestParamInfo<TableRow>& i) { return std::string(i.param.name); });

// Initialize() may be called again on a finished scheme. The table must stay at the same address,
// because a caller may still hold the pointer it was given.
TEST_F(DpsTest, SecondSetUpKeepsTheTableAndTheBuffers) {
    BadBlockMgr* s = Make(Geometry{});
    ASSERT_NE(s, nullptr);
    const uint16_t* table = s->GetSpecialBBmark();
    const size_t buffers = host.LiveBuffers().size();
    host.ClearLogs();
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(s->GetSpecialBBmark(), table);
    EXPECT_EQ(host.LiveBuffers().size(), buffers);
}

// ---- Set-up errors and block counts ----

struct SetUpRow {
    const char* name;
    Geometry geometry;
    std::vector<std::string> errors;
    uint32_t progBlocks;
    uint32_t readBlocks;
};

void PrintTo(const SetUpRow& r, std::ostream* os) { *os << r.name; }

class DpsSetUp : public DpsTest, public ::testing::WithParamInterface<SetUpRow> {};

// Bad geometries still yield an object with usable block counts; the errors are reported through
// the host and not by a null scheme.
TEST_P(DpsSetUp, ErrorsAndBlockCounts) {
    const SetUpRow& r = GetParam();
    BadBlockMgr* s = Make(r.geometry);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), r.errors);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, "BBMgr_Skip_DPS");
    EXPECT_EQ(s->NumBlocksProgGet(), r.progBlocks);
    EXPECT_EQ(s->NumBlocksReadGet(), r.readBlocks);
}

// On the default 8-bit bus these word counts are also byte counts.
Geometry Page(uint32_t mainWords, uint32_t spareWords) {
    Geometry g;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    return g;
}

Geometry SmallDevice() {
    Geometry g;
    g.devBlocks = 23;
    g.imgBlocks = 100;
    return g;
}

// The block count is the smaller of the image length and the device length less the bad-block
// limit: 1024 - 20 = 1004, while Image12 stays at 12. Reads leave out the four structure blocks,
// so 12 gives 8 and 4 gives 0. Below four the read count stays at 0 and does not wrap, and the
// image is reported as too small. A wrong page size or bus width changes neither count.
INSTANTIATE_TEST_SUITE_P(
    Geometries, DpsSetUp,
    ::testing::Values(
        // Read jobs stop at logical block 999.
        SetUpRow{"WholeDevice", Geometry{}, {}, 1004, 1000},
        SetUpRow{"Image12", Image(12), {}, 12, 8},
        SetUpRow{"Image4", Image(4), {}, 4, 0},
        SetUpRow{"Image3", Image(3), {kTooSmall}, 3, 0},
        SetUpRow{"Image0", Image(0), {kTooSmall}, 0, 0},
        // 23 blocks less 20 that may be bad leave 3.
        SetUpRow{"Device23", SmallDevice(), {kTooSmall}, 3, 0},
        SetUpRow{"SmallPage", Page(512, 16), {kLargeOnly}, 1004, 1000},
        SetUpRow{"Page4096", Page(4096, 128), {kLargeOnly}, 1004, 1000},
        SetUpRow{"NoSpare", Page(2048, 0), {kLargeOnly}, 1004, 1000},
        SetUpRow{"Bus16", Bus16(1024, 32), {kWidth}, 1004, 1000}),
    [](const ::testing::TestParamInfo<SetUpRow>& i) { return std::string(i.param.name); });

TEST_F(DpsTest, NoPageBufferIsAnErrorAndTheNextSetUpTakesThem) {
    BadBlockMgr* s = Build(kDps, Geometry{}.Params(&host));
    ASSERT_NE(s, nullptr);
    host.FailAllocAfter(6);  // the base lists and the mark table, then nothing
    s->Initialize();
    host.ClearAllocFailures();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Allocation of DPS Failed."});
    ASSERT_NE(s->GetSpecialBBmark(), nullptr);
    host.ClearLogs();
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty());
    // Buffers are told apart by size alone, so those of exactly one page are counted as the
    // sockets' pages.
    size_t pages = 0;
    for (const auto& b : host.LiveBuffers()) pages += b.bytes == kPageBytes ? 1 : 0;
    EXPECT_EQ(pages, 4u);
}

TEST_F(DpsTest, NoTableBufferIsAnError) {
    BadBlockMgr* s = Build(kDps, Geometry{}.Params(&host));
    ASSERT_NE(s, nullptr);
    // One allocation fewer than in the test above makes the mark table the first to fail, and the
    // page buffers fail after it, hence two errors in that order. Both numbers depend on how many
    // buffers the base takes, and must change with it.
    host.FailAllocAfter(5);
    s->Initialize();
    host.ClearAllocFailures();
    const std::vector<std::string> want = {"553 Not enough memory for the bad block mark table.",
                                           "553 Allocation of DPS Failed."};
    EXPECT_EQ(ErrorTexts(), want);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    host.ClearLogs();
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty());
    ASSERT_NE(s->GetSpecialBBmark(), nullptr);
    // Checking a code shows that the second set-up filled the table and did not merely obtain its
    // memory.
    EXPECT_EQ(s->GetSpecialBBmark()[53], SPBBM_LOW_ALL);
}

// ---- Translation ----

struct TranslateRow {
    const char* name;
    Geometry geometry;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    // These are written by hand in ascending logical order, as a check that does not pass through
    // the reference functions.
    std::array<uint32_t, 4> top0;         // socket 0's four structure blocks
};

void PrintTo(const TranslateRow& r, std::ostream* os) { *os << r.name; }

class DpsTranslate : public DpsTest, public ::testing::WithParamInterface<TranslateRow> {};

// Logical blocks below p - 4 count good blocks up from 0, and the last four count good blocks down
// from the device's top. With 1021 and 1023 bad, the good blocks from the top are 1022, 1020, 1019
// and 1018. Logical p - 4 asks for the fourth, 1018, and p - 1 for the first, 1022. The numbers
// are unsigned, so a row needs at least four programmable blocks or p - 4 wraps.
TEST_P(DpsTranslate, BodySkipsAndStructureSitsAtTheTop) {
    const TranslateRow& r = GetParam();
    BadBlockMgr* s = Make(r.geometry);
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    host.ClearLogs();
    const uint32_t p = s->NumBlocksProgGet();
    for (uint32_t L = 0; L < p; ++L) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(L, phys);
        for (int k = 0; k < 4; ++k) {
            const uint32_t want = L < p - 4 ? NthGoodFromBottom(L, r.bad[k])
                                            : NthGoodFromTop(p - L, r.geometry.devBlocks, r.bad[k]);
            ASSERT_EQ(phys[k], want) << "logical " << L << " socket " << k;
            if (k == 0 && L >= p - 4) {
                EXPECT_EQ(phys[0], r.top0[L - (p - 4)]) << L;
            }
        }
    }
    EXPECT_TRUE(host.Errors().empty());
}

// The start block shifts the body's count only. The structure blocks are expected at the same
// places for both starts, because they are counted from the device end.
TEST_P(DpsTranslate, StartMovesOnlyTheBody) {
    const TranslateRow& r = GetParam();
    BadBlockMgr* s = Make(r.geometry);
    ASSERT_NE(s, nullptr);
    // The overload that takes a start block is reached through BBMgr_Skip, so the scheme has to
    // derive from it.
    auto* skip = dynamic_cast<BBMgr_Skip*>(s);
    ASSERT_NE(skip, nullptr);
    Report(s, r.bad);
    const uint32_t p = s->NumBlocksProgGet();
    // In MixedSockets, socket 1 has 3, 4 and 10 bad, so start 3 begins on a bad block and start 11
    // begins past the whole list.
    for (uint32_t start : {3u, 11u}) {
        for (uint32_t L = 0; L < p; ++L) {
            uint32_t phys[4] = {};
            skip->BlockNumTranslate(L, phys, start);
            for (int k = 0; k < 4; ++k) {
                const std::multiset<uint32_t> list(r.bad[k].begin(), r.bad[k].end());
                const uint32_t want = L < p - 4 ? SkipReference(L, start, list)
                                                : NthGoodFromTop(p - L, r.geometry.devBlocks, r.bad[k]);
                ASSERT_EQ(phys[k], want) << "logical " << L << " from " << start << " socket " << k;
            }
        }
    }
}

// Each socket has its own list and is translated apart from the others. In MixedSockets, socket 2
// has its top five blocks bad, which pushes its structure blocks down to 1015 to 1018 while socket
// 0 keeps 1022 as its last.
INSTANTIATE_TEST_SUITE_P(
    Cases, DpsTranslate,
    ::testing::Values(
        TranslateRow{"NoBadBlocks", Geometry{}, {{}, {}, {}, {}}, {1020, 1021, 1022, 1023}},
        TranslateRow{"Bad1023", Geometry{}, {{1023}, {}, {}, {}}, {1019, 1020, 1021, 1022}},
        TranslateRow{"MixedSockets",
                     Geometry{},
                     {{1021, 1023}, {3, 4, 10}, {1019, 1020, 1021, 1022, 1023}, {0, 500, 1018, 1022}},
                     {1018, 1019, 1020, 1022}},
        TranslateRow{"Image12",
                     Image(12),
                     {{1019, 1023}, {}, {2, 9, 1020, 1021, 1022, 1023}, {5, 6, 7, 8}},
                     {1018, 1020, 1021, 1022}}),
    [](const ::testing::TestParamInfo<TranslateRow>& i) { return std::string(i.param.name); });

TEST_F(DpsTest, BodyPastTheDeviceEndIsError40FromItsOwnFile) {
    // Only a bad-block limit beyond the device lets the body reach past its end.
    Geometry g;
    // With this limit nothing is taken off the device length, so all 1024 blocks count as
    // programmable and the body runs up to logical block 1019.
    g.maxBad = 2000;
    BadBlockMgr* s = Make(g);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->NumBlocksProgGet(), 1024u);
    Report(s, {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}});
    host.ClearLogs();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1019, phys);
    // Ten bad blocks at the bottom push 1019 to 1029, beyond the last block 1023. The number is
    // still stored, and the error is raised once while the other sockets keep valid results.
    EXPECT_EQ(phys[2], 1029u);
    EXPECT_EQ(phys[0], 1019u);
    ASSERT_EQ(host.Errors().size(), 1u);
    const auto e = host.Errors()[0];
    EXPECT_EQ(e.code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    EXPECT_FALSE(e.hasText);
    EXPECT_EQ(e.file, "BBMgr_Skip_DPS");
}

// ---- The structure page ----

using Fields = std::vector<std::pair<uint32_t, uint32_t>>;  // (m, A[m])

// A row holds the image's values and, for socket 0, the results worked out by hand. The other
// sockets are checked against the reference page only.
struct PageRow {
    const char* name;
    uint32_t imageV;                      // bytes 52-55 of the image's structure page
    Fields imageA;                        // its A[m]
    std::vector<std::set<uint32_t>> bad;  // by socket index
    uint32_t socket0V;                    // socket 0's patched values, as the worked example
    Fields socket0A;
    std::vector<uint32_t> socket0Kept;    // A[m] of socket 0 that keep the image's value
};

void PrintTo(const PageRow& r, std::ostream* os) { *os << r.name; }

class DpsPage : public DpsTest, public ::testing::WithParamInterface<PageRow> {
protected:
    void SetUp() override {
        // The base set-up comes first, and the 12-block image is then built afresh for each case.
        // The tests write into it, so it cannot be shared between them.
        DpsTest::SetUp();
        image = MakeImage(12);
    }
    uint8_t* ImagePage(uint32_t blk, uint32_t page) {
        return image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes;
    }
    // Fields a row leaves open descend from 660 (a run that reaches them ends at once);
    // the last block is 1000 unless given.
    void Write(uint8_t* page, uint32_t v, const Fields& f) {
        // The defaults are stored before the row's own fields so that the row wins. A[15] stands
        // apart from the loop because it is not part of the run of ascending numbers.
        StoreLE32(page + kV, v);
        for (uint32_t m = 0; m < 15; ++m) StoreLE32(page + AField(m), 700 - 10 * m);
        StoreLE32(page + AField(15), 1000);
        for (const auto& [m, value] : f) StoreLE32(page + AField(m), value);
    }
    std::vector<uint8_t> image;
};

TEST_P(DpsPage, EachSocketGetsItsPatchedPage) {
    const PageRow& r = GetParam();
    BadBlockMgr* s = Make(Image(12));
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    // Blocks 8 and 11 are the first and last of the four structure blocks of a 12-block image.
    for (uint32_t blk : {8u, 11u}) {
        SCOPED_TRACE(blk);
        Write(ImagePage(blk, 0), r.imageV, r.imageA);
        // The copy is taken after Write() has changed the page, so any later difference comes from
        // PageDataGet().
        const std::vector<uint8_t> before = image;
        ImagePageInfo w = WindowOver(image);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, 0, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_TRUE(image == before);  // the image itself is never patched
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(data[k], nullptr) << k;
            EXPECT_EQ(BufferBytes(data[k]), kPageBytes) << k;
            // Separate buffers are needed because each socket's page depends on its own bad
            // blocks; a shared one would leave all of them with the last socket's numbers.
            for (int j = 0; j < k; ++j) EXPECT_NE(data[k], data[j]);
            // The reference page is compared over its full length, which covers the recomputed
            // codes and also proves that bytes outside the patched fields are carried over
            // unchanged.
            const std::vector<uint8_t> want = PatchedPage(ImagePage(blk, 0), r.bad[k], kDevBlocks);
            const std::vector<uint8_t> got(data[k], data[k] + kPageBytes);
            for (uint32_t i = 0; i < kPageBytes; ++i)
                ASSERT_EQ(got[i], want[i]) << "socket " << k << " byte " << i;
        }
        EXPECT_EQ(LoadLE32(data[0] + kV), r.socket0V);
        // The count is the length of the socket's whole bad-block list, including blocks that no
        // field of the page refers to.
        EXPECT_EQ(LoadLE32(data[0] + kCount), r.bad[0].size());
        // These hand-worked numbers would catch a mistake that the scheme and the reference page
        // had in common.
        for (const auto& [m, value] : r.socket0A) EXPECT_EQ(LoadLE32(data[0] + AField(m)), value) << "A" << m;
        for (uint32_t m : r.socket0Kept)
            EXPECT_EQ(LoadLE32(data[0] + AField(m)), LoadLE32(ImagePage(blk, 0) + AField(m))) << "A" << m;
    }
    EXPECT_TRUE(host.Errors().empty());
}

// Fills A[0] to A[14] and leaves A[15] to the default in Write(). From 0 in steps of 10 the values
// are 0, 10 and so on up to 140.
std::vector<std::pair<uint32_t, uint32_t>> Ascending(uint32_t from, uint32_t step) {
    std::vector<std::pair<uint32_t, uint32_t>> a;
    for (uint32_t m = 0; m < 15; ++m) a.push_back({m, from + step * m});
    return a;
}

// Fields in the run are translated as the body is. In RunOfOne, with 3, 4 and 7 bad, the good
// blocks are 0, 1, 2, 5, 6, 8, 9, 10, so 3 becomes 5 and 7 becomes 10; A[1] equals A[0], which
// ends the run. A[15] follows another rule: it moves only while it is itself bad, and then
// downwards. So 900 stays 900 with block 10 bad, while 1023 becomes 1021 when 1022 and 1023 are
// bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, DpsPage,
    ::testing::Values(
        // A bad block 10 and A[0..3] = 0, 8, 40, 0: the run is three long; A[2] moves.
        PageRow{"WorkedExample", 12, {{0, 0}, {1, 8}, {2, 40}, {3, 0}, {15, 900}},
                {{10}, {}, {10, 11, 12}, {1000}},
                13, {{0, 0}, {1, 8}, {2, 41}, {3, 0}, {15, 900}}, {3, 4, 5, 14}},
        // The last block slides down past bad blocks at the top.
        PageRow{"LastBlockDown", 0, {{0, 1}, {1, 0}, {15, 1023}},
                {{1022, 1023}, {1023}, {1022}, {5, 1000}},
                0, {{0, 1}, {1, 0}, {15, 1021}}, {1, 2}},
        // Numbers kept, count 0 and fresh codes.
        PageRow{"NoBadBlocks", 40, {{0, 1}, {1, 2}, {2, 3}, {15, 1000}}, {{}, {}, {}, {}},
                40, {{0, 1}, {1, 2}, {2, 3}, {15, 1000}}, {}},
        // A run through A[14] patches A[0] to A[13] only.
        PageRow{"RunReachesA14", 100, Ascending(0, 10), {{0}, {5, 25}, {139, 140}, {}},
                101, {{0, 1}, {1, 11}, {13, 131}}, {14}},
        // A[14] <= A[13] ends the run at 14 too.
        PageRow{"RunEndsAtA14", 100, [] { auto a = Ascending(0, 10); a[14].second = 5; return a; }(),
                {{0}, {}, {}, {}}, 101, {{13, 131}, {14, 5}}, {14}},
        // A[1] <= A[0]: only A[0] moves.
        PageRow{"RunOfOne", 3, {{0, 7}, {1, 7}, {2, 9}}, {{3, 4, 7}, {}, {0, 1, 2}, {8}},
                5, {{0, 10}}, {1, 2}},
        // Bad blocks in a row move the block number twice, as the skip does.
        PageRow{"BadBlocksInARow", 3, {{0, 3}, {1, 4}, {2, 2}}, {{3, 4}, {4}, {2, 3, 4, 5}, {1023}},
                5, {{0, 5}, {1, 6}}, {2}}),
    [](const ::testing::TestParamInfo<PageRow>& i) { return std::string(i.param.name); });

TEST_F(DpsTest, OtherPagesAndReadsGetTheImagePage) {
    std::vector<uint8_t> image = MakeImage(12);
    BadBlockMgr* s = Make(Image(12));
    ASSERT_NE(s, nullptr);
    Report(s, {{10}, {1023}, {}, {0}});
    ImagePageInfo w = WindowOver(image);
    struct Probe {
        uint32_t blk, page;
    };
    // The probes surround the patched case: later pages of structure blocks, and page 0 of the
    // last body block and of the first one.
    for (const Probe& p : {Probe{8, 1}, Probe{11, 63}, Probe{7, 0}, Probe{0, 0}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        unsigned char* data[4] = {};
        s->PageDataGet(p.blk, p.page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        const unsigned char* at = image.data() + (size_t{p.blk} * kPagesPerBlock + p.page) * kPageBytes;
        // In gang mode the four pointers are the same address inside the image, so no copy is
        // made.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(data[k], at) << p.blk << "/" << p.page;
    }
    // Reading a structure block's page 0 reads into the image itself.
    unsigned char* dst = nullptr;
    // A read needs the image's own memory as its destination; a patched socket buffer would
    // swallow the data read.
    s->PageDataGetRead(9, 0, dst, w);
    EXPECT_EQ(dst, image.data() + size_t{9} * kPagesPerBlock * kPageBytes);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(DpsTest, AStructurePageOutsideTheWindowIsError40AndNoData) {
    std::vector<uint8_t> image = MakeImage(12);
    BadBlockMgr* s = Make(Image(12));
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = WindowOver(image);
    // The page's last byte lies at its start plus kPageBytes - 1, so an inclusive end at - 2
    // leaves that byte outside.
    w.end_data_p = image.data() + size_t{8} * kPagesPerBlock * kPageBytes + kPageBytes - 2;  // one byte short
    host.ClearLogs();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    // The pointers start out non-null, so the null results must have been written by the call. A
    // caller that ignores the error then has no stale page to program.
    unsigned char* data[4] = {image.data(), image.data(), image.data(), image.data()};
    s->PageDataGet(8, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(data[k], nullptr);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
}

TEST_F(DpsTest, AnotherPageSizeIsNeverPatched) {
    Geometry g = Page(4096, 128);
    g.imgBlocks = 12;
    // The image is sized from this geometry, since its pages are 4224 bytes long and not the
    // default size. The scheme was set up with an error but still serves plain image pages.
    std::vector<uint8_t> image = MakeImage(12, g.PageBytes());
    BadBlockMgr* s = Make(g);
    ASSERT_NE(s, nullptr);
    Report(s, {{10}, {}, {}, {}});
    const std::vector<uint8_t> before = image;
    ImagePageInfo w = WindowOver(image);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(8, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    // An address inside the image shows that no socket copy was handed out, although socket 0 has
    // a bad block.
    EXPECT_EQ(data[0], image.data() + size_t{8} * kPagesPerBlock * g.PageBytes());
    EXPECT_TRUE(image == before);
}

TEST_F(DpsTest, DestructionReturnsEveryBuffer) {
    // The console is emptied first, so the destructor's line found at the end was printed during
    // this test.
    SimProgrammer::ClearConsole();
    std::vector<uint8_t> image = MakeImage(12);
    BadBlockMgr* s = Make(Image(12));
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = WindowOver(image);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    s->PageDataGet(8, 0, mode, data, w);
    EXPECT_FALSE(host.LiveBuffers().empty());
    // The schemes are destroyed here and not in the teardown, so the host's buffer list can be
    // examined afterwards.
    DestroyAll();
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
    EXPECT_NE(Console().find("BBMgr_Skip_DPS: dtor\n"), std::string::npos);
}

}  // namespace
