// The page writers of "Multi-Partition w NFC an BBT" (0xa0) and "Generic MPF NFC IMX25
// BBT" (0xfc) asked directly, on devices a job would need a full image for: 0xfc on 4096
// blocks (table bytes in two sectors, both coded), both on 16-bit devices; the walk of
// 0xfc's table blocks; their mark tables.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "BbmFixture.h"
#include "codecs/Rs9Nfc.h"
#include "schemes/bbt_controllers/BbtCore.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace bbmtest;

namespace {

class LinImx25Writer : public BbmTest {
protected:
    BbtScheme* Build(uint32_t id, const std::vector<testsupport::PartitionRange>& parts, BadBlockMgr::BB_SCHEME_PARAMS p) {
        for (const auto& [name, value] : testsupport::PartitionSettings(parts)) host.SetSetting(name, value);
        host.SetSetting("Bad block handling type", id);
        auto* scheme = Keep<BbtScheme>(BadBlockMgr::Construct(&p, nullptr));
        if (scheme != nullptr) scheme->Initialize();
        return scheme;
    }
    // Page 0 of logical block blk for socket 0 after the scan listed `bad` on it.
    std::vector<uint8_t> TablePage(BbtScheme* scheme, const std::set<uint32_t>& bad, uint32_t blk, uint32_t bytes) {
        scheme->NewDevicesNotify();
        for (uint32_t b : bad) scheme->ReportBadBlock(0x1, b);
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        std::vector<uint8_t> image(bytes, 0xA5);
        ImagePageInfo win;
        win.beg_data_p = image.data();
        win.end_data_p = image.data() + image.size() - 1;
        win.offset_lo = blk * kBlockBytes;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* pages[4] = {};
        scheme->PageDataGet(blk, 0, mode, pages, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        if (pages[0] == nullptr) return {};
        return {pages[0], pages[0] + bytes};
    }
};

void Clear(std::vector<uint8_t>& p, uint32_t at, uint32_t b) { p[at] = static_cast<uint8_t>(p[at] & ~(0x3u << (2 * (b % 4)))); }

// 4096 blocks: table bytes 0..1023, t >= 512 sixteen bytes on (in sector 1's data); the
// code of sector 0 at 519 and of sector 1 at 1047; sectors 2 and 3 erased.
TEST_F(LinImx25Writer, Imx25On4096BlocksCodesTwoSectors) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(4096);
    p.dwDevBlocks = 4096;
    auto* scheme = Build(0xfc, {{0, 9, 6}, {4092, 4095, 4}}, p);
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ::testing::PrintToString(ErrorTexts());
    const std::vector<uint8_t> got = TablePage(scheme, {5, 2047, 2048, 4094}, 4095, kPageBytes);
    ASSERT_TRUE(host.Errors().empty()) << ::testing::PrintToString(ErrorTexts());

    std::vector<uint8_t> want(kPageBytes, 0xFF);
    Clear(want, 1, 5);             // t = 1
    Clear(want, 511, 2047);        // t = 511
    Clear(want, 512 + 16, 2048);   // t = 512
    Clear(want, 1023 + 16, 4094);  // t = 1023
    const uint8_t head[7] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF};
    std::copy(head, head + 7, want.begin() + 512);
    RS9_NFC(want.data(), want.data() + 519);
    RS9_NFC(want.data() + 528, want.data() + 528 + 519);
    EXPECT_EQ(got, want);
    EXPECT_NE(std::vector<uint8_t>(got.begin() + 1047, got.begin() + 1056), std::vector<uint8_t>(9, 0xFF));

    // Linux nand_bbt reads the page through the controller's 4 x 528 interleave.
    jobrun::DeviceContents d;
    d.geometry = jobrun::Geometry::Fmnd1g08u3b();
    d.geometry.blocks = 4096;
    d.pages[4095u * d.geometry.pagesPerBlock] = got;
    const bbttest::NandBbt t = bbttest::ReadAsNandBbt(d, d.geometry, "Bbt0");
    ASSERT_TRUE(t.found);
    EXPECT_EQ(t.block, 4095u);
    EXPECT_EQ(t.version, 1);
    EXPECT_EQ(t.factoryBad, (std::set<uint32_t>{5, 2047, 2048, 4094}));
    EXPECT_TRUE(t.worn.empty());
}

// 16-bit devices: 0xfc swaps every 16-bit unit, then codes; 0xa0 swaps only the pattern
// and version units and codes the bytes as they lie.
TEST_F(LinImx25Writer, SixteenBitPages) {
    {
        auto* scheme = Build(0xfc, {{0, 9, 6}, {1020, 1023, 4}}, Params(kDevBlocks, 1024, 16));
        ASSERT_NE(scheme, nullptr);
        const std::vector<uint8_t> got = TablePage(scheme, {1, 6}, 1022, kPageBytes);
        std::vector<uint8_t> want(kPageBytes, 0xFF);
        Clear(want, 0, 1);
        Clear(want, 1, 6);
        const uint8_t head[7] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF};
        std::copy(head, head + 7, want.begin() + 512);
        for (size_t k = 0; k + 1 < want.size(); k += 2) std::swap(want[k], want[k + 1]);
        RS9_NFC(want.data(), want.data() + 519);
        EXPECT_EQ(got, want);
    }
    DestroyAll();
    {
        auto* scheme = Build(0xa0, {{0, 9, 6}, {1020, 1023, 4}}, Params(kDevBlocks, 1024, 16));
        ASSERT_NE(scheme, nullptr);
        const std::vector<uint8_t> got = TablePage(scheme, {1, 6}, 1021, kPageBytes);
        std::vector<uint8_t> want(kPageBytes, 0xFF);
        Clear(want, 0, 1);
        Clear(want, 1, 6);
        const uint8_t head[7] = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF};
        std::copy(head, head + 7, want.begin() + 512);
        RS9_NFC(want.data(), want.data() + 519);
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(host.Errors().empty()) << ::testing::PrintToString(ErrorTexts());
}

// Last partition 1020..1023 with 1023 bad: logical 1023..1020 on 1022..1019 (below Start,
// a drift of one); 1019 is no data partition's block.
TEST_F(LinImx25Writer, Imx25WalkMayLeaveThePartition) {
    auto* scheme = Build(0xfc, {{0, 9, 6}, {1020, 1023, 4}}, Params());
    ASSERT_NE(scheme, nullptr);
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0x1, 1023);
    ASSERT_FALSE(scheme->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    const std::vector<std::pair<uint32_t, uint32_t>> walk = {{1023, 1022}, {1022, 1021}, {1021, 1020}, {1020, 1019}};
    for (const auto& [l, want] : walk) {
        scheme->BlockNumTranslate(l, phys);
        EXPECT_EQ(phys[0], want) << l;
        EXPECT_EQ(phys[1], l) << l;
    }
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_EQ(scheme->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(scheme->FillBadBlocksWithZeros(), 0);
    EXPECT_TRUE(host.Errors().empty()) << ::testing::PrintToString(ErrorTexts());
}

// The mark tables: 0xa0 spare bytes 0 and 53 (words 0 and 5), 0xfc the preset and the
// "Bad Block Marker Offset" entry (bytes; words on 16-bit devices).
struct MarkCase {
    const char* name;
    uint32_t id;
    uint8_t busWidth;
    uint32_t offset;  // "Bad Block Marker Offset", when not 0
    std::vector<std::pair<uint32_t, uint16_t>> entries;
    uint32_t end;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class LinImx25Marks : public LinImx25Writer, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(LinImx25Marks, Entries) {
    const MarkCase& c = GetParam();
    if (c.offset != 0) host.SetSetting("Bad Block Marker Offset", c.offset);
    auto* scheme = Build(c.id, {{0, 9, 6}, {1020, 1023, 4}}, Params(kDevBlocks, c.busWidth == 8 ? 2048 : 1024, c.busWidth));
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->HasSpecialBBmark(), 1);
    const uint16_t* codes = scheme->GetSpecialBBmark();
    for (uint32_t i = 0; i < c.end; ++i) {
        uint16_t want = SPBBM_SKIP;
        for (const auto& [at, code] : c.entries)
            if (at == i) want = code;
        EXPECT_EQ(codes[i], want) << i;
    }
    EXPECT_EQ(codes[c.end], SPBBM_END);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinImx25Marks,
    ::testing::Values(MarkCase{"Lin8", 0xa0, 8, 0, {{0, SPBBM_LOW_ALL}, {53, SPBBM_LOW_ALL}}, 54},
                      MarkCase{"Lin16", 0xa0, 16, 0, {{0, SPBBM_WORD_ALL}, {5, SPBBM_WORD_ALL}}, 6},
                      MarkCase{"Imx25_8", 0xfc, 8, 0, {{0, SPBBM_LOW_ALL}}, 63},
                      MarkCase{"Imx25_8Offset", 0xfc, 8, 6, {{0, SPBBM_LOW_ALL}, {6, SPBBM_LOW_ALL}}, 63},
                      MarkCase{"Imx25_16Offset", 0xfc, 16, 6, {{0, SPBBM_WORD_ALL}, {3, SPBBM_WORD_ALL}}, 63}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
