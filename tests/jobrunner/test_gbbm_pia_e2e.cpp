// Whole jobs of the GBBM v2.2 layouts whose partition page comes from the partition
// settings: for partition-information files (0x4d) and behind an ADI boot-loader area
// (0xac). Four sockets with different bad blocks; every page of every device is compared
// with the layout written out here by hand, the spare codes from their definitions.
//
// Device: the FMND1G08U3B unless a test says otherwise; RBA of 24 blocks from 1000,
// unlocked start 13.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GbbmPages.h"
#include "RunnerRows.h"

using namespace jobrun;
using namespace runnertest;
using namespace gbbmtest;

namespace {

constexpr uint32_t kSelected = 24;
constexpr uint32_t kRbaBlocks = 24;
constexpr uint32_t kBlockBytes = 64 * 2048;

// Hamming512_4B from its definition: the inverted sector code, then F0 for an even
// number of one bits, A0 for an odd one.
std::array<uint8_t, 4> Ref4B(const Bytes& sector) {
    const std::array<uint8_t, 3> e = RefCode(sector.data());
    int ones = 0;
    for (uint8_t v : sector) ones += __builtin_popcount(v);
    return {static_cast<uint8_t>(~e[0]), static_cast<uint8_t>(~e[1]), static_cast<uint8_t>(~e[2]),
            static_cast<uint8_t>(ones % 2 == 0 ? 0xF0 : 0xA0)};
}

// The ADI code of 512 bytes on an 8-bit device from its definition: pairs (value 1, then
// value 0) of parities over index bits and bit-position bits, every bit inverted.
std::array<uint8_t, 3> RefAdi(const Bytes& d) {
    int idx[9][2] = {}, pos[3][2] = {};
    for (int i = 0; i < 512; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            if (((d[i] >> bit) & 1) == 0) continue;
            for (int k = 0; k < 9; ++k) idx[k][(i >> k) & 1] ^= 1;
            for (int k = 0; k < 3; ++k) pos[k][(bit >> k) & 1] ^= 1;
        }
    auto pack = [](std::initializer_list<const int*> pairs) {
        int v = 0;
        for (const int* p : pairs) v = (v << 2) | (p[1] << 1) | p[0];
        return static_cast<uint8_t>(~v);
    };
    return {pack({idx[5], idx[4], idx[3], idx[2]}), pack({pos[0], idx[8], idx[7], idx[6]}),
            pack({idx[1], idx[0], pos[2], pos[1]})};
}

// 16-byte spare part of a control page: FF x5 FE FF FF, the code, FF to the end.
template <size_t N>
Bytes Part(const std::array<uint8_t, N>& code) {
    Bytes p(16, 0xFF);
    p[5] = 0xFE;
    std::copy(code.begin(), code.end(), p.begin() + 8);
    return p;
}

// A composed page: four sectors (empty: erased) with the given spare parts (empty: FF).
Bytes Composed(const Geometry& g, const std::array<Bytes, 4>& sectors, const std::array<Bytes, 4>& parts) {
    Bytes page(g.PageBytes(), 0xFF);
    for (size_t i = 0; i < 4; ++i) {
        std::copy(sectors[i].begin(), sectors[i].end(), page.begin() + 512 * static_cast<long>(i));
        std::copy(parts[i].begin(), parts[i].end(), page.begin() + g.mainBytes + 16 * static_cast<long>(i));
    }
    return page;
}

struct Partition {
    uint32_t id, attr, start, length;
};

std::map<std::string, uint32_t> PartitionSettings(const std::vector<Partition>& parts) {
    std::map<std::string, uint32_t> s;
    for (size_t n = 0; n < parts.size(); ++n) {
        const std::string p = "Partition " + std::to_string(n + 1);
        s[p + " ID"] = parts[n].id;
        s[p + " Attribute"] = parts[n].attr;
        s[p + " Start"] = parts[n].start;
        s[p + " Length"] = parts[n].length;
    }
    return s;
}

// The partition sector with the entries as the target reads them.
Bytes PartitionSector(const std::vector<Partition>& entries) {
    Bytes s(512, 0xFF);
    std::memcpy(s.data(), "XSRPARTI", 8);
    Put32(s, 8, 0x00011000);
    Put32(s, 12, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        Put32(s, 16 + 16 * i, entries[i].id);
        Put32(s, 20 + 16 * i, entries[i].attr);
        Put32(s, 24 + 16 * i, entries[i].start);
        Put32(s, 28 + 16 * i, entries[i].length);
    }
    return s;
}

// Four partitions given in bytes: Starts 0, 0x40000, 0, 0x500000 (blocks 0, 2, 0, 40).
const std::vector<Partition> kFourInBytes = {
    {1, 0x10, 0, 0x40000}, {2, 0x20, 0x40000, 0x100000}, {3, 0x30, 0, 0x20000}, {4, 0x40, 0x500000, 0x1000000}};
const std::vector<Partition> kFourInBlocks = {{1, 0x10, 0, 2}, {2, 0x20, 2, 8}, {3, 0x30, 0, 1}, {4, 0x40, 40, 128}};

// The event log as one text (long lines reach it in pieces).
std::string LogText(const JobResult& r) {
    std::string text;
    for (const std::string& l : r.eventLog) text += l;
    return text;
}
bool Logged(const JobResult& r, const std::string& line) { return LogText(r).find(line) != std::string::npos; }

// One socket written out by hand.
struct SocketCase {
    std::set<uint32_t> bad;
    bool failed = false;
    std::array<uint32_t, 6> special{};  // logical N + k
    std::map<uint32_t, uint32_t> placed;  // logical block -> physical, where not the default
    std::vector<std::pair<uint32_t, uint32_t>> unlockedMap, lockedMap;  // (bad, RBA index)
};

enum class Layout : uint8_t { Pia, Adi };

// Every page the socket must hold that is not wholly erased. `first`: the physical block
// of logical block 0 (UBA start), `boot`: logical blocks not programmed (ADI: 5..7).
std::map<uint32_t, Bytes> Expected(Layout layout, const Geometry& g, const SocketCase& c, const Bytes& img,
                                   uint32_t first, const std::set<uint32_t>& skipped, const Bytes& partition) {
    std::map<uint32_t, Bytes> pages;
    const uint32_t ppb = g.pagesPerBlock;
    auto put = [&](uint32_t block, uint32_t page, const Bytes& d) {
        if (std::any_of(d.begin(), d.end(), [](uint8_t v) { return v != 0xFF; })) pages[block * ppb + page] = d;
    };
    for (uint32_t b : c.bad)
        for (uint32_t p = 0; p < 2; ++p) put(b, p, MarkPage(g));
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kSelected; ++L) {
        if (skipped.count(L) != 0) continue;
        const auto r = c.placed.find(L);
        const uint32_t phys = r != c.placed.end() ? r->second : first + L;
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* src = img.data() + (size_t{L} * ppb + p) * g.PageBytes();
            put(phys, p, Bytes(src, src + g.PageBytes()));
        }
    }
    const Bytes unlocked = MapSector(c.unlockedMap), locked = MapSector(c.lockedMap), empty = MapSector({});
    const Bytes h0 = HeaderSector("ULOCKPCH", c.special[3]);
    const Bytes h2 = HeaderSector("LOCKPCHD", layout == Layout::Pia ? c.special[4] : c.special[5]);
    auto part = [&](const Bytes& s) { return layout == Layout::Pia ? Part(Ref4B(s)) : Part(RefAdi(s)); };
    put(c.special[2], 0, Composed(g, {h0, h0, {}, {}}, {part(h0), part(h0), {}, {}}));
    put(c.special[4], 0, Composed(g, {h2, h2, partition, partition}, {part(h2), part(h2), part(partition), part(partition)}));
    if (layout == Layout::Pia) {
        // The two sectors behind a map are its header alone, with the map's own part.
        put(c.special[2], 1, Composed(g, {unlocked, unlocked, empty, empty}, {part(unlocked), part(unlocked), part(unlocked), part(unlocked)}));
        put(c.special[4], 1, Composed(g, {locked, locked, empty, empty}, {part(locked), part(locked), part(locked), part(locked)}));
    } else {
        // The empty map sector page with its own part.
        put(c.special[2], 1, Composed(g, {unlocked, unlocked, empty, empty}, {part(unlocked), part(unlocked), part(empty), part(empty)}));
        put(c.special[4], 1, Composed(g, {locked, locked, empty, empty}, {part(locked), part(locked), part(empty), part(empty)}));
    }
    return pages;
}

void ExpectSockets(Layout layout, const Geometry& g, const JobResult& r, const Bytes& image, const std::vector<SocketCase>& cases,
                   uint32_t first, const std::set<uint32_t>& skipped, const Bytes& partition) {
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);  // the second power-up builds the same pages
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), Expected(layout, g, cases[s - 1], image, first, skipped, partition)), "");
    }
}

// ---- Partition-information files (0x4d) ----

constexpr uint32_t kUba = 2;

std::map<std::string, uint32_t> PiaSettings(const Geometry& g, const std::vector<Partition>& parts, uint32_t format) {
    std::map<std::string, uint32_t> s = PartitionSettings(parts);
    s["Partition Table Format start size"] = format;
    s["Unlocked area: Start block"] = 13;
    s["RBA area: Start block"] = g.blocks - kRbaBlocks;
    s["RBA area: Number of blocks"] = kRbaBlocks;
    s["UBA area: Start block"] = kUba;
    return s;
}

std::vector<SocketCase> PiaCases(const Geometry& g) {
    const uint32_t R = g.blocks - kRbaBlocks, T = g.blocks - 1;
    std::vector<SocketCase> c(4);
    c[0].special = {R, R + 1, R + 2, R + 3, T, T - 1};
    // Block 5 (locked area, logical 3) from below the two top specials down, block 20
    // (unlocked area, logical 18) from above the four RBA specials up.
    c[1].bad = {5, 20};
    c[1].special = c[0].special;
    c[1].placed = {{3, T - 2}, {18, R + 4}};
    c[1].lockedMap = {{5, T - 2 - R}};
    c[1].unlockedMap = {{20, 4}};
    c[2].bad = {R + 2, T};
    c[2].special = {R, R + 1, R + 3, R + 4, T - 1, T - 2};
    for (uint32_t b = 30; b < 49; ++b) c[3].bad.insert(b);  // 19 against a limit of 18
    c[3].failed = true;
    return c;
}

JobResult RunPia(const Geometry& g, const std::map<std::string, uint32_t>& settings, const std::vector<SocketCase>& cases,
                 Bytes& image) {
    JobSpec spec;
    spec.name = "pia";
    spec.geometry = g;
    spec.scheme = 0x4d;
    spec.settings = settings;
    image = PatternImage(g, g.blocks - kUba - kRbaBlocks + 6, 7);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kSelected;
    spec.ops = WithSecondPowerCycle(StandardOps());
    return RunJob(spec);
}

TEST(GbbmPiaJob, EveryPageHoldsTheLayoutWrittenOutByHand) {
    const Geometry g;
    // A fifth partition without its Length ends the list, with no report.
    std::map<std::string, uint32_t> settings = PiaSettings(g, kFourInBytes, 1);
    settings["Partition 5 ID"] = 5;
    settings["Partition 5 Attribute"] = 5;
    settings["Partition 5 Start"] = 5;
    Bytes image;
    const std::vector<SocketCase> cases = PiaCases(g);
    const JobResult r = RunPia(g, settings, cases, image);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    ExpectSockets(Layout::Pia, g, r, image, cases, kUba, {}, PartitionSector(kFourInBlocks));
    EXPECT_TRUE(Logged(r, "Partition info number is 4 \n")) << ::testing::PrintToString(r.eventLog);
    EXPECT_TRUE(Logged(r, "Last partition info = 4, ID =    4, Attribute =   40, Start = 500000, m_Length = 1000000, \n"));
    // The locked header of a socket whose last block is good names that block.
    const Bytes lpcb = r.Socket(1).Page(1023, 0);
    EXPECT_EQ(Bytes(lpcb.begin() + 8, lpcb.begin() + 12), (Bytes{0x01, 0x00, 0xFF, 0x03}));
}

struct ListCase {
    const char* name;
    std::vector<Partition> settings;
    uint32_t format;
    std::vector<Partition> entries;  // on the partition page
    const char* countLine;           // null: none
    const char* lastLine;            // null: none
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

std::vector<Partition> Numbered(uint32_t count) {
    std::vector<Partition> p;
    for (uint32_t n = 1; n <= count; ++n) p.push_back({n, 0x100 + n, n == 1 ? 0 : 10 * n, 5 * n});
    return p;
}

const ListCase kListCases[] = {
    {"FourInBytes", kFourInBytes, 1, kFourInBlocks, "Partition info number is 4 \n",
     "Last partition info = 4, ID =    4, Attribute =   40, Start = 500000, m_Length = 1000000, \n"},
    // Starts of 0 do not shorten the list.
    {"StartsZeroKeptAsGiven", {{1, 1, 0, 100}, {2, 2, 100, 200}, {3, 3, 0, 300}, {4, 4, 300, 400}}, 0,
     {{1, 1, 0, 100}, {2, 2, 100, 200}, {3, 3, 0, 300}, {4, 4, 300, 400}}, "Partition info number is 4 \n",
     "Last partition info = 4, ID =    4, Attribute =    4, Start =  12C, m_Length =  190, \n"},
    // 1310720 bytes are 10 blocks of 128 KiB, 200000 one (the rest dropped).
    {"BytesRoundedDown", {{7, 0x21, 1310720, 200000}}, 1, {{7, 0x21, 10, 1}}, "Partition info number is 1 \n",
     "Last partition info = 1, ID =    7, Attribute =   21, Start = 140000, m_Length = 30D40, \n"},
    {"AllThirtyOne", Numbered(31), 0, Numbered(31), nullptr, nullptr},
    {"None", {}, 1, {}, "Partition info number is 0 \n", nullptr},
};

class GbbmPiaPartitionList : public ::testing::TestWithParam<ListCase> {};

TEST_P(GbbmPiaPartitionList, PartitionPageAndLogLines) {
    const ListCase& lc = GetParam();
    Geometry g;
    g.blocks = 128;
    std::vector<SocketCase> cases(4);
    for (SocketCase& c : cases) c.special = {104, 105, 106, 107, 127, 126};
    Bytes image;
    const JobResult r = RunPia(g, PiaSettings(g, lc.settings, lc.format), cases, image);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    ExpectSockets(Layout::Pia, g, r, image, cases, kUba, {}, PartitionSector(lc.entries));
    if (lc.countLine != nullptr)
        EXPECT_TRUE(Logged(r, lc.countLine)) << ::testing::PrintToString(r.eventLog);
    else
        EXPECT_FALSE(Logged(r, "Partition info number"));
    if (lc.lastLine != nullptr)
        EXPECT_TRUE(Logged(r, lc.lastLine)) << ::testing::PrintToString(r.eventLog);
    else
        EXPECT_FALSE(Logged(r, "Last partition info"));
}

INSTANTIATE_TEST_SUITE_P(Pia, GbbmPiaPartitionList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

// ---- XSR with an ADI boot-loader area (0xac) ----

constexpr uint32_t kBootCode = 5;

std::map<std::string, uint32_t> AdiSettings(const Geometry& g) {
    std::map<std::string, uint32_t> s = PartitionSettings({{1, 0x10, 0, 0x40000}, {2, 0x20, 0x40000, 0x500000}});
    s["Partition Table Format start size"] = 1;
    s["Unlocked area: Start block"] = 13;
    s["RBA area: Start block"] = g.blocks - kRbaBlocks;
    s["RBA area: Number of blocks"] = kRbaBlocks;
    s["BootCode SizeBlock"] = kBootCode;
    return s;
}

JobResult RunAdi(const Geometry& g, const std::map<std::string, uint32_t>& settings, const std::vector<SocketCase>& cases,
                 Bytes& image) {
    JobSpec spec;
    spec.name = "adi";
    spec.geometry = g;
    spec.scheme = 0xac;
    spec.settings = settings;
    image = PatternImage(g, g.blocks, 9);  // logical blocks are physical ones
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kSelected;
    spec.ops = WithSecondPowerCycle(StandardOps());
    return RunJob(spec);
}

TEST(GbbmAdiJob, BootAreaSkipsBadBlocksAndEveryPageHoldsTheLayout) {
    const Geometry g;
    const uint32_t R = g.blocks - kRbaBlocks, T = g.blocks - 1;
    std::vector<SocketCase> c(4);
    c[0].special = {R, R + 1, R + 2, R + 3, T, T - 1};
    // Boot blocks 0-4 in 0, 1, 3, 4, 5; block 10 (locked area) from below the top
    // specials down, 20 (unlocked area) from above the RBA specials up.
    c[1].bad = {2, 6, 10, 20};
    c[1].special = c[0].special;
    c[1].placed = {{2, 3}, {3, 4}, {4, 5}, {10, T - 2}, {20, R + 4}};
    c[1].lockedMap = {{10, T - 2 - R}};
    c[1].unlockedMap = {{20, 4}};
    // Three bad blocks below 8 (8 - 5 allowed): boot blocks in 0, 2, 4, 5, 6.
    c[2].bad = {1, 3, 7, R + 2, T};
    c[2].special = {R, R + 1, R + 3, R + 4, T - 1, T - 2};
    c[2].placed = {{1, 2}, {2, 4}, {3, 5}, {4, 6}};
    // A fourth fails the socket.
    c[3].bad = {1, 2, 3, 4};
    c[3].failed = true;
    Bytes image;
    const JobResult r = RunAdi(g, AdiSettings(g), c, image);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    ExpectSockets(Layout::Adi, g, r, image, c, 0, {5, 6, 7}, PartitionSector({{1, 0x10, 0, 2}, {2, 0x20, 2, 40}}));
    // Host socket 4 is socket index 0: DUT4.
    EXPECT_TRUE(Logged(r, "There are too many bad blocks in BootLoader Area on the device need:4 blocks of padding on DUT4 \n"))
        << ::testing::PrintToString(r.eventLog);
    EXPECT_TRUE(Logged(r, "m_usRBAStartNo=1000, m_usRBABlkAmount=24 m_dwBootLoaderBlks = 5"));
}

TEST(GbbmAdiJob, TooManyBadBlocksNameTheHostSocket) {
    Geometry g;
    g.blocks = 128;
    std::vector<SocketCase> c(4);
    for (SocketCase& s : c) s.special = {104, 105, 106, 107, 127, 126};
    for (uint32_t b = 30; b < 49; ++b) c[3].bad.insert(b);  // 19 against 24 - 6
    c[3].failed = true;
    Bytes image;
    const JobResult r = RunAdi(g, AdiSettings(g), c, image);
    ExpectSockets(Layout::Adi, g, r, image, c, 0, {5, 6, 7}, PartitionSector({{1, 0x10, 0, 2}, {2, 0x20, 2, 40}}));
    EXPECT_TRUE(Logged(r, "Found too many bad blocks: 19, on DUT4, max allowed is 18 \n")) << ::testing::PrintToString(r.eventLog);
}

struct CheckCase {
    const char* name;
    const char* setting;  // changed setting (null: none)
    uint32_t value;
    std::vector<std::string> errors;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class GbbmAdiChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(GbbmAdiChecks, PowerUpReportsAndWritesNothing) {
    const CheckCase& cc = GetParam();
    Geometry g;
    g.blocks = 128;
    std::map<std::string, uint32_t> settings = AdiSettings(g);
    if (cc.setting != nullptr) {
        if (cc.value == ~0u)
            settings.erase(cc.setting);
        else
            settings[cc.setting] = cc.value;
    }
    if (std::string(cc.name) == "RbaBelowSix") settings["RBA area: Start block"] = 123;
    std::vector<SocketCase> c(4);
    c[1].bad = {3};
    Bytes image;
    const JobResult r = RunAdi(g, settings, c, image);
    EXPECT_EQ(r.ErrorTexts(), cc.errors);
    EXPECT_EQ(r.Rc(Op::Program), -1);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        std::map<uint32_t, Bytes> marks;
        for (uint32_t b : c[s - 1].bad)
            for (uint32_t p = 0; p < 2; ++p) marks[b * g.pagesPerBlock + p] = MarkPage(g);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), marks), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Adi, GbbmAdiChecks,
    ::testing::Values(CheckCase{"RbaPastDevice", "RBA area: Start block", 105, {"553: RBA area exceeds device size."}},
                      CheckCase{"RbaNotAtDeviceEnd", "RBA area: Start block", 100,
                                {"553: RBA area is not at the end of the device"}},
                      CheckCase{"UnlockedBelowEight", "Unlocked area: Start block", 7,
                                {"553: Start of second partition is below UBA start"}},
                      CheckCase{"UnlockedInRba", "Unlocked area: Start block", 104,
                                {"553: Start of second partition overlaps with RBA area"}},
                      CheckCase{"BootCodeEight", "BootCode SizeBlock", 8,
                                {"553: bootloader block size overlaps with XSR area"}},
                      CheckCase{"RbaBelowSix", "RBA area: Number of blocks", 5,
                                {"553: RBA area too small for the special blocks"}},
                      CheckCase{"NoFormatSetting", "Partition Table Format start size", ~0u,
                                {"553: Missing parameter: Partition Table Format start size",
                                 // the power-up's own report of the stop
                                 "553: unexpected number or position of bad blocks see eventlog"}}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

}  // namespace
