// Whole jobs of the FlashFX Pro block-map schemes through the job runner, four sockets
// with different factory bad blocks: every page of every device against the layout
// written out here by hand (map pair, replacements and table entries of each socket), the
// map page's header fields as their worked values, and the spare-area codes from the
// parity definitions.
//
// The device has 1024 blocks, so R = 24 reserved blocks 1000 .. 1023 and E = 1024 - 24:
// logical 1000 and 1001 are the two map copies. The image reaches them; the host selects
// its first six blocks and the scheme selects the map copies. The reads (of 1000 blocks)
// are left out; the verify of both power cycles checks the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "codecs/Hamming6B.h"
#include "codecs/ReferenceHamming.h"
#include "support/MonahansPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;
using namespace runnertest;

namespace {

const Geometry kGeo{};
constexpr uint32_t kImageBlocks = 1002;
constexpr uint32_t kData = 6;  // blocks the host selects
using Bytes = std::vector<uint8_t>;

std::array<std::set<uint32_t>, 4> FactoryBad() { return {{{}, {1023}, {2, 1010}, {1, 3, 1022}}}; }

// What each socket's map holds, worked out by hand from its bad blocks.
struct SocketMap {
    uint32_t pairLow;                       // copy 0; copy 1 is the block above
    std::map<uint32_t, uint32_t> repl;      // bad image block -> its replacement
    std::map<uint32_t, uint32_t> entries;   // table entry -> value (others 0xFFFFFFFF)
};

// The two highest consecutive good reserved blocks; replacements from the top down.
const std::array<SocketMap, 4> kHighestPair = {{
    {1022, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
    {1021, {}, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}}},
    {1022, {{2, 1021}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000002}, {13, 0x7FFFFFFE}}},
    {1020,
     {{1, 1023}, {3, 1019}},
     {{0, 0x80000001}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}, {4, 0x80000003}}},
}};
// Top down: 1022 bad gives up the good 1023 above it; replacements below the pair.
const std::array<SocketMap, 4> kTopDown = {{
    kHighestPair[0],
    kHighestPair[1],
    kHighestPair[2],
    {1020,
     {{1, 1019}, {3, 1018}},
     {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}, {4, 0x80000001}, {5, 0x80000003}}},
}};

// StatusAndHeaderEcc: status 0F at 7, unit 0's code at 8 and 12; Ecc40And16: status at
// 15, units 0 .. 3 at 40 and 16 (24 bytes apart, room for eight); HardwareEcc: status at
// 3 and no code.
enum class Spare { Erased, StatusAndHeaderEcc, Ecc40And16, HardwareEcc, Omap, Marvell };

struct Row {
    std::string name;
    uint32_t scheme;
    bool topDown;
    Spare spare;
    std::map<std::string, uint32_t> settings = {};
    // The 16-bit device of the same sizes: the map page leaves the buffer with the bytes
    // of every word exchanged, after the codes over the format's own byte order. The
    // scheme's mark table there needs the low bytes of spare words 0 and 2 (device bytes
    // 1 and 5, high byte first) both written: the bad blocks carry that mark, and socket
    // 1's block 4 only the part's own mark in word 0, which leaves it good.
    bool wide = false;
    const char* logLine = nullptr;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// LP15 .. LP8, LP7 .. LP0, CP5 .. CP0 1 1 of a 512-byte unit, each term complemented.
Bytes HeaderEcc(const uint8_t* unit) {
    static const codectest::Layout layout = {
        {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
        {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
        {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
    return codectest::PackByLayout(codectest::TermsByDefinition(unit, 512, 9), layout);
}

// main: the main-area block field (1000 blocks, odd parity in bit 31, by default);
// reserved: the reserved-block field (24, parity in bit 15).
Bytes MapPage(const SocketMap& m, int copy, Spare spare, uint32_t main = 0x800003E8, uint16_t reserved = 0x8018) {
    Bytes p(kGeo.PageBytes(), 0xFF);
    const uint8_t m0 = uint8_t(main), m1 = uint8_t(main >> 8), m2 = uint8_t(main >> 16), m3 = uint8_t(main >> 24);
    const uint8_t r0 = uint8_t(reserved), r1 = uint8_t(reserved >> 8);
    const Bytes head = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C,
                        m0, m1, m2, m3,
                        0x11, 0x80,              // 128 KB blocks: code 17, parity bit 15
                        uint8_t(copy ? 0xFF : 0x00), uint8_t(copy ? 0xFF : 0x00),
                        m0, m1, m2, m3, 0x11, 0x80,
                        0x00, 0x08,              // 2048-byte pages
                        0xFF, 0xFF,
                        r0, r1, r0, r1,
                        0xFF, 0xFF};
    std::copy(head.begin(), head.end(), p.begin());
    for (auto [k, v] : m.entries)
        for (int i = 0; i < 4; ++i) p[32 + 4 * k + i] = uint8_t(v >> (8 * i));
    uint8_t* sp = p.data() + kGeo.mainBytes;
    switch (spare) {
    case Spare::Erased:
        break;
    case Spare::StatusAndHeaderEcc: {
        sp[7] = 0x0F;
        const Bytes c = HeaderEcc(p.data());
        std::copy(c.begin(), c.end(), sp + 8);
        std::copy(c.begin(), c.end(), sp + 12);
        break;
    }
    case Spare::Ecc40And16:
        sp[15] = 0x0F;
        for (uint32_t u = 0; u < 4; ++u) {
            const Bytes c = HeaderEcc(p.data() + 512 * u);
            std::copy(c.begin(), c.end(), sp + 40 + 3 * u);
            std::copy(c.begin(), c.end(), sp + 16 + 3 * u);
        }
        break;
    case Spare::HardwareEcc:
        sp[3] = 0x0F;
        break;
    case Spare::Omap:
        sp[3] = 0x00;
        break;
    case Spare::Marvell:
        for (uint32_t u = 0; u < 4; ++u) ECC_Monahans_6BYTE(p.data() + 512 * u, sp + 40 + 6 * u, 1);
        break;
    }
    return p;
}

Bytes FromImage(const Bytes& img, uint32_t block, uint32_t page) {
    const uint8_t* p = img.data() + (size_t{block} * kGeo.pagesPerBlock + page) * kGeo.PageBytes();
    return {p, p + kGeo.PageBytes()};
}

Bytes WordsExchanged(Bytes p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

const Bytes kWideMark = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00};

DeviceContents Expected(const Bytes& img, const SocketMap& m, const std::set<uint32_t>& bad, Spare spare,
                        const Geometry& geo = kGeo) {
    DeviceContents c;
    c.geometry = geo;
    for (uint32_t b : bad)
        for (uint32_t p = 0; p < 2; ++p) {
            Bytes d(kGeo.PageBytes(), 0xFF);
            if (geo.busWidth == 16)
                std::copy(kWideMark.begin(), kWideMark.end(), d.begin() + kGeo.mainBytes);
            else
                std::fill(d.begin() + kGeo.mainBytes, d.end(), uint8_t{0x00});
            c.Put(b, p, d);
        }
    for (uint32_t L = 0; L < kData; ++L) {
        const uint32_t phys = m.repl.count(L) != 0 ? m.repl.at(L) : L;
        for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, L, p));
    }
    for (int copy = 0; copy < 2; ++copy) {
        const Bytes page = MapPage(m, copy, spare);
        c.Put(m.pairLow + uint32_t(copy), 0, geo.busWidth == 16 ? WordsExchanged(page) : page);
    }
    return c;
}

class FlashFxBlockMaps : public ::testing::TestWithParam<Row> {};

TEST_P(FlashFxBlockMaps, EveryPageOfEverySocketHoldsTheWorkedLayout) {
    const Row& row = GetParam();
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.scheme;
    spec.settings = row.settings;
    if (row.wide) spec.geometry = Geometry::Large2048x16();
    const Bytes img = PatternImage(spec.geometry, kImageBlocks, 5);
    spec.image = img;
    spec.bad = FactoryBad();
    if (row.wide) {
        for (int s = 1; s <= 4; ++s)
            for (uint32_t b : spec.BadOf(s))
                for (uint32_t p = 0; p < 2; ++p) spec.spares.push_back({s, b, p, 0, kWideMark});
        for (uint32_t p = 0; p < 2; ++p) spec.spares.push_back({1, 4, p, 0, {0x00, 0x00}});
        for (auto& b : spec.bad) b.clear();
    }
    spec.selectBlocks = kData;  // the scheme selects the two map copies itself
    spec.windowBlocks = 4;
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    if (row.logLine != nullptr) {
        std::string log;
        for (const auto& l : r.eventLog) log += l + "\n";
        EXPECT_NE(log.find(row.logLine), std::string::npos) << log;
    }
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const SocketMap& m = (row.topDown ? kTopDown : kHighestPair)[size_t(s - 1)];
        EXPECT_EQ(FirstDifference(r.Socket(s), Expected(img, m, FactoryBad()[size_t(s - 1)], row.spare, spec.geometry)),
                  "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FlashFxBlockMaps,
                         ::testing::Values(Row{"FlashFx30", 0x4C, false, Spare::Erased},
                                           Row{"FlashFx41", 0xD2, false, Spare::StatusAndHeaderEcc},
                                           Row{"FlashFx41Omap", 0xD4, false, Spare::Omap},
                                           Row{"FlashFx30MarvellEcc", 0x8E, true, Spare::Marvell},
                                           Row{"FlashFx41Ecc40And16", 0xD2, false, Spare::Ecc40And16,
                                               {{"ECC1 store from", 40}, {"ECC2 store from", 16}}, false,
                                               "Two copies of ECC result stored from #40 and #16"},
                                           Row{"FlashFx41HardwareEcc", 0xD2, false, Spare::HardwareEcc,
                                               {{"Hardware ECC", 1}}, false, "HW ECC will be used for the header."},
                                           Row{"FlashFx30Wide", 0x4C, false, Spare::Erased, {}, true},
                                           Row{"FlashFx41Wide", 0xD2, false, Spare::StatusAndHeaderEcc, {}, true},
                                           Row{"FlashFx41Ecc40And16Wide", 0xD2, false, Spare::Ecc40And16,
                                               {{"ECC1 store from", 40}, {"ECC2 store from", 16}}, true},
                                           Row{"FlashFx41OmapWide", 0xD4, false, Spare::Omap, {}, true},
                                           Row{"FlashFx30MarvellEccWide", 0x8E, true, Spare::Marvell, {}, true}),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

}  // namespace

namespace {

// TI X-Loader with the default partitions: image 1 on 0 .. 51 and image 2 on 53 .. 108,
// each skipping its bad blocks, the paddings 52 and 109 .. 164 out of the job, the FlashFX
// partition from 165 with A = 859 blocks and Rf = 20. The reserve is the job's 20 blocks,
// so E = 1004; the host selects the first 110 blocks.
constexpr uint32_t kTiImageBlocks = 1006;
constexpr uint32_t kTiSelected = 110;

struct TiSocket {
    std::set<uint32_t> bad;
    std::map<uint32_t, uint32_t> physOf;  // logical -> physical for the selected blocks
    uint32_t pairLow;
    std::map<uint32_t, uint32_t> entries;
};

std::map<uint32_t, uint32_t> Straight(std::map<uint32_t, uint32_t> moved) {
    for (uint32_t L = 0; L < kTiSelected; ++L)
        if (L != 52 && L != 109 && moved.count(L) == 0) moved[L] = L;
    return moved;
}
std::map<uint32_t, uint32_t> Shifted(uint32_t from, uint32_t to) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t L = from; L <= to; ++L) m[L] = L + 1;
    return Straight(m);
}

Bytes TiMapPage(const TiSocket& t, int copy) {
    Bytes p(kGeo.PageBytes(), 0xFF);
    const Bytes head = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C,
                        0x47, 0x03, 0x00, 0x80,  // A - Rf = 839, six one bits: parity set
                        0x11, 0x80,
                        uint8_t(copy ? 0xFF : 0x00), uint8_t(copy ? 0xFF : 0x00),
                        0x47, 0x03, 0x00, 0x80, 0x11, 0x80,
                        0x00, 0x08, 0xFF, 0xFF,
                        0x14, 0x80, 0x14, 0x80,  // Rf = 20, two one bits
                        0xFF, 0xFF};
    std::copy(head.begin(), head.end(), p.begin());
    for (auto [k, v] : t.entries)
        for (int i = 0; i < 4; ++i) p[32 + 4 * k + i] = uint8_t(v >> (8 * i));
    return p;
}

struct TiRow {
    std::string name;
    std::map<std::string, uint32_t> settings;
    std::array<TiSocket, 4> sockets;
    int failing;           // host socket failed at power-up, 0 for none
    const char* failLine;  // its event-log line
};
void PrintTo(const TiRow& r, std::ostream* os) { *os << r.name; }
class FlashFxTi : public ::testing::TestWithParam<TiRow> {};

TEST_P(FlashFxTi, EveryPageOfEverySocketHoldsTheWorkedLayout) {
    const TiRow& row = GetParam();
    const std::array<TiSocket, 4>& sockets = row.sockets;
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = 0x8D;
    spec.settings = row.settings;
    const Bytes img = PatternImage(kGeo, kTiImageBlocks, 7);
    spec.image = img;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = sockets[size_t(s - 1)].bad;
    spec.selectBlocks = kTiSelected;
    spec.windowBlocks = 16;
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    std::string log;
    for (const auto& l : r.eventLog) log += l + "\n";
    for (const SimHost::FailReport& f : r.fails) EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == row.failing) << "host socket " << s;
    if (row.failLine != nullptr) {
        EXPECT_NE(log.find(row.failLine), std::string::npos) << log;
    }
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const TiSocket& t = sockets[size_t(s - 1)];
        DeviceContents c;
        c.geometry = kGeo;
        c.PutFactoryMarks(t.bad);
        if (s != row.failing) {
            for (auto [L, phys] : t.physOf)
                for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, L, p));
            c.Put(t.pairLow, 0, TiMapPage(t, 0));
            c.Put(t.pairLow + 1, 0, TiMapPage(t, 1));
        }
        EXPECT_EQ(FirstDifference(r.Socket(s), c), "");
    }
}

std::map<uint32_t, uint32_t> FromTwo(std::map<uint32_t, uint32_t> m) {
    for (uint32_t L = 2; L < 52; ++L) m[L] = L + 1;  // 2 bad: image 1 from 3
    return Straight(m);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlashFxTi,
    ::testing::Values(
        TiRow{"Defaults",
              {},
              {{
                  // 53 bad: image 2 starts at 54.
                  {{53}, Shifted(53, 108), 1022, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                  // 52 bad in image 1's padding: image 2 still skips its own.
                  {{52, 60}, Shifted(60, 108), 1022, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                  // 10 bad inside image 1: no table entry, no replacement.
                  {{10}, Shifted(10, 51), 1022, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                  // 500 bad in the FlashFX partition: entry 335 with odd parity; 1023 bad moves the pair.
                  {{500, 1023},
                   Straight({}),
                   1021,
                   {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x8000014F}}},
              }},
              0,
              nullptr},
        // Image 1 on 2 .. 51 (no padding left over). Host socket 1: 1 bad below it fails.
        // Top down: 1022 alone gives up the good 1023 (pair 1020/1021); 1023 and 1021 give
        // up 1022 as well (pair 1019/1020). 2 and 60 are skipped in the images, 700 gets
        // the highest free block 1021 and the entry 535 (five one bits: no parity bit).
        TiRow{"FirstImageFromBlock2",
              {{"TI Parition: 1st Image Start Block", 2}, {"TI Partition: 1st Image Code Size (blocks)", 50}},
              {{
                  {{1}, {}, 0, {}},
                  {{1022}, Straight({}), 1020, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}}},
                  {{1021, 1023},
                   Straight({}),
                   1019,
                   {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFE}, {3, 0x7FFFFFFF}, {4, 0x7FFFFFFF}}},
                  {{2, 60, 700},
                   FromTwo(Shifted(60, 108)),
                   1022,
                   {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x00000217}}},
              }},
              1,
              "Bad block before the 1st image on DUT"}),
    [](const ::testing::TestParamInfo<TiRow>& i) { return i.param.name; });

}  // namespace

namespace {

// The Monahans composite with N front blocks and R = 5 reserved: the FlashFX scheme runs
// on the 1019 - N blocks from N (23 reserved), its map copies composite blocks 996 and 997
// in both rows. Page 0 of each map block is the 4.1 map page with the composite's tag over
// spare bytes 0 .. 7; its other pages are the image's. The FlashFX scheme's own
// initialisation selects its map copies' numbers (996 - N and 997 - N) in the composite's
// job, so those image blocks are written as well (through the FlashFX translation, which
// is the identity for them here). Every bad block goes into the front's table; those from
// N below 1019 also into the FlashFX map.
struct MixRow {
    std::string name;
    uint32_t n;
    std::map<std::string, uint32_t> settings;
    std::array<std::set<uint32_t>, 4> bad;
    std::array<SocketMap, 4> fx;  // the sub-device's maps
    uint32_t mainField;           // its main-area block count with parity
};
void PrintTo(const MixRow& r, std::ostream* os) { *os << r.name; }
class FlashFxComposite : public ::testing::TestWithParam<MixRow> {};

TEST_P(FlashFxComposite, MonahansFrontBeforeTheFlashFx41SubDevice) {
    const MixRow& row = GetParam();
    const uint32_t kN = row.n;
    constexpr uint32_t kT = 996;
    const std::array<std::set<uint32_t>, 4>& bad = row.bad;
    const std::array<SocketMap, 4>& fx = row.fx;
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = 0xEC;
    spec.settings = row.settings;
    spec.settings["MON: Number of Reserved blocks"] = 5;
    const Bytes img = PatternImage(kGeo, kT + 2, 13);
    spec.image = img;
    spec.bad = bad;
    spec.selectBlocks = kData;
    spec.windowBlocks = 64;
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& b = bad[size_t(s - 1)];
        const std::vector<uint32_t> list(b.begin(), b.end());
        std::vector<uint32_t> repl;
        for (uint32_t x : list) repl.push_back(reloctable::OracleReplacement(list, x, true, 0, 1024));
        DeviceContents c;
        c.geometry = kGeo;
        c.PutFactoryMarks(b);
        for (uint32_t L = 0; L < kData; ++L) {
            uint32_t phys = L;
            for (size_t j = 0; j < list.size(); ++j)
                if (list[j] == L) phys = repl[j];
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, L, p));
        }
        const uint32_t last = kGeo.pagesPerBlock - 1;
        c.Put(0, last,
            monahans::TablePage(FromImage(img, 0, last).data(), kGeo.mainBytes, kGeo.PageBytes(), list, repl, 5,
                                1024 - 5, 1, monahans::Code::None));
        for (uint32_t L : {kT - kN, kT - kN + 1})
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(L, p, FromImage(img, L, p));
        const SocketMap& m = fx[size_t(s - 1)];
        for (int copy = 0; copy < 2; ++copy) {
            Bytes page0 = MapPage(m, copy, Spare::StatusAndHeaderEcc, row.mainField, 0x8017);
            const Bytes tag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy(tag.begin(), tag.end(), page0.begin() + kGeo.mainBytes);
            const uint32_t phys = kN + m.pairLow + uint32_t(copy);
            c.Put(phys, 0, page0);
            for (uint32_t p = 1; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, kT + uint32_t(copy), p));
        }
        EXPECT_EQ(FirstDifference(r.Socket(s), c), "");
    }
}


INSTANTIATE_TEST_SUITE_P(
    Rows, FlashFxComposite,
    ::testing::Values(
        // 3 is the front's only, 8 the sub-device's block 2, 1018 its last block.
        MixRow{"SixFrontBlocks",
               6,
               {},
               {{{}, {3}, {8}, {1018}}},
               {{
                   {1011, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                   {1011, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                   {1011, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000002}}},
                   {1010, {}, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}}},
               }},
               0x800003DE},  // 990: eight one bits
        // N = 8: 1011 sub-blocks, 988 main (seven one bits: no parity bit). 7 is the
        // front's, 9 the sub-device's block 1, 1020 in the front's reserve only.
        MixRow{"EightFrontBlocks",
               8,
               {{"MONFX41_MIX: Monahans blocks", 8}},
               {{{}, {7}, {9}, {1020}}},
               {{
                   {1009, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                   {1009, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
                   {1009, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000001}}},
                   {1009, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
               }},
               0x000003DC}),
    [](const ::testing::TestParamInfo<MixRow>& i) { return i.param.name; });

}  // namespace

namespace {

// The QMP v2.1 composite: partition 0 on blocks 0 .. 9 with six image blocks, partition 1
// (the FlashFX sub-device) from S = 10 with six. The FlashFX scheme runs on the 1014
// blocks from 10 (1014 x 24 / 1024 = 23 reserved, 991 main blocks), its map copies
// sub-blocks 991 and 992, composite T = 1001 and 1002. Its own initialisation selects
// blocks 991 and 992 in the composite's job, so those image blocks are written as well,
// through the composite's translation (d below them, then straight). The front hears the bad blocks below S, the FlashFX scheme those from S on (as
// sub-device blocks); a data offset of d blocks moves each partition's data to image
// blocks Start + d on, while the map blocks stay where they are.
struct QmpRow {
    std::string name;
    uint32_t offsetBlocks;
};
void PrintTo(const QmpRow& r, std::ostream* os) { *os << r.name; }
class FlashFxQmpComposite : public ::testing::TestWithParam<QmpRow> {};

TEST_P(FlashFxQmpComposite, FrontPartitionAndFlashFxSubDeviceOnFourSockets) {
    constexpr uint32_t kS = 10;
    constexpr uint32_t kT = 1001;
    constexpr uint32_t kLength = 6;
    const uint32_t d = GetParam().offsetBlocks;
    // 5 and 1 are skipped by the front; 9 is the front's only (no FlashFX entry); 12, 11
    // and 1022/1023 are sub-blocks 2, 1 and 1012/1013 of the FlashFX scheme. (Block 10,
    // the sub-device's block 0, would fail the socket in the FlashFX scheme's base check.)
    const std::array<std::set<uint32_t>, 4> bad = {{{}, {5, 1023}, {9, 12}, {1, 11, 1022}}};
    const std::array<std::vector<uint32_t>, 4> front = {{
        {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 6}, {0, 1, 2, 3, 4, 5}, {0, 2, 3, 4, 5, 6}}};
    // Sub-device maps: main 991 (nine one bits, no parity bit), reserved 23 (0x8017).
    const std::array<SocketMap, 4> fx = {{
        {1012, {}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
        {1011, {}, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}}},
        {1012, {{2, 1011}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000002}}},
        {1010, {{1, 1013}}, {{0, 0x80000001}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}}},
    }};
    JobSpec spec;
    spec.name = GetParam().name;
    spec.scheme = 0x117;
    spec.settings = testsupport::PartitionSettings({{0, kS - 1, kLength}, {kS, 1023, kLength}}, "QMP", 2, 0);
    spec.settings["QMP Max Partitions"] = 2;
    spec.settings["QMP Data Offset"] = d * kGeo.pagesPerBlock * kGeo.PageBytes();
    const Bytes img = PatternImage(kGeo, kT + 2, 17);
    spec.image = img;
    spec.bad = bad;
    spec.windowBlocks = 64;
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    std::string log;
    for (const auto& l : r.eventLog) log += l + "\n";
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports" << log;
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    EXPECT_NE(log.find("Bad blocking scheme = Qualcomm Multiple Partition v2.1"), std::string::npos) << log;
    EXPECT_NE(log.find("Bad blocking scheme = Datalight FlashFX Pro 4.1"), std::string::npos) << log;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        DeviceContents c;
        c.geometry = kGeo;
        c.PutFactoryMarks(bad[size_t(s - 1)]);
        const SocketMap& m = fx[size_t(s - 1)];
        for (uint32_t k = 0; k < kLength; ++k) {
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(front[size_t(s - 1)][k], p, FromImage(img, d + k, p));
            const uint32_t sub = m.repl.count(k) != 0 ? m.repl.at(k) : k;
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(kS + sub, p, FromImage(img, kS + d + k, p));
        }
        for (uint32_t L : {991u, 992u})
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(L - d, p, FromImage(img, L, p));
        for (int copy = 0; copy < 2; ++copy) {
            Bytes page0 = MapPage(m, copy, Spare::StatusAndHeaderEcc, 0x000003DF, 0x8017);
            const Bytes tag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy(tag.begin(), tag.end(), page0.begin() + kGeo.mainBytes);
            const uint32_t phys = kS + m.pairLow + uint32_t(copy);
            c.Put(phys, 0, page0);
            for (uint32_t p = 1; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, kT + uint32_t(copy), p));
        }
        EXPECT_EQ(FirstDifference(r.Socket(s), c), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FlashFxQmpComposite,
                         ::testing::Values(QmpRow{"NoDataOffset", 0}, QmpRow{"DataOffsetOfTwoBlocks", 2}),
                         [](const ::testing::TestParamInfo<QmpRow>& i) { return i.param.name; });

}  // namespace

namespace {

// The on-chip ECC states as the engine applies them: a bit flipped in a spare byte of a
// block where the chip's own ECC is on is left out by verify; where it is off, that socket
// fails verify. Flips: host socket 1 block 3, 2 block 4, 3 block 1, 4 block 6.
struct OnChipRow {
    std::string name;
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    std::array<bool, 4> failsVerify;  // by host socket
};
void PrintTo(const OnChipRow& r, std::ostream* os) { *os << r.name; }
class FlashFxOnChipEcc : public ::testing::TestWithParam<OnChipRow> {};

TEST_P(FlashFxOnChipEcc, VerifyLeavesTheSpareOutWhereTheChipsEccIsOn) {
    const OnChipRow& row = GetParam();
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.id;
    spec.settings = row.settings;
    spec.image = PatternImage(kGeo, kImageBlocks, 19);
    spec.selectBlocks = 8;
    const std::array<uint32_t, 4> flipped = {3, 4, 1, 6};
    for (int s = 1; s <= 4; ++s)
        spec.faults.push_back(Fault::ReadFlip(s, flipped[size_t(s - 1)], 1, kGeo.mainBytes + 10, 0x01));
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    for (const SimHost::FailReport& f : r.fails) EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), row.failsVerify[size_t(s - 1)]) << "host socket " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlashFxOnChipEcc,
    ::testing::Values(OnChipRow{"FlashFx41Nowhere", 0xD2, {}, {true, true, true, true}},
                      OnChipRow{"OmapFromBlock4", 0xD4, {}, {true, false, true, false}},
                      OnChipRow{"OmapFromBlock2", 0xD4, {{"OMAP ECC Block Cnt", 2}}, {false, false, true, false}},
                      OnChipRow{"MonahansCompositeFromBlock6", 0xEC, {{"MON: Number of Reserved blocks", 5}},
                                {true, true, true, false}}),
    [](const ::testing::TestParamInfo<OnChipRow>& i) { return i.param.name; });

}  // namespace
