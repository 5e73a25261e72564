// Whole Samsung GBBM2_UPCB jobs (0x1c): images that carry their PCB blocks. Four sockets
// with different bad blocks; every page of every device is compared with the layout
// written out here by hand: page 0 of each PCB block is the image's page with the
// socket's header over its first two sectors and spare parts.
//
// RBA of 24 blocks from R at the device end T, UBA start 2, unlocked start 13: image
// blocks at 2 + b, the PCB blocks logical N, N + 1 (UPCB 1, 2) and N + 2 (the LPCB).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

using SocketCase = Gbbm2Socket;

struct UpcbCase {
    const char* name;
    Geometry geometry;
    uint32_t location;       // "LPCB location in image file"
    uint32_t windowBlocks;   // the host's image windows
    bool exchanged = false;  // the host answers OptionGet(8) with 0
};

void PrintTo(const UpcbCase& c, std::ostream* os) { *os << c.name; }

// The image block whose page 0 lies under the LPCB header.
uint32_t LpcbImageBlock(const UpcbCase& uc, uint32_t n) {
    return uc.location == 1 || uc.location == 2 ? uc.geometry.blocks - 1 : n + 2;
}

std::map<uint32_t, Bytes> Expected(const UpcbCase& uc, const SocketCase& c, const Bytes& img, uint32_t n) {
    const Geometry& g = uc.geometry;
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
        for (uint32_t p = 0; p < 2; ++p) put(b, p, MarkPage(g));
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kSelected; ++L) {
        const auto r = c.replaced.find(L);
        for (uint32_t p = 0; p < ppb; ++p) put(r != c.replaced.end() ? r->second : kUba + L, p, image(L, p));
    }
    const Bytes unlocked = MapSector(c.unlockedMap), locked = MapSector(c.lockedMap);
    // Each UPCB header names the other UPCB block; the LPCB's names the LPCB.
    const Bytes h0 = HeaderSector("ULOCKPCH", c.special[1]), h1 = HeaderSector("ULOCKPCH", c.special[0]);
    const Bytes h2 = HeaderSector("LOCKPCHD", c.special[2]);
    if (g.mainBytes == 2048) {
        const Bytes erased(g.PageBytes(), 0xFF);
        auto headerOnly = [](const Bytes& map) {
            Bytes s(512, 0xFF);
            std::copy(map.begin(), map.begin() + 4, s.begin());
            return s;
        };
        put(c.special[0], 0, LargePage(image(n, 0), {h0, h0, {}, {}}, uc.exchanged));
        put(c.special[1], 0, LargePage(image(n + 1, 0), {h1, h1, {}, {}}, uc.exchanged));
        put(c.special[2], 0, LargePage(image(LpcbImageBlock(uc, n), 0), {h2, h2, {}, {}}, uc.exchanged));
        for (int k = 0; k < 2; ++k)
            put(c.special[k], 1,
                LargePage(erased, {unlocked, unlocked, headerOnly(unlocked), headerOnly(unlocked)}, uc.exchanged));
        put(c.special[2], 1, LargePage(erased, {locked, locked, headerOnly(locked), headerOnly(locked)}, uc.exchanged));
        return pages;
    }
    // 512 words, either bus: the page number and the code at the spare's start.
    const int rbaPage = static_cast<int>((g.blocks - kRbaBlocks) * ppb), topPage = static_cast<int>((g.blocks - 1) * ppb);
    auto small = [&](const Bytes& sector, int pageNo) {
        const Bytes p512 = SmallPage(sector, pageNo);
        Bytes page(g.PageBytes(), 0xFF);
        std::copy(sector.begin(), sector.end(), page.begin());
        std::copy(p512.begin() + 512, p512.end(), page.begin() + g.mainBytes);
        return page;
    };
    for (uint32_t p = 0; p < ppb; ++p) {
        if (p < 2) {
            put(c.special[0], p, small(h0, rbaPage));
            put(c.special[2], p, small(h2, topPage));
        } else if (p < 4) {
            put(c.special[2], p, image(n + 2, p));
        } else {
            put(c.special[0], p, small(unlocked, rbaPage + 2));
            put(c.special[2], p, small(locked, -1));
        }
    }
    return pages;
}

std::string LogText(const JobResult& r) {
    std::string text;
    for (const std::string& l : r.eventLog) text += l + "\n";
    return text;
}

class GbbmUpcbJob : public ::testing::TestWithParam<UpcbCase> {};

TEST_P(GbbmUpcbJob, PcbPagesLieOverTheImagesPagesAndReadBack) {
    const UpcbCase& uc = GetParam();
    const Geometry& g = uc.geometry;
    const std::vector<SocketCase> cases = Gbbm2Cases(g);
    const uint32_t n = g.blocks - kUba - kRbaBlocks;
    JobSpec spec;
    spec.name = uc.name;
    spec.geometry = g;
    spec.scheme = 0x1c;
    spec.settings = {{"Unlocked area: Start block", 13},  {"RBA area: Start block", g.blocks - kRbaBlocks},
                     {"RBA area: Number of blocks", kRbaBlocks}, {"UBA area: Start block", kUba},
                     {"OS: Start block", 7},               {"OS: Number of blocks", 9},
                     {"LPCB location in image file", uc.location}};
    // The image holds the PCB blocks behind the logical ones, and the device's last block.
    const Bytes image = PatternImage(g, uc.location == 1 || uc.location == 2 ? g.blocks : n + 3, 11);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kSelected;
    spec.windowBlocks = uc.windowBlocks;
    spec.ops = WithSecondPowerCycle(StandardOps());
    if (uc.exchanged) spec.prepare = [](Bench& b) { b.host().SetOption(8, 0); };
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    EXPECT_EQ(r.Rc(Op::Read), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), Expected(uc, cases[s - 1], image, n)), "");
    }
    static constexpr const char* kLines[4] = {"m_LPCB_Location=0, Next block after UPCB#2",
                                              "m_LPCB_Location=1, Last block of device image",
                                              "m_LPCB_Location=2, Last block of device image (DLL handle)",
                                              "Error: m_LPCB_Location = 3 is larger than 2"};
    EXPECT_NE(LogText(r).find(kLines[uc.location]), std::string::npos) << LogText(r);
}

INSTANTIATE_TEST_SUITE_P(
    Upcb, GbbmUpcbJob,
    ::testing::Values(UpcbCase{"Fmnd1g08u3b", Geometry{}, 0, 64},
                      UpcbCase{"Words1024x16Location0", Of128(Geometry::Large2048x16()), 0, 64},
                      UpcbCase{"Words1024x16Location1", Of128(Geometry::Large2048x16()), 1, 64},
                      UpcbCase{"Words1024x16Location2", Of128(Geometry::Large2048x16()), 2, 64},
                      UpcbCase{"Words1024x16Location3", Of128(Geometry::Large2048x16()), 3, 64},
                      // Windows of 8 blocks end before the image's last block.
                      UpcbCase{"Words1024x16Location1ShortWindows", Of128(Geometry::Large2048x16()), 1, 8},
                      UpcbCase{"Words1024x16Location2ShortWindows", Of128(Geometry::Large2048x16()), 2, 8},
                      UpcbCase{"Words1024x16Exchanged", Of128(Geometry::Large2048x16()), 0, 64, true},
                      UpcbCase{"Words512x8", Of128(Geometry::Small512x8()), 0, 64}),
    [](const ::testing::TestParamInfo<UpcbCase>& i) { return std::string(i.param.name); });

// 512 words on a 16-bit bus take the 8-bit spare too: its page number lies on the factory
// mark word, so the host refuses UPCB 1's pages as data with a bad-block mark.
TEST(GbbmUpcbJob, SixteenBitSmallPagesCarryThePageNumberOnTheMarkWord) {
    const Geometry g = Of128(Geometry::Large1024x16());
    JobSpec spec;
    spec.name = "upcb 512x16";
    spec.geometry = g;
    spec.scheme = 0x1c;
    spec.settings = {{"Unlocked area: Start block", 13}, {"RBA area: Start block", g.blocks - kRbaBlocks},
                     {"RBA area: Number of blocks", kRbaBlocks}, {"UBA area: Start block", kUba},
                     {"OS: Start block", 7}, {"OS: Number of blocks", 9}, {"LPCB location in image file", 0}};
    spec.image = PatternImage(g, g.blocks - kUba - kRbaBlocks + 3, 11);
    spec.selectBlocks = kSelected;
    const JobResult r = RunJob(spec);
    const std::vector<std::string> errors = r.ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind("553: Datafile has invalid bad block mark: blk=102, page=0", 0), 0u) << errors.front();
    EXPECT_NE(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), -1);  // the job ends there
}

}  // namespace
