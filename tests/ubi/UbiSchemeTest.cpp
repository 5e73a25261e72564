// The UBI container schemes: the maps and the committed selection of the example
// containers against maps derived from the layout, each container fault refused before
// anything is switched, the page data of blank and data blocks, the EC header pages built
// here against hand-written headers and the reference BCH, the IP8855E boot page, its
// geometry refusal, allocation failures and the 16-bit device's pair swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bbm/SkipSchemeUtil.h"
#include "schemes/ubi/UbiScheme.h"
#include "support/UbiEcPages.h"
#include "support/UbiImage.h"

using namespace bbmtest;
using testsupport::UbiEntry;

namespace {

// Two uses: in a map it marks a logical block without a physical one, and as a count argument it
// asks for the number of entries.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The ids by which the host builds the schemes; the destructor test at the end ties each to the
// name its scheme prints.
constexpr uint32_t kUbifs = 0x11A, kH4xx = 0x104, kHumax = 0xFA, kIp = 0xFD;

// The result also serves as a test name, so it must stay purely alphanumeric. Sixteen bytes are
// ample for the prefix, eight digits and the terminator.
std::string Hex(uint32_t id) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", id);
    return t;
}

// Two partitions of the worked example: a plain one and a UBI one.
const std::vector<UbiEntry> kExampleA = {{0, 10, 0, 12, 0}, {10, 100, 12, 1012, 1}};
// The same with ranges that fill the device: the blank blocks do not fit.
const std::vector<UbiEntry> kExampleB = {{0, 10, 0, 10, 0}, {10, 100, 10, 1014, 1}};
// The IP8855E example.
const std::vector<UbiEntry> kExampleIp = {{0, 1, 0, 1, 0}, {1, 4, 1, 6, 0}, {5, 20, 7, 24, 1}};

// Shared steps of the tests. Image() makes the container image, Ubi() hands it to the host and
// brings a scheme up, Report() with BadBlocksReadNotify() lets it build its maps, and MapOf()
// reads one of them back.
class UbiTest : public SkipSchemeTest {
protected:
    // An image of `blocks` blocks of 0xFF (at least block 0) with the container; every
    // UBI partition's first data block carries the image sequence bytes at 24.
    std::vector<uint8_t> Image(const std::vector<UbiEntry>& e, uint32_t blocks, uint32_t count = kNone,
                               bool x16 = false, uint32_t blockBytes = kBlockBytes) {
        std::vector<uint8_t> img(size_t{blocks} * blockBytes, 0xFF);
        testsupport::PutUbiContainer(img, count == kNone ? uint32_t(e.size()) : count, e, x16);
        for (const UbiEntry& p : e) {
            // Logical block 0 holds the container, so a partition's data starts at lStart + 1: the
            // UBI partition of kExampleA starts in block 11, the last of a 12-block image, and
            // that of kExampleIp in block 6, the last of 7.
            const size_t at = size_t{p.lStart + 1} * blockBytes + 24;
            // Entries that point past the image, such as the DataGap row with its block 12, are
            // left without sequence bytes instead of writing out of bounds.
            if (p.flag == 1 && at + 4 <= img.size()) std::copy_n(seq, 4, img.begin() + long(at));
        }
        return img;
    }
    UbiScheme* Ubi(uint32_t id, const std::vector<uint8_t>& image, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
        // The image must be set first, because the scheme reads the container while it is being
        // initialized.
        host.SetImage(image);
        // The cast gives null if the id builds something other than a UBI scheme, so the callers
        // check the result before using it.
        return dynamic_cast<UbiScheme*>(BuildReady(id, p));
    }
    // Asks the scheme block by block over its logical space. Each call fills in all four sockets,
    // of which one is kept; the const_cast is there because BlockNumTranslate is not const.
    std::vector<uint32_t> MapOf(const UbiScheme* s, int socket) const {
        std::vector<uint32_t> m;
        for (uint32_t b = 0; b < s->m_img_blocks; ++b) {
            uint32_t phys[4];
            const_cast<UbiScheme*>(s)->BlockNumTranslate(b, phys);
            m.push_back(phys[socket]);
        }
        return m;
    }
    void ExpectNothingSelected(uint32_t imgBlocks) {
        // A failing ASSERT here leaves only this helper, not the test that called it.
        for (uint32_t b = 0; b < imgBlocks; ++b) ASSERT_FALSE(host.Selected(1, b)) << b;
    }
    // Image() copies these bytes, so a test that needs another order must change them before it
    // builds its image.
    uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
};

// ---- Maps and selection of the example containers ----

struct MapCase {
    const char* name;
    uint32_t id;
    std::vector<UbiEntry> entries;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    // The exact error list. If it is not empty, the case ends before maps and selection are
    // compared.
    std::vector<std::string> errors;
    bool pad;  // logical 0 on, for the last device block
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }
class UbiMaps : public UbiTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(UbiMaps, DataAndBlankBlocksGoToTheirRangesGoodBlocks) {
    const MapCase& c = GetParam();
    // With everything selected beforehand, a block found off was switched off by the scheme.
    host.SelectAll(1, true);
    UbiScheme* s = Ubi(c.id, Image(c.entries, 12), Params());
    ASSERT_NE(s, nullptr);
    Report(s, c.bad);
    // The result is false for refused containers too, so success is judged by the errors, the maps
    // and the selection.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(ErrorTexts(), c.errors);
    if (!c.errors.empty()) return;
    EXPECT_EQ(s->NumBlocksProgGet(), kDevBlocks);
    EXPECT_EQ(s->NumBlocksReadGet(), kDevBlocks);
    const testsupport::UbiLayout l = testsupport::UbiLayoutOf(c.entries);
    const bool ip = c.id == kIp;
    for (int k = 0; k < 4; ++k) {
        // Sockets beyond the end of the list have no bad blocks.
        const std::set<uint32_t> bad = k < int(c.bad.size()) ? c.bad[size_t(k)] : std::set<uint32_t>{};
        std::vector<uint32_t> want = testsupport::UbiExpectedMap(c.entries, bad, kDevBlocks, kDevBlocks);
        // In kExampleB the ranges hold 1024 blocks but logical 1..1023 use only 1023 of them.
        // Without bad blocks physical 1023 is left over and logical 0 takes it. With one bad
        // block, as on sockets 1 and 3 of Ubifs_B_Pad, logical 1023 already takes it and logical 0
        // gets none.
        if (c.pad) want[0] = bad.empty() ? kDevBlocks - 1 : kNone;
        // Here logical 0 carries the boot page and goes to physical block 0.
        if (ip) want[0] = 0;
        EXPECT_EQ(MapOf(s, k), want) << "socket " << k;
    }
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        // For kExampleA the total is 1023, so blocks 1..1022 are on. For kExampleB it is 1025, and
        // the device size caps it.
        bool on = b >= 1 && b < std::min(l.total, kDevBlocks);  // data (host-selected) and blank blocks
        if (b == 0) on = c.pad || ip;
        // The first data block would also go to physical 0, which the boot page occupies, so
        // logical 1 must be off.
        if (ip && b == 1) on = false;
        if (ip && b >= l.total) on = true;  // left selected: no map entry
        ASSERT_EQ(host.Selected(1, b), on) << b;
    }
    EXPECT_TRUE(host.FailReports().empty());
}

// The bad blocks sit at the edges of the ranges: in kExampleA, 11 is the last block of the plain
// range and 12 the first of the UBI one, while 1023 ends the device. The run 50, 51, 52 checks
// that several blocks in a row are skipped.
INSTANTIATE_TEST_SUITE_P(
    Examples, UbiMaps,
    ::testing::Values(MapCase{"Ubifs_A", kUbifs, kExampleA, {}, {}, false},
                      MapCase{"Ubifs_A_Bad50", kUbifs, kExampleA, {{50}, {}, {3, 1023}}, {}, false},
                      MapCase{"Ubifs_B_Pad", kUbifs, kExampleB, {{}, {700}, {}, {1000}}, {}, true},
                      MapCase{"H4xx_A", kH4xx, kExampleA, {{50}, {}, {11, 12}}, {}, false},
                      MapCase{"H4xx_B_Asserts", kH4xx, kExampleB, {}, {"32 assert failed: dwEnd < m_img_blocks"}, false},
                      MapCase{"Humax_A", kHumax, kExampleA, {{}, {50, 51, 52}}, {}, false},
                      MapCase{"Ip8855e_A", kIp, kExampleA, {{}, {}, {1000}}, {}, false},
                      MapCase{"Ip8855e_Example", kIp, kExampleIp, {{}, {}, {3, 40}}, {}, false}),
    [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

TEST_F(UbiTest, TheWorkedExampleWithABadBlock50) {
    for (uint32_t id : {kUbifs, kH4xx}) {
        SCOPED_TRACE(Hex(id));
        UbiScheme* s = Ubi(id, Image(kExampleA, 12), Params());
        ASSERT_NE(s, nullptr);
        Report(s, {{50}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        const std::vector<uint32_t> m = MapOf(s, 0);
        // The plain partition is not moved by a bad block in the UBI range: logical 1..10 stay on
        // physical 0..9, and 10 and 11 remain as its reserve.
        EXPECT_EQ(m[1], 0u);
        EXPECT_EQ(m[10], 9u);
        EXPECT_EQ(m[11], 12u);
        // Logical 49 would land on the bad block 50 and takes 51 instead; from there on everything
        // in the range lies one block later, so 110 moves from 111 to 112.
        EXPECT_EQ(m[48], 49u);
        EXPECT_EQ(m[49], 51u);
        EXPECT_EQ(m[110], 112u);
        EXPECT_EQ(m[111], 113u);
        EXPECT_EQ(m[1021], 1023u);
        // The bad block uses up the range's last place: 1021 already sits on 1023, so the final
        // blank block 1022 has none. Logical 1023 belongs to no partition. Socket 1, without bad
        // blocks, still places 1022.
        EXPECT_EQ(m[1022], kNone);
        EXPECT_EQ(m[1023], kNone);
        EXPECT_EQ(MapOf(s, 1)[1022], 1023u);
        // The next id must start without the old scheme and its log entries.
        DestroyAll();
        host.ClearLogs();
    }
}

TEST_F(UbiTest, TheIp8855eExampleAndItsBootRecord) {
    UbiScheme* s = Ubi(kIp, Image(kExampleIp, 7), Params(64));
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {3, 40}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    const std::vector<uint32_t> m2 = MapOf(s, 2), m0 = MapOf(s, 0);
    EXPECT_EQ(m2[0], 0u);
    // Entry 1 owns physical 1..6. On socket 2 the bad block 3 pushes its last two data blocks to 4
    // and 5, and socket 0 keeps 1..4.
    EXPECT_EQ(std::vector<uint32_t>(m2.begin() + 2, m2.begin() + 6), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(std::vector<uint32_t>(m0.begin() + 2, m0.begin() + 6), (std::vector<uint32_t>{1, 2, 3, 4}));
    // Entry 2 owns physical 7..30. Block 3 lies before that range and 40 behind it, so its data
    // blocks and blank blocks are not shifted.
    for (uint32_t b = 6; b < 26; ++b) EXPECT_EQ(m2[b], b + 1) << b;
    for (uint32_t b = 26; b < 30; ++b) EXPECT_EQ(m2[b], b + 1) << b;
    EXPECT_FALSE(host.Selected(1, 1));
    EXPECT_TRUE(host.Selected(1, 0));
    // Socket 2's boot page: the record, then 0xFF, with the sector codes.
    const unsigned char* boot = s->m_pBootPage[2];
    // Each socket has a boot page of its own, since the addresses in it depend on that socket's
    // bad blocks.
    ASSERT_NE(boot, nullptr);
    std::vector<uint8_t> want(2112, 0xFF);
    // The last two groups are the block addresses: 1 x 64 = 0x40 and (7 + 1) x 64 = 0x200, low
    // byte first.
    const codectest::Bytes head = codectest::FromHex(
        "53343533 1F0B0E0E 0F0E0000 33000000 05030301 40400101 40000000 00020000");
    std::copy(head.begin(), head.end(), want.begin());
    want[48] = 0x00, want[49] = 0x04, want[50] = 0x00, want[51] = 0x00;
    const codectest::Bytes code0 = codectest::FromHex("6c f0 74 20 70 97 bc 72 2b 94 bc 40 67");
    // The reference's code for sector 0 is first compared with fixed bytes; only then does its
    // spare area serve as the expected one.
    const std::vector<uint8_t> ref = testsupport::UbiEcPageFromHeader(std::vector<uint8_t>(want.begin(), want.begin() + 64), false);
    EXPECT_EQ(std::vector<uint8_t>(ref.begin() + 2048 + 12, ref.begin() + 2048 + 25), code0);
    std::copy(ref.begin() + 2048, ref.end(), want.begin() + 2048);
    EXPECT_EQ(std::vector<uint8_t>(boot, boot + 2112), want);
    // Socket 0 has no bad block below 7: 07 -> (7 + 0) x 64 = 0x1C0.
    EXPECT_EQ(codectest::ToHex(s->m_pBootPage[0] + 24, 8), codectest::ToHex(codectest::FromHex("40000000 c0010000")));
}

// ---- Faults of the container: refused before anything is switched ----

struct FaultCase {
    const char* name;
    std::vector<UbiEntry> entries;
    uint32_t count;      // kNone: the entries
    // Blocks from this number on are outside the scheme's reach and keep the selection the host
    // gave them.
    uint32_t imgBlocks;  // the scheme's logical space
    // Any other value cuts the finished image to that many bytes.
    size_t imageBytes;   // 0: 12 blocks
    const char* error;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
class UbiFaults : public UbiTest, public ::testing::WithParamInterface<std::tuple<FaultCase, uint32_t>> {};

// Many faults share this text, so a row shows that the container is refused but not by which
// check. An empty first entry gets it too; only a count field of 0 has its own text.
const char* const kNotValid = "553 Image Error: UBI container header is not valid.";

TEST_P(UbiFaults, AreReportedWithEveryBlockOffAndNoMap) {
    const auto& [c, id] = GetParam();
    host.SelectAll(1, true);
    std::vector<uint8_t> image = Image(c.entries, 12, c.count);
    if (c.imageBytes != 0) image.resize(c.imageBytes);
    // Taken before the scheme exists, so the later comparison counts just the buffers it holds.
    const uint32_t liveBefore = uint32_t(host.LiveBuffers().size());
    UbiScheme* s = Ubi(id, image, Params(c.imgBlocks));
    ASSERT_NE(s, nullptr);
    // The error is already there after initialization, before any bad block is reported.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.error});
    ExpectNothingSelected(c.imgBlocks);
    if (c.imgBlocks < kDevBlocks) {
        EXPECT_TRUE(host.Selected(1, c.imgBlocks)) << "past the logical space";
    }
    // Bad blocks reported after the refusal must not bring a map into being.
    Report(s, {{1}, {}, {}, {2}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_FALSE(s->Mapped());
    for (int k = 0; k < 4; ++k)
        for (uint32_t v : MapOf(s, k)) ASSERT_EQ(v, kNone);
    // Only the base's bad-block lists are held.
    EXPECT_EQ(host.LiveBuffers().size(), liveBefore + 5);
    EXPECT_TRUE(host.Violations().empty());
}

// PastTheImage needs logical blocks 0..110, which is 111, and gets 110. A cut at 600 bytes ends
// inside the entry table at 512..751. One at 3000 keeps the header but loses the EC page slots and
// the UBI partition's first block.
const FaultCase kFaults[] = {
    {"CountAbove15", kExampleA, 16, kDevBlocks, 0, kNotValid},
    {"CountZero", kExampleA, 0, kDevBlocks, 0, "553 Image Error: Number of Partitions set to 0."},
    {"FirstEntryEmpty", {{0, 0, 0, 12, 0}, {0, 100, 12, 1012, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"LogicalAbovePhysical", {{0, 10, 0, 12, 0}, {10, 100, 12, 99, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"PastTheDevice", {{0, 10, 0, 12, 0}, {10, 100, 12, 1013, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"PastTheImage", kExampleA, kNone, 110, 0, kNotValid},
    {"DataGap", {{0, 10, 0, 12, 0}, {11, 100, 12, 1012, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"PhysicalOverlap", {{0, 10, 0, 12, 0}, {10, 100, 11, 1012, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"FieldsThatWrap", {{0, 10, 0, 12, 0}, {10, 100, 0xFFFFFFF0u, 0x20, 1}}, kNone, kDevBlocks, 0, kNotValid},
    {"HeaderCutShort", kExampleA, kNone, kDevBlocks, 600, kNotValid},
    // The header is whole; the EC page or the image sequence number is not delivered.
    {"ImageEndsAfterTheHeader", kExampleA, kNone, kDevBlocks, 3000, kNotValid},
};

// Each of the 11 faults runs against all four schemes, which makes 44 cases.
INSTANTIATE_TEST_SUITE_P(Containers, UbiFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Values(kUbifs, kH4xx, kHumax, kIp)),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, uint32_t>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + Hex(std::get<1>(i.param));
                         });

// ---- Buffers ----

class UbiAllocation : public UbiTest, public ::testing::WithParamInterface<uint32_t> {};

// A first run without failures counts the allocations; then the scheme is built anew for each
// buffer beyond the base's five, with that allocation failing.
TEST_P(UbiAllocation, EachFailedBufferIsReportedAndLeavesNoMap) {
    const uint32_t id = GetParam();
    // The allocations of a whole Initialize: the base's five lists first.
    host.SetImage(Image(kExampleA, 12));
    BuildReady(id, Params());
    const uint64_t all = host.AllocCount();
    DestroyAll();
    host.ClearLogs();
    // Without this check a scheme that allocates nothing of its own would skip the loop and pass
    // untested.
    ASSERT_GT(all, 5u);
    for (uint64_t k = 5; k < all; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        host.SelectAll(1, true);
        host.ClearLogs();
        const uint64_t before = host.AllocCount();
        BadBlockMgr* b = Build(id, Params());
        ASSERT_NE(b, nullptr);
        // Build() may already have allocated, and k counts from before it, so what it used is
        // subtracted to hit the same allocation as in the counting run.
        host.FailAllocAfter(int64_t(k - (host.AllocCount() - before)));
        b->Initialize();
        // Lifted before the remaining calls, so only Initialize() runs under the forced failure.
        host.ClearAllocFailures();
        UbiScheme* s = dynamic_cast<UbiScheme*>(b);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Not Enough Available Memory."});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        EXPECT_FALSE(s->Mapped());
        for (uint32_t v : MapOf(s, 0)) ASSERT_EQ(v, kNone);
        ExpectNothingSelected(kDevBlocks);
        DestroyAll();
        // Buffers obtained before the failing one must be given back as well.
        EXPECT_TRUE(host.LiveBuffers().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, UbiAllocation, ::testing::Values(kUbifs, kH4xx, kHumax, kIp),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return Hex(i.param); });

TEST_F(UbiTest, EcPagesAreAllocatedOnlyWhileNull) {
    for (uint32_t id : {kUbifs, kHumax}) {
        SCOPED_TRACE(Hex(id));
        UbiScheme* s = Ubi(id, Image(kExampleA, 12), Params());
        ASSERT_NE(s, nullptr);
        const unsigned char* ec = s->m_pUbiHdrPage[1];
        ASSERT_NE(ec, nullptr);
        EXPECT_EQ(s->m_pUbiHdrPage[0], nullptr);  // plain partition
        const size_t live = host.LiveBuffers().size();
        // A second Initialize() must keep the page it has: a new pointer or a higher buffer count
        // would mean that it was allocated again.
        s->Initialize();
        EXPECT_EQ(s->m_pUbiHdrPage[1], ec);
        EXPECT_EQ(host.LiveBuffers().size(), live);
        EXPECT_TRUE(s->Mapped());
        DestroyAll();
        EXPECT_TRUE(host.LiveBuffers().empty());
    }
}

TEST_F(UbiTest, Ip8855eRefusesOtherGeometries) {
    struct G {
        uint32_t mainBytes, pages;
    };
    // The accepted geometry is 2048 x 64. The first row differs in page size, the second in pages
    // per block, the third in both.
    for (G g : {G{4096, 64}, G{2048, 128}, G{512, 32}}) {
        SCOPED_TRACE(std::to_string(g.mainBytes) + "x" + std::to_string(g.pages));
        host.SelectAll(1, true);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(64, g.mainBytes);
        // Keeps the spare in proportion to the main area: 2048 / 32 = 64, 4096 / 32 = 128.
        p.dwSpareWords = g.mainBytes / 32;
        p.dwPagesPerBlk = g.pages;
        UbiScheme* s = Ubi(kIp, Image(kExampleIp, 7), p);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Page Size is not supported"});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        for (uint32_t v : MapOf(s, 0)) ASSERT_EQ(v, kNone);
        ExpectNothingSelected(64);
        // The geometry is checked before the container, so a refusal needs no image access.
        EXPECT_TRUE(host.ImageRequests().empty()) << "read the image before refusing";
        DestroyAll();
        host.ClearLogs();
    }
}

// ---- Page data ----

// Data 1..2 (plain, physical 0..2), 3..5 (UBI, physical 3..8), blank blocks 6..8.
const std::vector<UbiEntry> kSmall = {{0, 2, 0, 3, 0}, {2, 3, 3, 6, 1}};

// Prepares one small image in which each kind of block occurs with a blank and a written page 0,
// so the schemes' answers to PageDataGet can be compared on the same data.
class UbiPages : public UbiTest {
protected:
    UbiScheme* Ready(uint32_t id) {
        image = Image(kSmall, 12);
        // Gives the start of a page within the image; the iterators hold only while the vector is
        // not resized.
        auto page = [&](uint32_t blk, uint32_t pg) { return image.begin() + long((blk * kPagesPerBlock + pg) * kPageBytes); };
        // The image's EC page slots: page 2 for UBIFSMPF (p + 1 pages), 2112-byte slot 2.
        std::fill_n(page(0, 2), kPageBytes, 0xEC);
        // Starts at byte 100 to leave the sequence bytes at 24..27 of this same page intact, which
        // the schemes that build their own EC page need.
        std::fill_n(page(3, 0) + 100, 10, 0x33);       // data block 3: page 0 holds data
        std::fill_n(page(4, 1), 10, 0x44);             // data block 4: page 0 blank, page 1 data
        std::fill_n(page(7, 0), 1, 0x77);              // blank block 7: page 0 holds data
        UbiScheme* s = Ubi(id, image, Params(12));
        if (s == nullptr) return nullptr;
        // The UBI range 3..8 has exactly six blocks for logical 3..8. With physical 8 bad only
        // five are left, and logical 8 gets none.
        Report(s, {{}, {8}});  // socket 1: blank block 8 finds no block in the range
        EXPECT_FALSE(s->BadBlocksReadNotify());
        win.beg_data_p = image.data();
        // The end pointer names the last byte of the image, not the one after it.
        win.end_data_p = image.data() + image.size() - 1;
        return s;
    }
    struct Got {
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4];
    };
    Got Get(UbiScheme* s, uint32_t blk, uint32_t page) {
        // Cleared first, so a socket the scheme leaves alone reads as a null pointer.
        Got g{};
        s->PageDataGet(blk, page, g.mode, g.data, win);
        return g;
    }
    // Tests compare this address with the returned one, which shows that the scheme hands out the
    // image itself and not a copy.
    unsigned char* ImagePage(uint32_t blk, uint32_t page) { return image.data() + (blk * kPagesPerBlock + page) * kPageBytes; }
    std::vector<uint8_t> image;
    ImagePageInfo win;
};

// This scheme looks only at the kind of block: a blank block gets the EC page whatever the image
// holds there, and a data block gets its image page even if that is blank.
TEST_F(UbiPages, UbifsPutsTheImagesEcPageIntoPageZeroOfEveryBlankBlock) {
    UbiScheme* s = Ready(kUbifs);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> ec(kPageBytes, 0xEC);
    Got g = Get(s, 7, 0);  // image page 0 holds data: the EC page all the same
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::vector<uint8_t>(g.data[k], g.data[k] + kPageBytes), ec) << k;
    g = Get(s, 8, 0);
    EXPECT_EQ(g.data[1], nullptr);  // no block on socket 1
    EXPECT_NE(g.data[0], nullptr);
    g = Get(s, 6, 1);
    EXPECT_EQ(g.data[0], nullptr);
    g = Get(s, 4, 0);  // a data block: the image
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(g.data[0], ImagePage(4, 0));
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

// The order of the calls matters. The scheme decides at page 0 whether a block gets the EC page
// and applies that to the block's later pages, until another block is asked for.
TEST_F(UbiPages, H4xxWritesTheEcPageOnlyOverBlankImagePages) {
    UbiScheme* s = Ready(kH4xx);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> ec(kPageBytes, 0xEC);  // 2112-byte slot 2
    // Data block 4: page 0 blank -> EC page, its later pages nothing, data or not.
    Got g = Get(s, 4, 0);
    EXPECT_EQ(std::vector<uint8_t>(g.data[0], g.data[0] + kPageBytes), ec);
    g = Get(s, 4, 1);
    // The image has 0x44 bytes in this page, yet nothing is delivered, because the block was
    // started with the EC page.
    EXPECT_EQ(g.data[0], nullptr);
    // Data block 3: page 0 holds data -> the image throughout.
    EXPECT_EQ(Get(s, 3, 0).data[0], ImagePage(3, 0));
    EXPECT_EQ(Get(s, 3, 1).data[0], ImagePage(3, 1));
    // The state follows page 0 first: block 4's later page, asked without its page 0
    // after another block, is the image's.
    EXPECT_EQ(Get(s, 4, 1).data[0], ImagePage(4, 1));
    // Plain data: the image.
    EXPECT_EQ(Get(s, 1, 0).data[0], ImagePage(1, 0));
    // Blank block 6: EC page in page 0, nothing else; blank block 7 (page 0 holds data): nothing.
    g = Get(s, 6, 0);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::vector<uint8_t>(g.data[k], g.data[k] + kPageBytes), ec) << k;
    EXPECT_EQ(Get(s, 6, 1).data[0], nullptr);
    // The one 0x77 byte makes page 0 count as written, so the block gets no EC page, whereas the
    // kUbifs scheme writes one here regardless.
    EXPECT_EQ(Get(s, 7, 0).data[0], nullptr);
    // Blank block 8 has no block on socket 1.
    g = Get(s, 8, 0);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_SET);
    // Only socket 1 has no place for this block; the others still receive the page.
    EXPECT_EQ(g.data[1], nullptr);
    EXPECT_NE(g.data[2], nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

TEST_F(UbiPages, BuiltEcPagesMatchTheHandWrittenHeaders) {
    for (uint32_t id : {kHumax, kIp}) {
        SCOPED_TRACE(Hex(id));
        // Set before Ready(), which builds the image from them. Both orders stand for the same
        // number, with Humax storing it low byte first.
        seq[0] = id == kHumax ? 0x78 : 0x12, seq[1] = id == kHumax ? 0x56 : 0x34;
        seq[2] = id == kHumax ? 0x34 : 0x56, seq[3] = id == kHumax ? 0x12 : 0x78;
        UbiScheme* s = Ready(id);
        ASSERT_NE(s, nullptr);
        const std::vector<uint8_t> want = id == kHumax ? testsupport::HumaxEcPage7856() : testsupport::StandardEcPage1234();
        Got g = Get(s, 6, 0);
        EXPECT_EQ(std::vector<uint8_t>(g.data[0], g.data[0] + kPageBytes), want);
        EXPECT_EQ(Get(s, 6, 1).data[0], nullptr);
        if (id == kIp) {
            g = Get(s, 0, 0);
            EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_SET);
            // The scheme passes out its own per-socket buffers, so the pointers themselves must
            // match.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(g.data[k], s->m_pBootPage[k]);
            EXPECT_EQ(Get(s, 0, 1).data[0], nullptr);
        }
        EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
        DestroyAll();
        host.ClearLogs();
    }
}

// ---- The 16-bit device ----

TEST_F(UbiTest, On16BitDevicesTheEntriesAndTheEcPageArePairSwapped) {
    // 1024 main words of 16 bits: the same 2112-byte pages.
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, 1024, 16);
    seq[0] = 0x78, seq[1] = 0x56, seq[2] = 0x34, seq[3] = 0x12;
    // The last argument swaps only the entry table in the image; the sequence bytes stay in normal
    // order.
    UbiScheme* s = Ubi(kHumax, Image(kExampleA, 12, kNone, true), p);
    ASSERT_NE(s, nullptr);
    Report(s, {{50}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    EXPECT_EQ(s->Container().At(1).pStart, 12u);
    EXPECT_EQ(MapOf(s, 0), testsupport::UbiExpectedMap(kExampleA, {50}, kDevBlocks, kDevBlocks));
    std::vector<uint8_t> want = testsupport::HumaxEcPage7856();
    // The scheme's buffer holds the whole page swapped, main and spare alike, so the expected page
    // is swapped in full.
    for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    EXPECT_EQ(std::vector<uint8_t>(s->m_pUbiHdrPage[1], s->m_pUbiHdrPage[1] + kPageBytes), want);
    // The same container unswapped is not a valid one on this device.
    DestroyAll();
    host.ClearLogs();
    // Read with the swap, the first LSize of 10 becomes 0x000A0000, or 655360 blocks, far beyond
    // the device.
    s = Ubi(kHumax, Image(kExampleA, 12), p);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kNotValid});
}

TEST_F(UbiTest, DestructorLinesAndBuffersGivenBack) {
    const std::pair<uint32_t, const char*> rows[] = {{kUbifs, "BBMgr_UBIFSMPF: dtor\n"},
                                                     {kH4xx, "BBMgr_H4XX_UBIFS: dtor\n"},
                                                     {kHumax, "BBMgr_HUMAXUBI: dtor\n"},
                                                     {kIp, "BBMgr_IP8855E_MICRON_UBI: dtor\n"}};
    for (const auto& [id, line] : rows) {
        ASSERT_NE(Ubi(id, Image(kExampleIp, 7), Params(64)), nullptr);
        // Cleared after the scheme is up, so the console then holds only what its destruction
        // prints.
        SimProgrammer::ClearConsole();
        DestroyAll();
        // The two lines must follow each other directly: the derived destructor runs first, then
        // that of its base.
        EXPECT_NE(Console().find(std::string(line) + "BBMgr_Qualcomm: dtor\n"), std::string::npos) << Console();
        EXPECT_TRUE(host.LiveBuffers().empty());
    }
}

}  // namespace
