// Whole jobs of the FlashFX Pro 3.3 header schemes (0xce, 0xd0 BCM5892, 0x107 Tera)
// through the job runner on four sockets with different bad blocks: every page of every
// device against the header written out here by hand, its CRC-32 computed bit by bit, and
// the BCM5892 / Tera spare codes from the parity definitions.
//
// The image covers the device (1024 blocks); the host selects its first six blocks and the
// scheme puts the header's logical block (1022, Tera 1023) into the job. Page 0 of that
// block has an erased spare area in the image, so the tag code is C2 C2 (E2 E2 on the
// 512-byte pages of the small-page device, 4096 blocks).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "codecs/ReferenceHamming.h"

using namespace jobrun;
using namespace runnertest;

namespace {

const Geometry kGeo{};
constexpr uint32_t kData = 6;
using Bytes = std::vector<uint8_t>;

uint32_t Crc32Bitwise(const Bytes& d) {
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

TEST(FlashFx33Crc, CheckValue) {
    const std::string s = "123456789";
    EXPECT_EQ(Crc32Bitwise(Bytes(s.begin(), s.end())), 0xCBF43926u);
}

// The two 12-bit words of a 512-byte unit, stored complemented.
Bytes UnitCode(const uint8_t* unit) {
    static const codectest::Layout layout = {
        {"~CP1", "~CP3", "~CP5", "~LP1", "~LP3", "~LP5", "~LP7", "~LP9"},
        {"~LP11", "~LP13", "~LP15", "~LP17", "~CP0", "~CP2", "~CP4", "~LP0"},
        {"~LP2", "~LP4", "~LP6", "~LP8", "~LP10", "~LP12", "~LP14", "~LP16"}};
    return codectest::PackByLayout(codectest::TermsByDefinition(unit, 512, 9), layout);
}

struct SocketHeader {
    std::set<uint32_t> bad;
    uint32_t header;
    uint32_t next;
    std::map<uint32_t, uint32_t> repl;     // image block -> replacement
    std::map<uint32_t, uint32_t> entries;  // header offset -> value (others 0xFFFFFFFF)
};

enum class Spare { Image, Bcm, Tera };

struct Row {
    std::string name;
    uint32_t scheme;
    uint32_t ra;
    uint32_t headerLogical;
    Spare spare;
    std::array<SocketHeader, 4> sockets;
    Geometry geometry = kGeo;
    std::map<std::string, uint32_t> settings = {};
};

// The code of the tag bytes: the unit code over a 512-byte erased area that starts with
// the first `tagged` spare bytes; its first byte, then the second's high nibble over the
// third's low nibble.
Bytes TagCode(const uint8_t* spare, uint32_t tagged) {
    Bytes area(512, 0xFF);
    std::copy(spare, spare + tagged, area.begin());
    const Bytes c = UnitCode(area.data());
    return {c[0], uint8_t((c[1] >> 4) | ((c[2] << 4) & 0xF0))};
}
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

Bytes HeaderPage(const Row& row, const SocketHeader& t, const Bytes& imagePage) {
    const Geometry& g = row.geometry;
    const uint32_t ra = row.ra;
    const uint32_t hs = 4 * ra + 48;
    Bytes h(hs, 0xFF);
    const uint32_t serial = row.settings.count("Serial Number") != 0 ? row.settings.at("Serial Number") : 0;
    const Bytes head = {'d', 'B', 'B', 'M', '5', '.', '0', '0',
                        uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16), uint8_t(serial >> 24), 12, 0, 0, 0,
                        uint8_t(g.pagesPerBlock), 0, uint8_t(g.mainBytes == 512 ? 9 : 11), 0,
                        uint8_t(ra), 0, 0, 0};
    std::copy(head.begin(), head.end(), h.begin());
    const uint32_t main = g.blocks - ra;
    const Bytes tail = {uint8_t(main), uint8_t(main >> 8), 0, 0, uint8_t(ra), 0, 0, 0, 1, 0, 0, 0,
                        uint8_t(t.next), uint8_t(t.next >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(tail.begin(), tail.end(), h.begin() + 24);
    for (auto [off, v] : t.entries)
        for (int i = 0; i < 4; ++i) h[off + i] = uint8_t(v >> (8 * i));
    const uint32_t crc = Crc32Bitwise(h);
    for (int i = 0; i < 4; ++i) h[44 + i] = uint8_t(crc >> (8 * i));
    Bytes p = imagePage;
    std::fill(p.begin(), p.begin() + g.mainBytes, uint8_t{0xFF});
    std::copy(h.begin(), h.end(), p.begin());
    if (row.spare == Spare::Image) return p;
    uint8_t* sp = p.data() + g.mainBytes;
    if (g.mainBytes == 512) {  // tag first, one unit code at 8, the tag's code at 11
        const Bytes tag = {0x42, 0x64, 0xD9, 0x12, 0x0F};
        std::copy(tag.begin(), tag.end(), sp);
        const Bytes c = UnitCode(p.data());
        std::copy(c.begin(), c.end(), sp + 8);
        const Bytes tc = TagCode(sp, 8);
        std::copy(tc.begin(), tc.end(), sp + 11);
        return p;
    }
    sp[0] = 0xFF;  // erased in the image as well
    sp[1] = 0x0F;
    sp[2] = 0x42, sp[3] = 0x64, sp[4] = 0xD9, sp[5] = 0x12;
    for (uint32_t u = 0; u < 4; ++u) {
        const Bytes c = UnitCode(p.data() + 512 * u);
        std::copy(c.begin(), c.end(), sp + 32 + 3 * u);
    }
    sp[44] = 0xC2, sp[45] = 0xC2;
    return p;
}

Bytes FromImage(const Bytes& img, uint32_t block, uint32_t page, const Geometry& g = kGeo) {
    const uint8_t* p = img.data() + (size_t{block} * g.pagesPerBlock + page) * g.PageBytes();
    return {p, p + g.PageBytes()};
}

class FlashFx33Headers : public ::testing::TestWithParam<Row> {};

TEST_P(FlashFx33Headers, EveryPageOfEverySocketHoldsTheWorkedHeader) {
    const Row& row = GetParam();
    const Geometry& g = row.geometry;
    JobSpec spec;
    spec.name = row.name;
    spec.geometry = g;
    spec.scheme = row.scheme;
    spec.settings = row.settings;
    if (row.spare == Spare::Tera) spec.settings["ECC store from"] = 32;
    Bytes img = PatternImage(g, g.blocks, 11);
    const size_t headerSpare = (size_t{row.headerLogical} * g.pagesPerBlock) * g.PageBytes() + g.mainBytes;
    std::fill(img.begin() + headerSpare, img.begin() + headerSpare + g.spareBytes, uint8_t{0xFF});
    spec.image = img;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = row.sockets[size_t(s - 1)].bad;
    spec.selectBlocks = kData;
    spec.windowBlocks = 64;
    spec.ops = WithSecondPowerCycle(StandardOps());
    spec.ops.erase(std::remove(spec.ops.begin(), spec.ops.end(), Op::Read), spec.ops.end());
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
    for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const SocketHeader& t = row.sockets[size_t(s - 1)];
        DeviceContents c;
        c.geometry = g;
        c.PutFactoryMarks(t.bad);
        for (uint32_t L = 0; L < kData; ++L) {
            const uint32_t phys = t.repl.count(L) != 0 ? t.repl.at(L) : L;
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p) c.Put(phys, p, FromImage(img, L, p, g));
        }
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p)
            c.Put(t.header, p, p == 0 ? HeaderPage(row, t, FromImage(img, row.headerLogical, 0, g))
                                    : FromImage(img, row.headerLogical, p, g));
        EXPECT_EQ(FirstDifference(r.Socket(s), c), "");
    }
}

constexpr uint32_t kHdr = 0x10000000;

// 24 reserved blocks: RA = 26 from 998; 1023 next header and 1022 the written one.
const std::array<SocketHeader, 4> kV33Sockets = {{
    {{}, 1022, 1023, {}, {{48, kHdr | 1023}, {52, kHdr | 1022}}},
    {{5}, 1022, 1023, {{5, 1021}}, {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 5}}},
    {{1023}, 1021, 1022, {}, {{48, 1023}, {52, kHdr | 1022}, {56, kHdr | 1021}}},
    {{3, 999, 1021}, 1022, 1023, {{3, 1020}},
     {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 1021}, {60, 3}, {144, 999}}},
}};
// Tera: 20 reserved blocks, RA = 22 from 1002; the header in the highest good block and
// the next header below it; 999 lies below the described area and is replaced.
const std::array<SocketHeader, 4> kTeraSockets = {{
    {{}, 1023, 1022, {}, {{48, kHdr | 1023}, {52, kHdr | 1022}}},
    {{5}, 1023, 1022, {{5, 1021}}, {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 5}}},
    {{1023}, 1022, 1021, {}, {{48, 1023}, {52, kHdr | 1022}, {56, kHdr | 1021}}},
    {{3, 999, 1021}, 1023, 1022, {{3, 1020}},
     {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 1021}, {60, 3}, {64, 999}}},
}};

// Tera's header blocks at the top: 1022 bad starts the search at 1021 (1023 stays free);
// 1023 bad starts it at 1022; 1000 lies below the described area and takes 1021.
const std::array<SocketHeader, 4> kTeraTopSockets = {{
    {{1022}, 1021, 1020, {}, {{52, 1022}, {56, kHdr | 1021}, {60, kHdr | 1020}}},
    {{1021, 1023}, 1022, 1020, {}, {{48, 1023}, {52, kHdr | 1022}, {56, 1021}, {60, kHdr | 1020}}},
    {{1022, 1023}, 1021, 1020, {}, {{48, 1023}, {52, 1022}, {56, kHdr | 1021}, {60, kHdr | 1020}}},
    {{1000, 1010}, 1023, 1022, {}, {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 1000}, {100, 1010}}},
}};
// 512-byte pages, 4096 blocks: R = 96, RA = 98 from 3998, Hs = 440 (one page).
const std::array<SocketHeader, 4> kSmallSockets = {{
    {{}, 4094, 4095, {}, {{48, kHdr | 4095}, {52, kHdr | 4094}}},
    {{5}, 4094, 4095, {{5, 4093}}, {{48, kHdr | 4095}, {52, kHdr | 4094}, {56, 5}}},
    {{4095}, 4093, 4094, {}, {{48, 4095}, {52, kHdr | 4094}, {56, kHdr | 4093}}},
    {{3, 3990, 4093}, 4094, 4095, {{3, 4092}},
     {{48, kHdr | 4095}, {52, kHdr | 4094}, {56, 4093}, {60, 3}, {64, 3990}}},
}};

// "BB: max allowed" = 10: RA = 12 from 1012, Hs = 96; 999 now lies below the described
// area and takes the next free block below 3's.
const std::array<SocketHeader, 4> kTenReservedSockets = {{
    kV33Sockets[0],
    kV33Sockets[1],
    kV33Sockets[2],
    {{3, 999, 1021}, 1022, 1023, {{3, 1020}},
     {{48, kHdr | 1023}, {52, kHdr | 1022}, {56, 1021}, {60, 3}, {64, 999}}},
}};

TEST(FlashFx33TagCode, SmallPagesWithAnErasedImageSpare) {
    const Bytes spare = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(TagCode(spare.data(), 8), (Bytes{0xE2, 0xE2}));
    const Bytes large = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    Bytes first32(32, 0xFF);
    std::copy(large.begin(), large.end(), first32.begin());
    EXPECT_EQ(TagCode(first32.data(), 32), (Bytes{0xC2, 0xC2}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FlashFx33Headers,
                         ::testing::Values(Row{"FlashFx33", 0xCE, 26, 1022, Spare::Image, kV33Sockets},
                                           Row{"FlashFx33Bcm5892", 0xD0, 26, 1022, Spare::Bcm, kV33Sockets},
                                           Row{"FlashFxTera", 0x107, 22, 1023, Spare::Tera, kTeraSockets},
                                           Row{"FlashFxTeraTopBlocks", 0x107, 22, 1023, Spare::Tera, kTeraTopSockets},
                                           Row{"FlashFx33Bcm5892SmallPages", 0xD0, 98, 4094, Spare::Bcm,
                                               kSmallSockets, Geometry::Small512x8()},
                                           Row{"FlashFx33TenReservedAndSerial", 0xCE, 12, 1022, Spare::Image,
                                               kTenReservedSockets, kGeo,
                                               {{"BB: max allowed", 10}, {"Serial Number", 0x12345678}}}),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

}  // namespace

namespace {

// The whole device in the job: every logical block from D - RA = 998 up leaves it but the
// header's (1022), so nothing of the image lands on the reserved area but the header page
// and the replacements. Every page of every device against the layout.
TEST(FlashFx33FullDevice, TheReservedAreaLeavesTheJobButTheHeader) {
    const Row row{"FlashFx33FullDevice", 0xCE, 26, 1022, Spare::Image, kV33Sockets};
    JobSpec spec;
    spec.name = row.name;
    spec.scheme = row.scheme;
    const Bytes img = PatternImage(kGeo, kGeo.blocks, 23);
    spec.image = img;
    for (int s = 1; s <= 4; ++s) spec.BadOf(s) = row.sockets[size_t(s - 1)].bad;
    spec.windowBlocks = 64;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_EQ(Objections(r, spec.path), std::vector<std::string>{});
    EXPECT_EQ(r.ErrorTexts(), std::vector<std::string>{});
    EXPECT_TRUE(r.fails.empty()) << r.fails.size() << " failure reports";
    for (Op op : {Op::Erase, Op::Program, Op::Verify}) EXPECT_EQ(r.Rc(op), 0) << OpName(op);
    std::string log;
    for (const auto& l : r.eventLog) log += l + "\n";
    EXPECT_NE(log.find("blocks from #998 to #1023 of data file will be truncated"), std::string::npos) << log;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        const SocketHeader& t = row.sockets[size_t(s - 1)];
        std::map<uint32_t, uint32_t> logicalOn;  // physical block -> the logical block it holds
        for (uint32_t L = 0; L < kGeo.blocks; ++L) {
            if (L >= 998 && L != 1022) continue;
            logicalOn[L == 1022 ? t.header : t.repl.count(L) != 0 ? t.repl.at(L) : L] = L;
        }
        const DeviceContents& dev = r.Socket(s);
        uint32_t differing = 0;
        for (uint32_t b = 0; b < kGeo.blocks; ++b)
            for (uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
                Bytes want(kGeo.PageBytes(), 0xFF);
                if (t.bad.count(b) != 0) {
                    if (p < 2) std::fill(want.begin() + kGeo.mainBytes, want.end(), uint8_t{0x00});
                } else if (logicalOn.count(b) != 0) {
                    const uint32_t L = logicalOn.at(b);
                    want = L == 1022 && p == 0 ? HeaderPage(row, t, FromImage(img, L, 0)) : FromImage(img, L, p);
                }
                if (dev.Page(b, p) != want && ++differing <= 3) ADD_FAILURE() << "block " << b << " page " << p;
            }
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace

namespace {

// Tera needs "ECC store from" from the job's settings: without it the job ends with 545
// and no socket is written.
TEST(FlashFxTeraJob, WithoutTheEccPositionEndsWith545) {
    JobSpec spec;
    spec.name = "TeraWithoutEccStoreFrom";
    spec.scheme = 0x107;
    spec.image = PatternImage(kGeo, 8, 29);
    spec.selectBlocks = kData;
    spec.bad = {{{}, {5}, {}, {1023}}};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "545: <<ECC store from>> missed, check Database !!!");
    for (int s = 1; s <= 4; ++s) {
        DeviceContents c;
        c.geometry = kGeo;
        for (uint32_t b : spec.BadOf(s))
            for (uint32_t p = 0; p < 2; ++p) {
                Bytes d(kGeo.PageBytes(), 0xFF);
                std::fill(d.begin() + kGeo.mainBytes, d.end(), uint8_t{0x00});
                c.pages[b * kGeo.pagesPerBlock + p] = d;
            }
        EXPECT_EQ(FirstDifference(r.Socket(s), c), "") << "host socket " << s;
    }
}

}  // namespace
