// Samsung GBBM2 on its own: its settings and set-up checks, the replacement and special
// blocks of the assignment, the map limit, and the 16-bit 512-word pages as PageDataGet
// hands them out (the job rows write them to 1024 + 32-byte devices).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "schemes/gbbm2/BBMgr_GBBM2.h"

using namespace bbmtest;

namespace {

using Settings = std::map<std::string, uint32_t>;
using Bytes = std::vector<uint8_t>;

// The RBA must reach the device's end: 1000 + 24 = 1024. With the UBA starting at 2, a full image
// has 1024 - 2 - 24 = 998 image blocks. Block 13 divides them into a locked area below and an
// unlocked one from there up. A map keyed by name lets a test overwrite or erase one entry.
Settings BaseSettings() {
    return {{"Unlocked area: Start block", 13}, {"RBA area: Start block", 1000}, {"RBA area: Number of blocks", 24},
            {"UBA area: Start block", 2},       {"OS: Start block", 0},          {"OS: Number of blocks", 0}};
}

class Gbbm2Test : public BbmTest {
protected:
    // The settings must be on the host before Initialize reads them. A failed set-up still returns
    // the object, so callers look at the error texts as well as the pointer.
    BBMgr_GBBM2* Build(const Settings& settings, BadBlockMgr::BB_SCHEME_PARAMS p) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        auto* s = Place<BBMgr_GBBM2>(p);
        if (s != nullptr) s->Initialize();
        return s;
    }
    BBMgr_GBBM2* Build(const Settings& settings) { return Build(settings, Params()); }
    // List s belongs to socket index s and is reported under the mask 1 << s; sockets behind the
    // last list have no bad blocks. Replacements and control pages are worked out from these
    // reports, so tests look at them only after the closing BadBlocksReadNotify. A false result
    // does not mean that no socket failed: the map limit test gets false in both of its cases.
    bool Scan(BadBlockMgr* scheme, const std::vector<std::vector<uint32_t>>& bad) {
        for (size_t s = 0; s < bad.size(); ++s)
            for (uint32_t b : bad[s]) scheme->ReportBadBlock(static_cast<uint16_t>(1u << s), b);
        return scheme->BadBlocksReadNotify();
    }
    static Bytes Head(const unsigned char* p, size_t n) { return Bytes(p, p + n); }
};

// ---- Set-up errors ----

struct SetupCase {
    const char* name;
    // Edits a copy of the base settings, so a row states only what differs from a valid set-up.
    std::function<void(Settings&)> change;
    const char* error;
    // Stands last with a default so that only the rows about the image size have to give it.
    uint32_t imgBlocks = kDevBlocks;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class Gbbm2Setup : public Gbbm2Test, public ::testing::WithParamInterface<SetupCase> {};

// The whole list is compared, not just its first entry: the check that fails must also stop the
// set-up, or a second text would appear.
TEST_P(Gbbm2Setup, ReportsItsOwnText) {
    Settings s = BaseSettings();
    GetParam().change(s);
    Build(s, Params(GetParam().imgBlocks));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
}

// Several rows sit right at a limit. RbaShortOfTheEnd gives 999 + 24 = 1023, one short, and
// RbaBeyondDevice 1001 + 24 = 1025, one over. UbaAtRbaEnd uses 1023, the last RBA block, so the
// range test has to include its end. RbaOfTwo keeps the start at 1000 and so also ends short of
// the device, but the size check comes first.
const SetupCase kSetupCases[] = {
    {"RbaOfTwo", [](Settings& s) { s["RBA area: Number of blocks"] = 2; }, "553 RBA area too small for the special blocks"},
    {"RbaShortOfTheEnd", [](Settings& s) { s["RBA area: Start block"] = 999; }, "553 RBA area is not at the end of the device"},
    {"UnlockedAtRba", [](Settings& s) { s["Unlocked area: Start block"] = 1000; },
     "553 Start of second partition overlaps with RBA area"},
    {"NoOsStart", [](Settings& s) { s.erase("OS: Start block"); }, "553 Missing parameter: OS: Start block"},
    {"NoOsBlocks", [](Settings& s) { s.erase("OS: Number of blocks"); }, "553 Missing parameter: OS: Number of blocks"},
    // The area checks in their order, each alone; then two at once: the first reports.
    {"ImageBeyondDevice", [](Settings&) {}, "553 Image blks exceed device blks", kDevBlocks + 1},
    {"UbaBeyondDevice", [](Settings& s) { s["UBA area: Start block"] = 1024; }, "553 UBA area exceeds device size."},
    {"RbaBeyondDevice", [](Settings& s) { s["RBA area: Start block"] = 1001; }, "553 RBA area exceeds device size."},
    {"UbaInRba", [](Settings& s) { s["UBA area: Start block"] = 1000; }, "553 UBA start block is in RBA area."},
    {"UbaAtRbaEnd", [](Settings& s) { s["UBA area: Start block"] = 1023; }, "553 UBA start block is in RBA area."},
    {"UnlockedBelowUba", [](Settings& s) { s["Unlocked area: Start block"] = 1; },
     "553 Start of second partition is below UBA start"},
    {"ImageAndUbaBeyond", [](Settings& s) { s["UBA area: Start block"] = 1024; }, "553 Image blks exceed device blks",
     kDevBlocks + 1},
    {"RbaBeyondAndUnlockedBelow",
     [](Settings& s) {
         // Both conditions hold: 1001 + 24 = 1025 is past the device, and an unlocked start of 1
         // is below the UBA start of 2.
         s["RBA area: Start block"] = 1001;
         s["Unlocked area: Start block"] = 1;
     },
     "553 RBA area exceeds device size."},
    {"RbaOfTwoShortOfTheEnd",
     [](Settings& s) {
         // Two blocks from 999 end at 1001, so the area is both too small and not at the device's
         // end.
         s["RBA area: Number of blocks"] = 2;
         s["RBA area: Start block"] = 999;
     },
     "553 RBA area too small for the special blocks"},
    // 2 + 24 blocks below the first image block: 25 image blocks would wrap the count.
    {"ShortImage", [](Settings&) {}, "553 Image blks below UBA start plus RBA blks", 25},
};

// The lambda's result becomes part of the test name, so the row names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Errors, Gbbm2Setup, ::testing::ValuesIn(kSetupCases),
                         [](const ::testing::TestParamInfo<SetupCase>& i) { return std::string(i.param.name); });

// An image of exactly the UBA start plus the RBA has no image block, only the specials.
TEST_F(Gbbm2Test, AnImageOfUbaStartPlusRbaHasNoImageBlock) {
    // 26 is 2 + 24, the smallest image accepted; the row with 25 above is refused.
    auto* g = Build(BaseSettings(), Params(26));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(g->NumLogBlks(), 0u);
    // No image block and three special ones, which are still to be programmed.
    EXPECT_EQ(g->NumBlocksProgGet(), 3u);
}

// The check refuses a start below the UBA start, so an equal one passes. The image block count
// stays 1024 - 2 - 24 = 998, as it does not depend on the unlocked start. The three specials add
// to the blocks to program but not to those to read.
TEST_F(Gbbm2Test, AnUnlockedStartAtTheUbaStartIsAccepted) {
    Settings s = BaseSettings();
    s["Unlocked area: Start block"] = 2;
    auto* g = Build(s);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(g->NumLogBlks(), 998u);
    EXPECT_EQ(g->NumBlocksProgGet(), 1001u);
    EXPECT_EQ(g->NumBlocksReadGet(), 998u);
}

// ---- Assignment ----

TEST_F(Gbbm2Test, ListedBlocksMoveTheSpecialsAndReplacementsOn) {
    auto* g = Build(BaseSettings());
    ASSERT_NE(g, nullptr);
    // Socket index 1 loses a locked block (5), an unlocked one (20) and two RBA blocks that would
    // have held specials (1001 and 1023). Socket index 0 stays without bad blocks and serves as
    // the comparison in phys[0].
    EXPECT_FALSE(Scan(g, {{}, {5, 20, 1001, 1023}}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    const uint32_t n = g->NumLogBlks();
    uint32_t phys[4];
    g->BlockNumTranslate(n, phys);
    EXPECT_EQ(phys[0], 1000u);
    EXPECT_EQ(phys[1], 1000u);
    g->BlockNumTranslate(n + 1, phys);
    EXPECT_EQ(phys[0], 1001u);
    // The two UPCBs are taken upward from 1000, skipping 1001, and the block after them is taken
    // downward from 1023, skipping that one. This leaves 1003 as the first upward replacement and
    // 1021 as the first downward one.
    EXPECT_EQ(phys[1], 1002u);
    g->BlockNumTranslate(n + 2, phys);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[1], 1022u);
    // Logical numbers start at the UBA start, so block 5 is 5 - 2 = 3. It lies below 13, in the
    // locked area, and is replaced from the top of the RBA.
    g->BlockNumTranslate(3, phys);  // block 5
    EXPECT_EQ(phys[0], 5u);
    EXPECT_EQ(phys[1], 1021u);
    g->BlockNumTranslate(18, phys);  // block 20
    EXPECT_EQ(phys[0], 20u);
    EXPECT_EQ(phys[1], 1003u);
    // The pages of socket index 1.
    EXPECT_EQ(Head(g->ControlPage(gbbm::kUnlockedHeader, 1), 20),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xEA, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Head(g->ControlPage(gbbm::kLockedHeader, 1), 12),
              (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFE, 0x03}));
    EXPECT_EQ(Head(g->ControlPage(gbbm::kUnlockedMap, 1), 12),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x14, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Head(g->ControlPage(gbbm::kLockedMap, 1), 12),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x15, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Socket index 0 has none: "ULOCKPCH" 01 00 E9 03, "LOCKPCHD" 01 00 FF 03.
    EXPECT_EQ(Head(g->ControlPage(gbbm::kUnlockedHeader, 0) + 8, 4), (Bytes{1, 0, 0xE9, 0x03}));
    EXPECT_EQ(Head(g->ControlPage(gbbm::kLockedHeader, 0) + 8, 4), (Bytes{1, 0, 0xFF, 0x03}));
}

// A large RBA (300 blocks from 724): the limit of the one-sector map is 127 bad blocks.
class Gbbm2MapLimit : public Gbbm2Test, public ::testing::WithParamInterface<uint32_t> {};

// A sector holds a 4-byte head and 4 bytes per entry: 4 + 127 x 4 = 512. The 128th entry has no
// room although the RBA has blocks to spare, so it is the map and not the RBA that sets the limit.
TEST_P(Gbbm2MapLimit, OneSectorHolds127) {
    Settings set = BaseSettings();
    set["RBA area: Start block"] = 724;
    set["RBA area: Number of blocks"] = 300;
    auto* g = Build(set);
    ASSERT_NE(g, nullptr);
    std::vector<uint32_t> bad;
    // The bad blocks start at 20 and stay below 724, so they are unlocked-area blocks outside the
    // RBA and fill one map only.
    for (uint32_t b = 20; b < 20 + GetParam(); ++b) bad.push_back(b);
    EXPECT_FALSE(Scan(g, {bad}));
    const bool fits = GetParam() <= 127;
    EXPECT_EQ(host.FailReports().size(), fits ? 0u : 1u);
    EXPECT_EQ(host.EventLogText().find("Map table is too small for 128 blocks on DUT1") != std::string::npos, !fits);
    uint32_t phys[4];
    g->BlockNumTranslate(g->NumLogBlks() + 2, phys);
    // A failed socket has no assignment, so even a special block translates to kNoBlock.
    EXPECT_EQ(phys[0], fits ? 1023u : BadBlockMgr::kNoBlock);
    if (!fits) return;
    // Replacements run up from 726, above the two UPCBs; the last entry ends at byte 511.
    const unsigned char* m = g->ControlPage(gbbm::kUnlockedMap, 0);
    EXPECT_EQ(Head(m + 4, 4), (Bytes{20, 0, 2, 0}));
    // Entry 127 starts at 4 + 4 x 126 = 508: block 146, replaced by 724 + 128 = 852.
    EXPECT_EQ(Head(m + 508, 4), (Bytes{20 + 126, 0, 2 + 126, 0}));
}

INSTANTIATE_TEST_SUITE_P(Counts, Gbbm2MapLimit, ::testing::Values(127u, 128u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "Bad" + std::to_string(i.param); });

// ---- 16-bit 512-word pages: 1024 + 32 bytes, the spare all FF ----

struct WideCase {
    const char* name;
    // 0 makes the pages come out with the two bytes of each word exchanged, 1 keeps their order.
    int option8;
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class Gbbm2Wide : public Gbbm2Test, public ::testing::WithParamInterface<WideCase> {};

TEST_P(Gbbm2Wide, PagesOfTheThreeBlocks) {
    host.SetOption(8, GetParam().option8);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, 512, 16);
    // 16 spare words are 32 bytes, which with 512 main words of 2 bytes gives the 1056 bytes
    // compared below.
    p.dwSpareWords = 16;
    auto* g = Build(BaseSettings(), p);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(Scan(g, {{20}}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    const bool swap = GetParam().option8 == 0;
    // Builds an expected page: the given bytes in front, exchanged in pairs if the option asks for
    // it, and FF up to the end. The argument is taken by value because it is changed here. The FF
    // part needs no exchange, as a pair of equal bytes stays the same.
    auto page = [&](Bytes head) {
        Bytes want(1056, 0xFF);
        if (swap)
            for (size_t i = 0; i + 1 < head.size(); i += 2) std::swap(head[i], head[i + 1]);
        std::copy(head.begin(), head.end(), want.begin());
        return want;
    };
    const Bytes header = page({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes locked = page({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes map = page({0xFE, 0xFC, 0x01, 0x00, 0x14, 0x00, 0x02, 0x00});
    const Bytes erased(1056, 0xFF);
    // Checks the helper itself against bytes written out by hand; an error in its exchange could
    // otherwise hide an equal one in the scheme.
    if (swap) {
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 10), (Bytes{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0, 1}));
        EXPECT_EQ(Bytes(map.begin(), map.begin() + 4), (Bytes{0xFC, 0xFE, 0x00, 0x01}));
    }
    const uint32_t n = g->NumLogBlks();
    struct Want {
        uint32_t k, page;
        // Points to one of the local pages, which outlive the loop.
        const Bytes* bytes;
    };
    // Block 20 is an unlocked-area block, so the locked map has its head but no entry.
    const Bytes lockedMap = page({0xFE, 0xFC, 0x01, 0x00});
    // The first special has its header on pages 0 and 1, nothing on 2 and 3, and the map from page
    // 4 to the block's last page, 63. The second is erased on the pages checked, and the third has
    // the layout of the first with the locked contents.
    for (const Want& w : {Want{0, 0, &header}, Want{0, 1, &header}, Want{0, 2, &erased}, Want{0, 3, &erased},
                          Want{0, 4, &map}, Want{0, 63, &map}, Want{1, 0, &erased}, Want{1, 9, &erased},
                          Want{2, 0, &locked}, Want{2, 1, &locked}, Want{2, 4, &lockedMap}, Want{2, 63, &lockedMap}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        unsigned char* data[4] = {};
        // The window is left zeroed: a special block's bytes come from the control pages, not from
        // the image.
        ImagePageInfo win{};
        g->PageDataGet(n + w.k, w.page, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        ASSERT_NE(data[0], nullptr) << w.k << " " << w.page;
        EXPECT_EQ(Bytes(data[0], data[0] + 1056), *w.bytes) << "special " << w.k << " page " << w.page;
    }
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Option8, Gbbm2Wide, ::testing::Values(WideCase{"Kept", 1}, WideCase{"Exchanged", 0}),
                         [](const ::testing::TestParamInfo<WideCase>& i) { return std::string(i.param.name); });

// ---- Page sizes without a layout ----

struct SizeCase {
    const char* name;
    uint32_t mainWords;
    uint8_t busWidth;
    const char* error;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Gbbm2Size : public Gbbm2Test, public ::testing::WithParamInterface<SizeCase> {};

// Set-up accepts these page sizes, and the error comes up only later, once control pages are
// wanted. The last text is compared because the end of the scan may already have reported one. The
// pointers start as null and must stay so, so that no page is handed out.
TEST_P(Gbbm2Size, SpecialBlocksAreRefused) {
    auto* g = Build(BaseSettings(), Params(kDevBlocks, GetParam().mainWords, GetParam().busWidth));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    g->BadBlocksReadNotify();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    ImagePageInfo win{};
    g->PageDataGet(g->NumLogBlks(), 0, mode, data, win);
    const std::vector<std::string> errors = ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), GetParam().error);
    for (unsigned char* d : data) EXPECT_EQ(d, nullptr);
}

const SizeCase kSizeCases[] = {
    {"Words256x16", 256, 16, "552 Under development."},
    {"Words1024x8", 1024, 8, "552 Not defined spare area."},
    {"Words2048x8", 2048, 8, "552 Under development."},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Gbbm2Size, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

}  // namespace
