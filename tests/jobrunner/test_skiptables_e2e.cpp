// The skip layouts with their own bad-block checks, table pages, a marker block and
// mid-page mark reading, end to end: four sockets with different bad blocks, every page
// of every device compared with the layout derived here from the rules, the table pages
// built here byte by byte with their codes computed bit by bit.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/ReplacementOracle.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
// The page a scheme wrote at (host socket, block, page), or nothing: the factory state.
using Want = std::function<std::optional<Page>(int s, uint32_t blk, uint32_t page)>;

constexpr uint32_t kPageBytes = 2112;

Page ImagePage(const JobSpec& spec, uint32_t L, uint32_t p) {
    const size_t at = (size_t{L} * spec.geometry.pagesPerBlock + p) * kPageBytes;
    if (at + kPageBytes > spec.image.size()) return Page(kPageBytes, 0xFF);
    return Page(spec.image.begin() + long(at), spec.image.begin() + long(at + kPageBytes));
}

// The (L + 1)-th block from `from` that is not bad.
uint32_t Skip(const std::set<uint32_t>& bad, uint32_t L, uint32_t from = 0) {
    return testsupport::KthUnlisted(from, 1024 - from, bad, L, false);
}

JobResult FactoryState(JobSpec spec) {
    spec.scheme = 0x0;
    spec.settings.clear();
    spec.ops = {Op::PowerUp, Op::PowerDown};
    return RunJob(spec);
}

void ExpectDevices(const JobSpec& spec, const JobResult& r, const Want& want) {
    const JobResult factory = FactoryState(spec);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        for (uint32_t blk = 0; blk < spec.geometry.blocks; ++blk)
            for (uint32_t p = 0; p < spec.geometry.pagesPerBlock; ++p) {
                const std::optional<Page> w = want(s, blk, p);
                ASSERT_EQ(r.Socket(s).Page(blk, p), w ? *w : factory.Socket(s).Page(blk, p))
                    << "block " << blk << " page " << p;
            }
    }
}

void ExpectCleanRun(const JobSpec& spec, const JobResult& r) {
    const auto objections = runnertest::Objections(r, spec.path);
    EXPECT_TRUE(objections.empty()) << objections.front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// Image block 0 gets pattern bytes in its last page too, so that a page the scheme
// replaces there cannot pass as the image's.
std::vector<uint8_t> ImageWithFullBlock0(const Geometry& g, uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img = PatternImage(g, blocks, seed);
    const std::vector<uint8_t> other = PatternImage(g, 1, seed + 7);
    const size_t last = size_t{g.pagesPerBlock - 1} * kPageBytes;
    std::copy_n(other.begin() + 2 * kPageBytes, g.mainBytes, img.begin() + long(last));
    return img;
}

bool HasLine(const JobResult& r, const std::string& text) {
    for (const std::string& l : r.eventLog)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// ---- Own bad-block checks: 0xfe, 0xe4, 0xfb ----

struct CheckRow {
    const char* name;
    uint32_t id;
    bool pinned;                  // logical 0 on physical 0
    std::set<int> failed;         // host sockets failed at power-up
    std::vector<std::string> log; // event-log lines among them
};
void PrintTo(const CheckRow& r, std::ostream* os) { *os << r.name; }

class OwnChecksJob : public ::testing::TestWithParam<CheckRow> {};

// Host socket 1: bad block 0; 2: bad 0 and 2 (2 inside the required area 1..3); 3: bad
// 5; 4: none.
TEST_P(OwnChecksJob, PinnedBlockZeroAndTheChecks) {
    const CheckRow& row = GetParam();
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.id;
    spec.settings["Required good block area: Start block"] = 1;
    spec.settings["Required good block area: Number of blocks"] = 3;
    spec.image = PatternImage(spec.geometry, 8, 3);
    spec.BadOf(1) = {0};
    spec.BadOf(2) = {0, 2};
    spec.BadOf(3) = {5};
    spec.selectBlocks = 8;
    // Block 0 written over a factory mark reads good at power-down: the re-scan that
    // compares with the power-up marks is off.
    spec.settings["Check BB Marker In DataFile"] = 0;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), row.failed.count(s) != 0) << s;
    for (const std::string& l : row.log) EXPECT_TRUE(HasLine(r, l)) << l;
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (row.failed.count(s) != 0) return std::nullopt;
        for (uint32_t L = 0; L < 8; ++L) {
            const uint32_t at = row.pinned && L == 0 ? 0 : Skip(spec.BadOf(s), L);
            if (at == blk) return ImagePage(spec, L, p);
        }
        return std::nullopt;
    });
    // By hand: with bad block 0, logical 1 lands on 2 and physical 1 stays empty.
    if (row.failed.count(1) == 0) {
        EXPECT_EQ(r.Socket(1).Page(0, 0), ImagePage(spec, 0, 0));
        EXPECT_EQ(r.Socket(1).Page(2, 0), ImagePage(spec, 1, 0));
        EXPECT_TRUE(r.Socket(1).Erased(1, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, OwnChecksJob,
    ::testing::Values(
        // Block 0 is written even where it is factory bad; socket 2 fails on block 2.
        CheckRow{"CheckImageEcc", 0xfe, true, {2}, {"Bad block in Required good block area on Skt2"}},
        CheckRow{"Omap4Fx7500", 0xe4, true, {1, 2}, {"Block 0 is bad on Skt1", "Block 0 is bad on Skt2"}},
        CheckRow{"Bch24Ec", 0xfb, false, {1, 2}, {"Block 0 is bad on Skt1", "Block 0 is bad on Skt2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Marker block: 0xee, 0xf2 ----

const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// A 128-block device that allows 20 bad blocks: the marker block is logical 107 (on
// physical 127) and the image is full size, 108 blocks, so every logical block is placed.
constexpr uint32_t kMarkerDevBlocks = 128, kMarkerLogical = 107;

std::set<uint32_t> TwentyBad() {
    std::set<uint32_t> b;
    for (uint32_t i = 0; i < 20; ++i) b.insert(3 + 6 * i);
    return b;
}

struct MarkerRow {
    const char* name;
    uint32_t id;
    uint32_t selectBlocks;
    bool wide = false;  // the 16-bit device
};
void PrintTo(const MarkerRow& r, std::ostream* os) { *os << r.name; }

class MarkerBlockJob : public ::testing::TestWithParam<MarkerRow> {};

TEST_P(MarkerBlockJob, DataOnTheSkipAndTheMarkerBlockOnTheLastDeviceBlock) {
    const MarkerRow& row = GetParam();
    const bool mtk = row.id == 0xee;
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.id;
    if (row.wide) spec.geometry = Geometry::Large2048x16();
    spec.geometry.blocks = kMarkerDevBlocks;
    spec.settings["BB: max allowed"] = 20;
    spec.image = PatternImage(spec.geometry, kMarkerLogical + 1, 5);
    spec.BadOf(1) = TwentyBad();
    spec.BadOf(2) = {1};
    spec.BadOf(3) = {6, 7, 100};
    spec.selectBlocks = row.selectBlocks;
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    // By hand: the last data block of the socket with 20 bad blocks is physical 126.
    EXPECT_EQ(Skip(spec.BadOf(1), kMarkerLogical - 1), 126u);
    const uint32_t dataBlocks = row.selectBlocks != 0 ? row.selectBlocks : kMarkerLogical + (mtk ? 0 : 1);
    Page mark(kPageBytes, 0xFF);
    std::copy(std::begin(kMark), std::end(kMark), mark.begin());
    mark[2048 + 2 * 24] = 0x00;  // spare byte 48
    if (row.wide)  // the text and its zero byte go out in pairs exchanged; the list does not
        for (size_t i = 0; i < 42; i += 2) std::swap(mark[i], mark[i + 1]);
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (mtk && blk == kMarkerDevBlocks - 1) {
            if (p == 0 || p == 1 || p == 60 || p == 62) return mark;
            if (p != 63) return Page(kPageBytes, 0xFF);
            Page list(kPageBytes, 0x00);
            size_t i = 0;
            for (uint32_t b : spec.BadOf(s)) {
                list[i++] = uint8_t(b >> 24);
                list[i++] = uint8_t(b >> 16);
                list[i++] = uint8_t(b >> 8);
                list[i++] = uint8_t(b);
            }
            return list;
        }
        for (uint32_t L = 0; L < dataBlocks; ++L)
            if (Skip(spec.BadOf(s), L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkerBlockJob,
    ::testing::Values(MarkerRow{"Mtk6516FullImage", 0xee, 0},
                      // The marker block is written though the selection leaves it out.
                      MarkerRow{"Mtk6516EightSelected", 0xee, 8},
                      MarkerRow{"Mtk6516SixteenBit", 0xee, 8, true},
                      MarkerRow{"ReedSolomonFullImage", 0xf2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Mid-page marks: 0x122 ----

TEST(MidPageMarkJob, AMarkByteInPageZeroOrOneMakesTheBlockBadOnThatSocketOnly) {
    JobSpec spec;
    spec.scheme = 0x122;
    spec.settings["bad block detection"] = 1;
    // Programmed pages carry image bytes at the mark positions: the power-down re-scan
    // that compares with the power-up result is off.
    spec.settings["Check BB Marker In DataFile"] = 0;
    spec.image = PatternImage(spec.geometry, 8, 9);
    spec.selectBlocks = 8;
    // Host socket: block, page, byte. Socket 4 is empty: its marks are never read.
    const std::map<int, std::vector<std::array<uint32_t, 3>>> marks = {
        {1, {{2, 0, 1024}}}, {2, {{4, 1, 1025}, {9, 0, 1025}}}, {3, {{0 + 1, 1, 1024}}}};
    spec.prepare = [&](Bench& b) {
        for (const auto& [s, list] : marks)
            for (const auto& m : list) b.nand(s).SetByte(m[0], m[1], m[2], 0x00);
    };
    spec.faults = {Fault::Missing(4)};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    std::map<int, std::set<uint32_t>> bad = {{1, {2}}, {2, {4, 9}}, {3, {1}}, {4, {}}};
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (s == 4) return std::nullopt;
        for (uint32_t L = 0; L < 8; ++L)
            if (Skip(bad[s], L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;  // a marked block keeps its mark and nothing of the image
    });
    // By hand: host socket 3's block 1 is bad, so logical 1 lands on 2.
    EXPECT_EQ(r.Socket(3).Page(2, 0), ImagePage(spec, 1, 0));
    EXPECT_EQ(r.Socket(3).Page(1, 1)[1024], 0x00);
    EXPECT_FALSE(r.Failed(1));
    EXPECT_FALSE(r.Failed(2));
    EXPECT_FALSE(r.Failed(3));
}

// With "bad block detection" 0 the engine scans the factory marks instead: a mid-page
// mark byte means nothing and a factory bad block is skipped.
TEST(MidPageMarkJob, WithoutDetectionTheFactoryMarksCount) {
    JobSpec spec;
    spec.scheme = 0x122;
    spec.settings["bad block detection"] = 0;
    spec.image = PatternImage(spec.geometry, 8, 9);
    spec.selectBlocks = 8;
    spec.BadOf(2) = {3};
    spec.prepare = [](Bench& b) { b.nand(1).SetByte(2, 0, 1024, 0x00); };
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        for (uint32_t L = 0; L < 8; ++L)
            if (Skip(spec.BadOf(s), L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
}

// ---- HCC EFFS table page: 0xa6 ----

// The table's CRC, bit by bit as the file system computes it.
uint32_t HccCrc(const uint8_t* d, size_t n) {
    uint32_t reg = 1;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) {
            const uint32_t bit = (d[i] >> k) & 1u;
            reg = ((reg ^ bit) & 1u) != 0 ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

// The check word: the XOR of (j + 1) * 0xFFFF over the set bits j of the little-endian
// 32-bit words in order.
uint32_t HccCheck(const uint8_t* d, size_t n) {
    uint32_t x = 0;
    for (size_t w = 0; w < n / 4; ++w) {
        const uint32_t word = uint32_t(d[4 * w]) | uint32_t(d[4 * w + 1]) << 8 | uint32_t(d[4 * w + 2]) << 16 |
                              uint32_t(d[4 * w + 3]) << 24;
        for (uint32_t k = 0; k < 32; ++k)
            if (((word >> k) & 1u) != 0) x ^= uint32_t((32 * w + k + 1) * 0xFFFFull);
    }
    return x;
}

TEST(HccCodes, TheWorkedExamples) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    EXPECT_EQ(HccCrc(abc, 3), 0x03794644u);
    const std::vector<uint8_t> zero(2048, 0);
    EXPECT_EQ(HccCheck(zero.data(), zero.size()), 0u);
}

Page HccTablePage(const std::set<uint32_t>& bad) {
    Page p(kPageBytes, 0xFF);
    const uint8_t head[] = {0x42, 0x23, 0x1A, 0xBB}, tail[] = {0x53, 0x74, 0x98, 0x78};
    std::copy(std::begin(head), std::end(head), p.begin());
    p[8] = uint8_t(bad.size());
    p[9] = uint8_t(bad.size() >> 8);
    size_t i = 10;
    for (uint32_t b : bad) {
        p[i++] = uint8_t(b);
        p[i++] = uint8_t(b >> 8);
    }
    const uint32_t crc = HccCrc(p.data() + 8, 2040);
    for (int k = 0; k < 4; ++k) p[4 + k] = uint8_t(crc >> (8 * k));
    const uint32_t check = HccCheck(p.data(), 2048);
    for (int k = 0; k < 4; ++k) p[2052 + k] = uint8_t(check >> (8 * k));
    std::copy(std::begin(tail), std::end(tail), p.begin() + 2056);
    return p;
}

JobSpec TableJob(uint32_t id) {
    JobSpec spec;
    spec.scheme = id;
    spec.image = ImageWithFullBlock0(spec.geometry, 8, 13);
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3, 9, 700};
    spec.BadOf(3) = {1};
    spec.BadOf(4) = {2, 5, 6, 1023};
    spec.selectBlocks = 8;
    return spec;
}

TEST(HccEffsJob, TheLastPageOfBlockZeroIsEachSocketsTablePage) {
    const JobSpec spec = TableJob(0xa6);
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        if (blk == 0 && p == 63) return HccTablePage(spec.BadOf(s));
        for (uint32_t L = 0; L < 8; ++L)
            if (Skip(spec.BadOf(s), L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
    // By hand: no bad blocks gives count 0 and 0xFF from byte 10 on.
    const Page none = r.Socket(1).Page(0, 63);
    EXPECT_EQ(none[8], 0);
    EXPECT_EQ(none[9], 0);
    EXPECT_EQ(none[10], 0xFF);
}

// ---- Block-map page: 0xf7 ----

TEST(SkipBbtJob, BlockZeroIsTheBlockMapAndTheEndBlockEndsTheJob) {
    JobSpec spec = TableJob(0xf7);
    spec.selectBlocks = 0;
    spec.settings["Special partition end block"] = 6;
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& bad = spec.BadOf(s);
        if (blk == 0) {
            Page page(kPageBytes, 0xFF);
            if (p != 0) return page;
            const uint32_t entries = 1004 - uint32_t(bad.size());
            for (uint32_t i = 0; i < entries; ++i) {
                const uint32_t b = Skip(bad, i);
                page[2 * i] = uint8_t(b >> 8);
                page[2 * i + 1] = uint8_t(b);
            }
            return page;
        }
        // Logical blocks 1..5 only: the end block takes 6 and above out.
        for (uint32_t L = 1; L < 6; ++L)
            if (Skip(bad, L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
    // By hand: three bad blocks leave 1001 entries; entry 3 of host socket 2 is 4.
    const Page map = r.Socket(2).Page(0, 0);
    EXPECT_EQ(map[6], 0x00);
    EXPECT_EQ(map[7], 0x04);
    EXPECT_EQ(map[2 * 1000 + 1], uint8_t(Skip(spec.BadOf(2), 1000)));
    EXPECT_EQ(map[2 * 1001], 0xFF);
}

}  // namespace
