// The MM2012 ARM/DSP boot layout end to end on four sockets with different factory bad
// blocks: every non-erased page of every device read back against the layout derived
// here from the partition table: the boot-loader headers word by word for each header
// version, the boot loaders one page behind them, the RAW area moved past its bad
// blocks, the RSC and ARM DSP windows skipping theirs, and each socket's information page.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/JobRunner.h"
#include "support/Mm2012Settings.h"

using namespace jobrun;
using testsupport::Mm2012Part;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNo = 0xFFFFFFFFu;
constexpr uint32_t kImageBlocks = 44;
constexpr uint32_t kPpb = 64;
constexpr uint32_t kMain = 2048;

void PutLE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Boot loaders in blocks 1-3 (4, 2 and 1 pages), RAW from block 6, the RSC window from
// block 12 (129 pages: blocks 12-14) with its source record, an ARM DSP instance window
// from block 40 (128 pages) with its second record at block 200.
const std::vector<Mm2012Part> kParts = {
    {0x20000000, 1, 0, 3 * kMain + 5}, {0x21000000, 2, 0, 2 * kMain},     {0x22000000, 3, 0, kMain},
    {0x30000000, 6},                   {0x40000123, 12, 3, 2 * kPpb * kMain + 1},
    {0x70000000, 100, 1, 77},          {0xA0000000, 40, 0, 2 * kPpb * kMain}, {0xB0000000, 200, 2, 3 * kMain},
};
const uint32_t kBootPages[3] = {4, 2, 1};

// Header words 0-19 of version v for a partition of `pages` pages from `start`.
std::vector<uint32_t> HeaderWords(uint32_t v, uint32_t bootAddr, uint32_t pages, uint32_t start) {
    const uint32_t tail[3][12] = {
        {0x0104886C, 0x700, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x759,
         0x10912A0A, 0x00090005},
        {0x0104886C, 0x700, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x7DF,
         0x10912A0A, 0x00090005},
        {0x01080840, 0x200, 0x00800000, 0x80, 0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x759,
         0x0A492189, 0x00070004}};
    std::vector<uint32_t> w = {0xA1ACED00, bootAddr, pages, start, 1, 0x40900000, 0x12345678, 0xA1ACEDEF};
    w.insert(w.end(), tail[v], tail[v] + 12);
    return w;
}

// The (n + 1)-th block from `from` up that is not bad.
uint32_t NthGood(const std::set<uint32_t>& bad, uint32_t from, uint32_t n) {
    for (uint32_t b = from;; ++b)
        if (bad.count(b) == 0 && n-- == 0) return b;
}

struct Layout {
    std::map<uint32_t, uint32_t> map;  // logical -> physical; absent: no block
    uint32_t startRaw = kNo, endRaw = kNo;
};

Layout LayoutOf(const std::set<uint32_t>& bad, bool withDsp) {
    Layout l;
    for (uint32_t b = 0; b < 1024; ++b)
        if (b > 3 || bad.count(b) == 0) l.map[b] = b;
    uint32_t start = 6;
    for (uint32_t b : bad)
        if (b >= start && b <= start + 2) start = b + 1;
    l.startRaw = start;
    l.endRaw = start + 2;
    for (uint32_t b = 9; b <= l.endRaw; ++b) l.map.erase(b);  // taken by the moved area
    for (uint32_t k = 0; k < 3; ++k) l.map[6 + k] = start + k;
    const auto window = [&](uint32_t from, uint32_t size) {
        for (uint32_t L = from; L < from + size; ++L) {
            const uint32_t p = NthGood(bad, from, L - from);
            if (p < from + size) l.map[L] = p;
            else l.map.erase(L);
        }
    };
    window(12, 25);
    if (withDsp) window(40, 80);
    return l;
}

struct JobRow {
    const char* name;
    uint32_t version;
    bool versionSet;
    uint32_t bootAddr;
    bool withDsp;
    std::array<std::set<uint32_t>, 4> bad;  // by host socket
};
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }
class Mm2012Job : public ::testing::TestWithParam<JobRow> {};

TEST_P(Mm2012Job, EverySocketHoldsTheBootLayout) {
    const JobRow& r = GetParam();
    std::vector<Mm2012Part> parts = kParts;
    if (!r.withDsp) parts.resize(6);
    JobSpec spec;
    spec.name = r.name;
    spec.scheme = 0x11f;
    spec.settings = testsupport::Mm2012Settings(parts, {0xC0FFEE01});
    if (r.versionSet) spec.settings["bootHeaderVersion"] = r.version;
    if (r.bootAddr != 0) spec.settings["StartBootAddr"] = r.bootAddr;
    spec.image = PatternImage(spec.geometry, kImageBlocks, 31);
    spec.bad = r.bad;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult res = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(res, spec.path).empty()) << runnertest::Objections(res, spec.path).front();
    ASSERT_TRUE(res.errors.empty()) << res.ErrorTexts().front();
    EXPECT_TRUE(res.fails.empty());
    EXPECT_EQ(res.Rc(Op::Program), 0);
    EXPECT_EQ(res.Rc(Op::Verify), 0);

    const Geometry& g = spec.geometry;
    const auto imagePage = [&](uint32_t L, uint32_t p) {
        const uint8_t* at = spec.image.data() + (size_t{L} * kPpb + p) * g.PageBytes();
        return Bytes(at, at + g.PageBytes());
    };
    for (int hs = 1; hs <= 4; ++hs) {
        SCOPED_TRACE("host socket " + std::to_string(hs));
        const std::set<uint32_t>& bad = spec.BadOf(hs);
        const Layout l = LayoutOf(bad, r.withDsp);
        // The information page.
        Bytes info(g.PageBytes(), 0xFF);
        uint32_t at = 0;
        const auto put = [&](uint32_t from, std::vector<uint32_t> words) {
            at = from;
            for (uint32_t w : words) PutLE32(info, at, w), at += 4;
        };
        if (r.withDsp) {
            put(0, {l.map.at(40), 128, 2 * kPpb * kMain, 0xC0FFEE01});
            put(100, {200, 0, 3, 3 * kMain, 1, 1});
        }
        put(400, {l.startRaw, l.endRaw, r.withDsp ? 120u : kNo, 1023});
        put(416, {1});
        put(420, {0x123, 100, 1, 77, l.map.at(12), 3, 129, 2 * kPpb * kMain + 1});
        if (r.withDsp) info[2044] = 0x34, info[2045] = 0x12, info[2046] = 0x55, info[2047] = 0xAA;

        std::map<uint32_t, Bytes> want;  // row -> page
        for (uint32_t L = 0; L < kImageBlocks; ++L) {
            const auto it = l.map.find(L);
            if (it == l.map.end()) continue;
            const uint32_t phys = it->second;
            const bool window = (L >= 12 && L < 37) || (r.withDsp && L >= 40);
            for (uint32_t p = 0; p < kPpb; ++p) {
                Bytes page = imagePage(L, p);
                if (window) {
                    // the image's page
                } else if (L == 0 || L == 6) {
                    page = p == (L == 0 ? kPpb - 1 : 0) ? info : Bytes(g.PageBytes(), 0xFF);
                } else if (L >= 1 && L <= 3) {
                    if (p == 0) {
                        page.assign(g.PageBytes(), 0xFF);
                        const auto w = HeaderWords(r.version, r.bootAddr, kBootPages[L - 1], L);
                        for (uint32_t k = 0; k < 128; ++k) PutLE32(page, 4 * k, k < w.size() ? w[k] : 0);
                    } else {
                        page = imagePage(L, p - 1);
                    }
                }
                if (page != Bytes(g.PageBytes(), 0xFF)) want[phys * kPpb + p] = page;
            }
        }
        const DeviceContents& dev = res.Socket(hs);
        for (const auto& [row, page] : want)
            EXPECT_EQ(dev.Page(row / kPpb, row % kPpb), page) << "block " << row / kPpb << " page " << row % kPpb;
        for (const auto& [row, page] : dev.pages) {
            if (bad.count(row / kPpb) != 0) continue;  // the factory marks
            EXPECT_EQ(want.count(row), 1u) << "written: block " << row / kPpb << " page " << row % kPpb;
        }
    }
    EXPECT_EQ(res.liveBuffers, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Mm2012Job,
    ::testing::Values(
        // Host socket 2: boot block 2 bad, RAW moved once; 3: RAW moved twice and a bad
        // block in the RSC window; 4: RAW moved over logical 9-11, a bad block in the ARM
        // DSP window.
        JobRow{"Version0Default", 0, false, 0, true, {{{}, {2, 6}, {6, 7, 13}, {8, 41, 1023}}}},
        JobRow{"Version1", 1, true, 0x5C000000, true, {{{20}, {2, 6}, {6, 7, 13}, {8, 41, 1023}}}},
        JobRow{"Version2", 2, true, 0x80008000, true, {{{3}, {1, 12}, {7}, {8, 41, 1023}}}},
        JobRow{"NoArmDspInstance", 0, true, 0, false, {{{}, {2, 6}, {6, 7, 13}, {8, 1023}}}}),
    [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

}  // namespace
