// "L5000 Multiple Partition style" (0x75) end to end on the 1024-block device (32 pages a
// block, to keep the image small): the signature page and each socket's table page on
// the table block, built here with the check bytes of a long division by the generator;
// the table block among the last four; runs of bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "RunnerRows.h"
#include "codecs/ReferenceBch.h"
#include "support/PartitionSettings.h"

using namespace jobrun;

namespace {

constexpr uint32_t kScheme = 0x75;

Geometry Dev() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.pagesPerBlock = 32;
    return g;
}

// g(x) = 14 5230 43AB 86AB.
codectest::Bytes Check(const uint8_t* data, size_t n) {
    // Bit i of hex is the coefficient of x to the i. The top one is bit 52, so g needs 53 entries
    // and the remainder has 52 bits. Packed into 7 bytes with the highest coefficient first, it
    // leaves the low four bits of the last byte at 0, as in the 0xA0 and 0xD0 of the worked
    // signature page.
    const uint64_t hex = 0x14523043AB86ABull;
    codectest::Poly g(53);
    for (int i = 0; i <= 52; ++i) g[i] = static_cast<uint8_t>((hex >> i) & 1);
    const codectest::Poly rem = codectest::Remainder(codectest::MessagePoly(codectest::Bytes(data, data + n), true), g);
    return codectest::PackParity(rem, codectest::RefOrder::HighFirstMsb, 7);
}

// Splits the 2112 bytes into four runs of 512 data and 7 check bytes, then 29 data bytes at 2076
// and their 7 check bytes at 2105. No run covers the check bytes of another, but all data must be
// in place before the call.
void Code(std::vector<uint8_t>& p) {
    for (int k = 0; k < 4; ++k) {
        const codectest::Bytes c = Check(p.data() + 519 * k, 512);
        std::copy(c.begin(), c.end(), p.begin() + 519 * k + 512);
    }
    const codectest::Bytes c = Check(p.data() + 2076, 29);
    std::copy(c.begin(), c.end(), p.begin() + 2105);
}

std::vector<uint8_t> SignaturePage() {
    std::vector<uint8_t> p(2112, 0xFF);
    p[3] = 0;
    p[28] = p[29] = 0xBB;
    p[30] = p[31] = 0xAC;
    Code(p);
    return p;
}

std::vector<uint8_t> TablePage(const std::set<uint32_t>& bad) {
    std::vector<uint8_t> p(2112, 0xFF);
    p[2084] = p[2085] = 0xBB;
    p[2086] = p[2087] = 0xAC;
    // Two bytes a block and 256 blocks a run, stepping over the check bytes after each run; only
    // the second byte of a bad block's entry changes. Block 1023 gives 519 * 3 + 2 * 255 + 1 =
    // 2068. Block 1024 would already fall into the 29-byte tail, so 1023 is the highest number
    // this can take.
    for (uint32_t b : bad) p[519 * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
    Code(p);
    return p;
}

const std::vector<uint8_t>& Image() {
    // Built once and shared by the tests, as 1024 blocks of 32 pages come to about 69 MB.
    static const std::vector<uint8_t> image = PatternImage(Dev(), 1024, 23);
    return image;
}

std::vector<uint8_t> ImagePage(uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * 32 + page) * 2112;
    return {Image().begin() + long(at), Image().begin() + long(at + 2112)};
}

JobSpec Job() {
    JobSpec spec;
    spec.geometry = Dev();
    spec.scheme = kScheme;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {10, 29, 12}}, "SMP");
    spec.settings["BB: max allowed"] = 20;
    // The image has to reach block 1023, since the table block carries that block's data from page
    // 2 on.
    spec.image = Image();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return spec;
}

int Lines(const JobResult& r, const std::string& text) {
    return static_cast<int>(std::count(r.eventLog.begin(), r.eventLog.end(), text));
}

// Holds Check, Code and TablePage to fixed numbers, so a slip in these helpers shows here apart
// from any job run.
TEST(L5000Pages, WorkedCheckBytes) {
    const std::vector<uint8_t> sig = SignaturePage();
    EXPECT_EQ(std::vector<uint8_t>(sig.begin() + 512, sig.begin() + 519),
              (std::vector<uint8_t>{0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
    EXPECT_EQ(std::vector<uint8_t>(sig.begin() + 2105, sig.end()),
              (std::vector<uint8_t>{0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}));
    const std::vector<uint8_t> five = TablePage({5});
    EXPECT_EQ(five[11], 0x3F);
    EXPECT_EQ(std::vector<uint8_t>(five.begin() + 512, five.begin() + 519),
              (std::vector<uint8_t>{0x52, 0x50, 0x2C, 0x07, 0x02, 0xAB, 0x70}));
    EXPECT_EQ(std::vector<uint8_t>(five.begin() + 2105, five.end()),
              (std::vector<uint8_t>{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
    const std::vector<uint8_t> t = TablePage({255, 256, 1023});
    EXPECT_EQ(t[511], 0x3F);
    EXPECT_EQ(t[520], 0x3F);
    EXPECT_EQ(t[2068], 0x3F);
}

TEST(L5000Job, FourSocketsCarryTheirTables) {
    JobSpec spec = Job();
    spec.BadOf(2) = {5};
    spec.BadOf(3) = {255, 256, 1023};
    spec.BadOf(4) = {1023, 1022, 12};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    // The table goes to the highest good block: 1023 is bad on socket 3, 1023 and 1022 on socket
    // 4. Bad block 5 on socket 2 lies far below and does not move it.
    const std::map<int, uint32_t> at = {{1, 1023}, {2, 1023}, {3, 1022}, {4, 1021}};
    for (const auto& [s, blk] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(blk, 0), SignaturePage());
        EXPECT_EQ(r.Socket(s).Page(blk, 1), TablePage(spec.BadOf(s)));
        // The rest of the table block comes from image block 1023 wherever the table landed, even
        // on socket 4, where that is block 1021.
        EXPECT_EQ(r.Socket(s).Page(blk, 2), ImagePage(1023, 2));
        EXPECT_EQ(r.Socket(s).Page(blk, 31), ImagePage(1023, 31));
    }
    // The data moves past the bad blocks; image pages carry no check bytes.
    EXPECT_EQ(r.Socket(2).Page(6, 0), ImagePage(5, 0));
    EXPECT_EQ(r.Socket(4).Page(13, 3), ImagePage(12, 3));
    EXPECT_EQ(r.Socket(1).Page(12, 3), ImagePage(12, 3));
    EXPECT_EQ(r.liveBuffers, 0u);
}

struct RunCase {
    const char* name;
    std::set<uint32_t> bad;
    // Also sets the expected number of failure reports, since the test compares fails.size() with
    // its length.
    std::vector<std::string> lines;  // the failure lines of host socket 1
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
class L5000Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(L5000Runs, FailOnlyTheSocketThatCannotHoldItsTable) {
    JobSpec spec = Job();
    spec.BadOf(1) = GetParam().bad;
    // Three bad blocks in a row are still accepted, so socket 2 must pass beside every case.
    spec.BadOf(2) = {20, 21, 22};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), GetParam().lines.size());
    for (const auto& f : r.fails) EXPECT_EQ(f.mask, Bench::MaskOf(1));
    for (const std::string& line : GetParam().lines) EXPECT_EQ(Lines(r, line), 1) << line;
}

// Three in a row pass and four fail. TopThreeBad still leaves 1020 for the table; in TopFourBad
// the run and the lack of a table block are reported separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, L5000Runs,
    ::testing::Values(RunCase{"ThreeInARow", {10, 11, 12}, {}},
                      RunCase{"FourInARow", {40, 41, 42, 43}, {"There are 4 bad blocks straight on SKT 1 \n"}},
                      RunCase{"TopThreeBad", {1023, 1022, 1021}, {}},
                      RunCase{"TopFourBad",
                              {1020, 1021, 1022, 1023},
                              {"There are 4 bad blocks straight on SKT 1 \n",
                               "There is no block for the bad block table on SKT 1. \n"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Bad blocks 1023 .. 1021: the table takes 1020, the last of the four.
TEST(L5000Job, TheTableTakesTheLowestOfTheLastFour) {
    JobSpec spec = Job();
    spec.BadOf(3) = {1023, 1022, 1021};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Socket(3).Page(1020, 0), SignaturePage());
    EXPECT_EQ(r.Socket(3).Page(1020, 1), TablePage(spec.BadOf(3)));
}

// A partition reaching the last block: the table block would hold programmed data.
TEST(L5000Job, ATableBlockTakenByDataFailsTheSocket) {
    JobSpec spec = Job();
    for (const auto& [name, value] : testsupport::PartitionSettings({{0, 9, 6}, {1000, 1023, 23}}, "SMP"))
        spec.settings[name] = value;
    // The second partition puts 23 image blocks into the 24 from 1000 to 1023. Without a bad block
    // they end at 1022 and leave 1023 for the table; with 1005 bad they end at 1023.
    spec.BadOf(2) = {1005};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(2));
    EXPECT_EQ(Lines(r, "There is no block for the bad block table on SKT 2. \n"), 1);
}

TEST(L5000Job, OtherPagesAreRefused) {
    JobSpec spec;
    spec.geometry = Geometry::Small512x8();
    spec.geometry.blocks = 64;
    spec.scheme = kScheme;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}}, "SMP");
    spec.image = PatternImage(spec.geometry, 10, 7);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // front() on an empty list is undefined, so the test must stop here if no error came.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Page Size is not supported");
}

}  // namespace
