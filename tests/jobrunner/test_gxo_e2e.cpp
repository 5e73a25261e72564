// "BBM GXO" (0x12c) end to end on a 512-block device (32 pages a block): the table page
// of each socket (header with sums, bad-block and substitute tables, spare area with the
// inverted Hamming code of each sector) on page 0 of every programmed table-partition
// block, built here from the layout; the one-for-one substitution of the range's bad
// blocks; the role refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "RunnerRows.h"
#include "codecs/ReferenceControllerHamming.h"

using namespace jobrun;

namespace {

constexpr uint32_t kScheme = 0x12c;
// Start and End of a partition slot that is not in use; its Size is then 0 and its ID two spaces.
constexpr uint32_t kUnused = 0xFFFFFFFFu;

// The expected bytes below count on this shape: 32 pages of 2112 bytes a block, and block numbers
// below 512.
Geometry Dev() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = 512;
    g.pagesPerBlock = 32;
    return g;
}

// One partition in block numbers, with size the blocks it takes of the image: MB with start 20 and
// size 3 is logical blocks 20 to 22. Settings reads id[0] and id[1], so id needs at least two
// characters.
struct Part {
    uint32_t start, end, size;
    const char* id;
};

// Writes all 16 partition slots, filling those past the end of parts as unused, so a shorter list
// still gives a complete set of settings.
std::map<std::string, uint32_t> Settings(const std::vector<Part>& parts) {
    std::map<std::string, uint32_t> s;
    for (uint32_t i = 0; i < 16; ++i) {
        const Part p = i < parts.size() ? parts[i] : Part{kUnused, kUnused, 0, "  "};
        const std::string n = "GXO Partition " + std::to_string(i + 1) + " ";
        s[n + "Start"] = p.start;
        s[n + "End"] = p.end;
        s[n + "Size"] = p.size;
        // The first character goes in the high byte: "BT" becomes 0x4254. The casts to uint8_t
        // keep a negative char from spreading into the upper bits.
        s[n + "ID"] = uint32_t(uint8_t(p.id[0])) << 8 | uint8_t(p.id[1]);
    }
    return s;
}

// Boot data, table, IPL, the substituted range 100..299, the substitute area 300..339
// (block 340 is its End), and a partition past the tables.
const std::vector<Part> kParts = {{0, 19, 6, "BT"},    {20, 26, 3, "MB"},    {27, 40, 4, "IP"}, {100, 199, 90, "SO"},
                                  {200, 299, 90, "RO"}, {300, 340, 0, "SB"}, {341, 400, 10, "FS"}};

// Built on first use and then shared, as the image is about 34.6 million bytes; each job takes its
// own copy.
const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> image = PatternImage(Dev(), 512, 31);
    return image;
}
// Block here is the logical one, a position in the image; the tests compare the result with the
// physical block that should hold it.
std::vector<uint8_t> ImagePage(uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * 32 + page) * 2112;
    return {Image().begin() + long(at), Image().begin() + long(at + 2112)};
}

// The job the tests start from. They change bad blocks, partitions or operations on their own
// copy.
JobSpec Job() {
    JobSpec spec;
    spec.geometry = Dev();
    spec.scheme = kScheme;
    spec.settings = Settings(kParts);
    spec.settings["BB: max allowed"] = 20;
    spec.image = Image();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return spec;
}

// Writes the low n bytes of v, lowest first: 340 in two bytes is 0x54 0x01.
void Le(std::vector<uint8_t>& p, size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) p[at + k] = uint8_t(v >> (8 * k));
}
// Plain byte sum. The longest range, 680 bytes of 0xFF, gives 173400 (0x2A558), far from
// overflowing.
uint32_t Sum(const std::vector<uint8_t>& p, size_t from, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[from + i];
    return s;
}

// The table page from the tables' contents.
std::vector<uint8_t> TablePage(const std::map<uint32_t, uint8_t>& states, const std::map<uint32_t, uint16_t>& sbt) {
    // Whatever is not written below stays 0xFF, which is also the table entry of a good block and
    // of a block without a partner.
    std::vector<uint8_t> p(2112, 0xFF);
    p[0] = 0x42, p[1] = 0x42, p[2] = 0x4D, p[3] = 0;
    Le(p, 4, 0x20, 4);
    Le(p, 8, 0x174, 4);
    Le(p, 12, 340, 2);
    Le(p, 14, 50, 2);
    Le(p, 16, 260, 2);
    Le(p, 18, 60, 2);
    // One byte a block for blocks 0 to 339, so the table ends at 0x174. A key of 340 or more would
    // write into the substitute table, which is why bad block 345 gets no entry.
    for (const auto& [b, v] : states) p[0x20 + b] = v;
    // Two bytes a block: the entry of block 150 is at 0x174 + 300 = 0x2A0. The 340 entries end at
    // 0x41C, the length stored in the spare area.
    for (const auto& [b, v] : sbt) Le(p, 0x174 + 2 * b, v, 2);
    // The order matters from here on: the header sum covers the two table sums, the sector codes
    // cover the finished main area, and the spare sum covers the codes.
    Le(p, 0x14, Sum(p, 0x20, 340), 4);
    Le(p, 0x18, Sum(p, 0x174, 680), 4);
    Le(p, 0x1C, Sum(p, 0, 0x1C), 4);
    p[2048 + 6] = 0x42, p[2048 + 7] = 0x4D, p[2048 + 8] = 0, p[2048 + 9] = 0;
    Le(p, 2048 + 12, 0x41C, 4);
    for (int i = 0; i < 4; ++i) {
        const codectest::Bytes c = codectest::RefMpc8313(codectest::Bytes(p.begin() + 512 * i, p.begin() + 512 * i + 512));
        std::copy(c.begin(), c.end(), p.begin() + 2048 + 16 * i + 2);
    }
    // Covers the 62 spare bytes before it. They add up to at most 15810, so the mask drops
    // nothing.
    Le(p, 2048 + 62, Sum(p, 2048, 62) & 0xFFFF, 2);
    return p;
}

// Checks TablePage itself against fixed bytes, without running a job. With all entries 0xFF the
// table sums are 340 * 255 = 0x152AC and 680 * 255 = 0x2A558.
TEST(GxoPage, WorkedBytesOfAnEmptyTable) {
    const std::vector<uint8_t> p = TablePage({}, {});
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 32),
              (std::vector<uint8_t>{0x42, 0x42, 0x4D, 0x00, 0x20, 0x00, 0x00, 0x00, 0x74, 0x01, 0x00, 0x00, 0x54, 0x01, 0x32, 0x00,
                                    0x04, 0x01, 0x3C, 0x00, 0xAC, 0x52, 0x01, 0x00, 0x58, 0xA5, 0x02, 0x00, 0x2C, 0x04, 0x00, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2048, p.begin() + 2064),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xA5, 0xAA, 0x96, 0xFF, 0x42, 0x4D, 0x00, 0x00, 0xFF, 0xFF, 0x1C, 0x04, 0x00, 0x00}));
    // The code of sector 1. That sector is all 0xFF here, so its parity bits are zero and the
    // inverted code is 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2066, p.begin() + 2069), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    // The spare sum 0x3561, low byte first: 1935 for the first 16 bytes and 46 * 255 = 11730 for
    // the rest make 13665.
    EXPECT_EQ(p[2110], 0x61);
    EXPECT_EQ(p[2111], 0x35);
}

// Each socket has its own bad blocks, so one job covers one substitute, two substitutes, a bad
// substitute and a bad table block.
TEST(GxoJob, FourSocketsCarryTheirTablesAndSubstitutes) {
    JobSpec spec = Job();
    spec.BadOf(1) = {150};
    spec.BadOf(2) = {150, 160};
    spec.BadOf(3) = {150, 300, 5};
    spec.BadOf(4) = {345, 22};
    const JobResult r = RunJob(spec);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    // State 1 marks a bad block that got a substitute, state 0 any other bad block. Links run both
    // ways, 150 to 300 and 300 to 150. On socket 3 substitute 300 is itself bad: its link is 0 and
    // block 150 takes 301.
    const std::map<int, std::vector<uint8_t>> pages = {
        {1, TablePage({{150, 1}}, {{150, 300}, {300, 150}})},
        {2, TablePage({{150, 1}, {160, 1}}, {{150, 300}, {300, 150}, {160, 301}, {301, 160}})},
        {3, TablePage({{5, 0}, {150, 1}, {300, 0}}, {{300, 0}, {150, 301}, {301, 150}})},
        {4, TablePage({{22, 0}}, {})},
    };
    // Table blocks: logical 20..22 past the socket's bad blocks.
    const std::map<int, std::vector<uint32_t>> tableBlocks = {{1, {20, 21, 22}}, {2, {20, 21, 22}}, {3, {20, 21, 22}},
                                                              {4, {20, 21, 23}}};
    for (const auto& [s, blocks] : tableBlocks) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        for (uint32_t blk : blocks) {
            EXPECT_EQ(r.Socket(s).Page(blk, 0), pages.at(s)) << blk;
            for (uint32_t page = 1; page < 32; ++page) EXPECT_TRUE(r.Socket(s).Erased(blk, page)) << blk << " " << page;
        }
    }
    // Logical 150 on the substitute; the blocks after it stay in place.
    EXPECT_EQ(r.Socket(1).Page(300, 1), ImagePage(150, 1));
    EXPECT_EQ(r.Socket(1).Page(151, 1), ImagePage(151, 1));
    EXPECT_EQ(r.Socket(2).Page(301, 0), ImagePage(160, 0));
    EXPECT_EQ(r.Socket(3).Page(301, 2), ImagePage(150, 2));
    EXPECT_EQ(r.Socket(4).Page(150, 1), ImagePage(150, 1));
    // Past the tables the partitions skip their bad blocks.
    EXPECT_EQ(r.Socket(4).Page(346, 1), ImagePage(345, 1));
    // The partition before the tables shifts too: with block 5 bad, the last of its six image
    // blocks lands on block 6.
    EXPECT_EQ(r.Socket(3).Page(6, 1), ImagePage(5, 1));
    EXPECT_EQ(r.liveBuffers, 0u);
}

TEST(GxoJob, NoSubstituteLeftFailsTheSocket) {
    JobSpec spec = Job();
    std::vector<Part> parts = kParts;
    parts[5] = {300, 302, 0, "SB"};  // substitutes 300 and 301
    spec.settings = Settings(parts);
    spec.settings["BB: max allowed"] = 20;
    // Blocks 150 and 160 use up both substitutes, so 170 is the one that finds none.
    spec.BadOf(2) = {150, 160, 170};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(2));
    EXPECT_EQ(r.fails[0].address, 0xDEADu);
    EXPECT_EQ(r.fails[0].data, 0x11u);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(),
                        "Fetal error, unable find replacment for block: Dut 2 blk 170 => \n"),
              r.eventLog.end());
}

TEST(GxoJob, ABadIplBlockFailsTheSocket) {
    JobSpec spec = Job();
    // Block 28 is the second block of the IP partition, which starts at 27. Power-up and
    // power-down alone must bring out the failure.
    spec.BadOf(2) = {28};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    // Host socket 2 is module socket 2, hence bit 2.
    EXPECT_EQ(r.fails[0].mask, 0x04);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "2 socket at least one of blk 27 or 28 is bad!!!\n"),
              r.eventLog.end());
}

// An End past the device is reported; the remaining settings are still read.
TEST(GxoJob, AnEndPastTheDeviceIsReported) {
    JobSpec spec = Job();
    std::vector<Part> parts = kParts;
    parts[6] = {341, 600, 10, "FS"};
    spec.settings = Settings(parts);
    // Slot 16 is unused, yet its missing ID must be reported as well, after the error of slot 7.
    spec.settings.erase("GXO Partition 16 ID");
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_GE(r.errors.size(), 2u);
    EXPECT_EQ(r.ErrorTexts()[0], "553: Partition End Address exceeds device ID.");
    EXPECT_EQ(r.ErrorTexts()[1], "553: Missing parameter: GXO Partition 16 ID");
}

// A partition list that must be refused, and whether the log also asks for the SBT area.
struct RoleCase {
    const char* name;
    std::vector<Part> parts;
    bool addLine;  // "Please Add SBT area" first
};
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }
class GxoRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(GxoRoles, AreRefused) {
    JobSpec spec = Job();
    spec.settings = Settings(GetParam().parts);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Error : at least One of partition is incorrect");
    const auto line = [&](const char* t) { return std::find(r.eventLog.begin(), r.eventLog.end(), t) != r.eventLog.end(); };
    EXPECT_TRUE(line("Error : at least One of partition is incorrect\n"));
    // Compared both ways: the line must also be absent in the cases that do not expect it.
    EXPECT_EQ(line("Please Add SBT area\n"), GetParam().addLine);
}

// Only the ID changes; the range stays in use under a name that has no role.
std::vector<Part> Without(const char* id) {
    std::vector<Part> p = kParts;
    for (Part& q : p)
        if (std::string(q.id) == id) q.id = "XX";
    return p;
}
// Keeps the first four partitions and puts RO in the last slot, which leaves no SB.
// SubstituteUnused has no SB either but expects no "Please Add SBT area", so a missing SB alone
// does not bring that line.
std::vector<Part> RoLast() {
    std::vector<Part> p(16, Part{kUnused, kUnused, 0, "  "});
    std::copy(kParts.begin(), kParts.begin() + 4, p.begin());
    p[15] = {410, 500, 10, "RO"};
    return p;
}
// SO, RO and SB are all present here, and MB stands in slot 16.
std::vector<Part> MbLast() {
    std::vector<Part> p(16, Part{kUnused, kUnused, 0, "  "});
    p[0] = kParts[0];
    p[1] = kParts[3];
    p[2] = kParts[4];
    p[3] = kParts[5];
    p[15] = {410, 500, 3, "MB"};
    return p;
}
std::vector<Part> SubstituteUnused() { return std::vector<Part>(kParts.begin(), kParts.begin() + 5); }

INSTANTIATE_TEST_SUITE_P(Cases, GxoRoles,
                         ::testing::Values(RoleCase{"NoTable", Without("MB"), false},
                                           RoleCase{"NoFirst", Without("SO"), false},
                                           RoleCase{"NoLast", Without("RO"), false},
                                           RoleCase{"LastIsPartition16", RoLast(), true},
                                           RoleCase{"TableIsPartition16", MbLast(), false},
                                           RoleCase{"SubstituteAreaUnused", SubstituteUnused(), false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
