// The block-map boot layout: page 0 of logical block 0 per socket (the image's main area,
// the block bytes of logical blocks 1..32 at 8..39, the SmartMedia codes of the eight
// pieces in the spare area) against pages derived here with a bit-serial reference; the
// geometries it refuses, the mark-check setting it needs, allocation failures, and the
// pages it leaves alone.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "support/BootTablePages.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace bbmtest;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kEccBl = 0x105;
const char* const kMarkSetting = "Check BB Marker In DataFile";
const char* const kMarkRefusal =
    "553 Skip ECC BL needs 'Check BB Marker In DataFile' 0: its boot page puts ECC at the bad-block mark";

std::vector<uint8_t> RandomImage(uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : img) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

ImagePageInfo WindowOver(std::vector<uint8_t>& image) {
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_sectors = 1;
    return w;
}

class EccBlTest : public SkipSchemeTest {
protected:
    BadBlockMgr* Make(const std::vector<PartitionRange>& parts, const BadBlockMgr::BB_SCHEME_PARAMS& p,
                      bool markCheckOff = true) {
        for (const auto& [name, value] : testsupport::PartitionSettings(parts)) host.SetSetting(name, value);
        if (markCheckOff) host.SetSetting(kMarkSetting, 0);
        return BuildReady(kEccBl, p);
    }
    // The block bytes of one socket: the low byte of the (k + 1)-th unlisted block from
    // Start for logical block Start + k of a partition's range, 0xFF for logical blocks of
    // no partition.
    static std::vector<uint8_t> BlockBytes(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad) {
        std::vector<uint8_t> b(32, 0xFF);
        for (uint32_t L = 1; L <= 32; ++L)
            for (const PartitionRange& r : parts)
                if (L >= r.start && L <= r.end)
                    b[L - 1] = static_cast<uint8_t>(
                        testsupport::KthUnlisted(r.start, kDevBlocks - r.start, bad, L - r.start, false));
        return b;
    }
    std::vector<std::vector<uint8_t>> Page0(BadBlockMgr* s, std::vector<uint8_t>& image, BadBlockMgr::DATA_MODE_E& mode) {
        ImagePageInfo w = WindowOver(image);
        unsigned char* data[4] = {};
        mode = BadBlockMgr::DATA_MODE_GANG;
        s->PageDataGet(0, 0, mode, data, w);
        std::vector<std::vector<uint8_t>> pages;
        for (auto* d : data) pages.push_back(d != nullptr ? std::vector<uint8_t>(d, d + kPageBytes) : std::vector<uint8_t>{});
        return pages;
    }
};

// The layout's worked cases and a mixed one: each socket's page 0 of block 0 byte for byte.
struct BootCase {
    const char* name;
    std::vector<PartitionRange> parts;
    std::vector<std::set<uint32_t>> bad;  // by socket index
};
void PrintTo(const BootCase& c, std::ostream* os) { *os << c.name; }

class EccBlBootPage : public EccBlTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(EccBlBootPage, EachSocketGetsItsBlockBytesAndTheCodesOfItsPage) {
    const BootCase& c = GetParam();
    std::vector<uint8_t> image = RandomImage(2, 5);
    BadBlockMgr* s = Make(c.parts, Params());
    ASSERT_NE(s, nullptr);
    Report(s, c.bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    const std::vector<uint8_t> before = image;
    BadBlockMgr::DATA_MODE_E mode;
    const auto pages = Page0(s, image, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_TRUE(image == before);  // the image itself is never patched
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        const std::vector<uint8_t> bytes = BlockBytes(c.parts, k < int(c.bad.size()) ? c.bad[k] : std::set<uint32_t>{});
        const std::vector<uint8_t> want = testsupport::EccBlBootPage(image.data(), bytes.data(), kSpareBytes);
        ASSERT_EQ(pages[k].size(), want.size());
        for (uint32_t i = 0; i < kPageBytes; ++i) ASSERT_EQ(pages[k][i], want[i]) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EccBlBootPage,
    ::testing::Values(BootCase{"no bad blocks, partition 1 from block 0", {{0, 40, 30}}, {}},
                      BootCase{"block 5 bad on socket 2 only", {{0, 40, 30}}, {{}, {}, {5}, {}}},
                      BootCase{"logical 10 to 19 in no partition, bad blocks on every socket",
                               {{0, 9, 6}, {20, 39, 12}},
                               {{3}, {5, 22}, {1, 2, 30}, {9, 20}}}),
    testsupport::PrintedName());

TEST_F(EccBlTest, BlockFiveBadOnOneSocketShiftsOnlyItsBytes) {
    std::vector<uint8_t> image = RandomImage(1, 9);
    BadBlockMgr* s = Make({{0, 40, 30}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {5}, {}});
    s->BadBlocksReadNotify();
    BadBlockMgr::DATA_MODE_E mode;
    const auto pages = Page0(s, image, mode);
    std::vector<uint8_t> plain, shifted;
    for (uint8_t b = 1; b <= 32; ++b) plain.push_back(b);
    for (uint8_t b = 1; b <= 33; ++b)
        if (b != 5) shifted.push_back(b);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::vector<uint8_t>(pages[k].begin() + 8, pages[k].begin() + 40), k == 2 ? shifted : plain) << k;
    // The codes of piece 0 differ with the bytes they cover; the other pieces' do not.
    EXPECT_NE(std::vector<uint8_t>(pages[2].begin() + 2048, pages[2].begin() + 2051),
              std::vector<uint8_t>(pages[0].begin() + 2048, pages[0].begin() + 2051));
    EXPECT_EQ(std::vector<uint8_t>(pages[2].begin() + 2052, pages[2].end()),
              std::vector<uint8_t>(pages[0].begin() + 2052, pages[0].end()));
}

TEST_F(EccBlTest, WorkedCodesOfAllOnesPiecesAndOfASingleBit) {
    std::vector<uint8_t> image(kBlockBytes, 0x00);
    std::memset(image.data() + 512, 0xFF, 1536);  // pieces 2..7 all 0xFF
    image[256] = 0x01;                             // piece 1: byte 0 bit 0, the rest 0x00
    std::memset(image.data() + 2048, 0x00, kSpareBytes);  // the image's spare is not used
    BadBlockMgr* s = Make({{0, 40, 30}}, Params());
    ASSERT_NE(s, nullptr);
    s->BadBlocksReadNotify();
    BadBlockMgr::DATA_MODE_E mode;
    const auto pages = Page0(s, image, mode);
    const std::vector<uint8_t>& p = pages[0];
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2052, p.begin() + 2056), (std::vector<uint8_t>{0xAA, 0xAA, 0xAB, 0xFF}));
    for (uint32_t j = 2; j < 8; ++j)
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2048 + 4 * j, p.begin() + 2052 + 4 * j),
                  (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}))
            << j;
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2080, p.end()), std::vector<uint8_t>(32, 0xFF));
}

TEST_F(EccBlTest, OtherPagesAreTheImagesOwn) {
    std::vector<uint8_t> image = RandomImage(2, 3);
    BadBlockMgr* s = Make({{0, 40, 30}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{1}, {}, {5}, {}});
    s->BadBlocksReadNotify();
    ImagePageInfo w = WindowOver(image);
    for (const auto& [blk, page] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 63}, {1, 0}}) {
        unsigned char* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        s->PageDataGet(blk, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(data[0], image.data() + (size_t{blk} * kPagesPerBlock + page) * kPageBytes);
    }
}

// Geometries: only an 8-bit device with 2048-byte main areas and 32 spare bytes or more.
struct GeometryCase {
    const char* name;
    uint32_t mainWords;
    uint8_t busWidth;
    uint32_t spareWords;
    bool taken;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }
class EccBlGeometry : public EccBlTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(EccBlGeometry, OnlyTheDefinedLayoutIsTaken) {
    const GeometryCase& c = GetParam();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, c.mainWords, c.busWidth);
    p.dwSpareWords = c.spareWords;
    BadBlockMgr* s = Make({{0, 40, 30}}, p);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> errors = ErrorTexts();
    if (c.taken) {
        EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "553 Page Size is not supported");
    }
    // A refused geometry's page 0 stays the image's, nothing written past any buffer.
    Report(s, {{}, {3}, {}, {}});
    s->BadBlocksReadNotify();
    std::vector<uint8_t> image = RandomImage(1, 2);
    ImagePageInfo w = WindowOver(image);
    unsigned char* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    s->PageDataGet(0, 0, mode, data, w);
    EXPECT_EQ(mode, c.taken ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG);
}

INSTANTIATE_TEST_SUITE_P(Cases, EccBlGeometry,
                         ::testing::Values(GeometryCase{"x8 2048 64 spare", 2048, 8, 64, true},
                                           GeometryCase{"x8 2048 32 spare", 2048, 8, 32, true},
                                           GeometryCase{"x8 2048 16 spare", 2048, 8, 16, false},
                                           GeometryCase{"x8 512", 512, 8, 16, false},
                                           GeometryCase{"x8 4096", 4096, 8, 128, false},
                                           GeometryCase{"x16 1024 words", 1024, 16, 32, false}),
                         testsupport::PrintedName());

// The boot page's codes lie on the bad-block mark: the engine must not check the image for
// marks (absent means it does).
struct MarkCase {
    const char* name;
    bool present;
    uint32_t value;
    bool refused;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class EccBlMarkSetting : public EccBlTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(EccBlMarkSetting, RefusedWhileTheImageIsCheckedForMarks) {
    const MarkCase& c = GetParam();
    if (c.present) host.SetSetting(kMarkSetting, c.value);
    BadBlockMgr* s = Make({{0, 40, 30}}, Params(), false);
    ASSERT_NE(s, nullptr);
    if (c.refused) {
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kMarkRefusal});
    } else {
        EXPECT_TRUE(ErrorTexts().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EccBlMarkSetting,
                         ::testing::Values(MarkCase{"absent", false, 0, true}, MarkCase{"one", true, 1, true},
                                           MarkCase{"two", true, 2, true}, MarkCase{"zero", true, 0, false}),
                         testsupport::PrintedName());

// Every allocation of Initialize failing in turn: the one report, and nothing written
// through a missing buffer (page 0 then stays the image's).
TEST_F(EccBlTest, AFailedAllocationIsReportedAndNothingIsWrittenThroughIt) {
    int allocFailures = 0;
    for (int64_t n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        host.ClearLogs();
        for (const auto& [name, value] : testsupport::PartitionSettings({{0, 40, 30}})) host.SetSetting(name, value);
        host.SetSetting(kMarkSetting, 0);
        BadBlockMgr* s = Build(kEccBl, Params());
        ASSERT_NE(s, nullptr);
        host.FailAllocAfter(n);
        s->Initialize();
        host.FailAllocAfter(-1);
        s->NewDevicesNotify();
        Report(s, {{}, {}, {5}, {}});
        s->BadBlocksReadNotify();
        std::vector<uint8_t> image = RandomImage(1, 4);
        ImagePageInfo w = WindowOver(image);
        unsigned char* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        s->PageDataGet(0, 0, mode, data, w);
        const std::vector<std::string> errors = ErrorTexts();
        const bool failed = std::find(errors.begin(), errors.end(), "553 Not Enough Available Memory.") != errors.end();
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            EXPECT_TRUE(failed);
        }
        allocFailures += failed ? 1 : 0;
        if (!failed) {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        DestroyAll();
        EXPECT_TRUE(host.LiveBuffers().empty());
    }
    // The maps, the byte maps and the boot pages: twelve allocations, each failing once.
    EXPECT_GE(allocFailures, 12);
}

TEST_F(EccBlTest, DestructorLineAndEveryBufferGivenBack) {
    BadBlockMgr* s = Make({{0, 40, 30}}, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(host.LiveBuffers().empty());
    // The mark table is built but never handed to the engine.
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    SimProgrammer::ClearConsole();
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_Skip_ECC_BL: dtor\nBBMgr_Qualcomm: dtor\n"), std::string::npos) << Console();
    EXPECT_TRUE(host.LiveBuffers().empty());
}

}  // namespace
