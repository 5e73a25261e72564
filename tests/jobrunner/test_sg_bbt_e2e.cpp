// The SG table schemes end to end: "Skip_SG_BBT" (0xe3) and "Skip_SG_BBT_MPF" (0xf4) on
// four sockets with different bad blocks, every page of every device compared with the
// layout derived here: data blocks by the skip rule, the BBT0/BBT1 header and bitmap pages
// built byte by byte with their 16-bit codes computed bit by bit from the code's
// definition.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TableJobUtil.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::ImagePage;
using tablejob::ExpectClean;
using tablejob::HasLine;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kMain = 2048;

// The image with spare byte 48 (the scheme's mark position) of every page 0xFF.
std::vector<uint8_t> SgImage(const Geometry& g, uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img = PatternImage(g, blocks, seed);
    for (size_t at = 0; at + kPageBytes <= img.size(); at += kPageBytes) img[at + kMain + 48] = 0xFF;
    return img;
}

// The 16-bit code of 256 bytes, straight from its definition: bit k (0..10) the XOR of
// the data bits whose number a = 8 x byte + bit has bit k set, bit 12 of those with a's
// bit 0 clear, bit 13 with bit 1 clear, bit 15 the XOR of code bits 1..10 and 13.
uint16_t Code16(const uint8_t* d) {
    uint32_t bits[16] = {};
    for (uint32_t a = 0; a < 2048; ++a) {
        const uint32_t v = (d[a / 8] >> (a % 8)) & 1u;
        for (uint32_t k = 0; k <= 10; ++k)
            if ((a >> k) & 1u) bits[k] ^= v;
        if ((a & 1u) == 0) bits[12] ^= v;
        if ((a & 2u) == 0) bits[13] ^= v;
    }
    for (uint32_t k = 1; k <= 10; ++k) bits[15] ^= bits[k];
    bits[15] ^= bits[13];
    uint16_t out = 0;
    for (uint32_t k = 0; k < 16; ++k) out = uint16_t(out | (bits[k] << k));
    return out;
}

void AddCodes(Page& page, bool hardwareEcc) {
    if (hardwareEcc) return;
    for (uint32_t c = 0; c < 8; ++c) {
        const uint16_t code = Code16(page.data() + 256 * c);
        page[kMain + 2 * c] = uint8_t(code);
        page[kMain + 2 * c + 1] = uint8_t(code >> 8);
    }
}

Page HeaderPage(uint32_t copy, uint32_t bad, bool hardwareEcc) {
    Page p(kPageBytes, 0xFF);
    for (uint32_t i = 0; i < 31; ++i) p[i] = 0;
    p[0] = 0x42, p[1] = 0x42, p[2] = 0x54;
    p[8] = uint8_t(copy);
    p[13] = 0x02;  // 512
    p[16] = uint8_t(bad);
    AddCodes(p, hardwareEcc);
    return p;
}

Page BitmapPage(const std::set<uint32_t>& bad, bool hardwareEcc) {
    Page p = tablejob::BitmapData(bad);
    p.resize(kPageBytes, 0xFF);
    AddCodes(p, hardwareEcc);
    return p;
}

// The (k + 1)-th good block from `from` (inclusive) up, and the (k + 1)-th from the top.
uint32_t Up(const std::set<uint32_t>& bad, uint32_t k, uint32_t from, uint32_t blocks) {
    return testsupport::KthUnlisted(from, blocks - from, bad, k, false);
}
uint32_t Down(const std::set<uint32_t>& bad, uint32_t k, uint32_t blocks) {
    return testsupport::KthUnlisted(0, blocks, bad, k, true);
}


// The table pages of socket s at (blk, p), if blk is one of its table blocks and p 0 or 1;
// the image's pages of logical D - 1 / D - 2 on the rest of the table blocks.
std::optional<Page> TablePage(const JobSpec& spec, int s, uint32_t blk, uint32_t p, bool hardwareEcc) {
    const uint32_t D = spec.geometry.blocks;
    const std::set<uint32_t>& bad = spec.BadOf(s);
    for (uint32_t copy = 0; copy < 2; ++copy) {
        if (blk != Down(bad, copy, D)) continue;
        if (p == 0) return HeaderPage(copy, uint32_t(bad.size()), hardwareEcc);
        if (p == 1) return BitmapPage(bad, hardwareEcc);
        return ImagePage(spec, D - 1 - copy, p);
    }
    return std::nullopt;
}

// 256 blocks (at most 5 bad), a full image, the first 12 blocks and the tables worked on.
// Host socket 1: last block bad; 2: 5 and 6; 3: 2 and 254; 4: none.
JobSpec SgJob(uint32_t scheme) {
    JobSpec spec;
    spec.geometry.blocks = 256;
    spec.scheme = scheme;
    spec.image = SgImage(spec.geometry, 256, 5);
    spec.windowBlocks = 32;
    spec.selectBlocks = 12;
    spec.BadOf(1) = {255};
    spec.BadOf(2) = {5, 6};
    spec.BadOf(3) = {2, 254};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

// ---- 0xe3 ----

class SgBbtJob : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SgBbtJob, DataSkipsAndTheTablesSitInTheTwoHighestGoodBlocks) {
    const bool hw = GetParam() != 0;
    JobSpec spec = SgJob(0xe3);
    spec.settings["Hardware ECC"] = GetParam();
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    EXPECT_TRUE(HasLine(r, "ECC config for BBT " + std::to_string(GetParam()) + " "));
    tablejob::ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (auto t = TablePage(spec, s, blk, p, hw)) return t;
        for (uint32_t L = 0; L < 12; ++L)
            if (Up(spec.BadOf(s), L, 0, 256) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
    // By hand: socket 2's bitmap byte 1 is 0xC3 (blocks 5 and 6), socket 1's byte 63 0x3F
    // and its tables in 254 and 253; a chunk of zeros has the code 0.
    EXPECT_EQ(r.Socket(2).Page(255, 1)[1], 0xC3);
    EXPECT_EQ(r.Socket(1).Page(254, 1)[63], 0x3F);
    EXPECT_EQ(r.Socket(1).Page(253, 1)[63], 0x3F);
    EXPECT_EQ(r.Socket(1).Page(253, 0)[8], 0x01);
    EXPECT_EQ(r.Socket(2).Page(255, 0)[16], 0x02);
    EXPECT_EQ(r.Socket(4).Page(255, 0)[kMain + 2], hw ? 0xFF : 0x00);
}

INSTANTIATE_TEST_SUITE_P(HardwareEcc, SgBbtJob, ::testing::Values(0u, 1u),
                         [](const auto& info) { return info.param != 0 ? std::string("On") : std::string("Off"); });

// A chunk whose only set bit is bit 0 of byte 0 has the code 0xB000.
TEST(SgBbtCode, SingleBitChunk) {
    uint8_t chunk[256] = {1};
    EXPECT_EQ(Code16(chunk), 0xB000);
}

// On 64 blocks (at most 2 bad), one bad block moves the last data block onto a table
// block: that socket fails, the others are programmed.
TEST(SgBbtJobShort, DataOnATableBlockFailsTheSocket) {
    JobSpec spec;
    spec.geometry.blocks = 64;
    spec.scheme = 0xe3;
    spec.settings["Hardware ECC"] = 0;
    spec.image = SgImage(spec.geometry, 64, 9);
    spec.windowBlocks = 16;
    spec.BadOf(3) = {5};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(HasLine(r, "Not enough good blocks for data and tables on DUT3 "));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.fails[0].mask, 1u << 1);
    EXPECT_TRUE(r.Failed(3));
    EXPECT_FALSE(r.Failed(1));
    EXPECT_EQ(r.Socket(1).Page(63, 0), HeaderPage(0, 0, false));
}

// ---- Refusals ----

struct RefusalRow {
    const char* name;
    uint32_t scheme;
    std::vector<testsupport::PartitionRange> parts;
    uint32_t workspace;  // 0: the host's default
    std::string error;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class SgRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SgRefusal, SetUpErrors) {
    const RefusalRow& row = GetParam();
    JobSpec spec;
    spec.geometry.blocks = 256;
    spec.scheme = row.scheme;
    spec.settings = testsupport::PartitionSettingsWithAttributes(row.parts);
    spec.settings["Hardware ECC"] = 0;
    spec.image = SgImage(spec.geometry, 8, 2);
    spec.selectBlocks = 8;
    if (row.workspace != 0) spec.prepare = [w = row.workspace](Bench& b) { b.host().SetWorkspace(w); };
    const JobResult r = RunJob(spec);
    const std::vector<std::string> errors = r.ErrorTexts();
    if (row.error.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front();
        return;
    }
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), row.error);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SgRefusal,
    ::testing::Values(
        RefusalRow{"WorkspaceExact", 0xe3, {}, 33792, ""},
        RefusalRow{"WorkspaceShort", 0xe3, {}, 33791,
                   "545: ECC config for BBT 0 \nWork Space not large enough, check Database !!!"},
        RefusalRow{"MpfWorkspaceShort", 0xf4, {{0, 9, 6}}, 33791,
                   "545: ECC config for BBT 0 \nWork Space not large enough, check Database !!!"},
        RefusalRow{"EndAtDeviceSize", 0xf4, {{0, 256, 6}}, 0, "553: Partition End Address exceeds device size."},
        RefusalRow{"LengthOverSize", 0xf4, {{0, 9, 11}}, 0, "553: Partition Length is invalid value."},
        RefusalRow{"Overlap", 0xf4, {{0, 9, 6}, {9, 20, 2}}, 0, "553: Partition Start Address is invalid value."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 0xf4 ----

// Partition 1 = blocks 0..9 with 7 image blocks, partition 2 = 10..19 with 5, 3 unused.
TEST(SgBbtMpfJob, PartitionsSkipInsideThemselvesAndTheTablesAreOnTop) {
    JobSpec spec = SgJob(0xf4);
    spec.selectBlocks = 0;
    const std::vector<testsupport::PartitionRange> parts = {{0, 9, 7}, {10, 19, 5}};
    spec.settings = testsupport::PartitionSettingsWithAttributes(parts);
    spec.settings["Hardware ECC"] = 0;
    spec.BadOf(4) = {9, 10};  // the last block of partition 1 and the first of partition 2
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    tablejob::ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (auto t = TablePage(spec, s, blk, p, false)) return t;
        for (const auto& part : parts)
            for (uint32_t i = 0; i < part.length; ++i)
                if (Up(spec.BadOf(s), i, part.start, part.end + 1) == blk) return ImagePage(spec, part.start + i, p);
        return std::nullopt;
    });
    // By hand: on socket 2 logical 5 goes to 7 (5 and 6 bad); on socket 4 logical 10 to 11.
    EXPECT_EQ(r.Socket(2).Page(7, 3), ImagePage(spec, 5, 3));
    EXPECT_EQ(r.Socket(4).Page(11, 3), ImagePage(spec, 10, 3));
}

// Eleven bad blocks can't be had here, so partition 1 is 0..9 with 9 image blocks and
// host socket 2 (5 and 6 bad) runs short: its line names partition 0 and DUT2.
TEST(SgBbtMpfJob, ShortPartitionFailsThatSocket) {
    JobSpec spec = SgJob(0xf4);
    spec.settings = testsupport::PartitionSettingsWithAttributes({{0, 9, 9}});
    spec.settings["Hardware ECC"] = 1;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(HasLine(r, "Not enough blocks in partition 0 on DUT2 "));
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, 1u << 2);
    EXPECT_TRUE(r.Failed(2));
    for (int s : {1, 3, 4}) EXPECT_FALSE(r.Failed(s)) << s;
    EXPECT_EQ(r.Socket(4).Page(255, 0), HeaderPage(0, 0, true));
}

// No partition in use: only the two table blocks are written.
TEST(SgBbtMpfJob, NoPartitionOnlyTables) {
    JobSpec spec = SgJob(0xf4);
    spec.selectBlocks = 0;
    spec.settings = testsupport::PartitionSettingsWithAttributes({});
    spec.settings["Hardware ECC"] = 0;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    tablejob::ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) { return TablePage(spec, s, blk, p, false); });
}

}  // namespace
