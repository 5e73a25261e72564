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
#include "support/DpsReference.h"
#include "support/ReplacementOracle.h"
#include "tests/codecs/ReferenceBch.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
// The page a scheme wrote at (host socket, block, page), or nothing: the factory state.
using Want = std::function<std::optional<Page>(int s, uint32_t blk, uint32_t page)>;

constexpr uint32_t kPageBytes = 2112;

Page ImagePage(const JobSpec& spec, uint32_t L, uint32_t p) {
    const size_t bytes = spec.geometry.PageBytes();
    const size_t at = (size_t{L} * spec.geometry.pagesPerBlock + p) * bytes;
    if (at + bytes > spec.image.size()) return Page(bytes, 0xFF);
    return Page(spec.image.begin() + long(at), spec.image.begin() + long(at + bytes));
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


// ---- Boot-area layouts: 0x86 (i.MX31), 0xb1 (i.MX51 4K pages) ----

// A 64-block device allowing 8 bad blocks: data 0..51, reserve 52..59, boot area 60..63.
constexpr uint32_t kBootDevBlocks = 64, kBootMax = 8, kBootReserve = 52, kBootTop = 60;

// Entry i of the boot structure, with its data offset moved past the first sector's spare
// bytes above byte 512.
uint32_t BootEntry(uint32_t i, uint32_t shift) {
    const uint32_t at = 96 + 48 * i;
    return at > 512 ? at + shift : at;
}

struct BootEntryCase {
    uint32_t index, key, block;
};
// In use: 0, 3 (key 0), 8 (at 480, read at 484/488), 9 (shifted), 14 (in the boot area),
// 15 (the reserve: unmapped); 12 and every other entry not in use, with blocks the scheme
// must leave alone (one beyond the device).
const std::vector<BootEntryCase> kBootEntries = {
    {0, 1, 5}, {3, 0, 20}, {8, 3, kBootReserve}, {9, 4, 40}, {12, 0xFF, 7}, {14, 6, 62}, {15, 5, 57}};

// The image: pattern data, the boot structure at the start of logical block 60 with the
// entries above (keys 0xFF elsewhere, block 0x12345).
std::vector<uint8_t> BootImage(const Geometry& g, uint32_t shift, uint32_t tableBlock = 0) {
    std::vector<uint8_t> img = PatternImage(g, kBootDevBlocks, 11);
    uint8_t* area = img.data() + size_t{kBootTop} * g.BlockBytes();
    const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::copy_n(sig, 4, area);
    for (uint32_t i = 0; i < 16; ++i) {
        StoreLE32(area + BootEntry(i, shift) + 4, 0xFF);
        StoreLE32(area + BootEntry(i, shift) + 8, 0x12345);
    }
    for (const BootEntryCase& e : kBootEntries) {
        StoreLE32(area + BootEntry(e.index, shift) + 4, e.key);
        StoreLE32(area + BootEntry(e.index, shift) + 8, e.block);
    }
    if (tableBlock != 0) {  // entry 10 names the table block, entry 11 ends the run with 0
        StoreLE32(area + BootEntry(10, shift) + 8, tableBlock);
        StoreLE32(area + BootEntry(11, shift) + 8, 0);
    }
    return img;
}

JobSpec BootJob(uint32_t id, const Geometry& g, uint32_t shift) {
    JobSpec spec;
    spec.name = "boot area";
    spec.scheme = id;
    spec.geometry = g;
    spec.settings["BB: max allowed"] = kBootMax;
    spec.image = BootImage(g, shift);
    // 1: none; 2: one among the top four; 3: in the reserve and below; 4: two in the top.
    spec.BadOf(2) = {3, 61};
    spec.BadOf(3) = {10, 20, 57};
    spec.BadOf(4) = {5, 62, 63};
    return spec;
}

// Where socket `bad` has logical block L: the skip below the allowance, the r-th highest
// good block for L = 63 - r, nothing in between.
uint32_t BootPlace(const std::set<uint32_t>& bad, uint32_t L) {
    if (L >= kBootTop) return dpsref::NthGoodFromTop(kBootDevBlocks - L, kBootDevBlocks, bad);
    if (L >= kBootDevBlocks - kBootMax) return 0xFFFFFFFFu;
    return dpsref::NthGoodFromBottom(L, bad);
}

// The controller's spare code over s0..s2 from its definition.
std::array<uint8_t, 2> SpareCode(const uint8_t* s) {
    auto par = [](unsigned v) { return static_cast<unsigned>(__builtin_popcount(v) & 1); };
    const unsigned all = s[0] ^ s[1] ^ s[2];
    const unsigned cols[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    unsigned v = par(s[0] ^ s[1]) | par(s[2]) << 1;
    for (unsigned j = 0; j < 6; ++j) v |= par(all & cols[j]) << (2 + j);
    v |= par(s[0] ^ s[2]) << 8 | par(s[1]) << 9;
    v = ~v & 0x3FF;
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// The boot-area copy of a socket: the image's first `pages` pages of block 60, its common
// fields and entries patched.
Page BootCopy(const JobSpec& spec, int s, uint32_t pages, uint32_t shift) {
    const std::set<uint32_t>& bad = spec.BadOf(s);
    Page a;
    for (uint32_t p = 0; p < pages; ++p) {
        const Page page = ImagePage(spec, kBootTop, p);
        a.insert(a.end(), page.begin(), page.end());
    }
    StoreLE32(&a[52], BootPlace(bad, kBootReserve));
    StoreLE32(&a[68], static_cast<uint32_t>(bad.size()));
    for (const BootEntryCase& e : kBootEntries)
        if (e.key != 0xFF) StoreLE32(&a[BootEntry(e.index, shift) + 8], BootPlace(bad, e.block));
    return a;
}

Page Mx31Copy(const JobSpec& spec, int s) {
    Page a = BootCopy(spec, s, 8, 16);
    for (uint32_t q = 0; q < 12; ++q) {
        uint8_t* sec = &a[528 * q];
        const auto data = dpsref::SectorCode(sec);
        std::copy(data.begin(), data.end(), sec + 518);
        const auto spare = SpareCode(sec + 512);
        std::copy(spare.begin(), spare.end(), sec + 521);
    }
    return a;
}

// `firstUnwritten`: the first block of the reserve that is not written.
Want BootWant(const JobSpec& spec, uint32_t areaPages, uint32_t firstUnwritten,
              const std::function<Page(int)>& copy) {
    auto copies = std::make_shared<std::map<int, Page>>();
    return [&spec, areaPages, firstUnwritten, copy, copies](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& bad = spec.BadOf(s);
        for (uint32_t L = 0; L < kBootDevBlocks; ++L) {
            if (L >= firstUnwritten && L < kBootTop) continue;
            if (BootPlace(bad, L) != blk) continue;
            if (L < kBootTop || p >= areaPages) return ImagePage(spec, L, p);
            if (copies->count(s) == 0) (*copies)[s] = copy(s);
            const size_t n = spec.geometry.PageBytes();
            const Page& a = copies->at(s);
            return Page(a.begin() + long(p * n), a.begin() + long((p + 1) * n));
        }
        return std::nullopt;
    };
}

TEST(Mx31BootAreaJob, EverySocketGetsItsPatchedAreaOnItsFourHighestGoodBlocks) {
    Geometry g;
    g.blocks = kBootDevBlocks;
    g.pagesPerBlock = 32;
    const JobSpec spec = BootJob(0x86, g, 16);
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    ExpectDevices(spec, r, BootWant(spec, 8, kBootReserve, [&](int s) { return Mx31Copy(spec, s); }));
    // By hand: without bad blocks offset 52 holds 52 itself and 68 holds 0; entry 15 (the
    // reserve) is 0xFFFFFFFF, entry 12 keeps its 7.
    const Page none = r.Socket(1).Page(60, 0);
    EXPECT_EQ(LoadLE32(&none[52]), 52u);
    EXPECT_EQ(LoadLE32(&none[68]), 0u);
    EXPECT_EQ(LoadLE32(&none[488]), 52u);
    EXPECT_EQ(LoadLE32(&none[96 + 48 * 15 + 16 + 8]), 0xFFFFFFFFu);
    EXPECT_EQ(LoadLE32(&none[96 + 48 * 12 + 16 + 8]), 7u);
    // Bad 61 moves logical 61 and 60 one block down; bad 3 moves offset 52 to 53.
    const Page moved = r.Socket(2).Page(59, 0);
    EXPECT_EQ(LoadLE32(&moved[0]), 0x400DB1B1u);
    EXPECT_EQ(LoadLE32(&moved[52]), 53u);
    EXPECT_EQ(LoadLE32(&moved[96 + 48 * 14 + 16 + 8]), 62u);
    EXPECT_TRUE(r.Socket(2).Erased(61, 0) || spec.BadOf(2).count(61) != 0);
    // A bad block below the area does not move it (socket 3: logical 60 on 60).
    EXPECT_EQ(LoadLE32(&r.Socket(3).Page(60, 0)[68]), 3u);
}

TEST(Mx51BootAreaJob, AreaFieldsCodesAndEachSocketsTablePage) {
    Geometry g;
    g.mainBytes = 4096;
    g.spareBytes = 224;
    g.blocks = kBootDevBlocks;
    g.pagesPerBlock = 32;
    JobSpec spec = BootJob(0xb1, g, 26);
    constexpr uint32_t kTable = 30;
    spec.image = BootImage(g, 26, kTable);
    // The table page in the image: "BADT", another device's list of 2 blocks.
    uint8_t* table = spec.image.data() + size_t{kTable} * g.BlockBytes();
    std::copy_n("BADT", 4, table);
    StoreLE32(table + 4, 2);
    StoreLE32(table + 8, 100);
    StoreLE32(table + 12, 200);
    // Host socket 3's device is named by the table page: keep it as the image has it.
    spec.BadOf(3) = {};
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    const codectest::Poly gen = codectest::RefGenerator(13, 0x201B, 8);
    auto mx51Copy = [&](int s) {
        Page a = BootCopy(spec, s, 4, 26);
        const uint8_t f40[4] = {0x02, 0x00, 0x00, 0xCB};
        std::copy_n(f40, 4, &a[40]);
        StoreLE32(&a[56], 1);
        StoreLE32(&a[60], 1);
        for (uint32_t q = 0; q < 2; ++q) {
            const codectest::Bytes unit(a.begin() + 538 * q, a.begin() + 538 * q + 524);
            const codectest::Bytes ecc = codectest::ImxReference(unit, gen, 14);
            std::copy(ecc.begin(), ecc.end(), a.begin() + 538 * q + 524);
        }
        return a;
    };
    // Block 52 keeps the host's selection: it is written.
    const Want area = BootWant(spec, 4, kBootReserve + 1, mx51Copy);
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& bad = spec.BadOf(s);
        if (p == 0 && blk == BootPlace(bad, kTable)) {
            Page t = ImagePage(spec, kTable, 0);
            StoreLE32(&t[4], static_cast<uint32_t>(bad.size()));
            uint32_t i = 0;
            for (uint32_t b : bad) StoreLE32(&t[8 + 4 * i++], b);  // listed in ascending order
            const codectest::Bytes ecc = codectest::ImxReference(codectest::Bytes(t.begin(), t.begin() + 524), gen, 14);
            std::copy(ecc.begin(), ecc.end(), t.begin() + 524);
            return t;
        }
        return area(s, blk, p);
    });
    // By hand: the table page of host socket 2 lists 3 and 61; socket 1 gets count 0.
    const Page t2 = r.Socket(2).Page(BootPlace(spec.BadOf(2), kTable), 0);
    EXPECT_EQ(LoadLE32(&t2[4]), 2u);
    EXPECT_EQ(LoadLE32(&t2[8]), 3u);
    EXPECT_EQ(LoadLE32(&t2[12]), 61u);
    EXPECT_EQ(LoadLE32(&r.Socket(1).Page(kTable, 0)[4]), 0u);
}

TEST(Mx51BootAreaJob, ATablePageWithoutItsSignatureFailsTheSocketOnce) {
    Geometry g;
    g.mainBytes = 4096;
    g.spareBytes = 224;
    g.blocks = kBootDevBlocks;
    g.pagesPerBlock = 32;
    JobSpec spec = BootJob(0xb1, g, 26);
    spec.image = BootImage(g, 26, 30);
    spec.selectBlocks = 0;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    uint32_t lines = 0;
    for (const std::string& l : r.eventLog) lines += l.find("BBT Signature is not correct in SKT") != std::string::npos;
    EXPECT_EQ(lines, 3u);  // host sockets 2, 3 and 4 have bad blocks, each once
    EXPECT_FALSE(r.Failed(1));
    for (int s = 2; s <= 4; ++s) EXPECT_TRUE(r.Failed(s)) << s;
}

// "Bad Block Marker Offset" 2 with "Special BB Mark Valid": the mark table marks spare
// bytes 0 and 2 (both must be set): host socket 1's block 20 has both, socket 2's block
// 30 byte 2 only.
TEST(Mx51BootAreaJob, TheMarkTableMarksTheSpareByteTheOffsetNames) {
    Geometry g;
    g.mainBytes = 4096;
    g.spareBytes = 224;
    g.blocks = kBootDevBlocks;
    g.pagesPerBlock = 32;
    JobSpec spec = BootJob(0xb1, g, 26);
    spec.bad = {};
    spec.settings["Special BB Mark Valid"] = 1;
    spec.settings["Bad Block Marker Offset"] = 2;
    for (uint32_t p = 0; p < 2; ++p) {
        spec.spares.push_back(SpareBytes{1, 20, p, 0, {0x00, 0xFF, 0x00}});
        spec.spares.push_back(SpareBytes{2, 30, p, 2, {0x00}});
    }
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    // Host socket 1 counts one bad block, and logical 20 moved to 21 there.
    EXPECT_EQ(LoadLE32(&r.Socket(1).Page(60, 0)[68]), 1u);
    EXPECT_EQ(LoadLE32(&r.Socket(2).Page(60, 0)[68]), 0u);
    EXPECT_EQ(r.Socket(1).Page(21, 1), ImagePage(spec, 20, 1));
}

// ---- Refusals of the boot-area layouts ----

struct BootRefusal {
    const char* name;
    uint32_t id;
    std::function<void(JobSpec&)> change;
    uint32_t code;
    std::string text;  // "" for no text
};
void PrintTo(const BootRefusal& r, std::ostream* os) { *os << r.name; }

class BootRefusalJob : public ::testing::TestWithParam<BootRefusal> {};

TEST_P(BootRefusalJob, OneErrorReport) {
    const BootRefusal& row = GetParam();
    Geometry g;
    g.blocks = kBootDevBlocks;
    g.pagesPerBlock = 32;
    if (row.id == 0xb1) {
        g.mainBytes = 4096;
        g.spareBytes = 224;
    }
    JobSpec spec = BootJob(row.id, g, row.id == 0xb1 ? 26 : 16);
    spec.bad = {};
    row.change(spec);
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "" : r.ErrorTexts().back());
    EXPECT_EQ(r.errors[0].code, row.code);
    EXPECT_EQ(r.errors[0].text, row.text);
}

void SetBootWord(JobSpec& spec, uint32_t offset, uint32_t v) {
    StoreLE32(spec.image.data() + size_t{kBootTop} * spec.geometry.BlockBytes() + offset, v);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, BootRefusalJob,
    ::testing::Values(
        BootRefusal{"Mx31WrongSignature", 0x86, [](JobSpec& s) { SetBootWord(s, 0, 0x400DB1B0); }, 40, ""},
        BootRefusal{"Mx31EntryBeyondDevice", 0x86, [](JobSpec& s) { SetBootWord(s, BootEntry(3, 16) + 8, 64); }, 553,
                    "Invalid block number in boot area entry"},
        BootRefusal{"Mx31SmallWorkspace", 0x86,
                    [](JobSpec& s) { s.prepare = [](Bench& b) { b.host().SetWorkspace(84479); }; }, 545,
                    "Work Space not large enough, check Database !!!"},
        BootRefusal{"Mx31ImageShort", 0x86,
                    [](JobSpec& s) { s.image.resize(size_t{kBootTop} * s.geometry.BlockBytes()); },
                    40, ""},
        BootRefusal{"Mx31MarkOffsetOnA16BitDevice", 0x86,
                    [](JobSpec& s) {
                        s.geometry.busWidth = 16;
                        s.settings["Bad Block Marker Offset"] = 1;
                    },
                    553, "Invalid setting for \"BB Marker Offset\""},
        BootRefusal{"Mx51ThisDevice", 0xb1,
                    [](JobSpec& s) {
                        s.geometry = Geometry{};
                        s.image = PatternImage(s.geometry, 4, 1);
                    },
                    40, ""},
        BootRefusal{"Mx51WrongSignature", 0xb1, [](JobSpec& s) { SetBootWord(s, 0, 0); }, 40, ""},
        BootRefusal{"Mx51EntryBeyondDevice", 0xb1, [](JobSpec& s) { SetBootWord(s, BootEntry(9, 26) + 8, 99); }, 553,
                    "Invalid block number in boot area entry"},
        BootRefusal{"Mx51SmallWorkspace", 0xb1,
                    [](JobSpec& s) { s.prepare = [](Bench& b) { b.host().SetWorkspace(86399); }; }, 545,
                    "Work Space not large enough, check Database !!!"},
        BootRefusal{"Mx51MarkOffsetOnAnotherPage", 0xb1,
                    [](JobSpec& s) {
                        s.geometry.busWidth = 16;  // 2048 words a page
                        s.settings["Bad Block Marker Offset"] = 2;
                    },
                    553, "Invalid setting for \"BB Marker Offset\""},
        BootRefusal{"Mx51MarkOffsetPastTheTable", 0xb1,
                    [](JobSpec& s) {
                        s.settings["Special BB Mark Valid"] = 1;
                        s.settings["Bad Block Marker Offset"] = 199;
                    },
                    553, "Unexpected setting for Bad Block Marker Offset"},
        BootRefusal{"Mx51ListAboveThePage", 0xb1,
                    [](JobSpec& s) {
                        // 160 blocks leave room for the reserve; the area moves to block 156.
                        const std::vector<uint8_t> small = s.image;
                        s.geometry.blocks = 160;
                        s.image = PatternImage(s.geometry, 160, 2);
                        const size_t block = s.geometry.BlockBytes();
                        std::copy_n(small.begin() + long(kBootTop * block), block, s.image.begin() + long(156 * block));
                        s.settings["BB: max allowed"] = 130;
                    },
                    553,
                    "Unexpected setting for BB: max allowed"}),
    [](const auto& info) { return std::string(info.param.name); });


// ---- i.MX51 2K-page partitions and tables: 0xc5 ----

// A 64-block device (32 pages a block) allowing 8 bad blocks; partitions in bytes of
// 32 x 2048: 0..15 with 10 blocks of data (the length rounds up), 20..39 full.
constexpr uint32_t kImxBlockBytes = 32 * 2048;

JobSpec Imx51TableJob() {
    JobSpec spec;
    spec.name = "imx51 2k";
    spec.scheme = 0xc5;
    spec.geometry.blocks = 64;
    spec.geometry.pagesPerBlock = 32;
    spec.settings["BB: max allowed"] = 8;
    spec.settings["SMP Partition Number"] = 2;
    spec.settings["SMP Partition 1 Start"] = 0;
    spec.settings["SMP Partition 1 End"] = 16 * kImxBlockBytes - 1;
    spec.settings["SMP Partition 1 Length"] = 10 * kImxBlockBytes - 100;
    spec.settings["SMP Partition 2 Start"] = 20 * kImxBlockBytes;
    spec.settings["SMP Partition 2 End"] = 40 * kImxBlockBytes - 1;
    spec.settings["SMP Partition 2 Length"] = 20 * kImxBlockBytes;
    spec.image = PatternImage(spec.geometry, 64, 21);
    spec.BadOf(2) = {5, 6};
    spec.BadOf(3) = {63};
    spec.BadOf(4) = {12, 45, 62};
    return spec;
}

// The table page of a socket with these bad blocks, from the format: the bitmap, the
// signature with version 1, the BCH-4 code of bytes 0..519 from the reference.
Page Imx51TablePage(const std::set<uint32_t>& bad, bool main) {
    Page p(kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
    const char* sig = main ? "Bbt0" : "1tbB";
    std::copy(sig, sig + 4, p.begin() + 512);
    p[516] = 0x01;
    static const codectest::Poly gen = codectest::RefGenerator(13, 0x201B, 4);
    const codectest::Bytes ecc = codectest::ImxReference(codectest::Bytes(p.begin(), p.begin() + 520), gen, 8);
    std::copy(ecc.begin(), ecc.end(), p.begin() + 520);
    return p;
}

TEST(Imx51TableJob, DataPerPartitionAndBothTablesOnTheTwoHighestGoodBlocks) {
    const JobSpec spec = Imx51TableJob();
    const JobResult r = RunJob(spec);
    ExpectCleanRun(spec, r);
    auto data = [](uint32_t L) { return L < 10 || (L >= 16 && L < 40); };  // 16..19: the host's selection
    ExpectDevices(spec, r, [&](int s, uint32_t blk, uint32_t p) -> std::optional<Page> {
        const std::set<uint32_t>& bad = spec.BadOf(s);
        for (uint32_t t = 0; t < 2; ++t)
            if (blk == dpsref::NthGoodFromTop(t + 1, 64, bad))
                return p == 0 ? Imx51TablePage(bad, t == 0) : ImagePage(spec, 63 - t, p);
        for (uint32_t L = 0; L < 56; ++L)
            if (data(L) && Skip(bad, L) == blk) return ImagePage(spec, L, p);
        return std::nullopt;
    });
    // By hand: bad 5 and 6 give byte 1 = 0xC3; socket 3's main table is on 62.
    EXPECT_EQ(r.Socket(2).Page(63, 0)[1], 0xC3);
    EXPECT_EQ(r.Socket(2).Page(63, 0)[0], 0xFF);
    EXPECT_EQ(r.Socket(3).Page(62, 0)[512], 'B');
    EXPECT_EQ(r.Socket(3).Page(61, 0)[512], '1');
}

TEST(Imx51TableJob, ADataBlockOnATableBlockFailsTheSocket) {
    JobSpec spec = Imx51TableJob();
    // One partition of 56 data blocks: eight bad blocks push logical 55 onto block 63.
    spec.settings["SMP Partition Number"] = 1;
    spec.settings["SMP Partition 1 End"] = 56 * kImxBlockBytes - 1;
    spec.settings["SMP Partition 1 Length"] = 56 * kImxBlockBytes;
    spec.bad = {};
    spec.BadOf(2) = {1, 2, 3, 4, 5, 6, 7, 8};
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(HasLine(r, "Not enough good blocks for data and tables on DUT2"));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 2) << s;
}

struct Imx51Refusal {
    const char* name;
    std::map<std::string, uint32_t> settings;
    uint32_t blocks;
    std::string error;
};
void PrintTo(const Imx51Refusal& r, std::ostream* os) { *os << r.name; }

class Imx51RefusalJob : public ::testing::TestWithParam<Imx51Refusal> {};

TEST_P(Imx51RefusalJob, OneErrorReport) {
    JobSpec spec = Imx51TableJob();
    spec.bad = {};
    for (const auto& [k, v] : GetParam().settings) spec.settings[k] = v;
    if (GetParam().blocks != 0) {
        spec.geometry.blocks = GetParam().blocks;
        spec.image = PatternImage(spec.geometry, 4, 1);
    }
    spec.ops = {Op::PowerUp, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Imx51RefusalJob,
    ::testing::Values(Imx51Refusal{"EndBelowOneBlock", {{"SMP Partition 1 End", kImxBlockBytes - 2}}, 0,
                                   "553: Partition End Address exceeds device size."},
                      Imx51Refusal{"EndBeyondDevice", {{"SMP Partition 2 End", 65 * kImxBlockBytes - 1}}, 0,
                                   "553: Partition End Address exceeds device size."},
                      Imx51Refusal{"SeventeenPartitions", {{"SMP Partition Number", 17}}, 0,
                                   "553: Unexpected setting for SMP Partition Number"},
                      Imx51Refusal{"BitmapPastByte512", {}, 2049, "553: Device too large for the bad block table page"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
