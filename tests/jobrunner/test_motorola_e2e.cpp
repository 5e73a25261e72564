// Motorola NAND (0xae) end to end on a 64-block FMND1G08U3B (R = 20, the whole device as
// image, so T = 44 and the pool is 39 .. 63): the five table blocks on every socket
// against pages built here (2-bit table, remap entries, even/odd Hamming codes computed by
// definition, markers), the replaced blocks, the pool left unprogrammed; the set-up
// errors; the special mark table at offset 2. Then the whole 1024-block device (T = 1004,
// pool 999 ..), every page of every socket against the device built here.
#include <gtest/gtest.h>

#include <cstring>

#include "RunnerRows.h"
#include "include/ByteOrder.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
constexpr uint32_t kMotorola = 0xAE;
constexpr uint32_t kBlocks = 64;
constexpr uint32_t kR = 20;
constexpr uint32_t kT = kBlocks - kR;           // 44
constexpr uint32_t kPool = kBlocks - kR - 5;    // 39

Geometry Device() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

// byte 0 = LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0, byte 1 the odd terms, byte 2 = LP17 LP15 LP13
// LP11 LP16 LP14 LP12 LP10, from parities taken bit by bit.
std::array<uint8_t, 3> EvenOdd(const uint8_t* d) {
    int lp[18] = {}, cp[6] = {};
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 8; ++j)
            if ((d[i] >> j) & 1) {
                for (int k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= 1;
                for (int m = 0; m < 3; ++m) cp[2 * m + ((j >> m) & 1)] ^= 1;
            }
    const auto bits = [](std::initializer_list<int> v) {
        uint8_t b = 0;
        for (int x : v) b = uint8_t((b << 1) | x);
        return b;
    };
    return {bits({lp[8], lp[6], lp[4], lp[2], lp[0], cp[4], cp[2], cp[0]}),
            bits({lp[9], lp[7], lp[5], lp[3], lp[1], cp[5], cp[3], cp[1]}),
            bits({lp[17], lp[15], lp[13], lp[11], lp[16], lp[14], lp[12], lp[10]})};
}

Page Finish(Page p, const char* marker) {
    for (int u = 0; u < 4; ++u) {
        const auto c = EvenOdd(&p[512 * size_t(u)]);
        std::memcpy(&p[2048 + 40 + 3 * size_t(u)], c.data(), 3);
    }
    p[2049] = 0x00;
    std::memcpy(&p[2108], marker, 4);
    return p;
}

Page BbtPage(const std::set<uint32_t>& bad, const char* marker) {
    Page p(2112, 0xFF);
    for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
    return Finish(p, marker);
}

Page RemapPage(const std::map<uint32_t, uint32_t>& repl, const char* marker, uint32_t pool = kPool) {
    Page p(2112, 0xFF);
    for (auto [b, r] : repl) StoreLE16(&p[2 * b], uint16_t(r - pool));
    return Finish(p, marker);
}

Page ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const size_t bytes = spec.geometry.PageBytes();
    const size_t at = (size_t{block} * spec.geometry.pagesPerBlock + page) * bytes;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + bytes)};
}

struct SocketCase {
    std::set<uint32_t> bad;
    std::map<uint32_t, uint32_t> repl;  // main-area bad block -> pool block
    std::array<uint32_t, 5> tables;     // physical blocks of logical T-5 .. T-1
};

// Host socket 1: bad 7 -> 39; 2: bad 7 and 39 -> 40; 3: bad 63, tables one lower; 4: none.
const std::array<SocketCase, 4> kSockets = {{
    {{7}, {{7, 39}}, {63, 62, 61, 60, 59}},
    {{7, 39}, {{7, 40}}, {63, 62, 61, 60, 59}},
    {{63}, {}, {62, 61, 60, 59, 58}},
    {{}, {}, {63, 62, 61, 60, 59}},
}};

JobSpec Job() {
    JobSpec spec;
    spec.name = "motorola";
    spec.geometry = Device();
    spec.scheme = kMotorola;
    spec.settings = {{"BB: max allowed", kR}};
    spec.image = PatternImage(spec.geometry, kBlocks, 17);
    spec.windowBlocks = 64;
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = kSockets[size_t(h - 1)].bad;
    return spec;
}

void ExpectSocket(const JobResult& r, const JobSpec& spec, int h, const SocketCase& c) {
    SCOPED_TRACE("host socket " + std::to_string(h));
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (int k = 0; k < 5; ++k) {
        const uint32_t blk = c.tables[size_t(k)];
        const Page want = k < 3 ? BbtPage(c.bad, markers[k]) : RemapPage(c.repl, markers[k]);
        EXPECT_EQ(r.Socket(h).Page(blk, 0), want) << "table " << markers[k];
        EXPECT_TRUE(r.Socket(h).Page(blk, 1) == Page(2112, 0xFF)) << "table " << markers[k];
    }
    for (uint32_t l = 0; l + 5 < kT; ++l) {
        const auto it = c.repl.find(l);
        const uint32_t p = it != c.repl.end() ? it->second : l;
        EXPECT_EQ(r.Socket(h).Page(p, 5), ImagePage(spec, l, 5)) << "logical " << l;
    }
    // The pool's other blocks hold nothing.
    std::set<uint32_t> used(c.tables.begin(), c.tables.end());
    for (auto [b, p] : c.repl) used.insert(p);
    for (uint32_t b = kPool; b < kBlocks; ++b) {
        if (used.count(b) == 0 && c.bad.count(b) == 0) {
            EXPECT_TRUE(r.Socket(h).Erased(b, 0)) << "pool block " << b;
        }
    }
}

class MotorolaJob : public ::testing::TestWithParam<Path> {};

TEST_P(MotorolaJob, TablesReplacementsAndPoolOnFourSockets) {
    JobSpec spec = Job();
    spec.path = GetParam();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (int h = 1; h <= 4; ++h) ExpectSocket(r, spec, h, kSockets[size_t(h - 1)]);
    // The worked remap entry: bad 7 on pool index 0 at bytes 14, 15.
    const Page remap = r.Socket(1).Page(59, 0);
    EXPECT_EQ(remap[14], 0x00);
    EXPECT_EQ(remap[15], 0x00);
    EXPECT_EQ(r.Socket(1).Page(63, 0)[1], 0x3F);  // block 7: bits 6, 7 of byte 1 cleared
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, MotorolaJob, ::testing::ValuesIn(kAllPaths),
                         [](const auto& info) { return PathName(info.param); });

TEST(MotorolaJobs, TwentyBadBlocksSeveralInThePool) {
    JobSpec spec = Job();
    SocketCase c;
    // 14 in the main area, 6 in the pool (39, 41, 43, 60, 62, 63).
    c.bad = {1, 2, 3, 5, 8, 13, 21, 22, 23, 30, 31, 34, 37, 38, 39, 41, 43, 60, 62, 63};
    uint32_t next = kPool;
    for (uint32_t b : c.bad) {
        if (b >= kPool) continue;
        while (c.bad.count(next) != 0) ++next;
        c.repl[b] = next++;
    }
    c.tables = {61, 59, 58, 57, 56};
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = h == 2 ? c.bad : std::set<uint32_t>{};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(c.repl.at(38), 55u);  // the last replacement stays below the tables
    ExpectSocket(r, spec, 2, c);
}

TEST(MotorolaJobs, MarksAtOffsetTwoNeedBothPositions) {
    JobSpec spec = Job();
    spec.settings["Special BB Mark Valid"] = 1;
    spec.settings["Bad Block Marker Offset"] = 2;
    for (int h = 1; h <= 4; ++h) spec.BadOf(h) = {};
    // Block 9 of host socket 1 marked at spare bytes 0 and 2 is bad; block 11 marked only
    // at byte 0 is not (both positions are ALL codes).
    spec.spares = {{1, 9, 0, 0, {0x00, 0xFF, 0x00}}, {1, 11, 0, 0, {0x00}}};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Skt1 bad blocks= < 1> 9,"), r.eventLog.end());
}

struct ErrorCase {
    const char* name;
    std::map<std::string, uint32_t> set;
    uint32_t imageBlocks;
    const char* text;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class MotorolaErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MotorolaErrors, SetUpRefused) {
    const ErrorCase& c = GetParam();
    JobSpec spec = Job();
    for (const auto& [k, v] : c.set) spec.settings[k] = v;
    spec.image = PatternImage(spec.geometry, c.imageBlocks, 17);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaErrors,
    ::testing::Values(ErrorCase{"ImageShortOfTheTables", {{"BB: max allowed", kBlocks - 4}}, kBlocks, "553: Image blks do not reach the table blocks"},
                      ErrorCase{"MarkerOffset63", {{"Bad Block Marker Offset", 63}}, kBlocks,
                                "553: Bad Block Marker Offset out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The whole device: 1024 blocks, R = 20, I = 1024, T = 1004, pool from 999 ----

constexpr uint32_t kFullBlocks = 1024;
constexpr uint32_t kFullT = kFullBlocks - kR;         // 1004
constexpr uint32_t kFullPool = kFullBlocks - kR - 5;  // 999
// Image blocks holding data (page 5 only; every other image page is 0xFF and, with "Skip
// Free Pages", left out): around the replaced block 7, the last main-area block and the
// five image blocks whose places the tables take.
constexpr uint32_t kDataBlocks[] = {0, 6, 7, 8, 998, 999, 1003};
// Pool blocks given junk before the job: the job must erase them.
constexpr uint32_t kJunkBlocks[] = {1004, 1010};

// Host socket 1: no bad block (tables on 1023 .. 1019); 2: bad 7 -> 999 (pool index 0);
// 3: bad 7 and 999, so 7 -> 1000 and 999 is only marked; 4: bad 1023, tables on 1022 .. 1018.
const std::array<SocketCase, 4> kFullSockets = {{
    {{}, {}, {1023, 1022, 1021, 1020, 1019}},
    {{7}, {{7, 999}}, {1023, 1022, 1021, 1020, 1019}},
    {{7, 999}, {{7, 1000}}, {1023, 1022, 1021, 1020, 1019}},
    {{1023}, {}, {1022, 1021, 1020, 1019, 1018}},
}};

JobSpec FullDeviceJob() {
    JobSpec spec;
    spec.name = "motorola-full";
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.scheme = kMotorola;
    spec.settings = {{"BB: max allowed", kR}, {"Skip Free Pages", 1}};
    const size_t pb = spec.geometry.PageBytes();
    spec.image.assign(size_t{kFullBlocks} * 64 * pb, 0xFF);
    const std::vector<uint8_t> data = PatternImage(spec.geometry, kFullBlocks / 64, 29);
    for (uint32_t b : kDataBlocks) {
        const size_t at = (size_t{b} * 64 + 5) * pb;
        std::copy_n(data.begin() + long(at % data.size()), pb, spec.image.begin() + long(at));
    }
    for (int h = 1; h <= 4; ++h) {
        spec.BadOf(h) = kFullSockets[size_t(h - 1)].bad;
        for (uint32_t b : kJunkBlocks) spec.spares.push_back({h, b, 0, 10, {0x00, 0x5A}});
    }
    spec.path = Path::Streaming;  // the word path's blank check would read 138 MB a socket by the byte
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return spec;
}

// The socket's device as the target leaves it: every page that is not all 0xFF.
std::map<uint32_t, Page> FullDevicePages(const JobSpec& spec, const SocketCase& c) {
    std::map<uint32_t, Page> want;
    const auto put = [&](uint32_t block, uint32_t page, Page p) { want[block * 64 + page] = std::move(p); };
    for (uint32_t l : kDataBlocks) {
        if (l >= kFullT - 5) continue;  // a table's place
        const auto it = c.repl.find(l);
        if (c.bad.count(l) != 0 && it == c.repl.end()) continue;
        put(it != c.repl.end() ? it->second : l, 5, ImagePage(spec, l, 5));
    }
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    // One bad-block table page (D / 4M = 1024 / 8192 rounded up); remap pages 2D / M = 1
    // plus one: the second is all 0xFF with its codes 00 00 00 and no marker.
    Page secondRemap(2112, 0xFF);
    std::fill_n(secondRemap.begin() + 2048 + 40, 12, uint8_t{0x00});
    for (int k = 0; k < 5; ++k) {
        const uint32_t blk = c.tables[size_t(k)];
        put(blk, 0, k < 3 ? BbtPage(c.bad, markers[k]) : RemapPage(c.repl, markers[k], kFullPool));
        if (k >= 3) put(blk, 1, secondRemap);
    }
    return want;
}

TEST(MotorolaFullDevice, EveryPageOfEverySocketHoldsTheDeviceBuiltHere) {
    const JobSpec spec = FullDeviceJob();
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    const Page erased(2112, 0xFF);
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const SocketCase& c = kFullSockets[size_t(h - 1)];
        const DeviceContents& dev = r.Socket(h);
        const std::map<uint32_t, Page> want = FullDevicePages(spec, c);
        for (const auto& [at, page] : want) EXPECT_EQ(dev.Page(at / 64, at % 64), page) << "block " << at / 64 << " page " << at % 64;
        int extra = 0;
        for (const auto& [at, page] : dev.pages) {
            if (want.count(at) != 0 || c.bad.count(at / 64) != 0 || page == erased) continue;
            if (++extra <= 5) ADD_FAILURE() << "block " << at / 64 << " page " << at % 64 << " holds data";
        }
        EXPECT_EQ(extra, 0);
    }
    // The worked values: bad 7 gives BBT byte 1 = 0x3F and remap entry 7 = pool index 0;
    // beside a bad 999 it takes index 1; 1023 bad is marked at byte 255, bits 6 and 7.
    EXPECT_EQ(r.Socket(2).Page(1023, 0)[1], 0x3F);
    EXPECT_EQ(r.Socket(2).Page(1020, 0)[14], 0x00);
    EXPECT_EQ(r.Socket(2).Page(1020, 0)[15], 0x00);
    EXPECT_EQ(r.Socket(3).Page(1019, 0)[14], 0x01);
    EXPECT_EQ(r.Socket(3).Page(1023, 0)[249], 0x3F);
    EXPECT_EQ(r.Socket(4).Page(1022, 0)[255], 0x3F);
    EXPECT_EQ(r.liveBuffers, 0u);
}

}  // namespace
