// The FlashFX Pro block-map schemes (0x4c, 0x8e, 0xd2, 0xd4) on their own: the field codes,
// the map pages' spare areas under the 4.1 settings, the on-chip ECC states, the socket
// failures of a short reserve, the set-up errors, the 16-bit byte order and mark table,
// and the pages of the map blocks. Whole jobs are in tests/jobrunner/test_flashfx_e2e.cpp.
#include <algorithm>
#include <cstring>

#include "SkipSchemeUtil.h"
#include "codecs/ReferenceHamming.h"
#include "schemes/flashfx_reloc/FlashFxCore.h"

using namespace bbmtest;

namespace {

// Drives the FlashFX block-map schemes through bad block scans and inspects the map page they
// build, the block translation and the host's messages. Make applies settings and prepares a
// scheme, Report supplies the bad blocks, and BadBlocksReadNotify chooses replacements and builds
// the page that Format then reads. A table entry k, four bytes at 32 + 4 * k of that page,
// describes device block 1023 - k. The tests for kTi at the end use the same fixture, but deal
// with image partitions and their padding.
constexpr uint32_t kV3 = 0x4C;
constexpr uint32_t kMvecc = 0x8E;
constexpr uint32_t kV41 = 0xD2;
constexpr uint32_t kOmap = 0xD4;
constexpr uint32_t kE = 1000;  // first map copy for a full-device image
using Bytes = std::vector<uint8_t>;
using Settings = std::vector<std::pair<std::string, uint32_t>>;

// Bit 15 makes the number of set bits odd. A power of two that does not fit in the 15 bits below
// it is stored as its exponent: 0x20000 gives 17, which has two bits set and so becomes 0x8011.
// Other sizes keep their low bits, so 0x4200 with two set bits becomes 0xC200.
TEST(FlashFxFields, BlockSizeCodes) {
    EXPECT_EQ(flashfx::BlockSizeCode(0x4000), 0x4000);   // 16 KB as it is, one bit set
    EXPECT_EQ(flashfx::BlockSizeCode(0x20000), 0x8011);  // 128 KB: 17, two bits
    EXPECT_EQ(flashfx::BlockSizeCode(0x8000), 0x800F);   // 15, four bits
    EXPECT_EQ(flashfx::BlockSizeCode(0x200000), 0x0015); // 21, three bits
    EXPECT_EQ(flashfx::BlockSizeCode(0x30000), 0x8000);  // not a power of two: low 16 bits
    EXPECT_EQ(flashfx::BlockSizeCode(0x4200), 0x8000 | 0x4200);
}

// The second argument is the position of the parity bit. 1000 has six bits set, so bit 31 is
// added; 24 has two, so bit 15 is. In the last line the rest holds a single one, already odd, and
// the old bit 31 is cleared.
TEST(FlashFxFields, OddParity) {
    EXPECT_EQ(flashfx::WithOddParity(1000, 31), 0x800003E8u);
    EXPECT_EQ(flashfx::WithOddParity(24, 15), 0x8018u);
    EXPECT_EQ(flashfx::WithOddParity(335, 31), 0x8000014Fu);
    EXPECT_EQ(flashfx::WithOddParity(0x80000001u, 31), 0x00000001u);  // the old bit is not counted
}

class FlashFx : public SkipSchemeTest {
protected:
    // Params takes the page size in words of the bus width, so a 16-bit device gets half as many
    // words for the same number of bytes. Null means that the id did not build a class derived
    // from BBMgrDatalight_v3.
    BBMgrDatalight_v3* Make(uint32_t id, const Settings& settings = {}, uint8_t bus = 8) {
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        return dynamic_cast<BBMgrDatalight_v3*>(BuildReady(id, Params(kDevBlocks, kMainBytes * 8 / bus, bus)));
    }
    // Socket 0's map page copy 0 in format byte order.
    static Bytes Format(BBMgrDatalight_v3* s, uint8_t bus = 8, int socket = 0, int copy = 0) {
        // Reads a full page through the pointer without a null test, so call it after
        // BadBlocksReadNotify has built the map. The bytes are copied, so swapping them leaves the
        // scheme's own page as it was.
        const unsigned char* p = s->MapPage(socket, copy);
        Bytes f(p, p + kPageBytes);
        if (bus == 16)
            for (size_t i = 0; i + 1 < f.size(); i += 2) std::swap(f[i], f[i + 1]);
        return f;
    }
    // Looks for the text inside single log entries; a text spread over two entries is not found.
    bool Logged(const std::string& text) const {
        const auto log = host.EventLog();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

// Computes the code of one 512-byte unit from the parity definition, so expected values do not
// come from the scheme under test. Sixteen LP terms, six CP terms and two constant ones fill the
// 24 bits of three bytes.
Bytes HeaderEcc(const uint8_t* unit) {
    static const codectest::Layout layout = {
        {"~LP8", "~LP9", "~LP10", "~LP11", "~LP12", "~LP13", "~LP14", "~LP15"},
        {"~LP0", "~LP1", "~LP2", "~LP3", "~LP4", "~LP5", "~LP6", "~LP7"},
        {"1", "1", "~CP0", "~CP1", "~CP2", "~CP3", "~CP4", "~CP5"}};
    return codectest::PackByLayout(codectest::TermsByDefinition(unit, 512, 9), layout);
}

// ---- 4.1 spare areas ----

struct SpareRow {
    const char* name;
    Settings settings;
    int status;                      // spare byte of 0x0F, -1 none
    // The number of entries here decides how many units are checked. codes2 is read with the same
    // index, so it must be at least as long.
    std::vector<uint32_t> codes1;    // spare offsets of the first copy's unit codes
    std::vector<uint32_t> codes2;
    const char* logLine;
};
void PrintTo(const SpareRow& r, std::ostream* os) { *os << r.name; }
class FlashFx41Spare : public FlashFx, public ::testing::WithParamInterface<SpareRow> {};

TEST_P(FlashFx41Spare, StatusByteAndCodes) {
    const SpareRow& r = GetParam();
    BBMgrDatalight_v3* s = Make(kV41, r.settings);
    ASSERT_NE(s, nullptr);
    // Two bad blocks, one in the main area and one in the reserve, give the coded page some table
    // content beyond its header.
    Report(s, {{3, 1015}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const Bytes f = Format(s);
    // The main area is taken from the page itself, since this test judges the spare area alone.
    // The expected codes are then computed over those same bytes.
    Bytes want(f.begin(), f.begin() + kMainBytes);
    want.resize(kPageBytes, 0xFF);
    uint8_t* sp = want.data() + kMainBytes;
    // A status of -1 leaves the spare area without the 0x0F byte, as the rows without header ECC
    // and with position 64 expect.
    if (r.status >= 0) sp[r.status] = 0x0F;
    for (size_t u = 0; u < r.codes1.size(); ++u) {
        // Both copies of a unit's code are the same three bytes. With four units, the first copy
        // fills 40 to 51 and the second 16 to 27.
        const Bytes c = HeaderEcc(want.data() + 512 * u);
        std::copy(c.begin(), c.end(), sp + r.codes1[u]);
        std::copy(c.begin(), c.end(), sp + r.codes2[u]);
    }
    EXPECT_EQ(Bytes(f.begin() + kMainBytes, f.end()), Bytes(want.begin() + kMainBytes, want.end()));
    EXPECT_TRUE(Logged(r.logLine)) << host.EventLogText();
    EXPECT_TRUE(host.Errors().empty());
}

// In the rows with default and moved codes the status byte sits just below the second copy: 7
// before 8, and 15 before 16. A start of 62 leaves two bytes in a 64-byte spare area, too few for
// a three-byte code, so the presets 12 and 8 stay.
INSTANTIATE_TEST_SUITE_P(
    Settings, FlashFx41Spare,
    ::testing::Values(
        SpareRow{"Defaults", {}, 7, {12}, {8}, "Two copies of ECC result stored from #12 and #8"},
        SpareRow{"FourUnitsAt40And16", {{"ECC1 store from", 40}, {"ECC2 store from", 16}}, 15, {40, 43, 46, 49},
                 {16, 19, 22, 25}, "Block Status is stored at #15th byte"},
        SpareRow{"HardwareEcc", {{"Hardware ECC", 1}}, 3, {}, {}, "HW ECC will be used for the header."},
        SpareRow{"OutOfRangePositionsKeepThePresets", {{"ECC1 store from", 62}, {"ECC2 store from", 62}}, 7, {12}, {8},
                 "from #12 and #8"},
        SpareRow{"StatusPositionPastTheSpareArea", {{"Block Status Position", 64}}, -1, {12}, {8}, "from #12 and #8"},
        SpareRow{"NoHeaderEcc", {{"FlashFX: Header ECC", 0}}, -1, {}, {}, "from #12 and #8"}),
    [](const ::testing::TestParamInfo<SpareRow>& i) { return std::string(i.param.name); });

// Checks the helper. Each parity over 512 bytes of ones covers an even number of bits and is 0;
// stored inverted it becomes 1, so an erased unit has an erased-looking code.
TEST_F(FlashFx, ErasedUnitGivesAllOnesCode) {
    const Bytes ff(512, 0xFF);
    EXPECT_EQ(HeaderEcc(ff.data()), (Bytes{0xFF, 0xFF, 0xFF}));
}

// ---- OMAP ----

TEST_F(FlashFx, OmapOnChipStatesAndSpareByteThree) {
    BBMgrDatalight_v3* s = Make(kOmap);
    ASSERT_NE(s, nullptr);
    // By default the first four blocks answer 0 and later ones 0xF. 3 and 4 are the two sides of
    // that limit, and 1001 is the second map copy.
    for (uint32_t b : {0u, 3u}) EXPECT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
    for (uint32_t b : {4u, 1001u}) EXPECT_EQ(s->QueryExpOnChipECCState(b), 0xF) << b;
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const Bytes f = Format(s);
    Bytes spare(kSpareBytes, 0xFF);
    spare[3] = 0x00;
    EXPECT_EQ(Bytes(f.begin() + kMainBytes, f.end()), spare);
    EXPECT_TRUE(Logged("OMAP ECC result store from #2 byte of spare area, 0 based.")) << host.EventLogText();
}

TEST_F(FlashFx, OmapRejectedPositionWarns) {
    // One setting is refused and the other taken: the position falls back to byte 2, while the
    // block count of 1 makes block 1 answer 0xF.
    BBMgrDatalight_v3* s = Make(kOmap, {{"ECC store from", 60}, {"OMAP ECC Block Cnt", 1}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed")) << host.EventLogText();
    EXPECT_TRUE(Logged("store from #2 byte"));
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(1), 0xF);
}

TEST_F(FlashFx, V41OnChipStateIsTheDefault) {
    BBMgrDatalight_v3* s = Make(kV41);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
}

// ---- Map blocks, socket failures, set-up errors ----

TEST_F(FlashFx, CountsAndMapBlockPages) {
    BBMgrDatalight_v3* s = Make(kV3);
    ASSERT_NE(s, nullptr);
    // The two map copies follow the 1000 image blocks when programming but are not part of what is
    // read back.
    EXPECT_EQ(s->NumBlocksProgGet(), kE + 2);
    EXPECT_EQ(s->NumBlocksReadGet(), kE);
    EXPECT_EQ(s->NumWordsProgPerPageGet(kE, 5), kPageBytes);
    // 1000 blocks of 64 pages with 2112 bytes each, spare area included, make 135168000 bytes.
    EXPECT_TRUE(Logged("Max user data size = 135168000 bytes")) << host.EventLogText();
    Report(s, {{5}, {1023}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4];
    // The first copy takes the lower block of the highest free pair. That is 1022 with 1023 free,
    // and 1021 on socket 1, where 1023 is bad.
    s->BlockNumTranslate(kE, phys);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{1022, 1021, 1022, 1022}));
    // Replacements begin just below the pair, so socket 0 moves its bad block 5 to 1021 while the
    // other sockets keep 5.
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{1021, 5, 5, 5}));
    std::vector<uint8_t> img(kPageBytes, 0);
    ImagePageInfo w{};
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + img.size() - 1;
    unsigned char* data[4] = {};
    // Starts with the opposite mode, so the change to GANG shows that PageDataGet set it. Later
    // pages of a map block are blank and the same for all sockets, while page 0 depends on each
    // socket's bad blocks.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    s->PageDataGet(kE + 1, 3, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    ASSERT_NE(data[0], nullptr);
    EXPECT_TRUE(std::all_of(data[0], data[0] + kPageBytes, [](unsigned char c) { return c == 0xFF; }));
    s->PageDataGet(kE + 1, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(data[0][14], 0xFF);  // copy flag of the second copy
    EXPECT_NE(std::memcmp(data[0], data[1], kPageBytes), 0);
    EXPECT_TRUE(host.Errors().empty());
    // One step past each limit: a third map copy, then page 64 of a block whose pages end at 63.
    // Both must be reported as errors.
    s->PageDataGet(kE + 2, 0, mode, data, w);
    s->PageDataGet(kE, 64, mode, data, w);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"32 assert failed: bmp_copy<2 && bmp_copy>=0", "40 "}));
}

TEST_F(FlashFx, ReserveOfOneFreeBlockFailsTheSocketButBuildsItsMap) {
    BBMgrDatalight_v3* s = Make(kV3);
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> bad;
    // Of the 24 reserved blocks the map pair takes two and leaves 22, one fewer than the 23 bad
    // blocks need.
    for (uint32_t b = 1; b <= 23; ++b) bad.insert(b);  // R - 1 main-area blocks
    Report(s, {{}, bad, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
    EXPECT_TRUE(Logged("Reserved block array too small, need:23 blocks on DUT2")) << host.EventLogText();
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    // The pair at the top, then the 22 free reserved blocks to blocks 1 .. 22; 23 keeps none.
    const Bytes f = Format(s, 8, 1);
    EXPECT_EQ(f[32], 0xFF);
    EXPECT_EQ(f[35], 0x7F);
    uint32_t phys[4];
    // Replacements run down from 1021, so block 22, the 22nd bad one, gets 1021 - 21 = 1000. Block
    // 23 finds none left and keeps its own number, although it is bad.
    s->BlockNumTranslate(22, phys);
    EXPECT_EQ(phys[1], 1000u);
    s->BlockNumTranslate(23, phys);
    EXPECT_EQ(phys[1], 23u);
    EXPECT_EQ(f[32 + 4 * 23 + 3], 0x80);  // entry 23: block 1000 replaces 22
    EXPECT_EQ(f[32 + 4 * 23], 22);
}

TEST_F(FlashFx, NoFreePairFailsTheSocket) {
    BBMgrDatalight_v3* s = Make(kV3);
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> bad;
    // Twelve reserved blocks stay good, but no two of them are neighbours, and the map copies need
    // an adjacent pair.
    for (uint32_t b = 1023; b >= 1001; b -= 2) bad.insert(b);  // every other reserved block
    Report(s, {bad, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    EXPECT_TRUE(Logged("Reserved block array too small, need:12 blocks on DUT1")) << host.EventLogText();
}

TEST_F(FlashFx, HostStopAnswerEndsTheScan) {
    BBMgrDatalight_v3* s = Make(kV3);
    ASSERT_NE(s, nullptr);
    // The same shortage as in the earlier test, but with a host that answers stop, which turns the
    // result of BadBlocksReadNotify into true.
    host.SetFailReportAnswer(0);
    std::set<uint32_t> bad;
    for (uint32_t b = 1; b <= 23; ++b) bad.insert(b);
    Report(s, {bad, {}, {}, {}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

struct SetupRow {
    const char* name;
    uint32_t id;
    uint32_t imgBlocks;
    uint32_t mainWords;
    const char* error;
};
void PrintTo(const SetupRow& r, std::ostream* os) { *os << r.name; }
class FlashFxSetup : public FlashFx, public ::testing::WithParamInterface<SetupRow> {};

TEST_P(FlashFxSetup, ReportsTheError) {
    const SetupRow& r = GetParam();
    // Build and Initialize are called directly, so the single error expected is one that
    // Initialize itself reports.
    BadBlockMgr* s = Build(r.id, Params(r.imgBlocks, r.mainWords));
    ASSERT_NE(s, nullptr);
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{r.error});
}

// In the third row a 96-byte main area leaves 64 bytes after the 32 before the table, enough for
// 16 entries, while 24 reserved blocks need one each. The second row exceeds the device by one
// block.
INSTANTIATE_TEST_SUITE_P(
    Errors, FlashFxSetup,
    ::testing::Values(SetupRow{"ImageBelowTheReservedArea", kV3, 25, kMainBytes, "553 Image blks below the reserved area"},
                      SetupRow{"ImagePastTheDevice", kV41, 1025, kMainBytes, "553 Image blks exceed device blks"},
                      SetupRow{"TableBelowTheReserve", kV3, 1024, 96, "553 Map table is too small for the reserved blocks"},
                      SetupRow{"MarvellCodesPastTheSpareArea", kMvecc, 1024, 8192, "552 Not defined spare area."}),
    [](const ::testing::TestParamInfo<SetupRow>& i) { return std::string(i.param.name); });

// ---- Top-down placement ----

TEST_F(FlashFx, TopDownSecondLastBadGivesUpTheLast) {
    BBMgrDatalight_v3* s = Make(kMvecc);
    ASSERT_NE(s, nullptr);
    Report(s, {{1022}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const Bytes f = Format(s);
    // Entries 0 and 1 are 0x7FFFFFFE, for the bad block 1022 and for 1023, which is given up with
    // it. Entries 2 and 3 are 0x7FFFFFFF for the map pair 1021 and 1020, and entry 4 is unused.
    const Bytes want = {0xFE, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
                        0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 52), want);
    uint32_t phys[4];
    s->BlockNumTranslate(kE, phys);
    EXPECT_EQ(phys[0], 1020u);
}

TEST_F(FlashFx, TopDownMarksBadReservedBlocksBelowTheReplacements) {
    BBMgrDatalight_v3* s = Make(kMvecc);
    ASSERT_NE(s, nullptr);
    Report(s, {{7, 1003}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const Bytes f = Format(s);
    // Puts the four table bytes together with the lowest byte first.
    auto entry = [&](uint32_t k) {
        return uint32_t(f[32 + 4 * k]) | uint32_t(f[33 + 4 * k]) << 8 | uint32_t(f[34 + 4 * k]) << 16 |
               uint32_t(f[35 + 4 * k]) << 24;
    };
    // Entry 2 is block 1021, the first below the map pair, and its low part names block 7, which
    // it replaces. Entry 20 is the bad reserved block 1003, marked even though the replacements
    // never got down to it.
    EXPECT_EQ(entry(2), 0x80000007u);
    EXPECT_EQ(entry(1023 - 1003), 0x7FFFFFFEu);
}

TEST_F(FlashFx, TopDownReplacementBelowTheReserveFailsTheSocket) {
    BBMgrDatalight_v3* s = Make(kMvecc);
    ASSERT_NE(s, nullptr);
    // 1022, 1020 and 1018 bad give up 1023, 1021 and 1019: the pair is 1016/1017, and 17
    // main-area blocks would need 1015 down to 999.
    std::set<uint32_t> bad = {1018, 1020, 1022};
    for (uint32_t b = 1; b <= 17; ++b) bad.insert(b);
    Report(s, {{}, {}, bad, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x4);
    // The count covers both areas: 17 bad main-area blocks and three bad reserved ones. Here the
    // DUT number is the socket index plus one.
    EXPECT_TRUE(Logged("Reserved block array too small, need:20 blocks on DUT3")) << host.EventLogText();
    uint32_t phys[4];
    s->BlockNumTranslate(kE, phys);
    EXPECT_EQ(phys[2], 1016u);
    // Block 17 would need 999, which is outside the reserve, so it keeps its own number. Block 16
    // still gets the last reserved block, 1000.
    s->BlockNumTranslate(17, phys);
    EXPECT_EQ(phys[2], 17u);
    s->BlockNumTranslate(16, phys);
    EXPECT_EQ(phys[2], 1000u);
}

// ---- 16-bit devices ----

TEST_F(FlashFx, SixteenBitExchangesTheBytesOfEachWordAndHasTheMarkTable) {
    BBMgrDatalight_v3* s = Make(kV41, {}, 16);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* marks = s->GetSpecialBBmark();
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(marks, marks + 7), (std::vector<uint16_t>{3, 0, 3, 0, 0, 0, 15}));
    Report(s, {{1023}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const unsigned char* p = s->MapPage(0, 0);
    // These are the bytes as they go to the device. The last four, exchanged back, read E8 03 00
    // 80, which is 1000 with its odd parity bit, the value checked in the OddParity test.
    EXPECT_EQ(Bytes(p, p + 12), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00}));
    // The status byte lands on format byte 7 of the spare area, the codes on 8 .. 10.
    const Bytes f = Format(s, 16);
    EXPECT_EQ(f[kMainBytes + 7], 0x0F);
    EXPECT_EQ(f[kMainBytes + 6], 0xFF);
    // The code matches when computed over format order, so coding has to come before the bytes are
    // exchanged.
    const Bytes c = HeaderEcc(f.data());
    EXPECT_EQ(Bytes(f.begin() + kMainBytes + 8, f.begin() + kMainBytes + 11), c);
    EXPECT_EQ(Bytes(f.begin() + kMainBytes + 12, f.begin() + kMainBytes + 15), c);
}

// The table pointer is null here, so a caller has to ask HasSpecialBBmark before it reads any
// entry.
TEST_F(FlashFx, EightBitHasNoMarkTable) {
    BBMgrDatalight_v3* s = Make(kV3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

// ---- Debug lines ----

TEST_F(FlashFx, DestructorLines) {
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = Build(kV41, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Console().find("BBMgrDatalight_v41 construct\n"), std::string::npos);
    // The derived class reports before its base, and nothing had to be initialized for either line
    // to appear.
    DestroyAll();
    EXPECT_NE(Console().find("BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\n"), std::string::npos)
        << Console();
    s = Build(kMvecc, Params());
    DestroyAll();
    EXPECT_NE(Console().find("BBMgrDatalight_v3MVECC: dtor\n"), std::string::npos);
}

}  // namespace

namespace {

constexpr uint32_t kTi = 0x8D;
// The spelling of this key differs from the other four. Settings are handed to the host by their
// text, so it has to stay as it is.
constexpr const char* kS1 = "TI Parition: 1st Image Start Block";
constexpr const char* kZ1 = "TI Partition: 1st Image Code Size (blocks)";
constexpr const char* kS2 = "TI Partition: 2nd Image Start Block";
constexpr const char* kZ2 = "TI Partition: 2nd Image Code Size (blocks)";
constexpr const char* kFs = "TI Partition: FS Image Start Block";

struct TiLayoutRow {
    const char* name;
    Settings settings;
    bool rejected;
};
void PrintTo(const TiLayoutRow& r, std::ostream* os) { *os << r.name; }
class FlashFxTiLayout : public FlashFx, public ::testing::WithParamInterface<TiLayoutRow> {};

// An accepted layout must leave the error list empty, and a rejected one gives the same single
// message whichever boundary it breaks.
TEST_P(FlashFxTiLayout, CheckedAtInitialize) {
    const TiLayoutRow& r = GetParam();
    ASSERT_NE(Make(kTi, r.settings), nullptr);
    EXPECT_EQ(ErrorTexts(), r.rejected ? std::vector<std::string>{"553 Image 1 followed by 2 then File System"}
                                       : std::vector<std::string>{});
}

// The sizes test both sides of each limit. 53 and 112 blocks just reach the next start and are
// accepted; 54 and 113 overlap it by one block and are refused.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FlashFxTiLayout,
    ::testing::Values(TiLayoutRow{"Defaults", {}, false},
                      TiLayoutRow{"ImagesWithoutPadding", {{kZ1, 53}, {kZ2, 112}}, false},
                      TiLayoutRow{"Image1PastImage2Start", {{kZ1, 54}}, true},
                      TiLayoutRow{"Image2PastTheFileSystem", {{kZ2, 113}}, true},
                      TiLayoutRow{"FileSystemPastTheDevice", {{kFs, 1024}}, true},
                      TiLayoutRow{"Image2BeforeImage1", {{kS1, 60}, {kS2, 10}}, true}),
    [](const ::testing::TestParamInfo<TiLayoutRow>& i) { return std::string(i.param.name); });

TEST_F(FlashFx, TiBadBlockBeforeTheFirstImageFailsTheSocket) {
    // Image 1 fills blocks 4 to 43 with padding up to 50, and image 2 fills 50 to 99 with padding
    // up to 110.
    BBMgrDatalight_v3* s = Make(kTi, {{kS1, 4}, {kZ1, 40}, {kS2, 50}, {kZ2, 50}, {kFs, 110}});
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {2}, {}, {6}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
    // As in the EFS messages, the number is 4 minus the socket index, so socket 1 is DUT3.
    EXPECT_TRUE(Logged("Bad block before the 1st image on DUT3")) << host.EventLogText();
    uint32_t phys[4];
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[3], 3u);
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[3], 4u);
    // Bad block 6 moves the rest of image 1 up by one. The padding takes up the shift, so image 2
    // still starts on 50.
    s->BlockNumTranslate(6, phys);
    EXPECT_EQ(phys[3], 7u);
    s->BlockNumTranslate(50, phys);
    EXPECT_EQ(phys[3], 50u);
}

TEST_F(FlashFx, TiPaddingAndCountFailures) {
    BBMgrDatalight_v3* s = Make(kTi);
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> many;
    // Blocks 200 to 220, 21 bad ones on socket 0.
    for (uint32_t b = 200; b < 221; ++b) many.insert(b);
    Report(s, {many, {3, 40}, {60, 61}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // The base's count check fails the first socket; the second has two bad blocks below
    // image 2 and one block of padding.
    EXPECT_TRUE(Logged("To many bad blocks on Skt4")) << host.EventLogText();
    // The text is cut off inside "DUT", so the check does not depend on the socket number.
    EXPECT_TRUE(Logged("There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DU"));
    // The two failures may arrive in separate reports, so their masks are combined. The result 0x3
    // also shows that socket 2, with two bad blocks inside image 2, passes.
    uint8_t masks = 0;
    for (const auto& f : host.FailReports()) masks = uint8_t(masks | f.mask);
    EXPECT_EQ(masks, 0x3);
    EXPECT_FALSE(Logged("Image 2"));
}

TEST_F(FlashFx, TiDestructorLine) {
    SimProgrammer::ClearConsole();
    ASSERT_NE(Build(kTi, Params()), nullptr);
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_TI_XL_FFX3: dtor\n"), std::string::npos);
}

}  // namespace
