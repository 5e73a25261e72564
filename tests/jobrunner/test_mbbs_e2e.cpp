// "Multi bad block scheme multi partition style" (0xf3) end to end on a 64-block
// FMND1G08U3B, four sockets with different factory bad blocks: partition 0 fixed (blocks
// 1..6, four image blocks), partition 1 pairs (8..11), partitions 2 and 3 skip. Every page
// of every device against the placement worked out here; the blank check after the erase
// leaves out the sockets whose block is not written (a factory-bad block is not blank).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "RunnerRows.h"
#include "support/CaseName.h"
#include "support/PartitionJobChecks.h"
#include "support/SchemeNeeds.h"

using namespace jobrun;
using testsupport::Holder;
using testsupport::kNowhere;

namespace {

TEST(MbbsJob, FixedPairedAndSkippedPartitionsOnFourSockets) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 64;
    spec.scheme = 0xf3;
    // {Start, Length, Size}: data blocks 1..4, 8..11, 16..21, 30..33.
    spec.settings = testsupport::MbbsSettings({{1, 4, 6}, {8, 4, 4}, {16, 6, 10}, {30, 4, 8}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 64, 4);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {};
    spec.BadOf(2) = {3, 9};        // fixed 3 dropped, pair 8/9 dropped
    spec.BadOf(3) = {11, 17};  // pair 10/11 dropped; skip moves 17..
    spec.BadOf(4) = {2, 30};   // fixed 2 dropped; skip moves 30..
    spec.ops = {Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::BlankCheck), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        Holder holder;
        for (uint32_t L : {1u, 2u, 3u, 4u})
            if (bad.count(L) == 0) holder[L] = L;
        for (uint32_t first : {8u, 10u})
            if (bad.count(first) == 0 && bad.count(first + 1) == 0) holder[first] = first, holder[first + 1] = first + 1;
        const std::vector<testsupport::PartitionRange> skip = {{16, 25, 6}, {30, 37, 4}};
        for (uint32_t L = 16; L < 34; ++L) {
            const int64_t b = testsupport::PlaceInPartitions(skip, bad, L);
            if (b != kNowhere) holder[uint32_t(b)] = L;
        }
        testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder);
    }
    // Host socket 3: logical 16..21 on 16, 18..22; host socket 4: logical 30..33 on 31..34.
    EXPECT_EQ(r.Socket(3).Page(22, 5), testsupport::ImagePage(spec, 21, 5));
    EXPECT_EQ(r.Socket(4).Page(34, 5), testsupport::ImagePage(spec, 33, 5));
    EXPECT_EQ(r.liveBuffers, 0u);
}

}  // namespace

namespace {

// The 4-bit BCH check bytes of a 512-byte sector, bit by bit: the remainder of m(x) x^52
// by the generator 0x1_0381_A10B_DA2D_8F (x^52 + the 52 bits below), most significant bit
// first, then 12 zero bits.
std::array<uint8_t, 8> Bch4(const uint8_t* data) {
    constexpr uint64_t kGen = 0x381A10BDA2D8Full;
    constexpr uint64_t kMask = (uint64_t{1} << 52) - 1;
    uint64_t r = 0;
    for (int i = 0; i < 512; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const uint64_t fb = ((r >> 51) & 1u) ^ ((data[i] >> bit) & 1u);
            r = (r << 1) & kMask;
            if (fb != 0) r ^= kGen;
        }
    const uint64_t out = r << 12;
    std::array<uint8_t, 8> c{};
    for (int k = 0; k < 8; ++k) c[size_t(k)] = uint8_t(out >> (56 - 8 * k));
    return c;
}

TEST(MbbsBch4Reference, WorkedExamples) {
    std::vector<uint8_t> s(512, 0xFF);
    EXPECT_EQ(Bch4(s.data()), (std::array<uint8_t, 8>{0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}));
    std::fill(s.begin(), s.end(), 0x00);
    EXPECT_EQ(Bch4(s.data()), (std::array<uint8_t, 8>{}));
    s[511] = 0x01;
    EXPECT_EQ(Bch4(s.data()), (std::array<uint8_t, 8>{0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}));
}

// The table page as written: the logical page (bitmap, BCH bytes at spare 8i, pattern at
// spare 56, version at 60) in four 520-byte sectors and spare 32..63 at 2080.
std::vector<uint8_t> Bch4TablePage(const std::set<uint32_t>& bad, bool main, uint8_t version) {
    std::vector<uint8_t> logic(2112, 0xFF);
    for (uint32_t b : bad) logic[b / 4] = uint8_t(logic[b / 4] & ~(0x3u << (2 * (b % 4))));
    std::memcpy(logic.data() + 2048 + 56, main ? "Bbt0" : "1tbB", 4);
    logic[2048 + 60] = version;
    for (size_t i = 0; i < 4; ++i) {
        const auto c = Bch4(logic.data() + 512 * i);
        std::copy(c.begin(), c.end(), logic.begin() + long(2048 + 8 * i));
    }
    std::vector<uint8_t> dev(2112, 0xFF);
    for (size_t i = 0; i < 4; ++i) {
        std::copy_n(logic.begin() + long(512 * i), 512, dev.begin() + long(520 * i));
        std::copy_n(logic.begin() + long(2048 + 8 * i), 8, dev.begin() + long(520 * i + 512));
    }
    std::copy_n(logic.begin() + 2048 + 32, 32, dev.begin() + 2080);
    return dev;
}

struct Bch4JobCase {
    const char* name;
    int powerCycles;
    uint8_t version;
};
void PrintTo(const Bch4JobCase& c, std::ostream* os) { *os << c.name; }
class MbbsBch4Job : public ::testing::TestWithParam<Bch4JobCase> {};

// Partition 0 (blocks 0..5, groups of three) in place, partition 1 (6..21, ten image
// blocks) skipped; tables in the two highest good blocks of 60..63. The second power-up
// reads every socket's table back and writes it again one version higher.
TEST_P(MbbsBch4Job, FourSocketsTablesAndData) {
    const Bch4JobCase& c = GetParam();
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 64;
    spec.scheme = 0xf9;
    spec.settings = testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 64, 6);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {};
    spec.BadOf(2) = {63};     // main on 62, mirror on 61
    spec.BadOf(3) = {1, 8};   // group 0..2 keeps 0 and 2; the skip moves 8..
    spec.BadOf(4) = {62, 20};  // main on 63, mirror on 61
    const std::vector<Op> cycle = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.ops = cycle;
    if (c.powerCycles == 2) spec.ops.insert(spec.ops.end(), cycle.begin(), cycle.end());
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, c.powerCycles - 1), 0);
    const std::map<int, std::pair<uint32_t, uint32_t>> tables = {{1, {63, 62}}, {2, {62, 61}}, {3, {63, 62}}, {4, {63, 61}}};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        Holder holder;
        for (uint32_t L = 0; L < 6; ++L)
            if (bad.count(L) == 0) holder[L] = L;
        for (uint32_t L = 6; L < 16; ++L) {
            const int64_t b = testsupport::PlaceInPartitions({{6, 21, 10}}, bad, L);
            if (b != kNowhere) holder[uint32_t(b)] = L;
        }
        const auto [mainAt, mirrorAt] = tables.at(s);
        testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) -> std::vector<uint8_t> {
            if (blk == mainAt || blk == mirrorAt)
                return p == 0 ? Bch4TablePage(bad, blk == mainAt, c.version) : std::vector<uint8_t>(2112, 0xFF);
            const auto h = holder.find(blk);
            if (h != holder.end()) return testsupport::ImagePage(spec, h->second, p);
            return factory.Socket(s).Page(blk, p);
        });
    }
    EXPECT_EQ(r.liveBuffers, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cycles, MbbsBch4Job,
                         ::testing::Values(Bch4JobCase{"FreshTables", 1, 0xFF}, Bch4JobCase{"ReadBackOnce", 2, 0x00}),
                         testsupport::PrintedName{});

}  // namespace

namespace {

// Host sockets 1..3 hold main tables of version 4 listing block 5 (not factory bad) in
// block 63; host socket 4 is fresh. The engine then scans the factory marks, and every
// table is rebuilt from them: version 5 where a table was read, 0xFF on the fresh one;
// a nonzero init version replaces both.
struct MixedCase {
    const char* name;
    std::optional<uint32_t> initVersion;
    std::array<uint8_t, 4> versions;  // by host socket
};
void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }
class MbbsBch4Mixed : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MbbsBch4Mixed, TablesRebuiltFromTheScan) {
    const MixedCase& c = GetParam();
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 64;
    spec.scheme = 0xf9;
    spec.settings = testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}});
    spec.settings["bad block detection"] = 2;
    if (c.initVersion) spec.settings["MBBS BCH4: BB-Table Init Version"] = *c.initVersion;
    spec.image = PatternImage(spec.geometry, 64, 8);
    spec.windowBlocks = 16;
    spec.BadOf(2) = {9};
    spec.prepare = [](Bench& bench) {
        for (int s = 1; s <= 3; ++s) bench.nand(s).SetPage(63, 0, Bch4TablePage({5}, true, 4));
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(63, 0), Bch4TablePage(spec.BadOf(s), true, c.versions[size_t(s - 1)]));
        EXPECT_EQ(r.Socket(s).Page(62, 0), Bch4TablePage(spec.BadOf(s), false, c.versions[size_t(s - 1)]));
        // Block 5 is not bad: image block 5 is there.
        EXPECT_EQ(r.Socket(s).Page(5, 2), testsupport::ImagePage(spec, 5, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, MbbsBch4Mixed,
                         ::testing::Values(MixedCase{"ReadPlusOne", std::nullopt, {5, 5, 5, 0xFF}},
                                           MixedCase{"InitVersion7", 7u, {7, 7, 7, 7}}),
                         testsupport::PrintedName{});

// A 16-bit device (2048 + 64 bytes as 1024 + 32 words): the table page is stored with the
// bytes of every word exchanged, and read back at the next power-up: its version rises.
TEST(MbbsBch4Wide, TablesRoundTripOn16BitDevices) {
    JobSpec spec;
    spec.geometry = Geometry::Large2048x16();
    spec.geometry.blocks = 64;
    spec.scheme = 0xf9;
    spec.settings = testsupport::MbbsSettings({{0, 6, 6}, {6, 10, 16}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 64, 9);
    spec.windowBlocks = 16;
    spec.BadOf(3) = {61};
    const std::vector<Op> cycle = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    spec.ops = cycle;
    spec.ops.insert(spec.ops.end(), cycle.begin(), cycle.end());
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        std::vector<uint8_t> want = Bch4TablePage(spec.BadOf(s), true, 0x00);
        for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        EXPECT_EQ(r.Socket(s).Page(63, 0), want);
    }
}

}  // namespace
