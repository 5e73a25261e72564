// "Samsung PocketMory Filesystem" (0x6f) end to end on a 2048 + 64-byte, 128-page device
// of 32 blocks a bank, with 1, 2 and 4 banks: four sockets with different bad blocks, the
// VFL context and status pages byte for byte against contexts written out here from the
// layout (and spare areas from the file system's parity register), the image blocks on
// their mapped blocks, the pad blocks left erased; each failure text; the refused settings
// and the 64-page device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RunnerRows.h"
#include "support/PocketMoryPages.h"

using namespace jobrun;

namespace {

constexpr uint32_t kBank = 32;  // blocks a bank
constexpr uint32_t kPage = 2112;

// Areas of a bank: 1 boot 0-1, 2 TOC 2-4 (one block), 3 pairs 5-10 (four blocks), 4 data
// 11-18 (six blocks), 5 status 19-22, 6 reserved 23-26, 7 data 27-31 (four blocks).
struct Area {
    uint32_t start, end, length;
};
const Area kAreas[7] = {{0, 1, 2}, {2, 4, 1}, {5, 10, 4}, {11, 18, 6}, {19, 22, 1}, {23, 26, 0}, {27, 31, 4}};

Geometry Device(uint32_t banks) {
    Geometry g = Geometry::Fmnd1g08u3b();
    g.pagesPerBlock = 128;
    g.blocks = kBank * banks;
    return g;
}

uint32_t OptionOf(uint32_t banks) { return banks == 1 ? 0 : banks == 2 ? 0x01000000u : 0x11000000u; }

std::map<std::string, uint32_t> Settings(uint32_t banks) {
    std::map<std::string, uint32_t> m;
    for (int a = 0; a < 7; ++a) {
        const std::string p = "PocketMory " + std::to_string(a + 1) + " ";
        m[p + "Start"] = kAreas[a].start;
        m[p + "End"] = kAreas[a].end;
        m[p + "Length"] = kAreas[a].length;
        m[p + "Option"] = a == 0 ? OptionOf(banks) : 0;
    }
    return m;
}

JobSpec Job(uint32_t banks) {
    JobSpec spec;
    spec.geometry = Device(banks);
    spec.scheme = 0x6f;
    spec.settings = Settings(banks);
    spec.settings["BB: max allowed"] = 8;  // the device's share of a 32-block bank is 2
    spec.image = PatternImage(spec.geometry, kBank * banks, 7);
    // One image page wholly erased: it is not written.
    std::fill_n(spec.image.begin() + long((size_t{11} * 128 + 9) * kPage), kPage, uint8_t{0xFF});
    spec.windowBlocks = 8;
    spec.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return spec;
}

std::vector<uint8_t> ImagePage(const JobSpec& spec, uint32_t block, uint32_t page) {
    const size_t at = (size_t{block} * 128 + page) * kPage;
    return {spec.image.begin() + long(at), spec.image.begin() + long(at + kPage)};
}

// A bank's context as written out by hand: the replaced blocks (bank-relative) in the
// entries of the good reserved blocks, the bad reserved blocks 0xFFFF, the counter, the
// cleared group bits and the status bytes.
struct Context {
    uint32_t bank = 0;
    std::vector<uint16_t> entries = {0, 0, 0, 0};
    uint16_t counter = 0;
    std::vector<uint32_t> clearedGroups;  // 8-block groups of replaced blocks
    uint8_t status[4] = {0, 0, 0xFF, 0xFF};
    uint32_t field140 = 3;
};

std::vector<uint8_t> ContextPage(const Context& c, size_t mainBytes = 2048, size_t spareBytes = 64) {
    std::vector<uint8_t> p(mainBytes, 0x00);
    std::fill(p.begin(), p.begin() + 2012, uint8_t{0xFF});
    auto le16 = [&](size_t at, uint32_t v) {
        p[at] = uint8_t(v);
        p[at + 1] = uint8_t(v >> 8);
    };
    le16(0, c.bank);
    le16(2, 0);
    for (uint32_t k = 0; k < 10; ++k) le16(4 + 2 * k, 27 + k);
    le16(134, 0);
    le16(140, c.field140);
    le16(142, 0);
    le16(144, c.counter);
    le16(146, 0);
    le16(148, 0);
    le16(150, c.counter);
    for (size_t e = 0; e < c.entries.size(); ++e) le16(152 + 2 * e, c.entries[e]);
    for (uint32_t g : c.clearedGroups) p[1752 + g / 8] = uint8_t(p[1752 + g / 8] & ~(0x80u >> (g % 8)));
    std::memcpy(p.data() + 2008, c.status, 4);
    std::vector<uint8_t> sp = pmtest::Spare(p, spareBytes, 1);
    p.insert(p.end(), sp.begin(), sp.end());
    return p;
}

std::vector<uint8_t> StatusPage(const Context& c, size_t mainBytes = 2048, size_t spareBytes = 64) {
    std::vector<uint8_t> p(mainBytes, 0xFF);
    std::memcpy(p.data(), c.status, 4);
    std::vector<uint8_t> sp = pmtest::Spare(p, spareBytes, 0);
    p.insert(p.end(), sp.begin(), sp.end());
    return p;
}

class PocketMoryBanks : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PocketMoryBanks, ContextsStatusPagesAndMappedBlocks) {
    const uint32_t banks = GetParam();
    JobSpec spec = Job(banks);
    // Host socket 1: none. 2: TOC, data, status and area 7 blocks of the last bank.
    // 3: a pair, a reserved and a data block of bank 0. 4: only past the bank's layout.
    const uint32_t last = kBank * (banks - 1);
    spec.BadOf(2) = {last + 2, last + 12, last + 19, last + 28};
    spec.BadOf(3) = {6, 13, 23};
    spec.BadOf(4) = {};
    // After the program: the erased image page (logical 11, page 9) was not programmed,
    // the page before it was.
    std::vector<uint32_t> programs;
    spec.afterOp = [&programs](Bench& b, Op op, int) {
        if (op != Op::Program) return;
        for (int s = 1; s <= 4; ++s) programs.push_back(b.nand(s).ProgramCount(11, 9) * 10 + b.nand(s).ProgramCount(11, 8));
    };
    const JobResult r = RunJob(spec);
    EXPECT_EQ(programs, (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(runnertest::Objections(r, spec.path).empty()) << runnertest::Objections(r, spec.path).front();
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    EXPECT_NE(r.console.find("m_dwTotBankNum = " + std::to_string(banks) + "\n"), std::string::npos);
    EXPECT_NE(r.console.find("dwBankCnt = " + std::to_string(banks - 1) + ", dwStart = 27, m_dwPad[6] = 1\n"),
              std::string::npos);

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        for (uint32_t j = 0; j < banks; ++j) {
            SCOPED_TRACE("bank " + std::to_string(j));
            const uint32_t base = kBank * j;  // logical offset = bank start: End7 + 1 = 32
            Context c;
            c.bank = j;
            uint32_t statusBlock = 19;
            std::map<uint32_t, uint32_t> moved;  // bank-relative logical -> physical
            if (s == 2 && j == banks - 1) {
                c.entries = {12, 28, 0, 0};
                c.clearedGroups = {1, 3};
                c.status[0] = 1;
                c.counter = 3;
                c.field140 = 0;  // status byte 1 is the first good one: (1 + 3) mod 4
                statusBlock = 21;
                moved = {{2, 3}, {12, 23}, {28, 24}};
            }
            if (s == 3 && j == 0) {
                c.entries = {0xFFFF, 13, 0, 0};
                c.clearedGroups = {1};
                c.counter = 2;
                moved = {{5, 7}, {6, 8}, {7, 9}, {8, 10}, {13, 24}};
            }
            EXPECT_EQ(r.Socket(s).Page(base + statusBlock, 0), ContextPage(c));
            EXPECT_EQ(r.Socket(s).Page(base, 126), StatusPage(c));
            // Image blocks on their blocks (identity but for the moved ones).
            for (uint32_t l : {0u, 2u, 5u, 6u, 7u, 8u, 11u, 12u, 13u, 16u, 27u, 28u, 30u}) {
                const uint32_t phys = moved.count(l) ? moved[l] : l;
                EXPECT_EQ(r.Socket(s).Page(base + phys, 3), ImagePage(spec, base + l, 3)) << "logical " << l;
            }
            // Pads: TOC 3-4, pairs 9-10, data 17-18, status 20-22, reserved 23-26, data 31.
            for (uint32_t l : {3u, 4u, 17u, 18u, 20u, 22u, 25u, 26u, 31u})
                if (!(s == 2 && j == banks - 1 && l == 3)) {
                    EXPECT_TRUE(r.Socket(s).Erased(base + l, 3)) << "pad " << l;
                }
        }
    }
    EXPECT_EQ(r.liveBuffers, 0u);
    EXPECT_EQ(r.arenaBlocksLive, 0);
}

INSTANTIATE_TEST_SUITE_P(Banks, PocketMoryBanks, ::testing::Values(1u, 2u, 4u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param) + "Banks"; });

// 4096-byte pages: eight sector parities, the spare block's parity at 80-86 and its copy
// at 88-95.
TEST(PocketMoryDevice, FourKilobytePagesCarryEightSectorParities) {
    JobSpec spec = Job(1);
    spec.geometry = Geometry::Large4096x128();
    spec.geometry.blocks = kBank;
    spec.image = PatternImage(spec.geometry, kBank, 7);
    spec.BadOf(2) = {12};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.fails.empty());
    EXPECT_EQ(r.Rc(Op::Verify), 0);
    Context none;
    Context two;
    two.entries = {12, 0, 0, 0};
    two.clearedGroups = {1};
    two.counter = 1;
    for (int s : {1, 2}) {
        const Context& c = s == 1 ? none : two;
        EXPECT_EQ(r.Socket(s).Page(19, 0), ContextPage(c, 4096, 224)) << s;
        EXPECT_EQ(r.Socket(s).Page(0, 126), StatusPage(c, 4096, 224)) << s;
    }
    const std::vector<uint8_t> page = r.Socket(1).Page(19, 0);
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 4096 + 80 + 0, page.begin() + 4096 + 88),
              std::vector<uint8_t>(page.begin() + 4096 + 88, page.begin() + 4096 + 96));
}

struct FailCase {
    const char* name;
    std::set<uint32_t> bad;  // host socket 2
    const char* line;
};

class PocketMoryFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(PocketMoryFails, TheSocketFailsWithItsLine) {
    JobSpec spec = Job(1);
    spec.BadOf(2) = GetParam().bad;
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.Failed(2));
    EXPECT_FALSE(r.Failed(1));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), std::string(GetParam().line)), r.eventLog.end())
        << GetParam().line;
    // The other sockets carry their contexts.
    const std::vector<uint8_t> page = r.Socket(1).Page(19, 0);
    EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 6), (std::vector<uint8_t>{0, 0, 0, 0, 27, 0}));
    EXPECT_EQ(page[2048 + 8], 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PocketMoryFails,
    ::testing::Values(FailCase{"TocAllBad", {2, 3, 4}, "Not enough blocks in TOC on DUT2 \n"},
                      FailCase{"ReservedShort", {11, 12, 13, 14, 27}, "Not enough blocks in VFS reserved area on DUT2 \n"},
                      FailCase{"ReservedBadToo", {11, 12, 13, 14, 23}, "Not enough blocks in VFS reserved area on DUT2 \n"},
                      FailCase{"NoStatusBlock", {19, 21}, "No good block in area 5 on DUT2 \n"},
                      FailCase{"FewPairs", {5, 7}, "Not enough blocks in area 3 on DUT2 \n"}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// The first block of a later bank (block 0 is the base's own check).
TEST(PocketMoryDevice, ABadBankStartFailsTheSocket) {
    JobSpec spec = Job(2);
    spec.BadOf(3) = {32};
    const JobResult r = RunJob(spec);
    EXPECT_TRUE(r.errors.empty()) << r.ErrorTexts().front();
    EXPECT_TRUE(r.Failed(3));
    EXPECT_FALSE(r.Failed(2));
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "System block is bad, 32 bad block in socket 3 \n"),
              r.eventLog.end());
    EXPECT_TRUE(r.Socket(3).Erased(32 + 19, 0));
}

struct RefusedCase {
    const char* name;
    uint32_t banks;
    std::map<std::string, uint32_t> change;
    const char* error;
    const char* drop = nullptr;  // a setting the host does not have
};

class PocketMoryRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PocketMoryRefused, InitializeReportsIt) {
    JobSpec spec = Job(GetParam().banks);
    for (const auto& [k, v] : GetParam().change) spec.settings[k] = v;
    if (GetParam().drop != nullptr) spec.settings.erase(GetParam().drop);
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), GetParam().error);
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(r.Socket(s).pages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PocketMoryRefused,
    ::testing::Values(
        RefusedCase{"EndAtDeviceBlocks", 1, {{"PocketMory 7 End", 32}}, "553: Partition End Address exceeds device size."},
        RefusedCase{"EndPastBank", 2, {{"PocketMory 7 End", 32}}, "553: Partition End Address exceeds device size."},
        RefusedCase{"LengthAboveArea", 1, {{"PocketMory 4 Length", 9}}, "553: Partition length exceeds partition size."},
        RefusedCase{"StatusAreaAboveEight", 1, {{"PocketMory 6 Start", 28}, {"PocketMory 6 End", 28}, {"PocketMory 7 Start", 29}, {"PocketMory 7 Length", 3}},
                    "553: Status area exceeds 8 blocks."},
        RefusedCase{"MissingSetting", 1, {}, "553: Missing parameter: PocketMory 3 Option", "PocketMory 3 Option"}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST(PocketMoryDevice, SixtyFourPagesABlockAreRefused) {
    JobSpec spec;
    spec.scheme = 0x6f;
    spec.settings = Settings(1);
    spec.image = PatternImage(spec.geometry, 4, 7);
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "552: PocketMory needs more than 126 pages per block");
}

TEST(PocketMoryDevice, ReservedAreaAbove800BlocksIsRefused) {
    JobSpec spec = Job(1);
    spec.geometry.blocks = 1024;
    spec.settings["PocketMory 6 End"] = 23 + 800;
    spec.settings["PocketMory 7 Start"] = 824;
    spec.settings["PocketMory 7 End"] = 1000;
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.ErrorTexts().front(), "553: Reserved area exceeds 800 blocks.");
}

}  // namespace
