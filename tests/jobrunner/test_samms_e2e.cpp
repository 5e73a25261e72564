// Whole Samsung Windows CE style jobs (0x10) on a 16-bit device of 1024 blocks x 64 pages x
// (1024 + 32) words with at most 20 bad blocks: the reserve is the top 20 blocks, logical
// block 1003 the table. Every page of every device is compared with the layout written out
// here by hand: image pages one page down, the table block with the image's first page
// and the replacement table, the table page's code from its definition.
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

struct SocketCase {
    std::set<uint32_t> bad;
    bool failed = false;
    uint32_t table = 0;                   // the table block
    std::map<uint32_t, uint32_t> entries;  // bad block -> replacement
    uint32_t count = 0;
};

std::vector<SocketCase> Cases() {
    std::vector<SocketCase> c(4);
    c[0].table = 1023;
    // Block 5 takes the block below the table block.
    c[1].bad = {5};
    c[1].table = 1023;
    c[1].entries = {{5, 1022}};
    c[1].count = 1;
    // A bad top block moves the table down; it counts as used.
    c[2].bad = {7, 1023};
    c[2].table = 1022;
    c[2].entries = {{7, 1021}, {1023, 1020}};
    c[2].count = 3;
    // 20 bad blocks use the whole reserve.
    for (uint32_t b = 30; b < 50; ++b) c[3].bad.insert(b);
    c[3].failed = true;
    return c;
}

// The code at spare bytes 8-10 of a full table page: the plain sector code of its first
// 512 bytes read as big-endian 32-bit words (byte i counts as index i ^ 3).
std::array<uint8_t, 3> RefW32(const uint8_t* d) {
    Bytes permuted(512);
    for (size_t i = 0; i < 512; ++i) permuted[i ^ 3] = d[i];
    return RefCode(permuted.data());
}

std::map<uint32_t, Bytes> Expected(const Geometry& g, const SocketCase& c, const Bytes& img) {
    std::map<uint32_t, Bytes> pages;
    const uint32_t ppb = g.pagesPerBlock, pageBytes = g.PageBytes();
    auto put = [&](uint32_t block, uint32_t page, const Bytes& d) {
        if (std::any_of(d.begin(), d.end(), [](uint8_t v) { return v != 0xFF; })) pages[block * ppb + page] = d;
    };
    auto imagePage = [&](size_t index) {
        const uint8_t* src = img.data() + index * pageBytes;
        return Bytes(src, src + pageBytes);
    };
    for (uint32_t b : c.bad)
        for (uint32_t p = 0; p < 2; ++p) put(b, p, MarkPage(g));
    if (c.failed) return pages;
    for (uint32_t L = 0; L < kSelected; ++L) {
        const auto e = c.entries.find(L);
        const uint32_t phys = e != c.entries.end() ? e->second : L;
        for (uint32_t p = 0; p < ppb; ++p) put(phys, p, imagePage(size_t{L} * ppb + p + 1));
    }
    // The table: count, then one entry a device block over the 1024 main words of each
    // page; the first page is full (count and blocks 0-1022), block 1023 opens the second.
    const uint32_t W = g.MainWords(), S = g.SpareWords();
    Bytes table(size_t{ppb - 1} * pageBytes, 0xFF);
    Put16(table, 0, c.count);
    for (uint32_t l = 0; l < g.blocks; ++l) {
        const uint32_t word = l + 1, at = word + word / W * S;
        const auto e = c.entries.find(l);
        Put16(table, 2 * at, e != c.entries.end() ? e->second : 0xFFFF);
    }
    const Bytes first = imagePage(0);
    std::copy(first.begin() + g.mainBytes, first.end(), table.begin() + g.mainBytes);
    const std::array<uint8_t, 3> code = RefW32(table.data());
    std::copy(code.begin(), code.end(), table.begin() + g.mainBytes + 8);
    put(c.table, 0, first);
    for (uint32_t p = 1; p < ppb; ++p)
        put(c.table, p, Bytes(table.begin() + long(p - 1) * pageBytes, table.begin() + long(p) * pageBytes));
    return pages;
}

TEST(SamMsJob, TableBlockAndShiftedPagesWrittenOutByHand) {
    const Geometry g = Geometry::Large2048x16();
    ASSERT_EQ(g.blocks, 1024u);
    const std::vector<SocketCase> cases = Cases();
    JobSpec spec;
    spec.name = "samms";
    spec.geometry = g;
    spec.scheme = 0x10;
    // The host pages what its image covers: up to the table's logical block 1003, which the
    // scheme selects beside the host's blocks.
    const Bytes image = PatternImage(g, 1004, 17);
    spec.image = image;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = cases[s - 1].bad;
    spec.selectBlocks = kSelected;
    spec.ops = WithSecondPowerCycle(StandardOps());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Objections(r, Path::Batch), std::vector<std::string>{});
    EXPECT_EQ(r.Rc(Op::Program), 0);
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Failed(s), cases[s - 1].failed);
        EXPECT_EQ(FirstMismatch(g, r.Socket(s), Expected(g, cases[s - 1], image)), "");
    }
    // Host socket 2's table: count 01 00, block 5's entry FE 03 (block 1022).
    const Bytes t = r.Socket(2).Page(1023, 1);
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 2), (Bytes{0x01, 0x00}));
    EXPECT_EQ(Bytes(t.begin() + 12, t.begin() + 14), (Bytes{0xFE, 0x03}));
    // Host socket 4 is socket index 0.
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "Number of bad blocks exceeds maximum on dut4"),
              r.eventLog.end())
        << ::testing::PrintToString(r.eventLog);
}

// The FMND1G08U3B's 8-bit words hold half the entries a page is laid out for.
TEST(SamMsJob, EightBitDeviceIsRefusedAtPowerUp) {
    JobSpec spec;
    spec.name = "samms x8";
    spec.scheme = 0x10;
    spec.image = PatternImage(spec.geometry, 4, 17);
    spec.BadOf(2) = {5};
    spec.selectBlocks = 4;
    const JobResult r = RunJob(spec);
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{"552: BBFI table needs 16-bit device words"});
    EXPECT_EQ(r.Rc(Op::Program), -1);
    for (int s = 1; s <= 4; ++s) {
        std::map<uint32_t, Bytes> marks;
        if (s == 2)
            for (uint32_t p = 0; p < 2; ++p) marks[5 * spec.geometry.pagesPerBlock + p] = MarkPage(spec.geometry);
        EXPECT_EQ(FirstMismatch(spec.geometry, r.Socket(s), marks), "") << "host socket " << s;
    }
}

}  // namespace
