// Whole jobs of the reserved-area layouts through the job runner, four sockets with
// different factory bad blocks: every page of every device is compared with the layout
// derived here from the image, the bad blocks and each layout's replacement rule, and
// each socket's read-back with what its translated blocks hold.
//
// Layouts (image of kImageBlocks blocks, at most 20 bad blocks):
//  - File System style: replacements from block 1004 upward; page 0 of block 0 carries
//    the image's bytes 0-7 and the socket's (bad, replacement) pairs.
//  - PAN No Map (both forms): replacements from block 511 downward inside the boot area,
//    nothing else written.
//  - HiFFS: replacements from block 1023 downward; the reserved area from 1002 holds the
//    two map blocks (its first two good blocks), programmed as logical blocks 1003 and
//    1002 with the map pages in their page 0. The image reaches them (1004 blocks), the
//    host selects the first kImageBlocks and the scheme selects the two map copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/ReplacementOracle.h"
#include "support/ReservedAreaPages.h"

using namespace jobrun;
using namespace runnertest;

namespace {

constexpr uint32_t kImageBlocks = 24;
constexpr uint32_t kMaxBad = 20;
const Geometry kGeo{};
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHiffsImageBlocks = 1004;

// Different bad blocks on every socket: in the image's reach, in the boot area's
// reserve, in the reserved areas at the device end, and none.
std::array<std::set<uint32_t>, 4> FactoryBad() {
    return {{{2, 1023}, {1, 3, 511, 1006}, {5, 6, 7, 500, 1004, 1010}, {}}};
}

Bytes Image(uint32_t blocks = kImageBlocks) { return PatternImage(kGeo, blocks, 9); }

Bytes FromImage(const Bytes& img, uint32_t block, uint32_t page) {
    const uint8_t* p = img.data() + (size_t{block} * kGeo.pagesPerBlock + page) * kGeo.PageBytes();
    return {p, p + kGeo.PageBytes()};
}

// A socket's layout: where each logical block lies and what each logical page holds.
struct Layout {
    std::map<uint32_t, uint32_t> physOf;  // logical block -> physical block
    std::function<Bytes(uint32_t logical, uint32_t page)> page;
};

uint32_t Rank(const std::set<uint32_t>& bad, uint32_t b) {
    return static_cast<uint32_t>(std::distance(bad.begin(), bad.find(b)));
}

Layout FsLayout(const Bytes& img, const std::set<uint32_t>& bad) {
    const uint32_t start = kGeo.blocks - kMaxBad;
    Layout l;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t b : bad) pairs.emplace_back(b, testsupport::KthUnlisted(start, 2 * kMaxBad, bad, Rank(bad, b), false));
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        l.physOf[L] = bad.count(L) != 0 ? testsupport::KthUnlisted(start, kMaxBad, bad, Rank(bad, L), false) : L;
    l.page = [img, pairs](uint32_t L, uint32_t p) {
        if (L == 0 && p == 0) return reservedpages::FsPage0(FromImage(img, 0, 0).data(), kGeo.PageBytes(), pairs);
        return FromImage(img, L, p);
    };
    return l;
}

Layout PanLayout(const Bytes& img, const std::set<uint32_t>& bad) {
    std::set<uint32_t> inBoot;
    for (uint32_t b : bad)
        if (b < 512) inBoot.insert(b);
    Layout l;
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        l.physOf[L] = bad.count(L) != 0 ? testsupport::KthUnlisted(480, 32, inBoot, Rank(bad, L), true) : L;
    l.page = [img](uint32_t L, uint32_t p) { return FromImage(img, L, p); };
    return l;
}

Layout HiffsLayout(const Bytes& img, const std::set<uint32_t>& bad) {
    const uint32_t area = kGeo.blocks - kMaxBad - 2;  // 1002
    // The device's image blocks (all 1024) less the limit and one.
    const uint32_t copy1 = kGeo.blocks - kMaxBad - 1;
    const uint32_t copy2 = copy1 - 1;
    const uint32_t map2 = testsupport::KthUnlisted(area, kMaxBad + 2, bad, 0, false);
    const uint32_t map1 = testsupport::KthUnlisted(area, kMaxBad + 2, bad, 1, false);
    std::map<uint32_t, reservedpages::HiffsEntry> entries = {{map1 - area, reservedpages::kHiffsMapBlock},
                                                             {map2 - area, reservedpages::kHiffsMapBlock}};
    std::map<uint32_t, uint32_t> repl;
    uint32_t rank = 0;
    for (uint32_t b : bad) {
        if (b >= area) {
            entries[b - area] = reservedpages::kHiffsBadBlock;
            continue;
        }
        repl[b] = testsupport::KthUnlisted(area, kMaxBad + 2, bad, rank++, true);
        entries[repl[b] - area] = reservedpages::HiffsReplaces(b);
    }
    Layout l;
    for (uint32_t L = 0; L < kImageBlocks; ++L) l.physOf[L] = repl.count(L) != 0 ? repl[L] : L;
    l.physOf[copy1] = map1;
    l.physOf[copy2] = map2;
    const Bytes page1 = reservedpages::HiffsMapPage(1, kMaxBad, entries, kGeo.PageBytes());
    const Bytes page2 = reservedpages::HiffsMapPage(2, kMaxBad, entries, kGeo.PageBytes());
    l.page = [img, copy1, copy2, page1, page2](uint32_t L, uint32_t p) {
        if (p == 0 && L == copy1) return page1;
        if (p == 0 && L == copy2) return page2;
        return FromImage(img, L, p);
    };
    return l;
}

// The device: each logical block's pages on its physical block, factory marks on the bad
// blocks, every other page erased.
DeviceContents Expected(const Layout& l, const std::set<uint32_t>& bad) {
    DeviceContents c;
    c.geometry = kGeo;
    c.PutFactoryMarks(bad);
    for (auto [L, phys] : l.physOf) {
        EXPECT_EQ(bad.count(phys), 0u) << "logical " << L << " on bad block " << phys;
        for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) c.Put(phys, p, l.page(L, p));
    }
    return c;
}

// What a read of the socket returns: the pages of its translated blocks.
Bytes ReadBack(const Layout& l) {
    Bytes out;
    for (uint32_t L = 0; L < kImageBlocks; ++L)
        for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
            const Bytes d = l.page(L, p);
            out.insert(out.end(), d.begin(), d.end());
        }
    return out;
}

enum class Kind { Fs, Pan, Hiffs };

struct Row {
    std::string name;
    uint32_t scheme;
    Kind kind;
    Path path;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ReservedLayouts : public ::testing::TestWithParam<Row> {};

TEST_P(ReservedLayouts, EveryPageOfEverySocketHoldsTheDerivedLayout) {
    const Row& row = GetParam();
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.scheme;
    spec.path = row.path;
    // HiFFS needs the image to reach its map copies; its reads (of 1004 blocks) are left
    // out, the verify of both power cycles checks the same pages.
    const bool hiffs = row.kind == Kind::Hiffs;
    const Bytes img = Image(hiffs ? kHiffsImageBlocks : kImageBlocks);
    spec.image = img;
    spec.bad = FactoryBad();
    spec.selectBlocks = kImageBlocks;
    spec.windowBlocks = 5;
    spec.readSockets = {1, 2, 3, 4};
    spec.ops = WithSecondPowerCycle(StandardOps());
    if (hiffs) spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, row.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    if (!hiffs) {
        EXPECT_EQ(r.Rc(Op::Read), 0);
        EXPECT_EQ(r.Rc(Op::Read, 1), 0);
    }

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::set<uint32_t>& bad = spec.BadOf(s);
        const Layout l = row.kind == Kind::Fs    ? FsLayout(img, bad)
                         : row.kind == Kind::Pan ? PanLayout(img, bad)
                                                 : HiffsLayout(img, bad);
        EXPECT_EQ(FirstDifference(r.Socket(s), Expected(l, bad)), "");
        if (!hiffs) {
            EXPECT_TRUE(r.ReadOf(s) == ReadBack(l)) << "read of host socket " << s;
        }
    }
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (Path path : {Path::Batch, Path::Word}) {
        const std::string p = PathName(path);
        rows.push_back({"FileSystem_" + p, 0xB, Kind::Fs, path});
        rows.push_back({"PanNoMap_" + p, 0x7F, Kind::Pan, path});
        rows.push_back({"PanNoMapConfig_" + p, 0xA9, Kind::Pan, path});
        rows.push_back({"Hiffs_" + p, 0xD6, Kind::Hiffs, path});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReservedLayouts, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

}  // namespace

namespace {

// A job's buffers: every one the schemes take is back with the host once the algorithm
// object is gone, none of them freed twice.
class ReservedBuffers : public ::testing::TestWithParam<Row> {};

TEST_P(ReservedBuffers, NoBufferLeftAfterTheJob) {
    const Row& row = GetParam();
    Bench bench(row.path);
    bench.host().SetSetting("Bad block handling type", row.scheme);
    const auto bad = FactoryBad();
    for (int s = 1; s <= 4; ++s) bench.MarkBad(s, bad[static_cast<size_t>(s - 1)]);
    bench.SetImage(Image(4));
    bench.SelectFirstBlocks(4);
    ASSERT_TRUE(bench.Connect());
    bench.alg->PowerUp();
    EXPECT_EQ(bench.ProgramImage(2), 0);
    EXPECT_EQ(bench.VerifyImage(true, 2), 0);
    bench.alg->PowerDown();
    bench.alg->PowerUp();  // a second scan rebuilds the maps in the same buffers
    bench.alg->PowerDown();
    bench.Disconnect();
    for (const auto& b : bench.host().LiveBuffers()) ADD_FAILURE() << b.bytes << "-byte buffer #" << b.seq << " left";
    EXPECT_EQ(bench.host().Violations(), std::vector<std::string>{});
    EXPECT_TRUE(bench.host().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ReservedBuffers,
                         ::testing::Values(Row{"FileSystem", 0xB, Kind::Fs, Path::Batch},
                                           Row{"PanNoMap", 0x7F, Kind::Pan, Path::Batch},
                                           Row{"PanNoMapConfig", 0xA9, Kind::Pan, Path::Batch},
                                           Row{"Hiffs", 0xD6, Kind::Hiffs, Path::Batch}),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

}  // namespace
