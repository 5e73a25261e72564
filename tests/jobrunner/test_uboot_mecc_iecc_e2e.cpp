// The U-Boot (0xb8), MECC (0xea) and IECC (0x101) partitioned layouts end to end on short
// FMND1G08U3B devices, four sockets with different factory bad blocks: every page of every
// device against the placement and the table pages derived here.
//  - U-Boot: tables fixed on the last two blocks, built as the target builds them (a linear
//    2048 + 64 page with the pattern in the spare bytes, each sector's Reed-Solomon bytes in
//    its spare chunk, then interleaved into 528-byte sectors); pages 1..63 erased. Its
//    factory marks are read from bytes 512, 517 and 2048 of page 0, so the bad blocks here
//    carry 0x00 in all three.
//  - MECC: tables on logical N-1 / N-2 with the four-byte Hamming code of sectors 0 and 1,
//    read back at the second power-up.
//  - IECC: no tables, every partition data; verify leaves the spare bytes out from the
//    internal-ECC start block on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "RunnerRows.h"
#include "codecs/Rs9Nfc.h"
#include "support/CaseName.h"
#include "support/PartitionJobChecks.h"
#include "support/PartitionSettings.h"

using namespace jobrun;
using testsupport::Holder;
using testsupport::kNowhere;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kBlocks = 64;
constexpr size_t kPage = 2112;

// The entry of each bad block cleared in a table laid out from byte `base` (2 bits a block,
// block 0 in the low bits).
void ClearEntries(std::vector<uint8_t>& p, const std::set<uint32_t>& bad, size_t (*at)(uint32_t)) {
    for (uint32_t b : bad) p[at(b / 4)] = static_cast<uint8_t>(p[at(b / 4)] & ~(0x3u << (2 * (b % 4))));
}

// The U-Boot table page: built linear, coded per 512-byte chunk with its spare chunk's
// first seven bytes, then interleaved.
std::vector<uint8_t> UbootTablePage(const std::set<uint32_t>& bad, bool main) {
    std::vector<uint8_t> lin(kPage, 0xFF);
    const uint8_t head[8] = {uint8_t(main ? 'B' : '1'), uint8_t(main ? 'b' : 't'), uint8_t(main ? 't' : 'b'),
                             uint8_t(main ? '0' : 'B'), 0x01, 0xFF, 0xFF, 0x00};
    std::copy(head, head + 8, lin.begin() + 2048);
    ClearEntries(lin, bad, [](uint32_t t) { return size_t{t}; });
    for (size_t i = 0; i < 4; ++i) {
        uint8_t msg[528];
        std::memset(msg, 0xFF, sizeof msg);
        std::copy_n(lin.begin() + long(512 * i), 512, msg);
        std::copy_n(lin.begin() + long(2048 + 16 * i), 7, msg + 512);
        RS9_NFC(msg, msg + 519);
        std::copy_n(msg + 519, 9, lin.begin() + long(2048 + 16 * i + 7));
    }
    std::vector<uint8_t> out(kPage);
    for (size_t i = 0; i < 4; ++i) {
        std::copy_n(lin.begin() + long(512 * i), 512, out.begin() + long(528 * i));
        std::copy_n(lin.begin() + long(2048 + 16 * i), 16, out.begin() + long(528 * i + 512));
    }
    return out;
}

// Page 0 of a socket's bad blocks carries the U-Boot target's mark: 0x00 at 512, 517, 2048.
void MarkUbootBad(JobSpec& spec) {
    spec.prepare = [bad = spec.bad](Bench& bench) {
        for (int s = 1; s <= 4; ++s)
            for (uint32_t b : bad[size_t(s - 1)]) {
                bench.nand(s).SetByte(b, 0, 512, 0x00);
                bench.nand(s).SetByte(b, 0, 517, 0x00);
            }
    };
}

// Image block L's physical block on a socket: the data partitions' walk.
Holder DataHolder(const std::vector<PartitionRange>& parts, const std::set<uint32_t>& bad, uint32_t imageBlocks) {
    Holder h;
    for (uint32_t L = 0; L < imageBlocks; ++L) {
        const int64_t b = testsupport::PlaceInPartitions(parts, bad, L);
        if (b != kNowhere) h.emplace(uint32_t(b), L);
    }
    return h;
}

TEST(UbootJob, FourSocketsCarryTheirOwnFixedTables) {
    const std::vector<PartitionRange> parts = {{0, 9, 6}, {10, 61, 20}};
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xb8;
    spec.settings = testsupport::PartitionSettings(parts);
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 7);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {};
    spec.BadOf(2) = {5, 59};  // N-5: outside the table area
    spec.BadOf(3) = {2, 11};
    spec.BadOf(4) = {7, 30};
    MarkUbootBad(spec);
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);

    // The worked example's empty main and mirror sector 0, and erased sectors 1..3.
    std::vector<uint8_t> emptyMain(kPage, 0xFF), emptyMirror(kPage, 0xFF);
    const uint8_t mainHead[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 200, 124, 161, 172, 245, 217, 98, 183, 235};
    const uint8_t mirrorHead[16] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 200, 43, 139, 198, 48, 154, 235, 155, 53};
    std::copy(mainHead, mainHead + 16, emptyMain.begin() + 512);
    std::copy(mirrorHead, mirrorHead + 16, emptyMirror.begin() + 512);
    EXPECT_EQ(r.Socket(1).Page(63, 0), emptyMain);
    EXPECT_EQ(r.Socket(1).Page(62, 0), emptyMirror);
    // Bad block 5: table byte 1 is 0xF3.
    EXPECT_EQ(r.Socket(2).Page(63, 0)[1], 0xF3);

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const Holder holder = DataHolder(parts, spec.BadOf(s), kBlocks);
        EXPECT_EQ(holder.count(62) + holder.count(63), 0u);
        testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) -> std::vector<uint8_t> {
            if (blk >= 62) return p == 0 ? UbootTablePage(spec.BadOf(s), blk == 63) : std::vector<uint8_t>(kPage, 0xFF);
            const auto h = holder.find(blk);
            if (h != holder.end()) return testsupport::ImagePage(spec, h->second, p);
            return factory.Socket(s).Page(blk, p);
        });
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// A bad block in the top four blocks fails its socket (bad-block detection), one below
// does not; a block whose bytes 512 and 2048 read 0x00 but 517 reads 0xFF is good.
struct UbootAreaCase {
    const char* name;
    uint32_t bad;
    bool fails;
};
void PrintTo(const UbootAreaCase& c, std::ostream* os) { *os << c.name; }
class UbootTableArea : public ::testing::TestWithParam<UbootAreaCase> {};

TEST_P(UbootTableArea, FailsTheSocketOnlyInsideTheTopFour) {
    const UbootAreaCase& c = GetParam();
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xb8;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 3);
    spec.BadOf(3) = {c.bad};
    MarkUbootBad(spec);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    const std::string line = "Device failed due to bad block in table area: skt:1 blkNum:" + std::to_string(c.bad);
    EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), line), c.fails ? 1 : 0);
    ASSERT_EQ(r.fails.size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_BBDETECT);
        EXPECT_EQ(r.fails[0].mask, 0x2);
        EXPECT_EQ(r.fails[0].address, 0u);
        EXPECT_EQ(r.fails[0].data, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, UbootTableArea,
                         ::testing::Values(UbootAreaCase{"NMinus4", kBlocks - 4, true},
                                           UbootAreaCase{"NMinus1", kBlocks - 1, true},
                                           UbootAreaCase{"NMinus5", kBlocks - 5, false}),
                         testsupport::PrintedName{});

TEST(UbootJob, AMarkNeedsAllThreeBytes) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xb8;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 3);
    spec.BadOf(2) = {3};  // the factory's mark: spare bytes 0x00, main bytes erased
    spec.prepare = [](Bench& bench) {
        bench.nand(1).SetByte(4, 0, 512, 0x00);  // 512 and 2048 at 0x00, 517 erased
        bench.nand(1).SetByte(4, 0, 2048, 0x00);
        bench.nand(4).SetByte(3, 0, 512, 0x00);  // all three
        bench.nand(4).SetByte(3, 0, 517, 0x00);
        bench.nand(4).SetByte(3, 0, 2048, 0x00);
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    // Host socket 4 lists block 3: its main table says so; sockets 1 and 2 list nothing.
    EXPECT_EQ(r.Socket(4).Page(63, 0), UbootTablePage({3}, true));
    EXPECT_EQ(r.Socket(1).Page(63, 0), UbootTablePage({}, true));
    EXPECT_EQ(r.Socket(2).Page(63, 0), UbootTablePage({}, true));
    // Host socket 1's block 4 (not listed) holds image block 4; socket 4's image block 3
    // moves to block 4.
    EXPECT_EQ(r.Socket(1).Page(4, 1), testsupport::ImagePage(spec, 4, 1));
    EXPECT_EQ(r.Socket(4).Page(4, 1), testsupport::ImagePage(spec, 3, 1));
    EXPECT_EQ(r.Socket(4).Page(5, 1), testsupport::ImagePage(spec, 4, 1));
}

// ---- MECC ----

// The MECC table page: 0xFF, the entries cleared from byte 0 (+16 from 512), pattern and
// version at 512, then ComputeECC_V1 of bytes 0..511 at 519 and of 528..1039 at 1047 as
// the worked examples give them (an all-0xFF sector: FF FF FF FF).
std::vector<uint8_t> MeccEmptyPage(bool main) {
    std::vector<uint8_t> p(kPage, 0xFF);
    std::memcpy(p.data() + 512, main ? "Bbt0" : "1tbB", 4);
    p[516] = 0x01;
    return p;
}

TEST(MeccJob, FourSocketsTablesAndTheirReadBack) {
    const std::vector<PartitionRange> parts = {{0, 9, 6}, {60, 63, 2}};
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xea;
    spec.settings = testsupport::PartitionSettings(parts);
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 5);
    spec.windowBlocks = 16;
    spec.BadOf(1) = {};
    spec.BadOf(2) = {63};
    spec.BadOf(3) = {2, 7};
    spec.BadOf(4) = {5};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    // The second power-up read the four main tables.
    EXPECT_EQ(std::count_if(r.eventLog.begin(), r.eventLog.end(),
                            [](const std::string& l) { return l.rfind("BB-Signature found in device: ", 0) == 0; }),
              12);

    // No bad blocks: FF FF FF FF at 519 and 1047.
    EXPECT_EQ(r.Socket(1).Page(63, 0), MeccEmptyPage(true));
    EXPECT_EQ(r.Socket(1).Page(62, 0), MeccEmptyPage(false));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        // Host socket 2's block 63 is bad: the main table moves down to 62, the mirror below it.
        const uint32_t mainAt = s == 2 ? 62 : 63;
        const uint32_t mirrorAt = s == 2 ? 61 : 62;
        const Holder holder = DataHolder({parts[0]}, spec.BadOf(s), kBlocks);
        testsupport::ExpectSocketPages(r, s, spec.geometry, [&](uint32_t blk, uint32_t p) -> std::vector<uint8_t> {
            if (p == 0 && (blk == mainAt || blk == mirrorAt)) {
                std::vector<uint8_t> want = MeccEmptyPage(blk == mainAt);
                ClearEntries(want, spec.BadOf(s), [](uint32_t t) { return size_t{t}; });
                // ComputeECC_V1 of sector 0 from its definition: line and column parities,
                // the odd word first, high byte first, complemented.
                uint8_t c[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                uint32_t lp[18] = {}, cp[6] = {};
                for (uint32_t i = 0; i < 512; ++i) {
                    const uint8_t d = want[i];
                    const int par = __builtin_parity(d);
                    for (int m = 0; m < 9; ++m) lp[2 * m + ((i >> m) & 1)] ^= uint32_t(par);
                    for (int bit = 0; bit < 8; ++bit)
                        for (int m = 0; m < 3; ++m) cp[2 * m + ((bit >> m) & 1)] ^= (d >> bit) & 1u;
                }
                uint32_t even = cp[0] | cp[2] << 1 | cp[4] << 2, odd = cp[1] | cp[3] << 1 | cp[5] << 2;
                for (int m = 0; m < 9; ++m) {
                    even |= lp[2 * m] << (3 + m);
                    odd |= lp[2 * m + 1] << (3 + m);
                }
                c[0] = uint8_t(~(odd >> 8));
                c[1] = uint8_t(~odd);
                c[2] = uint8_t(~(even >> 8));
                c[3] = uint8_t(~even);
                std::copy(c, c + 4, want.begin() + 519);
                return want;
            }
            if (blk == mainAt && p > 0) return testsupport::ImagePage(spec, 63, p);
            if (blk == mirrorAt && p > 0) return testsupport::ImagePage(spec, 62, p);
            const auto h = holder.find(blk);
            if (h != holder.end()) return testsupport::ImagePage(spec, h->second, p);
            return factory.Socket(s).Page(blk, p);
        });
    }
    EXPECT_EQ(r.liveBuffers, 0u);
}

// ---- IECC ----

// Host socket 1 reads a bit flipped in a spare byte of the block that holds logical block
// 3 (below the start), host socket 2 one in logical block 12's block (from the start on):
// verify fails socket 1 only. Logical N-2 and N-1 carry image data.
TEST(IeccJob, VerifyLeavesTheSpareOutFromTheStartBlock) {
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 16;
    spec.scheme = 0x101;
    spec.settings = testsupport::PartitionSettings({{0, 7, 6}, {8, 15, 8}});
    spec.settings["Internal ECC Starting Block #"] = 10;
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, 16, 9);
    spec.BadOf(1) = {1};
    spec.BadOf(2) = {};
    spec.BadOf(3) = {6};
    spec.BadOf(4) = {2};
    const Geometry& g = spec.geometry;
    // Logical 3 is on block 4 of host socket 1; logical 12 on block 12 of host socket 2.
    spec.faults = {Fault::ReadFlip(1, 4, 1, g.mainBytes + 10, 0x01), Fault::ReadFlip(2, 12, 1, g.mainBytes + 10, 0x01)};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult factory = testsupport::FactoryOf(spec);
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    for (const SimHost::FailReport& f : r.fails) EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_TRUE(r.Failed(1));
    for (int s = 2; s <= 4; ++s) EXPECT_FALSE(r.Failed(s)) << s;
    const std::vector<PartitionRange> data = {{0, 7, 6}, {8, 15, 8}};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE(testing::Message() << "host socket " << s);
        const Holder holder = DataHolder(data, spec.BadOf(s), 16);
        EXPECT_EQ(holder.count(14) + holder.count(15), 2u);
        testsupport::ExpectFactoryOrImage(spec, r, factory, s, holder);
    }
}

}  // namespace

namespace {

// IECC finds no table: "bad block detection" 1 fails every socket (the engine's line and
// its error end the power-up), 0 and 2 program.
struct DetectCase {
    const char* name;
    uint32_t detection;
    bool failsAll;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }
class IeccDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(IeccDetection, NoTableIsEverFound) {
    const DetectCase& c = GetParam();
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = 16;
    spec.scheme = 0x101;
    spec.settings = testsupport::PartitionSettings({{0, 15, 10}});
    spec.settings["bad block detection"] = c.detection;
    spec.image = PatternImage(spec.geometry, 16, 2);
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    if (c.failsAll)
        EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), "BB mark style As error met"), 1);
    else
        EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(r.Failed(s), c.failsAll) << s;
        EXPECT_EQ(r.Socket(s).Page(9, 3), c.failsAll ? std::vector<uint8_t>(kPage, 0xFF)
                                                     : testsupport::ImagePage(spec, 9, 3))
            << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, IeccDetection,
                         ::testing::Values(DetectCase{"Zero", 0, false}, DetectCase{"One", 1, true},
                                           DetectCase{"Two", 2, false}),
                         testsupport::PrintedName{});

// A MECC main table on the device that lists its own block 63 (and block 5): at debug
// level 0 nothing happens; at any other level the line is written per socket. Neither adds
// block 63 to the bad blocks.
struct OwnCase {
    const char* name;
    uint32_t level;
    int lines;
};
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }
class MeccOwnBlock : public ::testing::TestWithParam<OwnCase> {};

TEST_P(MeccOwnBlock, LevelZeroLeavesItAlone) {
    const OwnCase& c = GetParam();
    JobSpec spec;
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.geometry.blocks = kBlocks;
    spec.scheme = 0xea;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {60, 63, 2}});
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = c.level;
    spec.image = PatternImage(spec.geometry, kBlocks, 5);
    spec.prepare = [](Bench& bench) {
        std::vector<uint8_t> page = MeccEmptyPage(true);
        page[1] = 0xF3;   // block 5
        page[15] = 0x3F;  // block 63
        for (int s = 1; s <= 4; ++s) bench.nand(s).SetPage(63, 0, page);
    };
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    int own = 0;
    for (const std::string& l : r.eventLog)
        own += l.find("b:63 i:3, Enabling Erase & Program for BBTABLE block.") != std::string::npos ? 1 : 0;
    // One line per socket at each read of the tables.
    EXPECT_EQ(own == 0, c.lines == 0);
    EXPECT_EQ(own % 4, 0);
    for (int s = 1; s <= 4; ++s) {
        const std::string line = "Skt" + std::to_string(s) + " bad blocks= < 1> 5,";
        EXPECT_EQ(std::count(r.eventLog.begin(), r.eventLog.end(), line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, MeccOwnBlock,
                         ::testing::Values(OwnCase{"Level0", 0, 0}, OwnCase{"Level1", 1, 4}),
                         testsupport::PrintedName{});

}  // namespace
