// "Skip BBT With 7ByteECC" (0x131) end to end: the skip layout from block 0, the boot pages
// of logical blocks 0 and 1 with each socket's places of logical 1, 2 and 3 written in,
// the table pages of logical 2 and 3 with the socket's bad blocks, changed pages with a
// new 7-byte code; the read-back of a programmed device's tables.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TableJobUtil.h"
#include "codecs/SkipTableBch.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::ImagePage;
using tablejob::ExpectClean;
using tablejob::HasLine;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kImageBlocks = 8;

// The image: boot page 0 marked 0xC9 at byte 512, the table pages 0xBB 0xFF at 512.
std::vector<uint8_t> Bbt7Image(const Geometry& g) {
    std::vector<uint8_t> img = PatternImage(g, kImageBlocks, 31);
    const size_t block = size_t{kPageBytes} * g.pagesPerBlock;
    img[512] = 0xC9;
    for (size_t b : {2, 3}) {
        img[b * block + 512] = 0xBB;
        img[b * block + 513] = 0xFF;
    }
    return img;
}

uint32_t Up(const JobSpec& spec, const std::set<uint32_t>& bad, uint32_t k) {
    return testsupport::KthUnlisted(0, spec.geometry.blocks, bad, k, false);
}

// A page with a new code over bytes 0 .. 519 when it differs from the image's.
Page Recoded(Page p, const Page& image) {
    if (p == image) return p;
    ecc_caculator(p.data(), 520, p.data() + 520);
    return p;
}

// What socket s holds in logical block L, page p, by the layout's rules.
Page Expected(const JobSpec& spec, const std::set<uint32_t>& bad, uint32_t L, uint32_t p) {
    const Page image = ImagePage(spec, L, p);
    Page page = image;
    if (L < 2) {
        if (p < 8) {
            const uint32_t first = Up(spec, bad, 1) * 64;
            page[514] = uint8_t(first), page[515] = uint8_t(first >> 8), page[516] = uint8_t(first >> 16);
        }
        page[517] = uint8_t(Up(spec, bad, 2));
        page[518] = uint8_t(Up(spec, bad, 3));
        return Recoded(page, image);
    }
    if ((L == 2 || L == 3) && p == 0) {
        const uint32_t other = Up(spec, bad, L == 2 ? 3 : 2);
        page[514] = uint8_t(other), page[515] = uint8_t(other >> 8);
        size_t at = 0;
        for (uint32_t b : bad) {
            if (b == 0) continue;
            page[at++] = uint8_t(b), page[at++] = uint8_t(b >> 8);
        }
        if (at == 0 && page == image) return page;
        ecc_caculator(page.data(), 520, page.data() + 520);
        return page;
    }
    return page;
}

void ExpectLayout(const JobSpec& spec, const JobResult& r, const std::array<std::set<uint32_t>, 4>& bad) {
    tablejob::ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& b = bad[size_t(s - 1)];
        for (uint32_t L = 0; L < kImageBlocks; ++L)
            if (Up(spec, b, L) == blk) return Expected(spec, b, L, p);
        return std::nullopt;
    });
}

JobSpec Bbt7Job(uint32_t detection) {
    JobSpec spec;
    spec.geometry.blocks = 64;
    spec.scheme = 0x131;
    spec.settings["bad block detection"] = detection;
    spec.image = Bbt7Image(spec.geometry);
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

// Host socket 1: bad block 1; 2: 5 and 40; 3: none; 4: 3. The second power-up reads the
// tables just written.
TEST(SkipBbt7Job, BootAndTablePagesOnFourSockets) {
    JobSpec spec = Bbt7Job(2);
    spec.BadOf(1) = {1};
    spec.BadOf(2) = {5, 40};
    spec.BadOf(4) = {3};
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(spec, r, spec.bad);
    // By hand: socket 1's boot pages point to page 128 and blocks 3 and 4; its table lists 01 00.
    const Page boot = r.Socket(1).Page(0, 5);
    EXPECT_EQ(Page(boot.begin() + 514, boot.begin() + 519), (Page{0x80, 0x00, 0x00, 0x03, 0x04}));
    EXPECT_EQ(r.Socket(1).Page(3, 0)[0], 0x01);
    EXPECT_EQ(r.Socket(1).Page(3, 0)[1], 0x00);
    // Socket 3 without bad blocks: page 64, blocks 2 and 3.
    const Page plain = r.Socket(3).Page(0, 0);
    EXPECT_EQ(Page(plain.begin() + 514, plain.begin() + 519), (Page{0x40, 0x00, 0x00, 0x02, 0x03}));
}

// A second job on the same algorithm object over fresh devices with other bad blocks:
// their boot and table pages come from their factory marks alone, nothing from the
// first job's tables.
TEST(SkipBbt7Job, SecondJobOnFreshDevicesInheritsNothing) {
    JobSpec spec = Bbt7Job(2);
    spec.BadOf(1) = {1};
    spec.BadOf(2) = {5, 40};
    spec.BadOf(4) = {3};
    const JobSpec fresh = tablejob::SecondJobOnFreshDevices(spec, {std::set<uint32_t>{}, {2}, {7, 33}, {4}});
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(fresh, r, fresh.bad);
}

// Bad blocks 300 and 700 on the FMND1G08U3B: the table pages list 2C 01 BC 02.
TEST(SkipBbt7Job, HighBadBlocksAsLittleEndianEntries) {
    JobSpec spec = Bbt7Job(2);
    spec.geometry = Geometry{};
    spec.image = Bbt7Image(spec.geometry);
    spec.selectBlocks = kImageBlocks;
    spec.BadOf(2) = {300, 700};
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    for (uint32_t blk : {2u, 3u}) {
        const Page t = r.Socket(2).Page(blk, 0);
        EXPECT_EQ(Page(t.begin(), t.begin() + 4), (Page{0x2C, 0x01, 0xBC, 0x02})) << blk;
        EXPECT_EQ(t, Expected(spec, spec.BadOf(2), blk, 0)) << blk;
    }
}

// Programmed devices: boot page 0 marked and pointing to table block 2, whose table lists
// blocks without factory marks. Their lists replace the factory marks.
class SkipBbt7ReadBack : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SkipBbt7ReadBack, ProgrammedDevicesKeepTheirTables) {
    JobSpec spec = Bbt7Job(GetParam());
    const std::array<std::set<uint32_t>, 4> lists = {std::set<uint32_t>{5}, {9, 30}, {}, {1}};
    spec.prepare = [&](Bench& b) {
        for (int s = 1; s <= 4; ++s) {
            Page boot(kPageBytes, 0xFF);
            boot[512] = 0xC9;
            boot[517] = 2;
            b.nand(s).SetPage(0, 0, boot);
            Page table(kPageBytes, 0xFF);
            table[512] = 0xBB;
            size_t at = 0;
            for (uint32_t v : lists[size_t(s - 1)]) table[at++] = uint8_t(v), table[at++] = uint8_t(v >> 8);
            b.nand(s).SetPage(2, 0, table);
        }
    };
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(spec, r, lists);
}

INSTANTIATE_TEST_SUITE_P(Detection, SkipBbt7ReadBack, ::testing::Values(1u, 2u),
                         [](const auto& info) { return "Detection" + std::to_string(info.param); });

// Two programmed devices and two fresh ones: error 553.
TEST(SkipBbt7Job, ProgrammedAndFreshTogetherIsRefused) {
    JobSpec spec = Bbt7Job(2);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    spec.prepare = [&](Bench& b) {
        for (int s : {1, 2}) {
            Page table(kPageBytes, 0xFF);
            table[512] = 0xBB;
            b.nand(s).SetPage(2, 0, table);
        }
    };
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Can not put new device and programmed device together!\n");
}

}  // namespace
