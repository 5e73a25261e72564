// The Monahans relocation-table schemes (0x6c and its table-page codes 0xc9, 0xe6, 0xe9,
// 0xf8): each socket's table page byte for byte against the page built here, the
// settings and their errors, the replacement limits, the translation of a failed socket,
// the pages left erased and the on-chip ECC state per block.
#include <algorithm>
#include <cstring>

#include "SkipSchemeUtil.h"
#include "schemes/reserved/RelocTableScheme.h"
#include "support/MonahansPages.h"

using namespace bbmtest;
using monahans::Code;

namespace {

constexpr uint32_t kMonahans = 0x6C;
constexpr uint32_t kAtmel = 0xC9;
constexpr uint32_t kInternal = 0xE6;
constexpr uint32_t kInternalV2 = 0xE9;
constexpr uint32_t kBch = 0xF8;
// The relocation table is read from the last page of image block 0, and the table tests ask for
// this page.
constexpr uint32_t kLastPage = kPagesPerBlock - 1;
// These strings are the host's setting names and must match what the scheme looks up character for
// character.
constexpr const char* kRsv = "MON: Number of Reserved blocks";
constexpr const char* kNext = "MON: Next Block of Reserved Area";
constexpr const char* kForceFF = "MON: Force filling FF to reserved bad block tables";
using Bytes = std::vector<uint8_t>;
using Settings = std::vector<std::pair<std::string, uint32_t>>;

// Fixture for the relocation-table schemes. It owns the image that page windows and returned data
// pointers lead into, so the image has to outlive each use of them.
class Monahans : public SkipSchemeTest {
protected:
    // Refills the image and returns a window over it. A later call assigns the vector anew and can
    // move its storage, so windows and pointers from an earlier call must not be used after it.
    ImagePageInfo Window(uint32_t blocks, uint32_t pages = kPagesPerBlock) {
        image.assign(size_t{kPageBytes} * pages * blocks, 0);
        // i * 7 alone repeats every 256 bytes. The i / 509 term breaks that up: bytes 0 and 256
        // are both 3, but byte 512 is 4, so data taken from a wrong offset is likelier to show.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 509 + 3);
        ImagePageInfo w{};
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.num_sectors = 1;
        return w;
    }
    // The settings go into the host before the scheme is built. They stay there for later builds
    // in the same test, so a test that builds twice has to overwrite whatever should differ.
    BadBlockMgr* BuildWith(uint32_t id, const BadBlockMgr::BB_SCHEME_PARAMS& p, const Settings& settings) {
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        return BuildReady(id, p);
    }
    // Asks for one page and returns the four socket pointers, with the resulting mode on request.
    std::array<unsigned char*, 4> Get(BadBlockMgr* s, uint32_t blk, uint32_t page, ImagePageInfo& w,
                                      BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_SET;
        std::array<unsigned char*, 4> data;
        // The pointers are filled with a valid address first, so a null in the result was written
        // by PageDataGet and is not just left over.
        data.fill(image.data());
        s->PageDataGet(blk, page, m, data.data(), w);
        if (mode != nullptr) *mode = m;
        return data;
    }
    std::vector<uint8_t> image;
};

// ---- Table pages ----

struct PageRow {
    // One scheme code on one bus width. code tells the reference builder which ECC layout to put
    // in the spare bytes, Code::None standing for a table page without an ECC update.
    const char* name;
    uint32_t id;
    uint8_t bus;
    Settings settings;
    Code code;
};
void PrintTo(const PageRow& r, std::ostream* os) { *os << r.name; }
class MonahansTablePage : public Monahans, public ::testing::WithParamInterface<PageRow> {};

// Compares the table page of each socket with a page built independently by monahans::TablePage,
// spare bytes included.
TEST_P(MonahansTablePage, EachSocketsPageAsItsTargetReadsIt) {
    const PageRow& r = GetParam();
    // Params takes the main area in device words, so kMainBytes * 8 / bus halves the number on a
    // 16-bit bus.
    BadBlockMgr* s = BuildWith(r.id, Params(4, kMainBytes * 8 / r.bus, r.bus), r.settings);
    ASSERT_NE(s, nullptr);
    // The lists cover a block inside the reserved area (1020), a bad block at 1023 where block 5
    // would otherwise go, a socket with no bad blocks, and the first two reserved blocks, 1008 and
    // 1009.
    const std::vector<std::set<uint32_t>> bad = {{5, 200, 1020}, {5, 1023}, {}, {1, 2, 1008, 1009}};
    Report(s, bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(4);
    BadBlockMgr::DATA_MODE_E mode;
    const auto got = Get(s, 0, kLastPage, w, &mode);
    // SET means a separate buffer for each socket, which is needed here because each socket
    // carries a table of its own.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(got[size_t(k)], nullptr);
        const std::vector<uint32_t> list(bad[size_t(k)].begin(), bad[size_t(k)].end());
        std::vector<uint32_t> repl;
        // The expected replacements come from the oracle and not from the scheme, so an error in
        // the scheme's search cannot hide by appearing on both sides.
        for (uint32_t b : list) repl.push_back(reloctable::OracleReplacement(list, b, true, 0, 1024));
        // 16 is the reserved block count, 1024 - 16 = 1008 the first reserved block, and bus / 8
        // the bytes per device word.
        const Bytes want = monahans::TablePage(image.data() + size_t{kLastPage} * kPageBytes, kMainBytes, kPageBytes,
                                               list, repl, 16, 1024 - 16, r.bus / 8, r.code);
        const Bytes have(got[size_t(k)], got[size_t(k)] + kPageBytes);
        // Reports the first differing byte instead of two whole pages. std::mismatch with three
        // iterators needs want to be at least as long as have.
        const auto diff = std::mismatch(have.begin(), have.end(), want.begin());
        EXPECT_TRUE(diff.first == have.end()) << "first difference at byte " << (diff.first - have.begin());
    }
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
}

// "Spare area" set to 1 is what asks for the ECC update; the rows that drop it or set it to 0
// expect Code::None.
const Settings kEcc = {{kRsv, 16}, {"Spare area", 1}};
// Takes the list by value, so adding a setting for one row leaves kEcc unchanged for the others.
Settings With(Settings s, const char* name, uint32_t v) {
    s.emplace_back(name, v);
    return s;
}

// The byte swap setting changes the result for the 16-bit Atmel row but not for the 8-bit one. For
// 0xE9 the code depends on "OMAP ECC Block Cnt": by default block 0 counts as outside on-chip ECC
// and gets the six-byte code, while 0 or a negative count brings it under on-chip ECC and gives
// the internal fields. The OnChipState rows show the same split.
INSTANTIATE_TEST_SUITE_P(
    Codes, MonahansTablePage,
    ::testing::Values(PageRow{"Monahans8Bit", kMonahans, 8, kEcc, Code::SixByte},
                      PageRow{"Monahans16Bit", kMonahans, 16, kEcc, Code::SixByte},
                      PageRow{"MonahansWithoutSpareArea", kMonahans, 8, {{kRsv, 16}}, Code::None},
                      PageRow{"MonahansSpareAreaZero", kMonahans, 16, {{kRsv, 16}, {"Spare area", 0}}, Code::None},
                      PageRow{"Atmel8Bit", kAtmel, 8, kEcc, Code::Atmel},
                      PageRow{"Atmel8BitIgnoresByteSwap", kAtmel, 8, With(kEcc, "ECC Byte Swap Enable", 1), Code::Atmel},
                      PageRow{"Atmel16Bit", kAtmel, 16, kEcc, Code::Atmel},
                      PageRow{"Atmel16BitByteSwap", kAtmel, 16, With(kEcc, "ECC Byte Swap Enable", 1),
                              Code::AtmelInOrder},
                      PageRow{"AtmelWithoutSpareArea", kAtmel, 16, {{kRsv, 16}}, Code::None},
                      PageRow{"Internal8Bit", kInternal, 8, kEcc, Code::InternalFields},
                      PageRow{"Internal16Bit", kInternal, 16, kEcc, Code::InternalFields},
                      PageRow{"InternalWithoutSpareArea", kInternal, 8, {{kRsv, 16}}, Code::None},
                      PageRow{"InternalV2DefaultCount", kInternalV2, 8, kEcc, Code::SixByte},
                      PageRow{"InternalV2DefaultCount16Bit", kInternalV2, 16, kEcc, Code::SixByte},
                      PageRow{"InternalV2CountZero", kInternalV2, 8, With(kEcc, "OMAP ECC Block Cnt", 0),
                              Code::InternalFields},
                      PageRow{"InternalV2CountNegative", kInternalV2, 8, With(kEcc, "OMAP ECC Block Cnt", 0xFFFFFFFF),
                              Code::InternalFields},
                      PageRow{"Bch8Bit", kBch, 8, kEcc, Code::Bch},
                      PageRow{"Bch16BitWholeInputByWord", kBch, 16, kEcc, Code::Bch},
                      PageRow{"BchWithoutSpareArea", kBch, 8, {{kRsv, 16}}, Code::None}),
    [](const ::testing::TestParamInfo<PageRow>& i) { return std::string(i.param.name); });

// A table worked by hand, independent of the reference builder. No "Spare area" is set, so ECC
// plays no part in it.
TEST_F(Monahans, WorkedTableOfThreeBadBlocks) {
    BadBlockMgr* s = BuildWith(kMonahans, Params(), {{kRsv, 16}});
    ASSERT_NE(s, nullptr);
    // 1024 blocks less the 16 reserved leave 1008 for the image.
    EXPECT_EQ(s->NumBlocksProgGet(), 1008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1008u);
    Report(s, {{5, 200, 1020}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(1);
    const auto got = Get(s, 0, kLastPage, w);
    // Little-endian fields: 4E 52 opens the table, 03 00 is the count, then come pairs of bad
    // block and replacement. 05 00 goes to FF 03 (1023) and C8 00 (200) to FE 03 (1022). FC 03
    // (1020) lies in the reserved area itself and is listed with FF FF.
    const Bytes head = {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFF, 0x03, 0xC8, 0x00, 0xFE, 0x03, 0xFC, 0x03, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(got[0], got[0] + 16), head);
    // The table has room for 16 pairs: 4 + 16 x 4 = 68 bytes. Three are used, so the other 13 x 4
    // = 52 bytes stay 0xFF, and byte 68 is image data again.
    EXPECT_EQ(Bytes(got[0] + 16, got[0] + 68), Bytes(52, 0xFF));
    EXPECT_EQ(got[0][68], image[size_t{kLastPage} * kPageBytes + 68]);
    // The socket without bad blocks: 4E 52 00 00, then 0xFF to byte 67.
    EXPECT_EQ(Bytes(got[1], got[1] + 4), (Bytes{0x4E, 0x52, 0x00, 0x00}));
    EXPECT_EQ(Bytes(got[1] + 4, got[1] + 68), Bytes(64, 0xFF));
    uint32_t phys[4];
    s->BlockNumTranslate(200, phys);
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(phys[1], 200u);
    // The overload with a start block is reached through the concrete class. With 7 as the start,
    // block 5 must still go to its replacement.
    dynamic_cast<RelocTableScheme*>(s)->BlockNumTranslate(5, phys, 7);  // the start is not used
    EXPECT_EQ(phys[0], 1023u);
}

// On a 16-bit bus each field is stored high byte first within its word: 4E 52 becomes 52 4E, the
// count 1 becomes 00 01 and replacement 1023 becomes 03 FF.
TEST_F(Monahans, SixteenBitFieldsAreDeviceWords) {
    BadBlockMgr* s = BuildWith(kMonahans, Params(4, kMainBytes / 2, 16), {{kRsv, 16}});
    ASSERT_NE(s, nullptr);
    Report(s, {{5}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w = Window(1);
    const auto got = Get(s, 0, kLastPage, w);
    EXPECT_EQ(Bytes(got[0], got[0] + 8), (Bytes{0x52, 0x4E, 0x00, 0x01, 0x00, 0x05, 0x03, 0xFF}));
}

// ---- Settings ----

struct SettingRow {
    // A set of settings with the first error it must cause. The device is 8 bits wide here, so
    // spareBytes can be used directly as the number of spare words.
    const char* name;
    Settings settings;
    uint32_t spareBytes;
    const char* error;  // null: accepted
};
void PrintTo(const SettingRow& r, std::ostream* os) { *os << r.name; }
class MonahansSettings : public Monahans, public ::testing::WithParamInterface<SettingRow> {};

TEST_P(MonahansSettings, ErrorOrAccepted) {
    const SettingRow& r = GetParam();
    auto p = Params();
    p.dwSpareWords = r.spareBytes;
    BadBlockMgr* s = BuildWith(kMonahans, p, r.settings);
    // A refused setting still yields a scheme object; the refusal is visible only in the host's
    // error list.
    ASSERT_NE(s, nullptr);
    if (r.error == nullptr) {
        EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
        return;
    }
    // Only the first error is compared, code and exact text, so follow-on reports do not matter.
    // The texts are matched literally, spelling and trailing newline included.
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors()[0].code, ERR_ALG_RUNTIME);
    EXPECT_EQ(host.Errors()[0].text, r.error);
}

// The table takes 4 + 4 x count bytes: 510 entries need 2044 and are accepted, 511 need 2048 and
// are refused. For the next block the limit is inclusive, so 1024 passes and 1025 does not. A low
// value such as 3 is no setting error; it matters once replacements are sought.
INSTANTIATE_TEST_SUITE_P(
    Rows, MonahansSettings,
    ::testing::Values(
        SettingRow{"SmallSpare", {{kRsv, 16}}, 16, "Only Large page devices supportted by this BBM now"},
        SettingRow{"ReservedMissing", {}, 64, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        SettingRow{"ReservedAboveDevice", {{kRsv, 1025}}, 64, "the value of 'MON: Number of Reserved blocks' is over range!"},
        SettingRow{"TableDoesNotFit511", {{kRsv, 511}}, 64, "No Enough space for the BB table\n"},
        SettingRow{"TableFits510", {{kRsv, 510}}, 64, nullptr},
        SettingRow{"NextAboveDevice", {{kRsv, 16}, {kNext, 1025}}, 64,
                   "the value of 'MON: Next Block of Reserved Area' is over range!"},
        SettingRow{"NextAtDeviceEnd", {{kRsv, 16}, {kNext, 1024}}, 64, nullptr},
        SettingRow{"NextLow", {{kRsv, 16}, {kNext, 3}}, 64, nullptr}),
    [](const ::testing::TestParamInfo<SettingRow>& i) { return std::string(i.param.name); });

// Each scheme code must print its expected class name; 0xF8 prints the same name as 0x6C.
TEST_F(Monahans, DebugLinesCarryTheClassName) {
    const std::pair<uint32_t, const char*> rows[] = {{kMonahans, "BBMgr_Monahans"},
                                                     {kAtmel, "BBMgr_Monahans_AtmelECC"},
                                                     {kInternal, "BBMgr_Monahans_InternalECC"},
                                                     {kInternalV2, "BBMgr_Monahans_InternalECC_V2"},
                                                     {kBch, "BBMgr_Monahans"}};
    for (const auto& [id, name] : rows) {
        SCOPED_TRACE(name);
        // The console is cleared for each round, otherwise a line left by an earlier scheme could
        // satisfy the search.
        SimProgrammer::ClearConsole();
        ASSERT_NE(BuildWith(id, Params(), {{kRsv, 16}, {"Spare area", 1}}), nullptr);
        // The scheme is destroyed before the console is read, because the destructor's line is
        // among those expected. Destruction must also leave no live host buffer.
        DestroyAll();
        const std::string c = Console();
        EXPECT_NE(c.find(std::string(name) + "::Initialize () m_dev_word_size = #1Byte\n"), std::string::npos) << c;
        EXPECT_NE(c.find("Number of Reserved blocks=#16\n"), std::string::npos);
        EXPECT_NE(c.find("Need to Update ECC field\n"), std::string::npos);
        EXPECT_NE(c.find(std::string(name) + ": dtor\n"), std::string::npos) << c;
        EXPECT_TRUE(host.LiveBuffers().empty());
    }
}

// ---- Limits ----

TEST_F(Monahans, SeventeenBadBlocksFailTheSocketWhichThenTranslatesAsItself) {
    BadBlockMgr* s = BuildWith(kMonahans, Params(), {{kRsv, 16}});
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> many;
    for (uint32_t b = 10; b < 27; ++b) many.insert(b);
    Report(s, {many, {12}, {}, {}});
    // False lets the run continue although a socket has failed; the failure travels through the
    // fail report instead. Mask bit 0 is socket 0, which the log calls DUT4.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_NE(host.EventLogText().find("Found too many bad blocks: 17, on DUT4, max allowed is 16 \n"),
              std::string::npos)
        << host.EventLogText();
    uint32_t phys[4];
    s->BlockNumTranslate(12, phys);
    EXPECT_EQ(phys[0], 12u);
    EXPECT_EQ(phys[1], 1023u);
    // Translating on a failed socket must not raise the out-of-blocks error.
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 0u);
    // The host answering 0 stops at the next power-up.
    host.SetFailReportAnswer(0);
    s->NewDevicesNotify();
    Report(s, {many});
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

TEST_F(Monahans, AReplacementBelowTheReservedAreaFailsItsSocket) {
    // 16 reserved blocks (1008-1023), replacements handed out below 1000: block 5 would
    // go to 999, an image block of its own.
    BadBlockMgr* s = BuildWith(kMonahans, Params(), {{kRsv, 16}, {kNext, 1000}});
    ASSERT_NE(s, nullptr);
    // Socket 0 needs a replacement and can only get 999, below the reserved area's start at 1008.
    // Socket 1's bad block 1010 lies inside that area and needs none, so the two sockets part ways
    // with one bad block each.
    Report(s, {{5}, {1010}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    // The message is the one for too many blocks, even though 1 is well under the 16 it quotes.
    EXPECT_NE(host.EventLogText().find("Found too many bad blocks: 1, on DUT4, max allowed is 16 \n"),
              std::string::npos)
        << host.EventLogText();
    uint32_t phys[4];
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 5u);
    // A bad block of the reserved area: listed with 0xFFFF, the socket goes on.
    ImagePageInfo w = Window(1);
    const auto got = Get(s, 0, kLastPage, w);
    // A failed socket gets a null pointer for the table page, while the sockets that go on keep
    // theirs.
    EXPECT_EQ(got[0], nullptr);
    ASSERT_NE(got[1], nullptr);
    // The list holds a count of 1, then F2 03 (0x3F2 = 1010) and FF FF for no replacement.
    EXPECT_EQ(Bytes(got[1], got[1] + 8), (Bytes{0x4E, 0x52, 0x01, 0x00, 0xF2, 0x03, 0xFF, 0xFF}));
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
}

// With the next block at 1, block 0 is the sole candidate below it, so the second of the two bad
// blocks has nothing to take. The search must end in a failed socket 2 (mask 0x4), not in a block
// number wrapped below zero.
TEST_F(Monahans, NextBelowTheRankLeavesNoBlockAndFailsTheSocket) {
    BadBlockMgr* s = BuildWith(kMonahans, Params(), {{kRsv, 16}, {kNext, 1}});
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {3, 4}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x4);
    uint32_t phys[4];
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[2], 4u);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 0u);
}

// ---- Pages ----

TEST_F(Monahans, ForceFFLeavesThePagesBeforeTheTableErased) {
    // 64 pages a block gives an erased range of 40 to 62 before the table on page 63. 16 pages
    // gives 0 to 14 before page 15, the case where the range would otherwise begin before the
    // block.
    for (const uint32_t ppb : {64u, 16u}) {
        SCOPED_TRACE(ppb);
        auto p = Params(4);
        p.dwPagesPerBlk = ppb;
        BadBlockMgr* s = BuildWith(kMonahans, p, {{kRsv, 16}, {kForceFF, 1}});
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->BadBlocksReadNotify());
        // The window must use the same page count as the scheme, or the offsets expected for block
        // 1 would be wrong.
        ImagePageInfo w = Window(4, ppb);
        // Below 24 pages a block every page before the table is left out.
        const uint32_t first = ppb >= 24 ? ppb - 24 : 0;
        for (uint32_t page = 0; page < ppb; ++page) {
            BadBlockMgr::DATA_MODE_E mode;
            const auto got = Get(s, 0, page, w, &mode);
            if (page + 1 == ppb) {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
                EXPECT_NE(got[0], nullptr);
            } else if (page >= first) {
                // GANG with four null pointers is how a page to be left erased is handed back; the
                // last page keeps its SET data.
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG) << page;
                for (auto* d : got) EXPECT_EQ(d, nullptr) << page;
            } else {
                EXPECT_EQ(got[0], image.data() + size_t{page} * kPageBytes) << page;
            }
            // Block 1 is the image's on every page.
            EXPECT_EQ(Get(s, 1, page, w)[2], image.data() + (size_t{ppb} + page) * kPageBytes);
        }
        // Destroys this round's scheme before the next one is built with other page counts.
        DestroyAll();
    }
    // Any value but 1 leaves the pages programmed.
    BadBlockMgr* s = BuildWith(kMonahans, Params(4), {{kRsv, 16}, {kForceFF, 2}});
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = Window(4);
    // Page 50 lies inside the range 40 to 62 that a value of 1 would leave erased, so data here
    // shows that 2 does not switch the feature on.
    EXPECT_NE(Get(s, 0, 50, w)[0], nullptr);
}

// Block 1008 is the first past the 1008 usable ones (0 to 1007), and page kPagesPerBlock the first
// past a block's end. Each request adds one error, so the counts build up from 1 to 2.
TEST_F(Monahans, RequestsPastTheImageAreErrorForty) {
    BadBlockMgr* s = BuildWith(kMonahans, Params(), {{kRsv, 16}});
    ASSERT_NE(s, nullptr);
    ImagePageInfo w = Window(1);
    Get(s, 1008, 0, w);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 1u);
    Get(s, 0, kPagesPerBlock, w);
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 2u);
}

// ---- On-chip ECC state ----

struct StateRow {
    // Settings of one scheme with the on-chip ECC mask expected for chosen blocks. Mask 15 has a
    // bit set for each of the four sockets, and 0 means on-chip ECC is off for the block.
    const char* name;
    uint32_t id;
    Settings settings;
    std::vector<std::pair<uint32_t, int>> states;  // block -> socket mask
};
void PrintTo(const StateRow& r, std::ostream* os) { *os << r.name; }
class OnChipState : public Monahans, public ::testing::WithParamInterface<StateRow> {};

TEST_P(OnChipState, PerBlock) {
    const StateRow& r = GetParam();
    BadBlockMgr* s = BuildWith(r.id, Params(), r.settings);
    ASSERT_NE(s, nullptr);
    for (const auto& [blk, want] : r.states) EXPECT_EQ(s->QueryExpOnChipECCState(blk), want) << blk;
}

// For 0xE9 the count is the number of leading blocks without on-chip ECC: 3 gives 0 for block 2
// and 15 for block 3. With 0xFFFFFFFF as the count, block 0x80000000 lies below it whether both
// are compared as signed or as unsigned. Its expected 15 therefore needs a negative count to be
// treated as no blocks at all.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnChipState,
    ::testing::Values(StateRow{"MonahansNone", kMonahans, {{kRsv, 16}}, {{0, 0}, {1, 0}, {1007, 0}}},
                      StateRow{"AtmelNone", kAtmel, {{kRsv, 16}}, {{0, 0}, {500, 0}}},
                      StateRow{"BchNone", kBch, {{kRsv, 16}}, {{0, 0}, {500, 0}}},
                      StateRow{"InternalEverywhere", kInternal, {{kRsv, 16}}, {{0, 15}, {1, 15}, {1007, 15}}},
                      StateRow{"V2DefaultOneBlock", kInternalV2, {{kRsv, 16}}, {{0, 0}, {1, 15}, {900, 15}}},
                      StateRow{"V2ThreeBlocks", kInternalV2, {{kRsv, 16}, {"OMAP ECC Block Cnt", 3}},
                               {{0, 0}, {2, 0}, {3, 15}}},
                      StateRow{"V2Zero", kInternalV2, {{kRsv, 16}, {"OMAP ECC Block Cnt", 0}}, {{0, 15}, {1, 15}}},
                      StateRow{"V2Negative", kInternalV2, {{kRsv, 16}, {"OMAP ECC Block Cnt", 0xFFFFFFFF}},
                               {{0, 15}, {0x80000000u, 15}}}),
    [](const ::testing::TestParamInfo<StateRow>& i) { return std::string(i.param.name); });

}  // namespace
