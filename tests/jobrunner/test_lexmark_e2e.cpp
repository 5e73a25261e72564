// Lexmark RBA (0xde) end to end on the FMND1G08U3B: four sockets with different factory
// bad blocks; block 0's page 0 and page 63 of every socket against pages built here from
// the image, the header numbers and the worked entries; the replaced blocks; the tables
// read back over a second power-up in each byte order; blank devices refused with
// detection 1; the set-up errors.
#include <gtest/gtest.h>

#include <cstring>

#include "RunnerRows.h"
#include "include/ByteOrder.h"

using namespace jobrun;

namespace {

using Page = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr uint32_t kLexmark = 0xDE;
constexpr uint32_t kImageBlocks = 8;

// Bitwise reflected CRC-16 0x8408 from 0xFFFF.
uint16_t Crc(const uint8_t* d, size_t n) {
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        reg ^= d[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) != 0 ? uint16_t((reg >> 1) ^ 0x8408) : uint16_t(reg >> 1);
    }
    return reg;
}

// The sector code word straight from the parities of the reversed bytes.
uint32_t EccWord(const uint8_t* rev) {
    int lp[18] = {}, cp[6] = {};
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 8; ++j) {
            if (((rev[i] >> j) & 1) == 0) continue;
            for (int k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (int m = 0; m < 3; ++m) cp[2 * m + ((j >> m) & 1)] ^= 1;
        }
    uint32_t even = 0, odd = 0;
    for (int m = 0; m < 3; ++m) even |= uint32_t(cp[2 * m]) << m, odd |= uint32_t(cp[2 * m + 1]) << m;
    for (int k = 0; k < 9; ++k) even |= uint32_t(lp[2 * k]) << (3 + k), odd |= uint32_t(lp[2 * k + 1]) << (3 + k);
    return (even << 16) | odd;
}

// Rewrites all 16 spare bytes of the sector from its present data, so it has to come after the
// last change to those 512 bytes.
void Protect(Page& page, uint32_t sector) {
    uint8_t rev[512];
    // The bytes of each 4-byte word are taken in reverse: i = 0, 1, 2, 3 read bytes 3, 2, 1, 0,
    // and i = 4 reads byte 7. Both codes are computed over this order, while the page itself keeps
    // its own.
    for (int i = 0; i < 512; ++i) rev[i] = page[sector * 512 + (i & ~3) + 3 - (i & 3)];
    const uint16_t crc = Crc(rev, 512);
    const uint32_t ecc = EccWord(rev);
    uint8_t* spare = &page[2048 + 16 * sector];
    spare[0] = 0x00;
    // The conversion keeps only the low byte of the 16-bit CRC, stored three times.
    spare[1] = spare[2] = spare[3] = uint8_t(crc);
    for (int k = 0; k < 3; ++k) StoreLE32(spare + 4 + 4 * k, ecc);
}

// With v = 0x000503FF, mode 2 gives FF 03 05 00, mode 1 gives 05 00 FF 03 (high half first, each
// half little-endian), and any other mode gives 00 05 03 FF.
void Put(uint8_t* p, uint32_t v, uint32_t mode) {
    if (mode == 2) {
        StoreLE32(p, v);
    } else if (mode == 1) {
        StoreLE16(p, uint16_t(v >> 16));
        StoreLE16(p + 2, uint16_t(v));
    } else {
        StoreBE32(p, v);
    }
}

Page ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const size_t bytes = spec.geometry.PageBytes();
    // Widening block first keeps the whole product in size_t. The block has to lie inside the
    // image, since the range below is not checked.
    const size_t at = (size_t{block} * spec.geometry.pagesPerBlock + page) * bytes;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + bytes)};
}

// Block 0's page 0: header numbers over the image page, sector 0 coded.
Page HeaderPage(const JobSpec& spec, uint32_t mode, uint32_t maxBad) {
    Page p = ImagePage(spec, 0, 0);
    // The device ID goes above the manufactory ID, giving 0xF12C, the same two IDs that Job() puts
    // in the settings.
    Put(&p[68], (0xF1u << 8) + 0x2C, mode);
    Put(&p[72], 2048 * 64, mode);
    Put(&p[76], 1024u * 2048 * 64, mode);
    Put(&p[104], maxBad, mode);
    // 130048 = 63 * 2048 + 1024, which is the data offset within the block where TablePage puts
    // its first entry.
    Put(&p[108], 130048, mode);
    Put(&p[132], 2048, mode);
    Protect(p, 0);
    return p;
}

// Block 0's page 63: 64 entry slots from byte 1024, sector 2 coded.
Page TablePage(const JobSpec& spec, const Pairs& pairs, uint32_t mode) {
    Page p = ImagePage(spec, 0, 63);
    // 64 slots of 4 bytes are cleared to 0xFF, so slots without an entry do not keep image bytes.
    // A socket with no bad blocks therefore expects all 256 bytes as 0xFF.
    std::memset(&p[1024], 0xFF, 256);
    for (size_t j = 0; j < pairs.size(); ++j) Put(&p[1024 + 4 * j], (pairs[j].first << 16) + pairs[j].second, mode);
    Protect(p, 2);
    return p;
}

// Replacements Next - 1, Next - 2, ... in list order (no chains followed).
Pairs Entries(const std::set<uint32_t>& bad, uint32_t next) {
    Pairs out;
    for (uint32_t b : bad) out.push_back({b, --next});
    return out;
}

// Where logical block l lies: replaced while the block is listed.
uint32_t Follow(const Pairs& pairs, uint32_t l) {
    // Each pass takes at most one step, and a chain cannot be longer than the list, so the bound
    // also ends the loop if the pairs were circular. For 5 -> 1023 -> 1022 the first pass yields
    // 1023 and the second 1022; an unlisted block comes back unchanged.
    for (size_t step = 0; step < pairs.size(); ++step) {
        bool moved = false;
        for (auto [b, r] : pairs)
            if (b == l) {
                l = r, moved = true;
                break;
            }
        if (!moved) break;
    }
    return l;
}

JobSpec Job(uint32_t mode = 2) {
    JobSpec spec;
    spec.name = "lexmark";
    spec.geometry = Geometry::Fmnd1g08u3b();
    spec.scheme = kLexmark;
    // With 1024 blocks, 24 reserved ones put the start of the reserved area at 1000; the cases
    // that set the next block to 1010 and 999 depend on this.
    spec.settings = {{"Lex: Manufactory ID", 0x2C},
                     {"Lex: Device ID", 0xF1},
                     {"Lex: Number of Reserved blocks", 24},
                     {"Lex: Data Swap Mode", mode},
                     {"Check BB Marker In DataFile", 0},
                     {"BB: max allowed", 40}};
    spec.image = PatternImage(spec.geometry, kImageBlocks, 9);
    spec.BadOf(1) = {5, 1023};  // 5 -> 1023 -> 1022
    spec.BadOf(2) = {3};
    spec.BadOf(3) = {1, 2, 1010};
    spec.BadOf(4) = {};
    return spec;
}

// The first byte where two pages differ (-1: none), for readable failures.
long FirstDiff(const Page& a, const Page& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// The mode must be one that Put understands, and next is one past the first replacement. The bad
// lists are indexed from 0 while host sockets count from 1. The 40 passed to HeaderPage has to
// match "BB: max allowed" in Job().
void ExpectDevices(const JobResult& r, const JobSpec& spec, uint32_t mode, uint32_t next,
                   const std::array<std::set<uint32_t>, 4>& bad) {
    for (int h = 1; h <= 4; ++h) {
        SCOPED_TRACE("host socket " + std::to_string(h));
        const Pairs pairs = Entries(bad[size_t(h - 1)], next);
        EXPECT_EQ(FirstDiff(r.Socket(h).Page(0, 0), HeaderPage(spec, mode, 40)), -1);
        EXPECT_EQ(FirstDiff(r.Socket(h).Page(0, 63), TablePage(spec, pairs, mode)), -1);
        EXPECT_EQ(r.Socket(h).Page(0, 1), ImagePage(spec, 0, 1));
        // Starts at 1 because block 0 has rewritten pages and is compared above; one page stands
        // for each remaining image block.
        for (uint32_t l = 1; l < kImageBlocks; ++l)
            EXPECT_EQ(r.Socket(h).Page(Follow(pairs, l), 7), ImagePage(spec, l, 7)) << "logical " << l;
    }
}

class LexmarkJob : public ::testing::TestWithParam<Path> {};

TEST_P(LexmarkJob, FourSocketsTablesAndReplacements) {
    JobSpec spec = Job();
    spec.path = GetParam();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // The streamed text is evaluated only when the check fails, so front() is reached only with a
    // non-empty list.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    ExpectDevices(r, spec, 2, 1024, spec.bad);
    // The worked entries of host socket 1 in mode 2: 5 -> 1023, 1023 -> 1022.
    const Page t = r.Socket(1).Page(0, 63);
    EXPECT_EQ(Page(t.begin() + 1024, t.begin() + 1032), (Page{0xFF, 0x03, 0x05, 0x00, 0xFE, 0x03, 0xFF, 0x03}));
    // Block 1023 is itself bad on this socket, so image block 5 has to land two steps along the
    // chain.
    EXPECT_EQ(r.Socket(1).Page(1022, 3), ImagePage(spec, 5, 3));
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, LexmarkJob, ::testing::ValuesIn(kAllPaths),
                         [](const auto& info) { return PathName(info.param); });

// The entry bytes of 5 -> 1023, 9 -> 1022 in each byte order.
struct ModeCase {
    const char* name;
    uint32_t mode;
    Page bytes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// fields.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LexmarkModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LexmarkModes, EntriesInTheByteOrderAndReadBackAtTheNextPowerUp) {
    const ModeCase& c = GetParam();
    JobSpec spec = Job(c.mode);
    // Neither block is a replacement target, so no chain forms and the expected bytes differ
    // between cases only in their order.
    spec.BadOf(1) = {5, 9};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown,
                Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    // Detection 2: the blank devices of the first power-up are scanned for factory marks,
    // the second reads the tables back. New factory marks before it are not listed.
    spec.settings["bad block detection"] = 2;
    spec.afterOp = [](Bench& b, Op op, int) {
        if (op != Op::PowerDown) return;
        // Blocks 4 and 6 hold image data and stay out of spec.bad, so ExpectDevices still looks
        // for their pages in place. A fresh scan at the second power-up would list them and change
        // both the table and the placement.
        b.nand(2).MarkFactoryBad(4);
        b.nand(4).MarkFactoryBad(6);
    };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 0), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    const Page t = r.Socket(1).Page(0, 63);
    EXPECT_EQ(Page(t.begin() + 1024, t.begin() + 1032), c.bytes);
    const uint32_t mode = c.mode == 1 || c.mode == 2 ? c.mode : 0;
    ExpectDevices(r, spec, mode, 1024, spec.bad);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LexmarkModes,
    ::testing::Values(ModeCase{"Mode2", 2, {0xFF, 0x03, 0x05, 0x00, 0xFE, 0x03, 0x09, 0x00}},
                      ModeCase{"Mode0", 0, {0x00, 0x05, 0x03, 0xFF, 0x00, 0x09, 0x03, 0xFE}},
                      ModeCase{"Mode1", 1, {0x05, 0x00, 0xFF, 0x03, 0x09, 0x00, 0xFE, 0x03}},
                      ModeCase{"Mode7AsMode0", 7, {0x00, 0x05, 0x03, 0xFF, 0x00, 0x09, 0x03, 0xFE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LexmarkReadBack, ATableListing700OnOneSocketGivesItAReplacement) {
    JobSpec spec = Job();
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown,
                Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    // Host socket 2's table is replaced by one listing 3 and 700 (700 unmarked on it).
    const JobSpec first = spec;
    spec.settings["bad block detection"] = 2;
    // Captures a copy made before this assignment, so the callback does not refer to the spec that
    // stores it.
    spec.afterOp = [first](Bench& b, Op op, int) {
        if (op != Op::PowerDown) return;
        const Page p = TablePage(first, {{3, 1023}, {700, 1022}}, 2);
        b.nand(2).SetPage(0, 63, p);
    };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    std::array<std::set<uint32_t>, 4> bad = spec.bad;
    // Index 1 is host socket 2. Block 700 lies past the eight image blocks, so its replacement
    // shows in the table page and not in where the data lies.
    bad[1] = {3, 700};
    ExpectDevices(r, spec, 2, 1024, bad);
}

TEST(LexmarkReadBack, BlankDevicesGiveNoTable) {
    JobSpec spec = Job();
    spec.settings["bad block detection"] = 1;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    // All four sockets are reported together in one failure entry, one mask bit each.
    EXPECT_EQ(r.fails[0].mask, 0x0F);
    EXPECT_EQ(int(r.fails[0].op), int(AlgorithmTypes::DEV_OP_BBDETECT));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "BB mark style As error met"), r.eventLog.end());
}

TEST(LexmarkJobs, AListPastTheReservedRoomFailsTheSocket) {
    JobSpec spec = Job();
    spec.settings["Lex: Next Block of Reserved Area"] = 1010;  // room for 10 replacements
    // Eleven blocks exceed the room of 1010 - 1000 = 10, although "BB: max allowed" is 40, so the
    // smaller limit must be the one reported. The other sockets list at most two blocks and must
    // not appear in the mask.
    spec.BadOf(3) = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_EQ(r.fails.size(), 1u);
    EXPECT_EQ(r.fails[0].mask, Bench::MaskOf(3));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(),
                        "Found too many bad blocks: 11, on DUT3, max allowed is 10 \n"),
              r.eventLog.end());
}

struct ErrorCase {
    const char* name;
    std::map<std::string, uint32_t> set;
    std::vector<std::string> drop;
    const char* text;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class LexmarkErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexmarkErrors, SetUpRefused) {
    const ErrorCase& c = GetParam();
    JobSpec spec = Job();
    for (const auto& [k, v] : c.set) spec.settings[k] = v;
    // Removal comes after the overrides, so a key named in both ends up absent. MarkCheckOn relies
    // on removal alone: without the key the job is expected to be refused just as if the check
    // were on.
    for (const auto& k : c.drop) spec.settings.erase(k);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // Stops the test here when there is no error, since front() below needs at least one.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.text);
}

// The range cases sit just outside the limits: 1025 is one past the 1024 blocks of the device, and
// 999 is one below the reserved area, which starts at 1024 - 24 = 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexmarkErrors,
    ::testing::Values(
        ErrorCase{"NoManufactoryId", {}, {"Lex: Manufactory ID"}, "553: Missed Special Feature 'Lex: Manufactory ID'"},
        ErrorCase{"NoDeviceId", {}, {"Lex: Device ID"}, "553: Missed Special Feature 'Lex: Device ID'"},
        ErrorCase{"NoReserved", {}, {"Lex: Number of Reserved blocks"},
                  "553: Missed Special Feature 'Lex: Number of Reserved blocks'"},
        ErrorCase{"ReservedPastDevice", {{"Lex: Number of Reserved blocks", 1025}}, {},
                  "553: the value of 'Lex: Number of Reserved blocks' is over range!"},
        ErrorCase{"NextPastDevice", {{"Lex: Next Block of Reserved Area", 1025}}, {},
                  "553: the value of 'Lex: Next Block of Reserved Area' is over range!"},
        ErrorCase{"NextBelowReservedArea", {{"Lex: Next Block of Reserved Area", 999}}, {},
                  "553: the value of 'Lex: Next Block of Reserved Area' is over range!"},
        ErrorCase{"MarkCheckOn", {}, {"Check BB Marker In DataFile"},
                  "553: Lexmark RBA style needs 'Check BB Marker In DataFile' 0: block 0 holds 0x00 at its "
                  "bad-block mark"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
