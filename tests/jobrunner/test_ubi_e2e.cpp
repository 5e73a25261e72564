// The UBI container schemes end to end: an image whose block 0 is the container header,
// four sockets with different factory bad blocks, every page of every device compared
// with the placement derived here from the container (data blocks over the good blocks
// of their range, blank blocks on the good blocks left in a UBI partition's range, none
// past it), the EC header pages (the image's, or the hand-written headers with their
// reference spare codes), the IP8855E boot page of each socket, and the read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/PartitionJobChecks.h"
#include "support/ReplacementOracle.h"
#include "support/UbiEcPages.h"
#include "support/UbiImage.h"

using namespace jobrun;
using testsupport::UbiEntry;

namespace {

using Page = std::vector<uint8_t>;

enum class Ec { ImageSlot, Humax, Ip8855e };

struct UbiRow {
    const char* name;
    uint32_t id;
    std::vector<UbiEntry> entries;
    bool blankRule;  // EC page only over blank image pages (else page 0 of every blank block)
    Ec ec;
    bool boot;       // IP8855E: boot page in physical 0, logical 1 unwritten
    bool x16 = false;  // on a 16-bit device: entries and built EC pages pair-swapped
};
void PrintTo(const UbiRow& r, std::ostream* os) { *os << r.name; }

// A plain partition and two UBI partitions; the IP8855E's first entry is its one-block
// boot partition.
const std::vector<UbiEntry> kLayout = {{0, 2, 0, 4, 0}, {2, 4, 4, 8, 1}, {6, 2, 12, 6, 1}};
const std::vector<UbiEntry> kIpLayout = {{0, 1, 0, 1, 0}, {1, 4, 1, 11, 1}, {5, 2, 12, 6, 1}};

const UbiRow kRows[] = {
    {"UbifsMpf_0x11A", 0x11A, kLayout, false, Ec::ImageSlot, false},
    {"H4xx_0x104", 0x104, kLayout, true, Ec::ImageSlot, false},
    {"Humax_0xFA", 0xFA, kLayout, true, Ec::Humax, false},
    {"Ip8855e_0xFD", 0xFD, kIpLayout, true, Ec::Ip8855e, true},
    {"Humax_0xFA_16Bit", 0xFA, kLayout, true, Ec::Humax, false, true},
};

const std::set<uint32_t> kBad[4] = {{5}, {2, 13}, {8, 9, 10}, {20}};  // host sockets 1..4

JobSpec UbiJob(const UbiRow& row) {
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.id;
    if (row.x16) spec.geometry = Geometry::Large2048x16();
    const Geometry& g = spec.geometry;
    const testsupport::UbiLayout l = testsupport::UbiLayoutOf(row.entries);
    spec.image = PatternImage(g, l.total + 1, 11);
    auto page = [&](uint32_t blk, uint32_t p) { return spec.image.begin() + long((size_t{blk} * g.pagesPerBlock + p) * g.PageBytes()); };
    std::fill_n(page(0, 0), g.PageBytes(), 0xFF);
    testsupport::PutUbiContainer(spec.image, uint32_t(row.entries.size()), row.entries, row.x16);
    const uint8_t seq[4] = {uint8_t(row.ec == Ec::Humax ? 0x78 : 0x12), uint8_t(row.ec == Ec::Humax ? 0x56 : 0x34),
                            uint8_t(row.ec == Ec::Humax ? 0x34 : 0x56), uint8_t(row.ec == Ec::Humax ? 0x12 : 0x78)};
    for (const UbiEntry& e : row.entries)
        if (e.flag == 1) std::copy_n(seq, 4, page(e.lStart + 1, 0) + 24);
    // A UBI data block with an erased page 0 and data after it; blank blocks with an erased
    // page 0, but for one whose page 0 holds data.
    std::fill_n(page(4, 0), g.PageBytes(), 0xFF);
    for (uint32_t b = l.real; b < l.total; ++b)
        if (b != l.blank[1].first + 1) std::fill_n(page(b, 0), g.PageBytes(), 0xFF);
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = kBad[s - 1];
    spec.selectBlocks = 24;
    spec.windowBlocks = 8;
    spec.readSockets = {1, 2, 3, 4};
    return spec;
}

// The IP8855E boot page of a socket: the record written out by hand, the reference code.
Page BootPage(const std::vector<UbiEntry>& e, const std::set<uint32_t>& bad) {
    Page head = codectest::FromHex("53343533 1F0B0E0E 0F0E0000 33000000 05030301 40400101");
    head.resize(64, 0xFF);
    auto below = [&](uint32_t start) {
        return uint32_t(std::count_if(bad.begin(), bad.end(), [&](uint32_t b) { return b < start; }));
    };
    testsupport::PutLE32(head, 24, (e[1].pStart + below(e[1].pStart)) * 64);
    testsupport::PutLE32(head, 28, (e[2].pStart + below(e[2].pStart)) * 64);
    testsupport::PutLE32(head, 48, 0x400);
    return testsupport::UbiEcPageFromHeader(head, false);
}

using testsupport::FactoryOf;

class UbiJob_ : public ::testing::TestWithParam<UbiRow> {};

TEST_P(UbiJob_, EachSocketGetsTheContainerLaidIntoItsGoodBlocks) {
    const UbiRow& row = GetParam();
    const JobSpec spec = UbiJob(row);
    const JobResult r = RunJob(spec);
    const JobResult factory = FactoryOf(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (const OpResult& o : r.ops) EXPECT_EQ(o.rc, 0) << OpName(o.op);

    const Geometry& g = spec.geometry;
    const testsupport::UbiLayout l = testsupport::UbiLayoutOf(row.entries);
    const uint32_t imgBlocks = l.total + 1;
    auto imagePage = [&](uint32_t blk, uint32_t p) { return testsupport::ImagePage(spec, blk, p); };
    auto blank = [](const Page& p) { return std::all_of(p.begin(), p.end(), [](uint8_t c) { return c == 0xFF; }); };
    auto ecPage = [&](size_t p) {
        switch (row.ec) {
        case Ec::ImageSlot: {
            const size_t at = (p + 1) * g.PageBytes();
            return Page(spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes()));
        }
        case Ec::Humax: {
            Page built = testsupport::HumaxEcPage7856();
            if (row.x16)
                for (size_t i = 0; i + 1 < built.size(); i += 2) std::swap(built[i], built[i + 1]);
            return built;
        }
        case Ec::Ip8855e: return testsupport::StandardEcPage1234();
        }
        return Page{};
    };
    auto partitionOfData = [&](uint32_t L) -> int {
        for (size_t p = 0; p < row.entries.size(); ++p)
            if (L >= row.entries[p].lStart + 1 && L < row.entries[p].lStart + 1 + row.entries[p].lSize) return int(p);
        return -1;
    };
    auto partitionOfBlank = [&](uint32_t L) -> int {
        for (size_t p = 0; p < l.blank.size(); ++p)
            if (L >= l.blank[p].first && L < l.blank[p].second) return int(p);
        return -1;
    };
    // What logical block L puts into its page p; nothing = not written.
    auto want = [&](uint32_t L, uint32_t p, int s) -> std::optional<Page> {
        if (row.boot && L == 0) return p == 0 ? std::optional<Page>(BootPage(row.entries, kBad[s - 1])) : std::nullopt;
        if (L == 0 || (row.boot && L == 1)) return std::nullopt;
        const int dp = partitionOfData(L);
        if (dp >= 0) {
            if (!row.blankRule || row.entries[size_t(dp)].flag != 1 || !blank(imagePage(L, 0))) return imagePage(L, p);
            return p == 0 ? std::optional<Page>(ecPage(size_t(dp))) : std::nullopt;
        }
        const int bp = partitionOfBlank(L);
        if (bp < 0 || p != 0 || (row.blankRule && !blank(imagePage(L, 0)))) return std::nullopt;
        return ecPage(size_t(bp));
    };

    bool sawBlankData = false, sawEcInBlank = false, sawUnmappedBlank = false;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const std::vector<uint32_t> map = testsupport::UbiExpectedMap(row.entries, kBad[s - 1], imgBlocks, g.blocks);
        std::map<uint32_t, uint32_t> holder;  // physical block -> logical block
        for (uint32_t L = 0; L < imgBlocks; ++L) {
            uint32_t b = map[L];
            if (row.boot && L == 0) b = 0;
            if (b == testsupport::kNoReplacement) {
                sawUnmappedBlank = sawUnmappedBlank || partitionOfBlank(L) >= 0;
                continue;
            }
            if (want(L, 0, s) || want(L, 1, s)) {
                ASSERT_TRUE(holder.emplace(b, L).second) << "physical " << b << " twice";
            }
        }
        ASSERT_NO_FATAL_FAILURE(testsupport::ExpectSocketPages(r, s, g, [&](uint32_t blk, uint32_t p) {
            Page w = factory.Socket(s).Page(blk, p);
            const auto h = holder.find(blk);
            if (h != holder.end()) {
                if (const auto page = want(h->second, p, s)) w = *page;
                if (p == 0 && partitionOfData(h->second) >= 0 && row.blankRule && w == ecPage(1)) sawBlankData = true;
                if (p == 0 && partitionOfBlank(h->second) >= 0 && h != holder.end() && !blank(w)) sawEcInBlank = true;
            }
            return w;
        }));

        // Read back: each logical block from its physical block (the IP8855E's logical 1,
        // never written, shows the boot page of physical 0 it maps to); blocks without a
        // block keep the window's fill.
        const std::vector<uint8_t>& read = r.ReadOf(s);
        ASSERT_EQ(read.size(), spec.image.size());
        for (uint32_t L = 0; L < imgBlocks; ++L) {
            const uint32_t b = row.boot && L == 0 ? 0 : map[L];
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                const Page got = testsupport::ReadPage(g, read, L, p);
                const Page w = b != testsupport::kNoReplacement ? r.Socket(s).Page(b, p)
                                                                            : Page(g.PageBytes(), kReadFill);
                ASSERT_EQ(got, w) << "logical " << L << " page " << p;
            }
        }
    }
    // The job covered what it is meant to show.
    EXPECT_EQ(sawBlankData, row.blankRule);
    EXPECT_TRUE(sawEcInBlank);
    EXPECT_TRUE(sawUnmappedBlank);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, UbiJob_, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<UbiRow>& i) { return std::string(i.param.name); });

// A header that is not valid: the job stops at set-up and nothing but the factory marks
// stands on any socket.
TEST(UbiJobRefusal, ABrokenContainerWritesNothing) {
    for (const UbiRow& row : kRows) {
        SCOPED_TRACE(row.name);
        JobSpec spec = UbiJob(row);
        testsupport::PutLE32(spec.image, 512 + 16 + 8, 3);  // entry 1 overlaps entry 0
        const JobResult r = RunJob(spec);
        const JobResult factory = FactoryOf(spec);
        EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{"553: Image Error: UBI container header is not valid."});
        for (int s = 1; s <= 4; ++s) EXPECT_TRUE(r.Socket(s) == factory.Socket(s)) << s;
        EXPECT_EQ(r.liveBuffers, 0u);
    }
}

}  // namespace
