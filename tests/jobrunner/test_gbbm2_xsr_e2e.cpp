// Whole Samsung GBBM2 XSR jobs (0x106): the GBBM2 layout with the "PARTI" partition page
// in the LPCB. Four sockets with different bad blocks; every page of every device is
// compared with the layout written out here by hand, the 16-bit-word sector code of the
// 1024-word pages from its definition.
//
// Devices of 128 blocks; RBA of 24 blocks from R = 104 to T = 127, UBA start 2, unlocked
// start 13: image blocks at 2 + b, the PCB blocks logical 102..104.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
constexpr uint32_t kUba = 2;
constexpr uint32_t kRbaBlocks = 24;

Geometry Of128(Geometry g) {
    g.blocks = 128;
    return g;
}

// The sector code from its definition: line parities over the byte index (bit 0 the
// byte lane of the 16-bit word), column parities over the bit number; E0 = LP9..LP2,
// E1 = LP17..LP10, E2 = LP0 LP1 CP5..CP0, inverted.
std::array<uint8_t, 3> RefGenM(const uint8_t* d) {
    int lp[18] = {}, cp[6] = {};
    for (int i = 0; i < 512; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            if (((d[i] >> bit) & 1) == 0) continue;
            for (int k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (int j = 0; j < 3; ++j) cp[2 * j + ((bit >> j) & 1)] ^= 1;
        }
    int e0 = 0, e1 = 0, e2 = lp[0] << 7 | lp[1] << 6;
    for (int n = 0; n < 8; ++n) {
        e0 |= lp[2 + n] << n;
        e1 |= lp[10 + n] << n;
    }
    for (int j = 0; j < 6; ++j) e2 |= cp[j] << j;
    return {static_cast<uint8_t>(~e0), static_cast<uint8_t>(~e1), static_cast<uint8_t>(~e2)};
}

using SocketCase = Gbbm2Socket;

struct XsrCase {
    const char* name;
    Geometry geometry;
    uint32_t format;  // "Partition Table Format start size"
    bool exchanged = false;
};

void PrintTo(const XsrCase& c, std::ostream* os) { *os << c.name; }

// Partitions 1-3 (4 missing): Starts 0, 2 and 40 blocks, given in bytes of 128 KiB blocks
// when the format says so.
std::map<std::string, uint32_t> Settings(const XsrCase& xc) {
    const Geometry& g = xc.geometry;
    const uint32_t unit = xc.format != 0 ? 131072 : 1;
    return {{"Unlocked area: Start block", 13},      {"RBA area: Start block", g.blocks - kRbaBlocks},
            {"RBA area: Number of blocks", kRbaBlocks}, {"UBA area: Start block", kUba},
            {"Partition Table Format start size", xc.format},
            {"Partition 1 ID", 1},  {"Partition 1 Attribute", 0x10}, {"Partition 1 Start", 0},
            {"Partition 1 Length", 2 * unit},
            {"Partition 2 ID", 2},  {"Partition 2 Attribute", 0x20}, {"Partition 2 Start", 2 * unit},
            {"Partition 2 Length", 38 * unit},
            {"Partition 3 ID", 3},  {"Partition 3 Attribute", 0x30}, {"Partition 3 Start", 40 * unit},
            {"Partition 3 Length", 8 * unit}};
}

// The partition page's first 512 bytes: "PARTI" 00 00 00, version, count 3, the entries
// in blocks, 0x00 behind them.
Bytes PartiSector() {
    Bytes s(512, 0x00);
    std::memcpy(s.data(), "PARTI", 5);
    Put32(s, 8, 0x00011000);
    Put32(s, 12, 3);
    const uint32_t e[3][4] = {{1, 0x10, 0, 2}, {2, 0x20, 2, 38}, {3, 0x30, 40, 8}};
    for (size_t j = 0; j < 3; ++j)
        for (size_t f = 0; f < 4; ++f) Put32(s, 16 + 16 * j + 4 * f, e[j][f]);
    return s;
}

std::map<uint32_t, Bytes> Expected(const XsrCase& xc, const SocketCase& c, const Bytes& img) {
    const Geometry& g = xc.geometry;
    std::map<uint32_t, Bytes> pages;
    const uint32_t ppb = g.pagesPerBlock;
    auto put = [&](uint32_t block, uint32_t page, const Bytes& d) {
        if (std::any_of(d.begin(), d.end(), [](uint8_t v) { return v != 0xFF; })) pages[block * ppb + page] = d;
    };
    for (uint32_t b : c.bad)
        for (uint32_t p = 0; p < 2; ++p) put(b, p, MarkPage(g));
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kSelected; ++L) {
        const auto r = c.replaced.find(L);
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* src = img.data() + (size_t{L} * ppb + p) * g.PageBytes();
            put(r != c.replaced.end() ? r->second : kUba + L, p, Bytes(src, src + g.PageBytes()));
        }
    }
    const Bytes unlocked = MapSector(c.unlockedMap), locked = MapSector(c.lockedMap), parti = PartiSector();
    const Bytes h0 = HeaderSector("ULOCKPCH", c.special[1]), h2 = HeaderSector("LOCKPCHD", c.special[2]);
    if (g.mainBytes == 512) {
        const int rbaPage = static_cast<int>((g.blocks - kRbaBlocks) * ppb), topPage = static_cast<int>((g.blocks - 1) * ppb);
        Bytes partiPage(g.PageBytes(), 0xFF);
        std::copy(parti.begin(), parti.end(), partiPage.begin());
        for (uint32_t p = 0; p < ppb; ++p) {
            if (p < 2) {
                put(c.special[0], p, SmallPage(h0, rbaPage));
                put(c.special[2], p, SmallPage(h2, topPage));
            } else if (p < 4) {
                put(c.special[2], p, partiPage);  // in place of the image's pages
            } else {
                put(c.special[0], p, SmallPage(unlocked, rbaPage + 2));
                put(c.special[2], p, SmallPage(locked, -1));
            }
        }
        return pages;
    }
    if (g.mainBytes == 1024) {
        // The sector twice, FE at spare bytes 5 and 21.
        auto doubled = [&](const Bytes& sector) {
            Bytes page(g.PageBytes(), 0xFF);
            std::copy(sector.begin(), sector.end(), page.begin());
            std::copy(sector.begin(), sector.end(), page.begin() + 512);
            page[g.mainBytes + 5] = page[g.mainBytes + 21] = 0xFE;
            return page;
        };
        put(c.special[0], 0, doubled(h0));
        put(c.special[0], 2, doubled(unlocked));
        put(c.special[0], 3, doubled(unlocked));
        put(c.special[2], 0, doubled(h2));
        put(c.special[2], 1, doubled(parti));
        put(c.special[2], 2, doubled(locked));
        put(c.special[2], 3, doubled(locked));
        return pages;
    }
    // 1024 words x16: the sectors and their pages' spare parts as the target reads them,
    // then the code of each sector as it stands at bytes 8-11 of its part: E1 E0 FF E2.
    const Bytes erased(g.PageBytes(), 0xFF);
    auto coded = [&](Bytes page) {
        for (size_t j = 0; j < 4; ++j) {
            const std::array<uint8_t, 3> e = RefGenM(page.data() + 512 * j);
            uint8_t* part = page.data() + g.mainBytes + 16 * j;
            part[8] = e[1];
            part[9] = e[0];
            part[10] = 0xFF;
            part[11] = e[2];
        }
        return page;
    };
    auto headerOnly = [](const Bytes& map) {
        Bytes s(512, 0xFF);
        std::copy(map.begin(), map.begin() + 4, s.begin());
        return s;
    };
    Bytes upcb = LargePage(erased, {h0, h0, {}, {}}, xc.exchanged);
    for (size_t j = 2; j < 4; ++j) {
        const uint8_t mark[4] = {0x01, 0xF8, 0x00, 0x00};
        std::copy(mark, mark + 4, upcb.begin() + static_cast<long>(512 * j + 4));
        upcb[g.mainBytes + 16 * j + 4] = 0xFE;
    }
    put(c.special[0], 0, coded(upcb));
    put(c.special[0], 1, coded(LargePage(erased, {unlocked, unlocked, headerOnly(unlocked), headerOnly(unlocked)}, xc.exchanged)));
    put(c.special[2], 0, coded(LargePage(erased, {h2, h2, parti, parti}, xc.exchanged)));
    put(c.special[2], 1, coded(LargePage(erased, {locked, locked, headerOnly(locked), headerOnly(locked)}, xc.exchanged)));
    return pages;
}

JobResult RunXsr(const XsrCase& xc, const std::vector<SocketCase>& cases, Bytes& image) {
    const Geometry& g = xc.geometry;
    JobSpec spec;
    spec.name = xc.name;
    spec.geometry = g;
    spec.scheme = 0x106;
    spec.settings = Settings(xc);
    image = PatternImage(g, g.blocks - kUba - kRbaBlocks + 3, 13);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kSelected;
    spec.ops = WithSecondPowerCycle(StandardOps());
    if (xc.exchanged) spec.prepare = [](Bench& b) { b.host().SetOption(8, 0); };
    return RunJob(spec);
}

class GbbmXsrJob : public ::testing::TestWithParam<XsrCase> {};

TEST_P(GbbmXsrJob, EveryPageHoldsTheLayoutWrittenOutByHand) {
    const XsrCase& xc = GetParam();
    const std::vector<SocketCase> cases = Gbbm2Cases(xc.geometry);
    Bytes image;
    const JobResult r = RunXsr(xc, cases, image);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(xc.geometry, r.Socket(s), Expected(xc, cases[s - 1], image)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Xsr, GbbmXsrJob,
    ::testing::Values(XsrCase{"Words512x8", Of128(Geometry::Small512x8()), 0},
                      XsrCase{"Words512x16", Of128(Geometry::Large1024x16()), 0},
                      XsrCase{"Words1024x16", Of128(Geometry::Large2048x16()), 0},
                      // Starts and lengths in bytes: 0x40000 is block 2.
                      XsrCase{"Words1024x16InBytes", Of128(Geometry::Large2048x16()), 1},
                      XsrCase{"Words1024x16Exchanged", Of128(Geometry::Large2048x16()), 0, true}),
    [](const ::testing::TestParamInfo<XsrCase>& i) { return std::string(i.param.name); });

// 2048-word pages (the FMND1G08U3B) have no layout yet: the first PCB block paged reports
// "Under development."; no PCB block is written.
TEST(GbbmXsrJob, DevicePagesAreUnderDevelopment) {
    Geometry g;
    g.blocks = 128;
    const XsrCase xc{"Fmnd1g08u3b", g, 1};
    const std::vector<SocketCase> cases = Gbbm2Cases(g);
    Bytes image;
    const JobResult r = RunXsr(xc, cases, image);
    const std::vector<std::string> errors = r.ErrorTexts();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "552: Under development."), errors.end())
        << ::testing::PrintToString(errors);
    EXPECT_NE(r.Rc(Op::Program), 0);
    for (int s = 1; s <= 3; ++s)
        for (uint32_t b : cases[s - 1].special)
            for (uint32_t p = 0; p < 2; ++p) EXPECT_TRUE(r.Socket(s).Erased(b, p)) << "socket " << s << " block " << b;
}

}  // namespace
