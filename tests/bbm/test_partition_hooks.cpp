// The multi-partition layouts with page and block hooks: the MLC layout's blank pages
// and its fixed 64-entry mark table, the XOR-remapped layout's maps on three device sizes
// (each derived here from the reversed 4 MiB groups, not from the XOR), its remapped bad
// blocks and its refusals, and the mixed on-chip ECC answers by logical block.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SkipSchemeUtil.h"
#include "schemes/multipartition/MpfCore.h"
#include "support/CaseName.h"
#include "support/PartitionSettings.h"

using namespace bbmtest;
using testsupport::PartitionRange;
using testsupport::PartitionSettings;

namespace {

using Mpf16 = MpfScheme<16>;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMlc = 0x99;
constexpr uint32_t kXor = 0x56;
constexpr uint32_t kMixed = 0x103;

class HookTest : public SkipSchemeTest {
protected:
    void Set(const std::map<std::string, uint32_t>& settings) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
    }
    Mpf16* Ready(uint32_t id, const std::vector<PartitionRange>& parts, BadBlockMgr::BB_SCHEME_PARAMS p) {
        Set(PartitionSettings(parts));
        return dynamic_cast<Mpf16*>(BuildReady(id, p));
    }
    std::vector<std::string> ErrorList() const { return ErrorTexts(); }
};

// ---- Multiple-partition skip for MLC: blank pages ----

struct BlankCase {
    const char* name;
    int currentOp;
    int offByte;  // page byte set to 0x00; -1: the page is all 0xFF
    bool programmed;
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class MlcBlank : public HookTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(MlcBlank, AWhollyErasedPageIsLeftOutOnlyWhileProgramming) {
    const BlankCase& c = GetParam();
    host.SetCurrentOp(c.currentOp);
    Mpf16* s = Ready(kMlc, {{0, 9, 6}}, Params());
    ASSERT_NE(s, nullptr);
    std::vector<unsigned char> image(size_t{6} * kBlockBytes, 0x00);
    unsigned char* page = image.data() + (size_t{3} * kPagesPerBlock + 17) * kPageBytes;  // logical 3, page 17
    std::memset(page, 0xFF, kPageBytes);
    if (c.offByte >= 0) page[c.offByte] = 0x00;
    ImagePageInfo win{};
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    win.num_sectors = 1;
    SimProgrammer::ClearConsole();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    s->PageDataGet(3, 17, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(data[k], c.programmed ? page : nullptr) << k;
    EXPECT_EQ(Console().find("Page Skip on Blk = 3, Page = 17\n") != std::string::npos, !c.programmed) << Console();
    // The page before it holds data.
    s->PageDataGet(3, 16, mode, data, win);
    EXPECT_EQ(data[0], page - kPageBytes);
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
}

INSTANTIATE_TEST_SUITE_P(Pages, MlcBlank,
                         ::testing::Values(BlankCase{"ErasedWhileProgramming", 3, -1, false},
                                           BlankCase{"ZeroAtTheFirstMainByte", 3, 0, true},
                                           BlankCase{"ZeroAtTheLastMainByte", 3, 2047, true},
                                           BlankCase{"ZeroAtTheFirstSpareByte", 3, 2048, true},
                                           BlankCase{"ZeroAtTheLastSpareByte", 3, 2111, true},
                                           BlankCase{"ErasedUnderTheHostsVerify", 10, -1, true},
                                           BlankCase{"ErasedWhileVerifying", 5, -1, true},
                                           BlankCase{"ErasedWhileReading", 6, -1, true}),
                         testsupport::PrintedName{});

// ---- Multiple-partition skip for MLC: the mark table ----

struct MlcMarkCase {
    const char* name;
    uint32_t mainWords;
    uint32_t spareWords;
    uint8_t busWidth;
    std::map<std::string, uint32_t> settings;
    std::map<uint32_t, uint16_t> marks;  // entries other than SKIP below the END at 63
    const char* error;                   // nullptr: none
};
void PrintTo(const MlcMarkCase& c, std::ostream* os) { *os << c.name; }

class MlcMarks : public HookTest, public ::testing::WithParamInterface<MlcMarkCase> {};

TEST_P(MlcMarks, SixtyFourEntriesWhateverTheSpareSize) {
    const MlcMarkCase& c = GetParam();
    Set(c.settings);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, c.mainWords, c.busWidth);
    p.dwSpareWords = c.spareWords;
    Mpf16* s = Ready(kMlc, {{0, 9, 6}}, p);
    ASSERT_NE(s, nullptr);
    if (c.error == nullptr) {
        EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
    } else {
        EXPECT_EQ(ErrorList(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(BufferBytes(t), 128u);
    for (uint32_t i = 0; i < 63; ++i) {
        const auto m = c.marks.find(i);
        EXPECT_EQ(t[i], m == c.marks.end() ? uint16_t{SPBBM_SKIP} : m->second) << "entry " << i;
    }
    EXPECT_EQ(t[63], SPBBM_END);
}

const std::map<std::string, uint32_t> Valid(uint32_t offset, uint32_t masks = 0) {
    return {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", offset}, {"Bad Block Mark Masks", masks}};
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, MlcMarks,
    ::testing::Values(
        MlcMarkCase{"X8NoSettings", 2048, 64, 8, {}, {{0, 3}}, nullptr},
        MlcMarkCase{"X8NotValid", 2048, 64, 8, {{"Special BB Mark Valid", 0}, {"Bad Block Marker Offset", 7}},
                    {{0, 3}}, nullptr},
        MlcMarkCase{"X8Offset2", 2048, 64, 8, Valid(2), {{0, 3}, {2, 3}}, nullptr},
        MlcMarkCase{"X8Offset62", 2048, 64, 8, Valid(62), {{0, 3}, {62, 3}}, nullptr},
        MlcMarkCase{"X8OffsetAtTheEnd", 2048, 64, 8, Valid(63), {{0, 3}},
                    "553 Unexpected setting for Bad Block Marker Offset"},
        MlcMarkCase{"X8OffsetFarPastTheEnd", 2048, 64, 8, Valid(5000), {{0, 3}},
                    "553 Unexpected setting for Bad Block Marker Offset"},
        // A 16-byte spare area keeps the 64 entries; the engine stops at the spare end.
        MlcMarkCase{"X8SmallPage", 512, 16, 8, Valid(3), {{0, 3}, {3, 3}, {5, 3}}, nullptr},
        MlcMarkCase{"X8LargeSpare", 4096, 224, 8, {}, {{0, 3}}, nullptr},
        MlcMarkCase{"X16Valid", 1024, 32, 16, Valid(2), {{0, 1}, {2, 1}}, nullptr},
        MlcMarkCase{"X16MasksLow", 1024, 32, 16, Valid(2, 1), {{0, 3}, {2, 3}}, nullptr},
        MlcMarkCase{"X16MasksHighSmallPage", 256, 8, 16, Valid(2, 2), {{0, 5}, {2, 5}, {5, 5}}, nullptr}),
    testsupport::PrintedName{});

TEST_F(HookTest, MlcFailsAShortSocketWithTheDutLine) {
    Mpf16* s = Ready(kMlc, {{0, 9, 8}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {}, {2, 3, 4}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog().back(), "Not enough blocks in partition 0 on DUT1 \n");
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x8);
}

// ---- XOR remapping ----

// Device block of remapped block c on a device of `blocks` blocks of 128 KiB up to 512 MiB:
// the 4 MiB groups of 32 blocks in reverse order, each keeping its inner order.
uint32_t Reversed(uint32_t c, uint32_t blocks) { return (blocks / 32 - 1 - c / 32) * 32 + c % 32; }

// Up to 512 MiB of main area the remapped view lists the 4 MiB groups in reverse order,
// each keeping its inner order: device block of remapped c with `groups` groups of
// `groupBlocks` blocks.
uint32_t GroupReversed(uint32_t c, uint32_t groupBlocks, uint32_t groups) {
    return (groups - 1 - c / groupBlocks) * groupBlocks + c % groupBlocks;
}

struct XorGeometryCase {
    const char* name;
    uint32_t blocks;
    uint32_t pagesPerBlock;
    uint32_t mainBytes;
    uint32_t spareBytes;
    uint32_t groupBlocks;  // blocks of 4 MiB
    uint32_t groups;       // 4 MiB groups below min(device, 512 MiB)
    const char* offsetLine;
    uint32_t first[3];  // device blocks of logical blocks 0, 31 and 32
};
void PrintTo(const XorGeometryCase& c, std::ostream* os) { *os << c.name; }

class XorGeometry : public HookTest, public ::testing::WithParamInterface<XorGeometryCase> {};

TEST_P(XorGeometry, PartitionOneOfTheWorkedLayoutLandsInTheReversedGroups) {
    const XorGeometryCase& c = GetParam();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(c.blocks, c.mainBytes);
    p.dwDevBlocks = c.blocks;
    p.dwPagesPerBlk = c.pagesPerBlock;
    p.dwSpareWords = c.spareBytes;
    host.SelectAll(1, true);
    SimProgrammer::ClearConsole();
    Mpf16* s = Ready(kXor, {{0, 99, 90}}, p);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
    EXPECT_NE(Console().find(c.offsetLine), std::string::npos) << Console();
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), c.blocks);
    for (uint32_t b = 0; b < c.blocks; ++b) ASSERT_EQ(host.Selected(1, b), b < 90) << b;
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (uint32_t l = 0; l < c.blocks; ++l) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(l, phys);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(phys[k], l < 100 ? GroupReversed(l, c.groupBlocks, c.groups) : kNone) << l;
    }
    const uint32_t logical[3] = {0, 31, 32};
    for (int k = 0; k < 3; ++k) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(logical[k], phys);
        EXPECT_EQ(phys[0], c.first[k]) << logical[k];
    }
}

// 4 GiB of main area: the device size is taken whole, so the offset is 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, XorGeometry,
    ::testing::Values(XorGeometryCase{"Blocks1024", 1024, 64, 2048, 64, 32, 32,
                                      "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n", {992, 1023, 960}},
                      XorGeometryCase{"Blocks2048", 2048, 64, 2048, 64, 32, 64,
                                      "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n", {2016, 2047, 1984}},
                      XorGeometryCase{"Blocks4096", 4096, 64, 2048, 64, 32, 128,
                                      "m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n", {4064, 4095, 4032}},
                      XorGeometryCase{"FourGiB", 2048, 256, 8192, 448, 2, 128,
                                      "m_dev_blocks = 2048, m_dwStartOffset = 0x   0\n", {254, 225, 222}}),
    testsupport::PrintedName{});

// Socket 0: device block 992 (remapped 0) bad. Socket 1: device blocks 32 and 960, listed
// in that order, are remapped 960 and 32. Socket 2: device block 500, remapped 532, lies in
// no partition. Socket 3: none.
TEST_F(HookTest, XorSkipsRemappedBadBlocksInRemappedOrder) {
    const std::vector<PartitionRange> parts = {{0, 99, 90}, {900, 1000, 90}};
    Mpf16* s = Ready(kXor, parts, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
    const std::vector<std::set<uint32_t>> bad = {{992}, {32, 960}, {500}, {}};
    Report(s, bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // The remapped bad blocks of each socket, by the reversed groups.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        std::set<uint32_t> remapped;
        for (uint32_t d : bad[size_t(k)]) remapped.insert(Reversed(d, kDevBlocks));
        std::vector<uint32_t> want(kDevBlocks, kNone);
        for (const PartitionRange& r : parts) {
            uint32_t c = r.start;
            for (uint32_t l = r.start; l <= r.end; ++l, ++c) {
                while (remapped.count(c) != 0) ++c;
                want[l] = c < kDevBlocks ? Reversed(c, kDevBlocks) : kNone;
            }
        }
        EXPECT_EQ(std::vector<uint32_t>(s->m_dwBlockMap[k], s->m_dwBlockMap[k] + kDevBlocks), want);
    }
    uint32_t phys[4] = {};
    s->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 993u);  // remapped block 1
    EXPECT_EQ(phys[1], 992u);
    s->BlockNumTranslate(32, phys);
    EXPECT_EQ(phys[1], 961u);  // remapped 32 is bad on socket 1
    s->BlockNumTranslate(960, phys);
    EXPECT_EQ(phys[1], 33u);  // remapped 960 is bad on socket 1
    EXPECT_EQ(phys[2], 32u);
    EXPECT_EQ(s->m_dwPartitionBadBlks[0][0], 1u);
    EXPECT_EQ(s->m_dwPartitionBadBlks[1][0], 1u);
    EXPECT_EQ(s->m_dwPartitionBadBlks[1][1], 1u);
    EXPECT_EQ(s->m_dwPartitionBadBlks[2][0], 0u);
    EXPECT_EQ(s->m_dwPartitionBadBlks[2][1], 0u);
    EXPECT_TRUE(host.FailReports().empty());
}

// A last partition that runs past the device in remapped view gets no block there, and
// its socket fails with the DUT line.
TEST_F(HookTest, XorEntersNoBlockPastTheDevice) {
    Mpf16* s = Ready(kXor, {{1000, 1023, 22}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{28, 29, 30, 31}, {}, {}, {}});  // remapped 1020 .. 1023 on socket 0
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog().back(), "Not enough blocks in partition 0 on DUT4 \n");
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    for (uint32_t l = 1000; l < 1020; ++l) EXPECT_EQ(s->m_dwBlockMap[0][l], Reversed(l, kDevBlocks)) << l;
    for (uint32_t l = 1020; l < 1024; ++l) EXPECT_EQ(s->m_dwBlockMap[0][l], kNone) << l;
    EXPECT_EQ(s->m_dwBlockMap[1][1023], 31u);
}

// 1 GiB of main area: remapped blocks from 4096 on lie past the 512 MiB the remapping
// covers.
TEST_F(HookTest, XorRefusesAPartitionStartingPastTheRemappedRange) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.dwDevBlocks = 8192;
    p.dwImgBlocks = 8192;
    Mpf16* s = Ready(kXor, {{0, 9, 6}, {5000, 5009, 6}}, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorList(), std::vector<std::string>{"553 Partition Start Address is invalid value."});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (uint32_t l = 5000; l < 5010; ++l) EXPECT_EQ(s->m_dwBlockMap[0][l], kNone) << l;
    EXPECT_NE(s->m_dwBlockMap[0][0], kNone);

    host.ClearLogs();
    Set(PartitionSettings({{0, 9, 6}, {4000, 4009, 6}}));
    s->Initialize();
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
}

TEST_F(HookTest, XorListsThatFailToAllocateLeaveTheirSocketsWithoutBlocks) {
    Set(PartitionSettings({{0, 9, 6}}));
    host.FailAllocAfter(10);  // the base's five lists, the four maps and socket 0's list
    auto* s = dynamic_cast<Mpf16*>(BuildReady(kXor, Params()));
    ASSERT_NE(s, nullptr);
    host.ClearAllocFailures();
    EXPECT_EQ(ErrorList(), std::vector<std::string>(3, "553 Not Enough Available Memory."));
    Report(s, {{992}, {992}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 993u);
    EXPECT_EQ(phys[1], kNone);
    EXPECT_EQ(phys[2], kNone);
    EXPECT_EQ(phys[3], kNone);
}

// One remapped list per socket, as long as the base lists: m_blk_bad_max + 1 entries.
TEST_F(HookTest, XorKeepsARemappedListOfTheBaseListsLengthPerSocket) {
    const auto listSized = [this] {
        size_t n = 0;
        for (const auto& b : host.LiveBuffers()) n += b.bytes == (kMaxBad + 1) * 4 ? 1 : 0;
        return n;
    };
    const size_t before = listSized();
    ASSERT_NE(Ready(kMixed, {{0, 9, 6}}, Params()), nullptr);
    const size_t plain = listSized() - before;
    ASSERT_NE(Ready(kXor, {{0, 9, 6}}, Params()), nullptr);
    EXPECT_EQ(listSized() - before - plain, plain + 4);
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
}

TEST_F(HookTest, XorKeepsItsMapsWhenTheBaseCheckStops) {
    Mpf16* s = Ready(kXor, {{0, 99, 90}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    s->NewDevicesNotify();
    Report(s, {{0, 992}, {}, {}, {}});  // block 0 bad: the base check asks the host
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->m_dwBlockMap[0][0], 992u);
}

// ---- Mixed on-chip ECC ----

struct EccCase {
    const char* name;
    std::vector<PartitionRange> parts;
    uint32_t firstOn;  // first logical block that expects on-chip ECC (kDevBlocks: none)
};
void PrintTo(const EccCase& c, std::ostream* os) { *os << c.name; }

class MixedEcc : public HookTest, public ::testing::WithParamInterface<EccCase> {};

TEST_P(MixedEcc, OnChipEccFromTheStartOfPartitionTwoByLogicalBlock) {
    const EccCase& c = GetParam();
    Mpf16* s = Ready(kMixed, c.parts, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorList().front();
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    // Bad blocks move the data, never the answer.
    Report(s, {{1, 2, 41}, {}, {39}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(s->QueryExpOnChipECCState(b), b < c.firstOn ? 0 : 15) << b;
    EXPECT_EQ(s->QueryExpOnChipECCState(kDevBlocks + 5), c.firstOn == kDevBlocks ? 0 : 15);
}

INSTANTIATE_TEST_SUITE_P(Partitions, MixedEcc,
                         ::testing::Values(EccCase{"SecondFromBlock40", {{0, 39, 30}, {40, 99, 50}}, 40},
                                           EccCase{"SecondUnused", {{0, 99, 90}}, kDevBlocks},
                                           EccCase{"SecondFromBlock0", {{0, 0, 0}, {0, 99, 90}}, 0}),
                         testsupport::PrintedName{});

TEST_F(HookTest, MixedEccFailsAShortSocketWithTheSktLine) {
    Mpf16* s = Ready(kMixed, {{0, 9, 8}}, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{2, 3, 4}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog().back(), "Not enough blocks in partition 0 on SKT 4 \n");
}

}  // namespace
