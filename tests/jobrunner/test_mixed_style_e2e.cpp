// Mixed style Multiple Partition (0x9c) end to end on a 64-block FMND1G08U3B: a skipping
// partition, a "BB map skip" partition of blocks 10..13 (length 3) and a "BB map none"
// partition ending in the last device block; four sockets with different bad blocks; the
// map pages read back against pages built here; the maps read back over a second
// power-up; a packed partition before a skipping one; the set-up errors.
#include <gtest/gtest.h>

#include <cstring>

#include "RunnerRows.h"
#include "codecs/BbMapRs.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kMixed = 0x9C;
constexpr uint32_t kBlocks = 64;

Geometry Device() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

// Attribute: style in bits 0-6, packed in bit 7, maxBB in bits 16-31 (0xFFFF: the
// style's own allowance).
struct Part {
    uint32_t start, end, length, attribute;
};
constexpr uint32_t kOwnMax = 0xFFFF0000u;

std::map<std::string, uint32_t> Settings(const std::vector<Part>& parts) {
    std::map<std::string, uint32_t> s;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string p = "QMP Partition " + std::to_string(i + 1) + " ";
        s[p + "Start"] = parts[i].start;
        s[p + "End"] = parts[i].end;
        s[p + "Length"] = parts[i].length;
        s[p + "Attribute"] = parts[i].attribute;
    }
    return s;
}

Page ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const size_t bytes = spec.geometry.PageBytes();
    const size_t at = (size_t{block} * spec.geometry.pagesPerBlock + page) * bytes;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + bytes)};
}

// Page 0 of a map block: the image page with the socket's map in sector 0, "Bbt0" or
// "1tbB" at sector bytes 514..517, 1 at byte 512 of sector 1, every sector checked.
Page MapPage(const JobSpec& spec, uint32_t logical, const std::set<uint32_t>& bad, bool last) {
    Page p = ImagePage(spec, logical, 0);
    std::memcpy(&p[514], last ? "Bbt0" : "1tbB", 4);
    for (size_t s = 0; s < 4; ++s) {
        uint8_t* sec = &p[528 * s];
        std::memset(sec, 0xFF, 512);
        if (s == 1) sec[512] = 1;
        if (s == 0)
            for (uint32_t b : bad) sec[b / 4] = uint8_t(sec[b / 4] & ~(3u << (2 * (b % 4))));
        BbMapSectorCheck(sec, sec + 518);
    }
    return p;
}

const std::vector<Part> kParts = {{0, 9, 6, kOwnMax | 1}, {10, 13, 3, kOwnMax | 2}, {60, 63, 4, kOwnMax | 3}};

JobSpec Job() {
    JobSpec spec;
    spec.name = "mixed";
    spec.geometry = Device();
    spec.scheme = kMixed;
    spec.settings = Settings(kParts);
    spec.image = PatternImage(spec.geometry, kBlocks, 23);
    spec.windowBlocks = 64;
    spec.BadOf(1) = {3};
    spec.BadOf(2) = {13};
    spec.BadOf(3) = {61};
    spec.BadOf(4) = {};
    return spec;
}

// logical -> physical of the programmed blocks; map blocks by logical number.
std::map<uint32_t, uint32_t> Placement(int h) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t l = 0; l < 6; ++l) m[l] = h == 1 && l >= 3 ? l + 1 : l;
    for (uint32_t l = 11; l <= 13; ++l) m[l] = h == 2 ? l - 1 : l;
    for (uint32_t l = 60; l <= 63; ++l)
        if (!(h == 3 && l == 61)) m[l] = l;
    return m;
}

void ExpectDevices(const JobResult& r, const JobSpec& spec) {
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const std::set<uint32_t>& bad = spec.BadOf(h);
        std::set<uint32_t> used;
        for (auto [l, p] : Placement(h)) {
            used.insert(p);
            const bool map = l >= 11;
            EXPECT_EQ(r.Socket(h).Page(p, 0), map ? MapPage(spec, l, bad, l == 63) : ImagePage(spec, l, 0)) << "logical " << l;
            EXPECT_EQ(r.Socket(h).Page(p, 1), ImagePage(spec, l, 1)) << "logical " << l;
        }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (used.count(b) == 0 && bad.count(b) == 0) {
                EXPECT_TRUE(r.Socket(h).Erased(b, 0)) << "block " << b;
            }
        }
    }
}

std::string DebugLog(const JobResult& r) {
    std::string out;
    for (const auto& l : r.eventLog) out += l + "|";
    for (const auto& f : r.fails) out += " fail " + std::to_string(f.mask) + "/" + std::to_string(int(f.op));
    return out;
}

class MixedJob : public ::testing::TestWithParam<Path> {};

TEST_P(MixedJob, StylesAndMapPagesOnFourSockets) {
    JobSpec spec = Job();
    spec.path = GetParam();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    ASSERT_TRUE(r.fails.empty()) << DebugLog(r);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    ExpectDevices(r, spec);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// The streamed path refuses the layout: block 0 and the map block exchange their image
// pages, fetched from outside the host's window.
INSTANTIATE_TEST_SUITE_P(Paths, MixedJob, ::testing::Values(Path::Word, Path::Batch),
                         [](const auto& info) { return PathName(info.param); });

TEST(MixedJobs, TheStreamedPathRefusesTheExchange) {
    JobSpec spec = Job();
    spec.path = Path::Streaming;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "552: ZW not compatible with this BBM\n");
}

TEST(MixedReadBack, MapsRuleTheSecondPowerUp) {
    JobSpec spec = Job();
    spec.settings["bad block detection"] = 2;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown,
                Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    bool once = false;
    spec.afterOp = [&once](Bench& b, Op op, int) {
        if (op != Op::PowerDown || once) return;
        once = true;
        b.nand(4).MarkFactoryBad(2);  // not in host socket 4's map
    };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    ExpectDevices(r, spec);
}

TEST(MixedReadBack, BlankDevicesGiveNoTable) {
    JobSpec spec = Job();
    spec.settings["bad block detection"] = 1;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, 0x0F);
}

TEST(MixedJobs, APackedPartitionThenASkippingOne) {
    JobSpec spec = Job();
    spec.settings = Settings({{0, 9, 6, kOwnMax | 0x81}, {10, 19, 4, kOwnMax | 1}});
    spec.image = PatternImage(spec.geometry, 10, 29);
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = {};
    spec.BadOf(1) = {11};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    // Image blocks 6..9 are partition 2's, on 10, 12, 13, 14 past the bad 11.
    const uint32_t on1[4] = {10, 12, 13, 14};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.Socket(1).Page(on1[i], 2), ImagePage(spec, 6 + i, 2)) << i;
        EXPECT_EQ(r.Socket(2).Page(10 + i, 2), ImagePage(spec, 6 + i, 2)) << i;
    }
    EXPECT_EQ(r.Socket(2).Page(5, 2), ImagePage(spec, 5, 2));
    EXPECT_TRUE(r.Socket(2).Erased(6, 0));
}

TEST(MixedJobs, TooManyBadBlocksInAPartitionFailsTheSocket) {
    JobSpec spec = Job();
    spec.BadOf(2) = {12, 13};  // maxBB of partition#1 is 1
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(2));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(),
                        "There are too many bad blocks(2) in partition#1 on DUT2, only #1 BB allowed\n"),
              r.eventLog.end());
}

struct ErrorCase {
    const char* name;
    std::vector<Part> parts;
    const char* text;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class MixedErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MixedErrors, SetUpRefused) {
    const ErrorCase& c = GetParam();
    JobSpec spec = Job();
    spec.settings = Settings(c.parts);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixedErrors,
    ::testing::Values(ErrorCase{"EndPastDevice", {{0, 64, 6, 1}}, "553: Partition End Address exceeds device size."},
                      ErrorCase{"StartAboveEnd", {{9, 5, 1, 1}}, "553: Partition#0 settings are inconsistent"},
                      ErrorCase{"LengthAboveSize", {{0, 3, 5, 1}}, "553: Partition#0 settings are inconsistent"},
                      ErrorCase{"Style5", {{0, 9, 6, 1}, {10, 19, 4, 5}}, "553: Partition#1: style 0x5 not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
