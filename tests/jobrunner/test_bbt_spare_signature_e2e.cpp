// The "Generic MPF NFC BBT ECC" schemes whose tables carry the pattern in the spare area,
// end to end on 64-block devices: Xilinx (0x121) and BCH24/45 (0x130) on 2048 + 64-byte
// pages, MPC8313 (0x123) on 512 + 16-byte pages. Every table page is compared byte for
// byte with a page built here from the layout, the Hamming check bytes from the parity
// terms taken one bit at a time; each table is read as Linux nand_bbt reads it. Tables
// are never read back: every power-up scans the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "RunnerRows.h"
#include "codecs/ReferenceControllerHamming.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;

namespace {

// Runs complete programming jobs for three table schemes and compares the finished device pages
// with pages computed here. A Family row supplies a scheme's number, geometry and byte offsets,
// and SpareTablePage turns that row into the expected table page. WorkedExamples pins that builder
// to literal bytes, so the job tests do not rest on it alone. Further suites vary the settings,
// pair schemes with page sizes they refuse, and check 16-bit byte order; the last builds its own
// page because the swap must come before the check bytes.
constexpr uint32_t kBlocks = 64;

// Offsets count from the start of the whole page, main bytes first, so on a large page the spare
// area begins at 2048 and on a small one at 512.
struct Family {
    const char* name;
    uint32_t scheme;
    Geometry (*geometry)();
    // First of the four pattern bytes; the version follows at sigAt + 4, which must still lie
    // inside the page. MPC8313 uses the last possible place: 523 + 4 = 527 in a 528-byte page.
    uint32_t sigAt;
    bool versionPad;
    // Unit j's check bytes start at unitAt + 3 * j. Read only when unit is set, so the 0 in kBch
    // never serves as an offset.
    uint32_t unitAt;
    codectest::Bytes (*unit)(const codectest::Bytes&);  // null: no check bytes
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing parameter
// would be shown as raw bytes.
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// The reduced block count makes 63 the last block, which is where the tests start looking for
// tables.
Geometry Large() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}
Geometry Small() {
    Geometry g = Geometry::Small512x8();
    g.blocks = kBlocks;
    return g;
}

// Four units need 12 check bytes, 2100 to 2111, which end exactly at the end of the 2112-byte page
// and stay clear of the pattern and version at 2056 to 2060.
const Family kXilinx{"Xilinx", 0x121, &Large, 2056, true, 2100, &codectest::RefXilinx};
const Family kMpc8313{"MPC8313", 0x123, &Small, 523, false, 518, &codectest::RefMpc8313};
const Family kBch{"BCH24_45", 0x130, &Large, 2059, false, 0, nullptr};

// 0xFF, the entries from byte 0, the pattern and version (and two 0xFF), the check bytes
// of every 512-byte unit of the page.
std::vector<uint8_t> SpareTablePage(const Family& f, size_t pageBytes, const std::set<uint32_t>& bad, bool main) {
    std::vector<uint8_t> p(pageBytes, 0xFF);
    bbttest::ClearLinearEntries(p, bad);
    // Copies four bytes, so the literal's terminating zero stays out of the page. The mirror's
    // pattern is the main one reversed.
    std::memcpy(p.data() + f.sigAt, main ? "Bbt0" : "1tbB", 4);
    p[f.sigAt + 4] = 0x01;
    if (f.unit == nullptr) return p;
    // The entries must already be in place, since the check bytes are computed from them. Integer
    // division drops the spare area (2112 / 512 = 4, 528 / 512 = 1), so the pattern and version
    // are not covered.
    for (size_t j = 0; j < pageBytes / 512; ++j) {
        const codectest::Bytes c = f.unit(codectest::Bytes(p.begin() + long(512 * j), p.begin() + long(512 * j + 512)));
        std::copy(c.begin(), c.end(), p.begin() + long(f.unitAt + 3 * j));
    }
    return p;
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& p, size_t from, size_t n) {
    return {p.begin() + long(from), p.begin() + long(from + n)};
}

TEST(SpareSignatureTablePage, WorkedExamples) {
    const std::vector<uint8_t> x = SpareTablePage(kXilinx, 2112, {}, true);
    EXPECT_EQ(Bytes(x, 0, 2048), std::vector<uint8_t>(2048, 0xFF));
    EXPECT_EQ(Bytes(x, 2056, 7), (std::vector<uint8_t>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(x, 2100, 12), std::vector<uint8_t>(12, 0xFF));
    // Marking block 0 bad clears the low two bits of byte 0, 0xFF to 0xFC. Only unit 0's check
    // bytes change; the other three units still hold all 0xFF and keep 0xFF check bytes.
    const std::vector<uint8_t> x0 = SpareTablePage(kXilinx, 2112, {0}, true);
    EXPECT_EQ(x0[0], 0xFC);
    EXPECT_EQ(Bytes(x0, 2100, 12), (std::vector<uint8_t>{0xFE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF}));
    // The same 0xFC in byte 0 gives different check bytes from the Xilinx case above, so the two
    // reference functions cannot stand in for each other.
    EXPECT_EQ(Bytes(SpareTablePage(kMpc8313, 528, {0}, true), 518, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xF3}));
    const std::vector<uint8_t> m = SpareTablePage(kMpc8313, 528, {}, false);
    EXPECT_EQ(Bytes(m, 0, 512), std::vector<uint8_t>(512, 0xFF));
    // Ten bytes up to the page end: check bytes at 518 to 520, two untouched bytes, the reversed
    // pattern from 523 and the version at 527.
    EXPECT_EQ(Bytes(m, 518, 10), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x31, 0x74, 0x62, 0x42, 0x01}));
    const std::vector<uint8_t> b = SpareTablePage(kBch, 2112, {}, true);
    EXPECT_EQ(Bytes(b, 2059, 5), (std::vector<uint8_t>{'B', 'b', 't', '0', 0x01}));
    EXPECT_EQ(std::count(b.begin(), b.end(), 0xFF), 2112 - 5);
}

class SpareSignatureJob : public ::testing::TestWithParam<Family> {
protected:
    static JobSpec Job(const Family& f) {
        JobSpec spec;
        spec.geometry = f.geometry();
        spec.scheme = f.scheme;
        // Each triple is start, end and length. The second partition's data fills only 56 to 58,
        // so tables at 61 to 63 lie in its range but clear of its data.
        spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {56, 63, 3}});
        spec.settings["bad block detection"] = 2;
        // The image spans the whole device, so ImagePage can be asked for block 63 as well.
        spec.image = PatternImage(spec.geometry, kBlocks, 7);
        spec.windowBlocks = 16;
        return spec;
    }
};

// The image holds pages with their spare bytes, block after block. On the large geometry block 63,
// page 1 starts at (63 * 64 + 1) * 2112 = 8517696.
std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const Geometry& g = spec.geometry;
    const size_t at = (size_t{block} * g.pagesPerBlock + page) * g.PageBytes();
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + g.PageBytes())};
}

TEST_P(SpareSignatureJob, FourSocketsCarryTheirTables) {
    const Family& f = GetParam();
    JobSpec spec = Job(f);
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {62, 7};
    spec.BadOf(3) = {2};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);
    const size_t pageBytes = spec.geometry.PageBytes();
    // Main block, then mirror block: the two highest good blocks. Socket 1 loses 63 and gets 62
    // and 61; socket 2 loses 62 and gets 63 and 61; bad block 2 on socket 3 is too low to matter.
    const std::map<int, std::pair<uint32_t, uint32_t>> at = {{1, {62, 61}}, {2, {63, 61}}, {3, {63, 62}}, {4, {63, 62}}};
    for (const auto& [s, where] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(where.first, 0), SpareTablePage(f, pageBytes, spec.BadOf(s), true));
        EXPECT_EQ(r.Socket(s).Page(where.second, 0), SpareTablePage(f, pageBytes, spec.BadOf(s), false));
        // The table replaces page 0 only. Page 1 still comes from image block 63, even on socket
        // 1, where that block sits at physical 62.
        EXPECT_EQ(r.Socket(s).Page(where.first, 1), ImagePage(spec, 63, 1));
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern, f.sigAt, false);
            ASSERT_TRUE(t.found) << pattern;
            EXPECT_EQ(t.block, pattern[0] == 'B' ? where.first : where.second);
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s));
            EXPECT_TRUE(t.worn.empty());
        }
    }
    // The tables on the devices are never consulted.
    for (const std::string& l : r.eventLog) EXPECT_EQ(l.rfind("BB-Signature found", 0), std::string::npos) << l;
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// "Debug Messages in Eventlog" 0 stays 0: no check-byte and no table lines.
TEST_P(SpareSignatureJob, LevelZeroWritesNoTableLines) {
    JobSpec spec = Job(GetParam());
    spec.settings["Debug Messages in Eventlog"] = 0;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    // Shows that the table was written, so the missing log lines below mean silence and not a
    // skipped table.
    EXPECT_TRUE(bbttest::ReadAsNandBbt(r.Socket(1), spec.geometry, "Bbt0", GetParam().sigAt, false).found);
    for (const std::string& l : r.eventLog) {
        EXPECT_EQ(l.rfind("ecc-tbl0Check", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Added BB-TABLE", 0), std::string::npos) << l;
    }
}

// Without a table read back, "bad block detection" 1 fails every socket at power-up.
TEST_P(SpareSignatureJob, DetectionOneFailsEverySocket) {
    JobSpec spec = Job(GetParam());
    spec.settings["bad block detection"] = 1;
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    // The job lists no factory bad blocks, so the failures come from the setting alone.
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(r.Failed(s)) << s;
}

// "BBT Enabled" 1: the table blocks carry the image; the page line is still written.
TEST_P(SpareSignatureJob, TablesOffLeaveTheImage) {
    JobSpec spec = Job(GetParam());
    spec.settings["BBT Enabled"] = 1;
    // Length 8 stretches the data over 56 to 63, so blocks 62 and 63 are expected to hold image
    // data; with Job's length of 3 it would end at 58.
    spec.settings["QMP Partition 2 Length"] = 8;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.Socket(1).Page(63, 0), ImagePage(spec, 63, 0));
    EXPECT_EQ(r.Socket(1).Page(62, 0), ImagePage(spec, 62, 0));
    const std::string line = "PageDataGet Blk:63 P:0 S:" + std::to_string(spec.geometry.PageBytes()) + " BBT-enabled? 1";
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), line), r.eventLog.end());
}

// These names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no slash.
INSTANTIATE_TEST_SUITE_P(Families, SpareSignatureJob, ::testing::Values(kXilinx, kMpc8313, kBch),
                         [](const auto& i) { return std::string(i.param.name); });

// Each layout is defined for one page only.
struct PageCase {
    const char* name;
    uint32_t scheme;
    Geometry (*geometry)();
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class SpareSignaturePage : public ::testing::TestWithParam<PageCase> {};

// Each case gives a scheme the page size of another family. Power-up and power-down are enough to
// raise the error; nothing is programmed.
TEST_P(SpareSignaturePage, OtherPagesAreRefused) {
    JobSpec spec;
    spec.geometry = GetParam().geometry();
    spec.scheme = GetParam().scheme;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {56, 63, 3}});
    spec.image = PatternImage(spec.geometry, 10, 7);
    spec.ops = {Op::PowerUp, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Page Size is not supported");
}

INSTANTIATE_TEST_SUITE_P(Cases, SpareSignaturePage,
                         ::testing::Values(PageCase{"XilinxOn512", 0x121, &Small}, PageCase{"BchOn512", 0x130, &Small},
                                           PageCase{"Mpc8313On2048", 0x123, &Large}),
                         [](const auto& i) { return std::string(i.param.name); });

// 16-bit devices: Xilinx swaps the whole page unit by unit before its check bytes,
// whatever host option 8 reads; BCH24/45 swaps the finished page only when it reads 0.
struct SwapCase {
    const char* name;
    const Family* family;
    int option;
    bool swapped;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
class SpareSignatureSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SpareSignatureSwap, SixteenBitPages) {
    const SwapCase& c = GetParam();
    const Family& f = *c.family;
    JobSpec spec;
    spec.geometry = Geometry::Large2048x16();
    spec.geometry.blocks = kBlocks;
    spec.scheme = f.scheme;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {56, 63, 3}});
    spec.settings["bad block detection"] = 2;
    spec.image = PatternImage(spec.geometry, kBlocks, 7);
    // Bad block 62 leaves the main table at 63, the page compared below, while both blocks clear
    // entries in it.
    spec.BadOf(1) = {5, 62};
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const int option = c.option;
    spec.prepare = [option](Bench& b) { b.host().SetOption(8, option); };
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    std::vector<uint8_t> want(2112, 0xFF);
    bbttest::ClearLinearEntries(want, {5, 62});
    std::memcpy(want.data() + f.sigAt, "Bbt0", 4);
    want[f.sigAt + 4] = 0x01;
    // With the pattern at 2056, bytes 42 62 74 30 01 FF become 62 42 30 74 FF 01. At the odd
    // offset 2059 the first pattern byte trades places with the 0xFF at 2058.
    if (c.swapped)
        for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    // Must follow the swap: the check bytes are computed over the swapped data and are themselves
    // stored unswapped.
    if (f.unit != nullptr)
        for (size_t j = 0; j < 4; ++j) {
            const codectest::Bytes u = f.unit(codectest::Bytes(want.begin() + long(512 * j), want.begin() + long(512 * j + 512)));
            std::copy(u.begin(), u.end(), want.begin() + long(f.unitAt + 3 * j));
        }
    EXPECT_EQ(r.Socket(1).Page(63, 0), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpareSignatureSwap,
                         ::testing::Values(SwapCase{"XilinxOption0", &kXilinx, 0, true},
                                           SwapCase{"XilinxOption1", &kXilinx, 1, true},
                                           SwapCase{"BchOption0", &kBch, 0, true},
                                           SwapCase{"BchOption1", &kBch, 1, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
