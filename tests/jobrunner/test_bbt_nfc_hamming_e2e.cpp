// The table schemes of the i.MX controllers with the 24-bit Hamming sector code, end to
// end on a 64-block FMND1G08U3B: "Generic MPF NFC_IMX_ECC & BBT" (0xad, one main table on
// the image's own table page) and "Generic MPF IMX27 BBT" (0x10e, main and mirror in the
// four reserved top blocks). Every table page is compared byte for byte with a page
// built here from the layout, its check bytes from the parity terms taken one bit at a
// time; each table is read as Linux nand_bbt reads it; the second power-up recognises
// every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "RunnerRows.h"
#include "codecs/ReferenceControllerHamming.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace jobrun;

namespace {

constexpr uint32_t kBlocks = 64;
constexpr size_t kPage = 2112;

Geometry SmallDevice() {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.blocks = kBlocks;
    return g;
}

std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * 64 + page) * kPage;
    return {image.begin() + long(at), image.begin() + long(at + kPage)};
}

// The table page on `base`: bytes 0..511 the entries (0xFF, the bad blocks' cleared),
// the pattern, version 1 and 0xFF at 512..517, the 24-bit code of bytes 0..511 at
// 518..520, the short code of 512..514 at 521..522; the rest of `base`.
std::vector<uint8_t> NfcTablePage(std::vector<uint8_t> base, const std::set<uint32_t>& bad, bool main) {
    std::fill(base.begin(), base.begin() + 512, 0xFF);
    bbttest::ClearLinearEntries(base, bad);
    std::memcpy(base.data() + 512, main ? "Bbt0" : "1tbB", 4);
    base[516] = 0x01;
    base[517] = 0xFF;
    const codectest::Bytes v = codectest::RefNfcMain(base);
    const codectest::Bytes w = codectest::RefNfcSpare(codectest::Bytes(base.begin() + 512, base.begin() + 515));
    std::copy(v.begin(), v.end(), base.begin() + 518);
    std::copy(w.begin(), w.end(), base.begin() + 521);
    return base;
}

// The worked examples: an empty table sector codes FF FF FF, spare AA 01 ("Bbt") or
// 0C 03 ("1tb"); bad blocks 0, 5 and 1023 of 1024 change only CP0 and CP1.
TEST(NfcHammingTablePage, WorkedExamples) {
    const std::vector<uint8_t> erased(kPage, 0xFF);
    const std::vector<uint8_t> main = NfcTablePage(erased, {}, true);
    const std::vector<uint8_t> mirror = NfcTablePage(erased, {}, false);
    EXPECT_EQ(std::vector<uint8_t>(main.begin() + 518, main.begin() + 523),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xAA, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(mirror.begin() + 518, mirror.begin() + 523),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x0C, 0x03}));
    const std::vector<uint8_t> three = NfcTablePage(erased, {0, 5, 1023}, true);
    EXPECT_EQ(three[0], 0xFC);
    EXPECT_EQ(three[1], 0xF3);
    EXPECT_EQ(three[255], 0x3F);
    EXPECT_EQ(std::vector<uint8_t>(three.begin() + 518, three.begin() + 523),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFC, 0xAA, 0x01}));
}

// ---- 0xad ----

// An image whose last block's page 0 begins with the table head (the rest of the page,
// and of the block, the image's own bytes).
std::vector<uint8_t> ImxEccImage(const Geometry& g, uint8_t sixth = 0xFF) {
    std::vector<uint8_t> image = PatternImage(g, kBlocks, 5);
    const size_t at = size_t{kBlocks - 1} * 64 * kPage;
    const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, sixth};
    std::copy(head, head + 6, image.begin() + long(at));
    return image;
}

JobSpec ImxEccJob() {
    JobSpec spec;
    spec.geometry = SmallDevice();
    spec.scheme = 0xad;
    // The table partition 56..63: its four image blocks from 56, and the table on logical 63.
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {56, 63, 4}});
    spec.image = ImxEccImage(spec.geometry);
    spec.windowBlocks = 16;
    return spec;
}

TEST(ImxEccBbtJob, FourSocketsCarryTheirTablesOnTheImagesPage) {
    JobSpec spec = ImxEccJob();
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = 2;
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {62, 7};
    spec.BadOf(3) = {2, 58};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);

    const std::vector<uint8_t> imagePage = ImagePage(spec.image, 63, 0);
    // Host socket 4 has no bad blocks: the worked example's bytes on the image's page.
    const std::vector<uint8_t> empty = r.Socket(4).Page(63, 0);
    EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 512), std::vector<uint8_t>(512, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 512, empty.begin() + 523),
              (std::vector<uint8_t>{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 523, empty.end()),
              std::vector<uint8_t>(imagePage.begin() + 523, imagePage.end()));

    // Host socket -> physical block of the table (the highest good one), of logical 58
    // (the table partition's image blocks from 56 past bad blocks: 58 bad on host socket 3).
    const std::map<int, std::pair<uint32_t, uint32_t>> at = {{1, {62, 58}}, {2, {63, 58}}, {3, {63, 59}}, {4, {63, 58}}};
    for (const auto& [s, where] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(where.first, 0), NfcTablePage(imagePage, spec.BadOf(s), true));
        EXPECT_EQ(r.Socket(s).Page(where.first, 1), ImagePage(spec.image, 63, 1));
        EXPECT_EQ(r.Socket(s).Page(where.second, 3), ImagePage(spec.image, 58, 3));
        const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "Bbt0");
        ASSERT_TRUE(t.found);
        EXPECT_EQ(t.block, where.first);
        EXPECT_EQ(t.version, 1);
        EXPECT_EQ(t.factoryBad, spec.BadOf(s));
        EXPECT_TRUE(t.worn.empty());
        // No mirror is written.
        EXPECT_FALSE(bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, "1tbB").found);
    }
    int found = 0;
    for (const std::string& l : r.eventLog) found += l.rfind("BB-Signature found in device: ", 0) == 0 ? 1 : 0;
    EXPECT_GE(found, 4);
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

// A device whose main table in block 63 lists blocks 5 and 63: block 5 is taken as bad,
// block 63 not; at level 0 nothing is switched, at level 1 block 63 is kept out of erase
// and program, at level 2 it is put into both.
struct OwnCase {
    const char* name;
    uint32_t level;
    bool reprogrammed;
    const char* line;  // null: no line
};
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }
class ImxEccOwnBlock : public ::testing::TestWithParam<OwnCase> {};

TEST_P(ImxEccOwnBlock, FollowsTheDebugLevel) {
    const OwnCase& c = GetParam();
    JobSpec spec = ImxEccJob();
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = c.level;
    const std::vector<uint8_t> old = NfcTablePage(std::vector<uint8_t>(kPage, 0xFF), {5, 63}, true);
    spec.prepare = [old](Bench& b) {
        for (int s = 1; s <= 4; ++s) b.nand(s).SetPage(kBlocks - 1, 0, old);
    };
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(6, 1), ImagePage(spec.image, 5, 1));
        if (c.reprogrammed) {
            EXPECT_EQ(r.Socket(s).Page(63, 0), NfcTablePage(ImagePage(spec.image, 63, 0), {5}, true));
        } else {
            EXPECT_EQ(r.Socket(s).Page(63, 0), old);
            EXPECT_TRUE(r.Socket(s).Erased(63, 1));
        }
    }
    const auto has = [&](const char* text) {
        return std::find_if(r.eventLog.begin(), r.eventLog.end(), [text](const std::string& l) {
                   return l.find(text) != std::string::npos;
               }) != r.eventLog.end();
    };
    EXPECT_EQ(has("Erase & Program for BBTABLE block."), c.line != nullptr);
    if (c.line != nullptr) {
        EXPECT_TRUE(has(c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ImxEccOwnBlock,
    ::testing::Values(OwnCase{"Level0", 0, true, nullptr},
                      OwnCase{"Level1", 1, false, "BBmark found: s:4 b:63 i:3, Disabling Erase & Program for BBTABLE block."},
                      OwnCase{"Level2", 2, true, "BBmark found: s:4 b:63 i:3, Enabling Erase & Program for BBTABLE block."}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ImxEccBbtJob, AnImageWithoutTheTableHeadStopsTheProgram) {
    JobSpec spec = ImxEccJob();
    spec.image = ImxEccImage(spec.geometry, 0x00);
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "552: Bbt0 Signature not found in image.bin");
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "BB-TABLE not found in image.bin - 0"), r.eventLog.end());
}

struct RefusedCase {
    const char* name;
    uint32_t scheme;
    std::vector<testsupport::PartitionRange> parts;
    std::string error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class RefusedLayout : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLayout, IsReportedAndNothingIsWritten) {
    const RefusedCase& c = GetParam();
    JobSpec spec = ImxEccJob();
    spec.scheme = c.scheme;
    spec.settings = testsupport::PartitionSettings(c.parts);
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), c.error);
    for (int s = 1; s <= 4; ++s)
        for (uint32_t b = 0; b < kBlocks; ++b) EXPECT_TRUE(r.Socket(s).Erased(b, 1)) << s << " " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayout,
    ::testing::Values(RefusedCase{"ImxEccNoPartition", 0xad, {}, "553: Image Error: Number of Partitions set to 0."},
                      RefusedCase{"ImxEccTablePartitionBelowTheTop", 0xad, {{0, 9, 4}, {50, 62, 2}},
                                  "553: Table partition must end at the last block."}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- 0x10e ----

JobSpec Imx27Job() {
    JobSpec spec;
    spec.geometry = SmallDevice();
    spec.scheme = 0x10e;
    spec.settings = testsupport::PartitionSettings({{0, 9, 6}, {20, 59, 4}});
    spec.image = PatternImage(spec.geometry, kBlocks, 9);
    spec.windowBlocks = 16;
    return spec;
}

TEST(Imx27BbtJob, FourSocketsCarryMainAndMirrorInTheReservedBlocks) {
    JobSpec spec = Imx27Job();
    spec.settings["bad block detection"] = 2;
    spec.BadOf(1) = {63};
    spec.BadOf(2) = {62, 7};
    spec.BadOf(3) = {2, 60};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify, 1), 0);

    const std::vector<uint8_t> erased(kPage, 0xFF);
    // Host socket 4 has no bad blocks: the worked example's bytes.
    std::vector<uint8_t> mainHead(erased), mirrorHead(erased);
    const uint8_t m[11] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01};
    const uint8_t n[11] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0x03};
    std::copy(m, m + 11, mainHead.begin() + 512);
    std::copy(n, n + 11, mirrorHead.begin() + 512);
    EXPECT_EQ(r.Socket(4).Page(63, 0), mainHead);
    EXPECT_EQ(r.Socket(4).Page(62, 0), mirrorHead);

    // Main and mirror on the two highest good blocks of 60..63.
    const std::map<int, std::pair<uint32_t, uint32_t>> at = {{1, {62, 61}}, {2, {63, 61}}, {3, {63, 62}}, {4, {63, 62}}};
    for (const auto& [s, where] : at) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.Socket(s).Page(where.first, 0), NfcTablePage(erased, spec.BadOf(s), true));
        EXPECT_EQ(r.Socket(s).Page(where.second, 0), NfcTablePage(erased, spec.BadOf(s), false));
        for (uint32_t p : {1u, 2u, 63u}) {
            EXPECT_TRUE(r.Socket(s).Erased(where.first, p)) << p;
            EXPECT_TRUE(r.Socket(s).Erased(where.second, p)) << p;
        }
        for (const char* pattern : {"Bbt0", "1tbB"}) {
            const bbttest::NandBbt t = bbttest::ReadAsNandBbt(r.Socket(s), spec.geometry, pattern);
            ASSERT_TRUE(t.found) << pattern;
            EXPECT_EQ(t.block, pattern[0] == 'B' ? where.first : where.second);
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.factoryBad, spec.BadOf(s));
            EXPECT_TRUE(t.worn.empty());
        }
        // The last partition's image blocks from 20, the blocks above 59 outside it.
        EXPECT_EQ(r.Socket(s).Page(20, 4), ImagePage(spec.image, 20, 4));
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

struct ReservedCase {
    const char* name;
    std::set<uint32_t> bad;
    uint32_t main;  // 0: none
    uint32_t mirror;
    bool fails;
};
void PrintTo(const ReservedCase& c, std::ostream* os) { *os << c.name; }
class Imx27Reserved : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(Imx27Reserved, MainAndMirrorOnTheTwoHighestGoodBlocks) {
    const ReservedCase& c = GetParam();
    JobSpec spec = Imx27Job();
    spec.settings["BB: max allowed"] = 8;
    spec.BadOf(2) = c.bad;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_EQ(r.Failed(2), c.fails);
    const bbttest::NandBbt main = bbttest::ReadAsNandBbt(r.Socket(2), spec.geometry, "Bbt0");
    const bbttest::NandBbt mirror = bbttest::ReadAsNandBbt(r.Socket(2), spec.geometry, "1tbB");
    if (c.fails) {
        const std::string line = "Too many bad (" + std::to_string(c.bad.size()) + ") blocks in BBTs reserved blocks on DUT2";
        EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), line), r.eventLog.end());
        // The failed socket takes no further part: nothing but its marks.
        EXPECT_FALSE(main.found);
        EXPECT_FALSE(mirror.found);
        return;
    }
    ASSERT_TRUE(main.found && mirror.found);
    EXPECT_EQ(main.block, c.main);
    EXPECT_EQ(mirror.block, c.mirror);
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx27Reserved,
                         ::testing::Values(ReservedCase{"NoBadBlocks", {}, 63, 62, false},
                                           ReservedCase{"LastBad", {63}, 62, 61, false},
                                           ReservedCase{"TwoBelowBad", {62, 61}, 63, 60, false},
                                           ReservedCase{"ThreeBad", {63, 62, 61}, 0, 0, true},
                                           ReservedCase{"AllFourBad", {63, 62, 61, 60}, 0, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Imx27BbtJob, AMirrorIsTakenWhileTheSocketHasNoTableAndReadingStopsWhenAllHaveOne) {
    // First job writes the tables; the second power-up finds, on every socket, the mirror
    // in 62 first (index 2) and stops there: the main table in 63 is not read.
    JobSpec spec = Imx27Job();
    spec.settings["bad block detection"] = 2;
    spec.settings["Debug Messages in Eventlog"] = 2;
    spec.BadOf(1) = {5};
    spec.ops = WithSecondPowerCycle({Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown});
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    int at62 = 0, at63 = 0;
    for (const std::string& l : r.eventLog) {
        at62 += l.find("block: 62  index: 2") != std::string::npos ? 1 : 0;
        at63 += l.find("block: 63  index: 3") != std::string::npos ? 1 : 0;
    }
    // Every scan of the reprogrammed devices finds all four mirrors there, no main table.
    EXPECT_GT(at62, 0);
    EXPECT_EQ(at62 % 4, 0);
    EXPECT_EQ(at63, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Imx27, RefusedLayout,
    ::testing::Values(RefusedCase{"Imx27LastPartitionIntoTheReservedBlocks", 0x10e, {{0, 9, 4}, {20, 60, 2}},
                                  "553: There are no enough blocks for BBTs."},
                      RefusedCase{"Imx27NoPartition", 0x10e, {}, "553: Image Error: Number of Partitions set to 0."}),
    [](const auto& i) { return std::string(i.param.name); });

// 16-bit devices: the whole page is swapped unit by unit before the check bytes, which
// are then written as computed; the pattern lies at a quarter of the main area's words
// (byte 256 here); no host option is asked.
TEST(Imx27BbtJob, SixteenBitPagesAreSwappedBeforeTheCheckBytes) {
    for (int option : {0, 1}) {
        SCOPED_TRACE("option 8 = " + std::to_string(option));
        JobSpec spec = Imx27Job();
        spec.geometry = Geometry::Large2048x16();
        spec.geometry.blocks = kBlocks;
        spec.image = PatternImage(spec.geometry, kBlocks, 9);
        spec.BadOf(1) = {5, 63};
        spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::PowerDown};
        spec.prepare = [option](Bench& b) { b.host().SetOption(8, option); };
        const JobResult r = RunJob(spec);
        EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
        std::vector<uint8_t> want(kPage, 0xFF);
        bbttest::ClearLinearEntries(want, {5, 63});
        std::memcpy(want.data() + 256, "Bbt0", 4);
        want[260] = 0x01;
        for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        const codectest::Bytes v = codectest::RefNfcMain(want);
        const codectest::Bytes w = codectest::RefNfcSpare(codectest::Bytes(want.begin() + 256, want.begin() + 259));
        std::copy(v.begin(), v.end(), want.begin() + 262);
        std::copy(w.begin(), w.end(), want.begin() + 265);
        EXPECT_EQ(r.Socket(1).Page(62, 0), want);
    }
}

}  // namespace
