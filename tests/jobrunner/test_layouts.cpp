// Whole jobs of the skip and None schemes through the job runner, four sockets with
// different factory bad blocks, on every data path: every page and spare area of every
// device is compared with the layout derived here from the image and the bad blocks.
//
// Layouts:
//  - Skip: image block n lies on the socket's n-th good block; bad blocks are left as
//    the factory marked them (spare areas of pages 0 and 1 all 0x00).
//  - None: image block n lies on block n of every socket; its erase takes the bad
//    blocks too, so their marks are gone and the power-down scan finds them good.
//  - None_IgnoreBB: image block n on block n, but a socket's bad blocks (block 0
//    excepted) get nothing and keep their marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RunnerRows.h"

using namespace jobrun;
using namespace runnertest;

namespace {

constexpr uint32_t kImageBlocks = 8;
constexpr uint32_t kSelected = 16;  // blocks the host selects for erase and the others
const Geometry kGeo{};

// Different factory bad blocks on every socket: single ones, neighbours and a run inside
// the image's reach, blocks past it inside and outside the selection, the device end.
std::array<std::set<uint32_t>, 4> FactoryBad() { return {{{2}, {1, 3, 12}, {5, 6, 7}, {1000, 1023}}}; }

std::vector<uint8_t> Image() { return PatternImage(kGeo, kImageBlocks, 5); }

const uint8_t* ImagePage(const std::vector<uint8_t>& img, uint32_t block, uint32_t page) {
    return img.data() + (size_t{block} * kGeo.pagesPerBlock + page) * kGeo.PageBytes();
}

// Event-log lines are kept without their line ends.
// A page as the factory left a bad block: main area erased, spare area 0x00 on pages 0, 1.
std::vector<uint8_t> FactoryMarkPage(uint32_t page) {
    std::vector<uint8_t> d(kGeo.PageBytes(), 0xFF);
    if (page < 2) std::fill(d.begin() + kGeo.mainBytes, d.end(), uint8_t{0x00});
    return d;
}

// Expected contents from a rule (block, page) -> bytes; erased pages are left out, as
// DeviceContents keeps them. Only the selected blocks and the bad blocks can hold
// anything: the rule says every other block is erased, and the device read back must
// hold nothing there either.
template <class Rule>
DeviceContents Expected(const std::set<uint32_t>& bad, Rule&& rule) {
    std::set<uint32_t> blocks = bad;
    for (uint32_t b = 0; b < kSelected; ++b) blocks.insert(b);
    DeviceContents c;
    c.geometry = kGeo;
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
            std::vector<uint8_t> d = rule(b, p);
            if (std::all_of(d.begin(), d.end(), [](uint8_t v) { return v == 0xFF; })) continue;
            c.pages.emplace(b * kGeo.pagesPerBlock + p, std::move(d));
        }
    return c;
}

std::vector<uint8_t> Erased() { return std::vector<uint8_t>(kGeo.PageBytes(), 0xFF); }
std::vector<uint8_t> FromImage(const std::vector<uint8_t>& img, uint32_t block, uint32_t page) {
    const uint8_t* p = ImagePage(img, block, page);
    return {p, p + kGeo.PageBytes()};
}

DeviceContents SkipLayout(const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    return Expected(bad, [&](uint32_t b, uint32_t p) {
        if (bad.count(b) != 0) return FactoryMarkPage(p);
        const uint32_t n = b - static_cast<uint32_t>(std::distance(bad.begin(), bad.lower_bound(b)));
        return n < kImageBlocks ? FromImage(img, n, p) : Erased();
    });
}

// None erases the selected blocks whatever they are; the bad blocks above keep their marks.
DeviceContents NoneLayout(const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    return Expected(bad, [&](uint32_t b, uint32_t p) {
        if (b < kImageBlocks) return FromImage(img, b, p);
        if (b >= kSelected && bad.count(b) != 0) return FactoryMarkPage(p);
        return Erased();
    });
}

DeviceContents IgnoreLayout(const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    return Expected(bad, [&](uint32_t b, uint32_t p) {
        if (bad.count(b) != 0 && b != 0) return FactoryMarkPage(p);
        if (b < kImageBlocks) {
            std::vector<uint8_t> d = FromImage(img, b, p);
            // Block 0 is written even where it is bad: programming only clears bits.
            if (bad.count(b) != 0) {
                const std::vector<uint8_t> mark = FactoryMarkPage(p);
                for (size_t k = 0; k < d.size(); ++k) d[k] &= mark[k];
            }
            return d;
        }
        return Erased();
    });
}

enum class Layout { Skip, None, IgnoreBB };

struct LayoutRow {
    std::string name;
    uint32_t scheme;
    Layout layout;
    Path path;
    bool badBlockZero;  // host socket 4 also has block 0 bad
};

void PrintTo(const LayoutRow& r, std::ostream* os) { *os << r.name; }

JobSpec LayoutJob(const LayoutRow& row) {
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.scheme;
    spec.path = row.path;
    spec.image = Image();
    spec.bad = FactoryBad();
    if (row.badBlockZero) spec.BadOf(4).insert(0);
    spec.selectBlocks = kSelected;
    spec.windowBlocks = 3;
    spec.readSockets = {1, 2, 3, 4};
    spec.ops = WithSecondPowerCycle(StandardOps());
    // A socket whose block 0 carries marks is not blank there: the job goes without the
    // blank check.
    if (row.badBlockZero) spec.ops.erase(std::find(spec.ops.begin(), spec.ops.end(), Op::BlankCheck));
    return spec;
}

// The image as a read of that socket returns it: blocks the socket has nothing for keep
// the window's bytes.
std::vector<uint8_t> ReadBack(const LayoutRow& row, const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    std::vector<uint8_t> out = img;
    if (row.layout != Layout::IgnoreBB) return out;
    for (uint32_t b : bad)
        if (b != 0 && b < kImageBlocks)
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(b * kGeo.BlockBytes()), kGeo.BlockBytes(), kReadFill);
    return out;
}

bool EventLogHas(const JobResult& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

class SchemeLayouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(SchemeLayouts, EveryPageOfEverySocketHoldsTheDerivedLayout) {
    const LayoutRow& row = GetParam();
    const JobSpec spec = LayoutJob(row);
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, row.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});

    const std::vector<uint8_t> img = Image();
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        const DeviceContents want = row.layout == Layout::Skip   ? SkipLayout(img, bad)
                                    : row.layout == Layout::None ? NoneLayout(img, bad)
                                                                 : IgnoreLayout(img, bad);
        EXPECT_EQ(FirstDifference(r.Socket(s), want), "");
    }

    if (row.badBlockZero) {
        // Block 0 of host socket 4 keeps its 0x00 marks under the image's spare bytes:
        // the verify fails that socket on the first page, and the host reads it no more.
        ASSERT_EQ(r.fails.size(), 1u);
        EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_VERIFY);
        EXPECT_EQ(r.fails[0].mask, 0x1);
        EXPECT_EQ(r.fails[0].address, 0u);
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s == 4) << "host socket " << s;
        EXPECT_TRUE(r.ReadOf(4).empty());
        for (int s = 1; s <= 3; ++s)
            EXPECT_TRUE(r.ReadOf(s) == ReadBack(row, img, spec.BadOf(s))) << "read of host socket " << s;
    } else if (row.layout != Layout::None) {
        // Both power cycles pass on every socket and every read gives the image back.
        EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
        for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
        EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
        EXPECT_EQ(r.Rc(Op::Read, 1), 0);
        for (int s = 1; s <= 4; ++s)
            EXPECT_TRUE(r.ReadOf(s) == ReadBack(row, img, spec.BadOf(s))) << "read of host socket " << s;
    } else {
        // The power-down scan finds every erased bad block good again: one line per block
        // (power-up bits, none now) and one read failure for the sockets they were on
        // (host sockets 1-3 = module bits 3-1). Host socket 4's bad blocks lie above the
        // selection, still marked.
        const char* lines[] = {"Block 1 was 0x4", "Block 2 was 0x8", "Block 3 was 0x4", "Block 5 was 0x2",
                               "Block 6 was 0x2", "Block 7 was 0x2", "Block 12 was 0x4"};
        for (const char* l : lines)
            EXPECT_TRUE(EventLogHas(r, std::string("Inconsistent Bad Block Info: ") + l + ", now it's 0x0")) << l;
        ASSERT_EQ(r.fails.size(), 1u);
        EXPECT_EQ(r.fails[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(r.fails[0].mask, 0xE);
        EXPECT_EQ(r.fails[0].address, 0u);
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.Failed(s), s != 4) << "host socket " << s;
        // Before that, the program, verify and reads of the first power cycle passed.
        for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
        for (int s = 1; s <= 3; ++s) EXPECT_TRUE(r.ReadOf(s) == img) << "read of host socket " << s;
        // The second power cycle runs on the socket that is left.
        EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
        EXPECT_EQ(r.readSocket, 4);
        EXPECT_TRUE(r.ReadOf(4) == img);
    }
    if (row.layout == Layout::IgnoreBB) {
        for (const char* line : {"   Drop Block 2, Skt 1\n", "   Drop Block 1, Skt 2\n", "   Drop Block 3, Skt 2\n",
                                 "   Drop Block 5, Skt 3\n", "   Drop Block 7, Skt 3\n"})
            EXPECT_NE(r.console.find(line), std::string::npos) << line;
        EXPECT_EQ(r.console.find("Drop Block 0,"), std::string::npos);
    }
}

std::vector<LayoutRow> LayoutRows() {
    std::vector<LayoutRow> rows;
    for (Path path : kAllPaths) {
        const std::string p = PathName(path);
        rows.push_back({"Skip_" + p, 0x1, Layout::Skip, path, false});
        rows.push_back({"None_" + p, 0x0, Layout::None, path, false});
        rows.push_back({"NoneIgnoreBB_" + p, 0x111, Layout::IgnoreBB, path, false});
    }
    rows.push_back({"NoneIgnoreBB_BadBlockZero_Batch", 0x111, Layout::IgnoreBB, Path::Batch, true});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SchemeLayouts, ::testing::ValuesIn(LayoutRows()),
                         [](const ::testing::TestParamInfo<LayoutRow>& i) { return i.param.name; });

}  // namespace
