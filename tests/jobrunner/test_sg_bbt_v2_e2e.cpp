// "Skip SG BBT MPF V2" (0x110) and its two-page twin (0x12f) end to end on a 256-block
// FMND1G08U3B: every page of four sockets against the layout derived here (partition
// walks, BBT0/BBT1 header and bitmap pages laid out as data, parity, data, parity), and
// the read-back of tables an earlier job left: their lists replace the factory marks, a
// copy whose parity does not match its bytes is ignored, a fresh device among
// reprogrammed ones fails.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TableJobUtil.h"
#include "codecs/SkipTableBch.h"
#include "support/PartitionSettings.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;
using testsupport::ImagePage;
using tablejob::ExpectClean;
using tablejob::HasLine;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kBlocks = 256;
constexpr uint32_t kPageBytes = 2112;
const std::vector<testsupport::PartitionRange> kParts = {{0, 9, 7}, {10, 19, 5}};

Page Header(uint32_t copy, uint32_t count) {
    Page d(2048, 0xFF);
    for (uint32_t i = 0; i < 64; ++i) d[i] = 0;
    d[0] = 0x42, d[1] = 0x42, d[2] = 0x54;
    d[8] = uint8_t(copy);
    d[12] = uint8_t(kBlocks / 4);
    d[16] = uint8_t(count);
    return tablejob::Bch18Page(d);
}

Page Bitmap(const std::set<uint32_t>& bad) { return tablejob::Bch18Page(tablejob::BitmapData(bad)); }

uint32_t Up(const std::set<uint32_t>& bad, uint32_t k, uint32_t from, uint32_t end) {
    return testsupport::KthUnlisted(from, end - from, bad, k, false);
}
uint32_t Down(const std::set<uint32_t>& bad, uint32_t k) { return testsupport::KthUnlisted(0, kBlocks, bad, k, true); }

struct V2Row {
    const char* name;
    uint32_t scheme;
    uint32_t tablePages;  // 4: pages 2 and 3 repeat the tables
    uint32_t detection;   // "bad block detection"
};
void PrintTo(const V2Row& r, std::ostream* os) { *os << r.name; }

JobSpec V2Job(const V2Row& row) {
    JobSpec spec;
    spec.geometry.blocks = kBlocks;
    spec.scheme = row.scheme;
    spec.settings = testsupport::PartitionSettingsWithAttributes(kParts);
    spec.settings["bad block detection"] = row.detection;
    spec.image = PatternImage(spec.geometry, kBlocks, 11);
    spec.windowBlocks = 32;
    spec.BadOf(1) = {255};
    spec.BadOf(2) = {5, 6};
    spec.BadOf(3) = {12, 254};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    return spec;
}

// Every page against the layout for the blocks each socket counts bad (`bad`, factory
// marks and the lists of its old tables).
void ExpectLayout(const V2Row& row, const JobSpec& spec, const JobResult& r, const std::array<std::set<uint32_t>, 4>& bad) {
    tablejob::ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& b = bad[size_t(s - 1)];
        for (uint32_t copy = 0; copy < 2; ++copy) {
            if (blk != Down(b, copy)) continue;
            if (p < row.tablePages) return p % 2 == 0 ? Header(copy, uint32_t(b.size())) : Bitmap(b);
            return ImagePage(spec, kBlocks - 1 - copy, p);
        }
        for (const auto& part : kParts)
            for (uint32_t i = 0; i < part.length; ++i)
                if (Up(b, i, part.start, part.end + 1) == blk) return ImagePage(spec, part.start + i, p);
        return std::nullopt;
    });
}

// Writes a table copy (header and bitmap) into pages 0 and 1 of a block before the job.
void WriteCopy(Bench& b, int s, uint32_t blk, uint32_t copy, const std::set<uint32_t>& list) {
    b.nand(s).SetPage(blk, 0, Header(copy, uint32_t(list.size())));
    b.nand(s).SetPage(blk, 1, Bitmap(list));
}

class SgBbtV2Job : public ::testing::TestWithParam<V2Row> {};

// Fresh devices, factory marks scanned ("bad block detection" 2); the second power-up
// finds the tables just written.
TEST_P(SgBbtV2Job, FreshDevicesGetTablesAndTheSecondPowerUpReadsThem) {
    const V2Row& row = GetParam();
    if (row.detection != 2) GTEST_SKIP() << "fresh devices need the factory scan";
    JobSpec spec = V2Job(row);
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(row, spec, r, spec.bad);
    // By hand: header bytes 12 .. 15 = 64 (256 blocks), the erased second half's parity.
    const Page head = r.Socket(4).Page(255, 0);
    EXPECT_EQ(head[12], 0x40);
    EXPECT_EQ(head[13], 0x00);
    EXPECT_EQ(Page(head.begin() + 2080, head.begin() + 2084), (Page{0x4E, 0x58, 0x0C, 0x7D}));
    EXPECT_EQ(r.Socket(2).Page(255, 1)[1], 0xC3);
}

// Devices an earlier job programmed: each socket's old tables list blocks that carry no
// factory mark. Host socket 1 has both copies, 2 only BBT1 (BBT0 missing), 3 a BBT0
// whose bitmap had a bit flipped after coding (so BBT1's list counts), 4 both copies
// listing nothing.
TEST_P(SgBbtV2Job, ReprogrammedDevicesKeepTheListsOfTheirTables) {
    const V2Row& row = GetParam();
    JobSpec spec = V2Job(row);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {};
    spec.BadOf(3) = {};
    const std::array<std::set<uint32_t>, 4> lists = {std::set<uint32_t>{7}, {3, 200}, {15}, {}};
    spec.prepare = [&](Bench& b) {
        WriteCopy(b, 1, 255, 0, lists[0]);
        WriteCopy(b, 1, 254, 1, lists[0]);
        WriteCopy(b, 2, 254, 1, lists[1]);
        Page flipped = Bitmap(lists[2]);
        flipped[50 / 4] = uint8_t(flipped[50 / 4] & ~(3u << (2 * (50 % 4))));  // lists 50 too, parity left
        b.nand(3).SetPage(255, 0, Header(0, 2));
        b.nand(3).SetPage(255, 1, flipped);
        WriteCopy(b, 3, 254, 1, lists[2]);
        WriteCopy(b, 4, 255, 0, lists[3]);
        WriteCopy(b, 4, 254, 1, lists[3]);
    };
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(row, spec, r, lists);
    EXPECT_FALSE(HasLine(r, "Fresh and Reprogram devices are mixed"));
}

// Three reprogrammed devices and a fresh one: the fresh one fails (address 0x4242), the
// others are programmed by their tables' lists.
TEST_P(SgBbtV2Job, FreshAmongReprogrammedFails) {
    const V2Row& row = GetParam();
    JobSpec spec = V2Job(row);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {};
    spec.BadOf(3) = {};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    spec.prepare = [&](Bench& b) {
        for (int s : {1, 2, 3}) {
            WriteCopy(b, s, 255, 0, {3});
            WriteCopy(b, s, 254, 1, {3});
        }
    };
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(HasLine(r, "Fresh and Reprogram devices are mixed 1"));
    ASSERT_FALSE(r.fails.empty());
    EXPECT_EQ(r.fails[0].mask, 1u << 0);
    EXPECT_EQ(r.fails[0].address, 0x4242u);
    EXPECT_TRUE(r.Failed(4));
    for (int s : {1, 2, 3}) {
        EXPECT_FALSE(r.Failed(s)) << s;
        EXPECT_EQ(r.Socket(s).Page(255, 1), Bitmap({3})) << s;
        EXPECT_EQ(r.Socket(s).Page(4, 0), ImagePage(spec, 3, 0)) << s;  // 3 listed: logical 3 on 4
    }
}

// The host answers the fresh socket's report with stop: the power-up ends there and
// nothing is programmed.
TEST(SgBbtV2Fresh, StopAnswerToTheMixedReportEndsThePowerUp) {
    JobSpec spec = V2Job(V2Row{"V2", 0x110, 4, 2});
    spec.BadOf(1) = {};
    spec.BadOf(2) = {};
    spec.BadOf(3) = {};
    spec.failReportAnswer = 0;
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    spec.prepare = [&](Bench& b) {
        for (int s : {1, 2, 3}) WriteCopy(b, s, 255, 0, {3});
        for (int s : {1, 2, 3}) WriteCopy(b, s, 254, 1, {3});
    };
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(HasLine(r, "Fresh and Reprogram devices are mixed 1"));
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(r.Socket(s).Erased(0, 0)) << s;
}

// A second job on the same algorithm object over fresh devices with other bad blocks:
// their lists come from their factory marks alone, nothing from the first job's tables
// (socket 1's old bad block 255 now holds BBT0, socket 2's 5 and 6 hold data).
TEST_P(SgBbtV2Job, SecondJobOnFreshDevicesInheritsNothing) {
    const V2Row& row = GetParam();
    if (row.detection != 2) GTEST_SKIP() << "fresh devices need the factory scan";
    JobSpec spec = V2Job(row);
    const JobSpec fresh = tablejob::SecondJobOnFreshDevices(spec, {std::set<uint32_t>{}, {254}, {3}, {7, 253}});
    const JobResult r = RunJob(spec);
    ExpectClean(spec, r);
    ExpectLayout(row, fresh, r, fresh.bad);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SgBbtV2Job,
                         ::testing::Values(V2Row{"V2Detect1", 0x110, 4, 1}, V2Row{"V2Detect2", 0x110, 4, 2},
                                           V2Row{"TwoPageDetect1", 0x12f, 2, 1},
                                           V2Row{"TwoPageDetect2", 0x12f, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// No tables and "bad block detection" 1: every socket fails at power-up.
TEST(SgBbtV2Fresh, NoTablesWithDetection1FailsEverySocket) {
    JobSpec spec = V2Job(V2Row{"V2", 0x110, 4, 1});
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(HasLine(r, "BB mark style As error met"));
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(r.Failed(s)) << s;
}

// A used partition after an unused one is refused.
TEST(SgBbtV2Settings, PartitionAfterAnUnusedOneIsRefused) {
    JobSpec spec = V2Job(V2Row{"V2", 0x110, 4, 2});
    spec.settings = testsupport::PartitionSettingsWithAttributes(
        {{0, 9, 7}, {testsupport::kUnusedPartition, testsupport::kUnusedPartition, 0}, {20, 29, 5}});
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Partition Start Address is invalid value.");
}

}  // namespace
