// Whole GBBM v2.2 jobs through the job runner on four sockets with different bad blocks:
// every page of every device is compared with the layout written out here by hand (the
// special blocks and replacements of each socket, the control pages byte by byte) and
// with a bit-by-bit Hamming reference for the spare codes.
//
// Device: the FMND1G08U3B unless a test says otherwise; RBA of 24 blocks from 1000, UBA
// start 2, unlocked start 13: 998 image blocks at 2 + b, the six special logical blocks
// 998..1003.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GbbmPages.h"
#include "RunnerRows.h"

using namespace jobrun;
using namespace runnertest;
using namespace gbbmtest;

namespace {

constexpr uint32_t kImageBlocks = 24;
constexpr uint32_t kUba = 2;
constexpr uint32_t kRbaBlocks = 24;

// The page layouts of the special blocks.
enum class Pages : uint8_t {
    Words2048,    // four-sector pages with a code per spare part, EPIA page in the UPCBs
    Words1024x16, // the same without EPIA and second UPCB
    Words512x8,   // whole pages with page numbers and the plain code in the spare
    Words512x16,  // whole pages with their first sector again behind it, FE at spare 5 and 21
};

struct GeoCase {
    const char* name;
    Geometry geometry;
    Pages pages;
    bool exchanged = false;  // the host answers OptionGet(8) with 0
    uint32_t rbaBlocks = kRbaBlocks;
};

// One socket as written out by hand, for an RBA of 24 blocks from R at the device end T.
struct SocketCase {
    std::set<uint32_t> bad;
    bool failed = false;
    std::array<uint32_t, 6> special{};            // logical N + k
    std::map<uint32_t, uint32_t> replaced;        // image block -> physical
    std::vector<std::pair<uint32_t, uint32_t>> unlockedMap, lockedMap;  // (bad, RBA index)
};

std::vector<SocketCase> Cases(const Geometry& g) {
    const uint32_t R = g.blocks - kRbaBlocks, T = g.blocks - 1;
    std::vector<SocketCase> c(4);
    c[0].special = {R, R + 1, R + 2, R + 3, T, T - 1};  // host socket 1: no bad block
    // Host socket 2: block 5 (locked area, image block 3) from below the two top specials
    // down, block 20 (unlocked area, image block 18) from above the four RBA specials up.
    c[1].bad = {5, 20};
    c[1].special = c[0].special;
    c[1].replaced = {{3, T - 2}, {18, R + 4}};
    c[1].lockedMap = {{5, T - 2 - R}};
    c[1].unlockedMap = {{20, 4}};
    // Host socket 3: bad RBA bottom and device top blocks move the specials on.
    c[2].bad = {R + 2, T};
    c[2].special = {R, R + 1, R + 3, R + 4, T - 1, T - 2};
    // Host socket 4: 19 bad blocks against a limit of 24 - 6.
    for (uint32_t b = 30; b < 49; ++b) c[3].bad.insert(b);
    c[3].failed = true;
    return c;
}

const char kEpia1[] = "EPIA text one";

std::map<std::string, uint32_t> Settings(const Geometry& g, uint32_t rbaBlocks) {
    return {{"NumOfPartEntry", 2},
            {"Partition 1 ID", 1},
            {"Partition 1 Attribute", 0x10},
            {"Partition 1 Start", 0},
            {"Partition 1 Length", 200},
            {"Partition 2 ID", 2},
            {"Partition 2 Attribute", 0x20},
            {"Partition 2 Start", 200},
            {"Partition 2 Length", 700},
            {"Unlocked area: Start block", 13},
            {"RBA area: Start block", g.blocks - rbaBlocks},
            {"RBA area: Number of blocks", rbaBlocks},
            {"UBA area: Start block", kUba},
            {"EPIAID", 258},
            {"EPIASize", 0x1234}};
}

Bytes EpiaSector() {
    Bytes s(512, 0xFF);
    Put32(s, 0, 258);
    Put32(s, 4, 0x1234);
    std::memcpy(s.data() + 8, kEpia1, std::strlen(kEpia1));
    return s;
}
Bytes PartitionSector() {
    Bytes s(512, 0xFF);
    const uint8_t head[48] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
                              0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00,
                              0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xBC, 0x02, 0x00, 0x00};
    std::copy(head, head + 48, s.begin());
    return s;
}

// Four sectors (empty: erased), each with its spare part: FF x5 FE FF FF, the inverted
// code, FF x5; an erased sector's part all FF.
Bytes Composed(const Geometry& g, const std::array<Bytes, 4>& sectors) {
    Bytes page(g.PageBytes(), 0xFF);
    for (size_t i = 0; i < 4; ++i) {
        if (sectors[i].empty()) continue;
        std::copy(sectors[i].begin(), sectors[i].end(), page.begin() + 512 * i);
        const std::array<uint8_t, 3> e = RefCode(sectors[i].data());
        uint8_t* part = page.data() + g.mainBytes + 16 * i;
        part[5] = 0xFE;
        for (int j = 0; j < 3; ++j) part[8 + j] = static_cast<uint8_t>(~e[j]);
    }
    return page;
}

// Every page the socket must hold that is not wholly erased, by row.
std::map<uint32_t, Bytes> Expected(const GeoCase& gc, const SocketCase& c, const Bytes& img) {
    const Geometry& g = gc.geometry;
    std::map<uint32_t, Bytes> pages;
    const uint32_t ppb = g.pagesPerBlock;
    auto put = [&](uint32_t block, uint32_t page, const Bytes& d) {
        if (std::any_of(d.begin(), d.end(), [](uint8_t v) { return v != 0xFF; })) pages[block * ppb + page] = d;
    };
    // A control page as the target reads it; exchanged hosts get both bytes of every
    // 16-bit word the other way round.
    auto control = [&](uint32_t block, uint32_t page, Bytes d) {
        if (gc.exchanged)
            for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
        put(block, page, d);
    };
    for (uint32_t b : c.bad)
        for (uint32_t p = 0; p < 2; ++p) {
            put(b, p, MarkPage(g));
        }
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        const auto r = c.replaced.find(L);
        const uint32_t phys = r != c.replaced.end() ? r->second : kUba + L;
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* src = img.data() + (size_t{L} * ppb + p) * g.PageBytes();
            put(phys, p, Bytes(src, src + g.PageBytes()));
        }
    }
    // Maps of up to 254 entries: 127 in sector 0, the rest in sector 1.
    auto sectorOf = [](const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t i) {
        const size_t from = std::min(entries.size(), 127 * i), to = std::min(entries.size(), 127 * (i + 1));
        return MapSector({entries.begin() + static_cast<long>(from), entries.begin() + static_cast<long>(to)});
    };
    const Bytes unlocked = sectorOf(c.unlockedMap, 0), locked = sectorOf(c.lockedMap, 0);
    const Bytes unlocked1 = sectorOf(c.unlockedMap, 1), locked1 = sectorOf(c.lockedMap, 1);
    const Bytes epia = EpiaSector();
    const Bytes h0 = HeaderSector("ULOCKPCH", c.special[3]), h5 = HeaderSector("ULOCKPCH", c.special[2]);
    const Bytes h2 = HeaderSector("LOCKPCHD", c.special[5]);
    const Bytes part = PartitionSector();
    switch (gc.pages) {
    case Pages::Words2048:
        control(c.special[2], 0, Composed(g, {h0, h0, epia, epia}));
        control(c.special[2], 1, Composed(g, {unlocked, unlocked, unlocked1, unlocked1}));
        control(c.special[3], 0, Composed(g, {h5, h5, epia, epia}));
        control(c.special[3], 1, Composed(g, {unlocked, unlocked, unlocked1, unlocked1}));
        control(c.special[4], 0, Composed(g, {h2, h2, part, part}));
        control(c.special[4], 1, Composed(g, {locked, locked, locked1, locked1}));
        break;
    case Pages::Words1024x16:
        control(c.special[2], 0, Composed(g, {h0, h0, {}, {}}));
        control(c.special[2], 1, Composed(g, {unlocked, unlocked, unlocked1, unlocked1}));
        control(c.special[4], 0, Composed(g, {h2, h2, part, part}));
        control(c.special[4], 1, Composed(g, {locked, locked, locked1, locked1}));
        break;
    case Pages::Words512x16: {
        auto doubled = [&](const Bytes& sector) {
            Bytes page(g.PageBytes(), 0xFF);
            std::copy(sector.begin(), sector.end(), page.begin());
            std::copy(sector.begin(), sector.end(), page.begin() + 512);
            page[g.mainBytes + 5] = page[g.mainBytes + 21] = 0xFE;
            return page;
        };
        control(c.special[2], 0, doubled(h0));
        control(c.special[2], 2, doubled(unlocked));
        control(c.special[2], 3, doubled(unlocked));
        control(c.special[4], 0, doubled(h2));
        control(c.special[4], 1, doubled(part));
        control(c.special[4], 2, doubled(locked));
        control(c.special[4], 3, doubled(locked));
        break;
    }
    case Pages::Words512x8: {
        const int rbaPage = static_cast<int>((g.blocks - gc.rbaBlocks) * ppb);
        const int topPage = static_cast<int>((g.blocks - 1) * ppb);
        Bytes partPage(528, 0xFF);
        std::copy(part.begin(), part.end(), partPage.begin());
        for (uint32_t p = 0; p < ppb; ++p) {
            if (p < 2) {
                control(c.special[2], p, SmallPage(h0, rbaPage));
                control(c.special[4], p, SmallPage(h2, topPage));
            } else if (p < 4) {
                control(c.special[4], p, partPage);
            } else {
                control(c.special[2], p, SmallPage(unlocked, rbaPage + 2));
                control(c.special[4], p, SmallPage(locked, -1));
            }
        }
        break;
    }
    }
    return pages;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

JobResult RunGbbm22(uint32_t scheme, const Geometry& g, Bytes& image, bool exchanged, const std::vector<SocketCase>& cases,
                    uint32_t rbaBlocks) {
    JobSpec spec;
    spec.name = "scheme " + std::to_string(scheme);
    spec.geometry = g;
    spec.scheme = scheme;
    spec.settings = Settings(g, rbaBlocks);
    spec.data["EPIAInf1"] = Bytes(kEpia1, kEpia1 + std::strlen(kEpia1));
    // The host pages the image's blocks: it reaches the six special logical blocks; the
    // host selects the first kImageBlocks and the scheme the special ones.
    image = PatternImage(g, g.blocks - kUba - rbaBlocks + 6, 5);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kImageBlocks;
    spec.ops = WithSecondPowerCycle(StandardOps());
    if (exchanged) spec.prepare = [](Bench& b) { b.host().SetOption(8, 0); };
    return RunJob(spec);
}
JobResult RunGbbm22(uint32_t scheme, const Geometry& g, Bytes& image, bool exchanged = false) {
    return RunGbbm22(scheme, g, image, exchanged, Cases(g), kRbaBlocks);
}

void ExpectLayout(const GeoCase& gc, const JobResult& r, const Bytes& image, const std::vector<SocketCase>& cases) {
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);  // the second power-up builds the same pages
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(gc.geometry, r.Socket(s), Expected(gc, cases[s - 1], image)), "");
    }
}

struct SchemeCase {
    const char* name;
    uint32_t id;
    bool rebuildsAtBlock0;
};

void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name << " 0x" << std::hex << c.id; }

class Gbbm22Job : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(Gbbm22Job, EveryPageHoldsTheLayoutWrittenOutByHand) {
    const GeoCase gc{"Fmnd1g08u3b", Geometry{}, Pages::Words2048};
    Bytes image;
    const JobResult r = RunGbbm22(GetParam().id, gc.geometry, image);
    ExpectLayout(gc, r, image, Cases(gc.geometry));
    // Socket 1's spare codes of the unlocked header (first UPCB, page 0), of the locked
    // header (first LPCB, page 0) and of an empty map sector (first UPCB, page 1).
    const Bytes p0 = r.Socket(1).Page(1002, 0), p1 = r.Socket(1).Page(1002, 1), lp = r.Socket(1).Page(1023, 0);
    auto code = [](const Bytes& page, int part) { return Bytes(page.begin() + 2056 + 16 * part, page.begin() + 2059 + 16 * part); };
    EXPECT_EQ(code(p0, 0), (Bytes{0x56, 0xAA, 0x66}));
    EXPECT_EQ(code(lp, 0), (Bytes{0xCF, 0xFF, 0x03}));
    EXPECT_EQ(code(p1, 2), (Bytes{0xF3, 0xFF, 0xF3}));

    // The assignment runs once a power-up; AMAX runs it again whenever block 0, page 0 is paged.
    const size_t assignments = Count(r.console, " m_first_UPCB_blk[");
    const size_t perPowerUp = 4;  // every socket with a list inside the limit
    if (GetParam().rebuildsAtBlock0)
        EXPECT_GT(assignments, 2 * perPowerUp);
    else
        EXPECT_EQ(assignments, 2 * perPowerUp);
}

INSTANTIATE_TEST_SUITE_P(Gbbm22, Gbbm22Job,
                         ::testing::Values(SchemeCase{"Smd", 0x5f, false}, SchemeCase{"Amax", 0x70, true}),
                         [](const ::testing::TestParamInfo<SchemeCase>& i) { return std::string(i.param.name); });

Geometry Of128(Geometry g) {
    g.blocks = 128;
    return g;
}
Geometry Small512x8Of128() { return Of128(Geometry::Small512x8()); }

void PrintTo(const GeoCase& c, std::ostream* os) { *os << c.name; }

class Gbbm22Geometry : public ::testing::TestWithParam<GeoCase> {};

TEST_P(Gbbm22Geometry, EveryPageHoldsThePageSizesLayout) {
    Bytes image;
    const JobResult r = RunGbbm22(0x5f, GetParam().geometry, image, GetParam().exchanged);
    ExpectLayout(GetParam(), r, image, Cases(GetParam().geometry));
}

INSTANTIATE_TEST_SUITE_P(Gbbm22, Gbbm22Geometry,
                         ::testing::Values(GeoCase{"Small512x8", Small512x8Of128(), Pages::Words512x8},
                                           GeoCase{"Large1024x16", Of128(Geometry::Large1024x16()), Pages::Words512x16},
                                           GeoCase{"Large1024x16Exchanged", Of128(Geometry::Large1024x16()),
                                                   Pages::Words512x16, true},
                                           GeoCase{"Large2048x16", Geometry::Large2048x16(), Pages::Words1024x16},
                                           GeoCase{"Large2048x16Exchanged", Geometry::Large2048x16(), Pages::Words1024x16,
                                                   true}),
                         [](const ::testing::TestParamInfo<GeoCase>& i) { return std::string(i.param.name); });

// A large RBA (300 blocks from R at the device end T): host socket 1 has `limit` - 1
// unlocked-area bad blocks from block 20 and is built, host socket 2 has `limit` and is
// failed with the map message, host socket 3 none, host socket 4 `limit` - 1 in both areas
// (5..12 and from 20). Locked-area block i of a list takes T - 2 - i, unlocked-area block j
// R + 4 + j. Four-sector maps (2048 main bytes) hold 254 entries, 127 in each of their first
// two sectors; one-sector maps (512 main bytes) 127.
struct LimitCase {
    const char* name;
    GeoCase geo;
    uint32_t limit;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Gbbm22MapLimitJob : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Gbbm22MapLimitJob, LimitMinusOneBuiltLimitFailed) {
    const LimitCase& lc = GetParam();
    const GeoCase& gc = lc.geo;
    const Geometry& g = gc.geometry;
    const uint32_t R = g.blocks - gc.rbaBlocks, T = g.blocks - 1;
    std::vector<SocketCase> cases(4);
    auto unlocked = [&](SocketCase& c, uint32_t count) {
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t b = 20 + j;
            c.bad.insert(b);
            c.unlockedMap.push_back({b, 4 + j});
            if (b - kUba < kImageBlocks) c.replaced[b - kUba] = R + 4 + j;
        }
    };
    for (SocketCase& c : cases) c.special = {R, R + 1, R + 2, R + 3, T, T - 1};
    unlocked(cases[0], lc.limit - 1);
    unlocked(cases[1], lc.limit);
    cases[1].failed = true;
    for (uint32_t i = 0; i < 8; ++i) {
        cases[3].bad.insert(5 + i);
        cases[3].lockedMap.push_back({5 + i, T - 2 - i - R});
        cases[3].replaced[5 + i - kUba] = T - 2 - i;
    }
    unlocked(cases[3], lc.limit - 1 - 8);
    Bytes image;
    const JobResult r = RunGbbm22(0x5f, g, image, false, cases, gc.rbaBlocks);
    ExpectLayout(gc, r, image, cases);
    // Host socket 2 is module socket 2: "DUT3".
    const std::string line = "Map table is too small for " + std::to_string(lc.limit) + " blocks on DUT3 \n";
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), line), r.eventLog.end())
        << ::testing::PrintToString(r.eventLog);
}

const LimitCase kLimitCases[] = {
    {"Fmnd1g08u3b", {"Fmnd1g08u3b", Geometry{}, Pages::Words2048, false, 300}, 255},
    {"Small512x8", {"Small512x8", [] {
                        Geometry g = Geometry::Small512x8();
                        g.blocks = 512;
                        return g;
                    }(), Pages::Words512x8, false, 300}, 128},
};

INSTANTIATE_TEST_SUITE_P(Gbbm22, Gbbm22MapLimitJob, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// 8-bit devices of 1024 + 32 bytes: no layout for their control pages, which the power-up
// builds: "Not defined spare area." there, before anything is written; every device holds
// its factory marks only.
struct EightBitCase {
    const char* name;
    uint32_t scheme;
    std::map<std::string, uint32_t> own;  // settings beside the areas
};

void PrintTo(const EightBitCase& c, std::ostream* os) { *os << c.name; }

class GbbmEightBitKibPages : public ::testing::TestWithParam<EightBitCase> {};

TEST_P(GbbmEightBitKibPages, PowerUpReportsNoSpareLayoutAndWritesNothing) {
    Geometry g = Of128(Geometry::Large1024x16());
    g.busWidth = 8;
    JobSpec spec;
    spec.name = GetParam().name;
    spec.geometry = g;
    spec.scheme = GetParam().scheme;
    spec.settings = GetParam().own;
    spec.settings["Unlocked area: Start block"] = 13;
    spec.settings["RBA area: Start block"] = g.blocks - kRbaBlocks;
    spec.settings["RBA area: Number of blocks"] = kRbaBlocks;
    spec.settings["UBA area: Start block"] = kUba;
    spec.image = PatternImage(g, g.blocks - kUba - kRbaBlocks + 6, 5);
    const std::vector<SocketCase> cases = Cases(g);
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kImageBlocks;
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{"552: Not defined spare area."});
    EXPECT_EQ(r.Rc(Op::Program), -1);  // the job ended at the power-up
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        std::map<uint32_t, Bytes> marks;
        for (uint32_t b : cases[s - 1].bad)
            for (uint32_t p = 0; p < 2; ++p) marks[b * g.pagesPerBlock + p] = MarkPage(g);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), marks), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gbbm, GbbmEightBitKibPages,
    ::testing::Values(EightBitCase{"Gbbm2", 0x21, {{"OS: Start block", 0}, {"OS: Number of blocks", 0}}},
                      EightBitCase{"Smd", 0x5f, Settings(Geometry{}, kRbaBlocks)},
                      EightBitCase{"Amax", 0x70, Settings(Geometry{}, kRbaBlocks)},
                      EightBitCase{"Upcb", 0x1c,
                                   {{"OS: Start block", 0}, {"OS: Number of blocks", 0}, {"LPCB location in image file", 0}}},
                      EightBitCase{"Xsr", 0x106, {{"Partition Table Format start size", 0}}},
                      EightBitCase{"Pia", 0x4d, {{"Partition Table Format start size", 0}}}),
    [](const ::testing::TestParamInfo<EightBitCase>& i) { return std::string(i.param.name); });

}  // namespace
