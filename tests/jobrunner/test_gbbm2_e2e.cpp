// Whole Samsung GBBM2 jobs through the job runner on four sockets with different bad
// blocks: every page of every device is compared with the layout written out here by hand
// (the three special blocks and the replacements of each socket, the control pages byte
// by byte) and with a bit-by-bit Hamming reference for the spare codes.
//
// Devices of 128 blocks unless a test says otherwise; RBA of 24 blocks from R = 104 to
// T = 127, UBA start 2, unlocked start 13: 102 image blocks at 2 + b, the special logical
// blocks 102..104. 512-word pages run on 512 + 16-byte (x8) and 1024 + 32-byte (x16)
// devices, 1024-word pages on 2048 + 64-byte x16 devices.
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

constexpr uint32_t kImageBlocks = 24;  // the image blocks the host selects
constexpr uint32_t kUba = 2;
constexpr uint32_t kRbaBlocks = 24;

Geometry Of128(Geometry g) {
    g.blocks = 128;
    return g;
}

struct GeoCase {
    const char* name;
    Geometry geometry;
    bool exchanged = false;  // the host answers OptionGet(8) with 0
    uint32_t rbaBlocks = kRbaBlocks;
};

using SocketCase = Gbbm2Socket;

std::map<std::string, uint32_t> Settings(const Geometry& g, uint32_t rbaBlocks) {
    return {{"Unlocked area: Start block", 13},
            {"RBA area: Start block", g.blocks - rbaBlocks},
            {"RBA area: Number of blocks", rbaBlocks},
            {"UBA area: Start block", kUba},
            {"OS: Start block", 7},
            {"OS: Number of blocks", 9}};
}

// Every page the socket must hold that is not wholly erased, by row.
std::map<uint32_t, Bytes> Expected(const GeoCase& gc, const SocketCase& c, const Bytes& img) {
    const Geometry& g = gc.geometry;
    std::map<uint32_t, Bytes> pages;
    const uint32_t ppb = g.pagesPerBlock;
    auto put = [&](uint32_t block, uint32_t page, const Bytes& d) {
        if (std::any_of(d.begin(), d.end(), [](uint8_t v) { return v != 0xFF; })) pages[block * ppb + page] = d;
    };
    auto image = [&](uint32_t L, uint32_t p) {
        const uint8_t* src = img.data() + (size_t{L} * ppb + p) * g.PageBytes();
        return Bytes(src, src + g.PageBytes());
    };
    for (uint32_t b : c.bad)
        for (uint32_t p = 0; p < 2; ++p) {
            put(b, p, MarkPage(g));
        }
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kImageBlocks; ++L) {
        const auto r = c.replaced.find(L);
        const uint32_t phys = r != c.replaced.end() ? r->second : kUba + L;
        for (uint32_t p = 0; p < ppb; ++p) put(phys, p, image(L, p));
    }
    const uint32_t lpcbLogical = g.blocks - kUba - gc.rbaBlocks + 2;
    const Bytes unlocked = MapSector(c.unlockedMap), locked = MapSector(c.lockedMap);
    const Bytes h0 = HeaderSector("ULOCKPCH", c.special[1]), h2 = HeaderSector("LOCKPCHD", c.special[2]);
    if (g.mainBytes == 1024 && g.busWidth == 16) {
        // 512 words + 16: each control page whole, its spare all FF, pages as on 512 bytes.
        auto whole = [&](const Bytes& sector) {
            Bytes page(g.PageBytes(), 0xFF);
            std::copy(sector.begin(), sector.end(), page.begin());
            return Exchanged(page, gc.exchanged);
        };
        for (uint32_t p = 0; p < ppb; ++p) {
            if (p < 2) {
                put(c.special[0], p, whole(h0));
                put(c.special[2], p, whole(h2));
            } else if (p < 4) {
                put(c.special[2], p, image(lpcbLogical, p));  // the image's own data
            } else {
                put(c.special[0], p, whole(unlocked));
                put(c.special[2], p, whole(locked));
            }
        }
    } else if (g.mainBytes == 512) {
        const int rbaPage = static_cast<int>((g.blocks - gc.rbaBlocks) * ppb);
        const int topPage = static_cast<int>((g.blocks - 1) * ppb);
        for (uint32_t p = 0; p < ppb; ++p) {
            if (p < 2) {
                put(c.special[0], p, SmallPage(h0, rbaPage));
                put(c.special[2], p, SmallPage(h2, topPage));
            } else if (p < 4) {
                put(c.special[2], p, image(lpcbLogical, p));  // the image's own data
            } else {
                put(c.special[0], p, SmallPage(unlocked, rbaPage + 2));
                put(c.special[2], p, SmallPage(locked, -1));
            }
        }
    } else {
        const Bytes erased(g.PageBytes(), 0xFF);
        auto headerOnly = [](const Bytes& map) {
            Bytes s(512, 0xFF);
            std::copy(map.begin(), map.begin() + 4, s.begin());
            return s;
        };
        put(c.special[0], 0, LargePage(erased, {h0, h0, {}, {}}, gc.exchanged));
        put(c.special[0], 1, LargePage(erased, {unlocked, unlocked, headerOnly(unlocked), headerOnly(unlocked)}, gc.exchanged));
        put(c.special[2], 0, LargePage(image(lpcbLogical, 0), {h2, h2, {}, {}}, gc.exchanged));
        put(c.special[2], 1, LargePage(erased, {locked, locked, headerOnly(locked), headerOnly(locked)}, gc.exchanged));
    }
    return pages;
}

JobResult RunGbbm2(const Geometry& g, Bytes& image, bool exchanged, const std::vector<SocketCase>& cases,
                   uint32_t rbaBlocks = kRbaBlocks) {
    JobSpec spec;
    spec.name = "Samsung GBBM2";
    spec.geometry = g;
    spec.scheme = 0x21;
    spec.settings = Settings(g, rbaBlocks);
    // The image reaches the three special logical blocks; the host selects the first
    // kImageBlocks and the scheme the special ones.
    image = PatternImage(g, g.blocks - kUba - rbaBlocks + 3, 7);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kImageBlocks;
    spec.ops = WithSecondPowerCycle(StandardOps());
    if (exchanged) spec.prepare = [](Bench& b) { b.host().SetOption(8, 0); };
    return RunJob(spec);
}

void PrintTo(const GeoCase& c, std::ostream* os) { *os << c.name; }

class Gbbm2Geometry : public ::testing::TestWithParam<GeoCase> {};

TEST_P(Gbbm2Geometry, EveryPageHoldsThePageSizesLayout) {
    const GeoCase& gc = GetParam();
    const std::vector<SocketCase> cases = Gbbm2Cases(gc.geometry);
    Bytes image;
    const JobResult r = RunGbbm2(gc.geometry, image, gc.exchanged, cases);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);  // the second power-up builds byte-identical pages
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(gc.geometry, r.Socket(s), Expected(gc, cases[s - 1], image)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gbbm2, Gbbm2Geometry,
    ::testing::Values(GeoCase{"Words512x8", Of128(Geometry::Small512x8())},
                      GeoCase{"Words512x8Option8Zero", Of128(Geometry::Small512x8()), true},  // no swap on 8 bits
                      GeoCase{"Words512x16", Of128(Geometry::Large1024x16())},
                      GeoCase{"Words512x16Exchanged", Of128(Geometry::Large1024x16()), true},
                      GeoCase{"Words1024x16", Of128(Geometry::Large2048x16())},
                      GeoCase{"Words1024x16Exchanged", Of128(Geometry::Large2048x16()), true}),
    [](const ::testing::TestParamInfo<GeoCase>& i) { return std::string(i.param.name); });

// The spare of the 512-byte control pages begins with the page number: on 1024 blocks of
// 32 pages, RBA start 1000 is page 32000 = 0x007D00 (the map two pages on); the locked map
// has none. The whole layout holds as on 128 blocks.
TEST(Gbbm2Job, SmallPageSpareBeginsWithTheRbaPageNumber) {
    Geometry g = Geometry::Small512x8();
    g.blocks = 1024;
    const std::vector<SocketCase> cases = Gbbm2Cases(g);
    Bytes image;
    const JobResult r = RunGbbm2(g, image, false, cases);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    const Bytes header = r.Socket(1).Page(1000, 0), map = r.Socket(1).Page(1000, 4), locked = r.Socket(1).Page(1023, 4);
    EXPECT_EQ(Bytes(header.begin() + 512, header.begin() + 518), (Bytes{0x00, 0x7D, 0x00, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(header.begin() + 521, header.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(map.begin() + 512, map.begin() + 518), (Bytes{0x02, 0x7D, 0x00, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(locked.begin() + 512, locked.begin() + 515), (Bytes{0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(locked.begin() + 518, locked.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                               0xFF}));
    // "ULOCKPCH" 01 00 E9 03: the second UPCB is block 1001.
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 20),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    const GeoCase gc{"Small512x8", g};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), Expected(gc, cases[s - 1], image)), "");
    }
}

// On the FMND1G08U3B (2048-word pages) the image blocks are programmed and the first
// special block fails with "Under development."; no special block is written.
TEST(Gbbm2Job, LargePagesProgramTheImageThenStopAtTheFirstSpecialBlock) {
    const Geometry g{};
    std::vector<SocketCase> cases = Gbbm2Cases(g);
    Bytes image;
    const JobResult r = RunGbbm2(g, image, false, cases);
    const std::vector<std::string> errors = r.ErrorTexts();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "552: Under development."), errors.end())
        << ::testing::PrintToString(errors);
    EXPECT_NE(r.Rc(Op::Program), 0);
    const GeoCase gc{"Fmnd1g08u3b", g};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        // The image blocks only: no special block pages.
        std::map<uint32_t, Bytes> want = Expected(gc, cases[s - 1], image);
        for (uint32_t b : cases[s - 1].special)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) want.erase(b * g.pagesPerBlock + p);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), want), "");
    }
}

// A large RBA (300 blocks from R = 212 on 512 blocks of 512 + 16 bytes): the one-sector
// map holds 127 entries. Host socket 1 has 127 unlocked-area bad blocks (20..146), the last
// entry at map bytes 508-511; host socket 2 has 128 (20..147) and is failed with the map
// message; host socket 3 none; host socket 4 127 in both areas (5..12 and 20..138).
// Locked-area block i of a list takes T - 1 - i, unlocked-area block j R + 2 + j.
TEST(Gbbm2Job, OneSectorMapHolds127BadBlocksAndFailsTheSocketAt128) {
    constexpr uint32_t kBigRba = 300;
    Geometry g = Geometry::Small512x8();
    g.blocks = 512;
    const uint32_t R = g.blocks - kBigRba, T = g.blocks - 1;
    std::vector<SocketCase> cases(4);
    auto unlocked = [&](SocketCase& c, uint32_t from, uint32_t count) {
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t b = from + j;
            c.bad.insert(b);
            c.unlockedMap.push_back({b, 2 + j});
            if (b - kUba < kImageBlocks) c.replaced[b - kUba] = R + 2 + j;
        }
    };
    for (SocketCase& c : cases) c.special = {R, R + 1, T};
    unlocked(cases[0], 20, 127);
    unlocked(cases[1], 20, 128);
    cases[1].failed = true;
    for (uint32_t i = 0; i < 8; ++i) {
        cases[3].bad.insert(5 + i);
        cases[3].lockedMap.push_back({5 + i, T - 1 - i - R});
        cases[3].replaced[5 + i - kUba] = T - 1 - i;
    }
    unlocked(cases[3], 20, 119);
    Bytes image;
    const JobResult r = RunGbbm2(g, image, false, cases, kBigRba);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    // Host socket 2 is module socket 2: "DUT3".
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Map table is too small for 128 blocks on DUT3 \n"),
              r.eventLog.end())
        << ::testing::PrintToString(r.eventLog);
    const GeoCase gc{"Big", g, false, kBigRba};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), Expected(gc, cases[s - 1], image)), "");
    }
    // The 127th entry of host socket 1: block 146 at RBA index 128.
    const Bytes map = r.Socket(1).Page(R, 4);
    EXPECT_EQ(Bytes(map.begin() + 508, map.begin() + 512), (Bytes{0x92, 0x00, 0x80, 0x00}));
}

}  // namespace
