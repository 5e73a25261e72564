// The GBBM v2.2 scheme on its own: the set-up checks in their order, the settings it
// reads, the EPIA texts, the special blocks and replacements of the assignment, and the
// socket limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

using namespace bbmtest;

namespace {

using Settings = std::map<std::string, uint32_t>;

// A valid set-up: 1000 + 24 = 1024 puts the RBA at the device's end, and 1024 - 2 - 24 leaves 998
// image blocks. NumOfPartEntry has to match the numbered partition groups, because one missing
// value of a counted entry is an error. EPIAID is 258, 0x0102, so its two low bytes differ and a
// wrong byte order would show in the page.
Settings BaseSettings() {
    return {{"NumOfPartEntry", 2},
            {"Partition 1 ID", 1},
            {"Partition 1 Attribute", 0x10},
            {"Partition 1 Start", 0},
            {"Partition 1 Length", 200},
            {"Partition 2 ID", 2},
            {"Partition 2 Attribute", 0x20},
            {"Partition 2 Start", 200},
            {"Partition 2 Length", 700},
            {"Unlocked area: Start block", 13},
            {"RBA area: Start block", 1000},
            {"RBA area: Number of blocks", 24},
            {"UBA area: Start block", 2},
            {"EPIAID", 258},
            {"EPIASize", 16}};
}

class Gbbm22Test : public BbmTest {
protected:
    // Initialize reads the settings, so they are set first. The object is returned even if the
    // set-up reported errors; null means only that it could not be placed.
    BBMgr_GBBM22_SMDImageFormat* Build(const Settings& settings, uint32_t imgBlocks = kDevBlocks) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        auto* s = Place<BBMgr_GBBM22_SMDImageFormat>(Params(imgBlocks));
        if (s != nullptr) s->Initialize();
        return s;
    }
    // Reports socket index s's bad blocks (in this order) and ends the scan.
    bool Scan(BadBlockMgr* scheme, const std::vector<std::vector<uint32_t>>& bad) {
        for (size_t s = 0; s < bad.size(); ++s)
            for (uint32_t b : bad[s]) scheme->ReportBadBlock(static_cast<uint16_t>(1u << s), b);
        return scheme->BadBlocksReadNotify();
    }
};

// ---- Set-up errors: one wrong setting each, the first check that fails reports ----

struct SetupCase {
    const char* name;
    // Changes a fresh copy of the base settings, so the rows do not influence one another.
    std::function<void(Settings&)> change;
    uint32_t imgBlocks;
    const char* error;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class Gbbm22Setup : public Gbbm22Test, public ::testing::WithParamInterface<SetupCase> {};

// Exactly one text is required, so a failing check must end the set-up. The first text is compared
// on its own, which makes a failure show which check spoke first.
TEST_P(Gbbm22Setup, ReportsItsOwnText) {
    Settings s = BaseSettings();
    GetParam().change(s);
    Build(s, GetParam().imgBlocks);
    const std::vector<std::string> errors = ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), GetParam().error);
    EXPECT_EQ(errors.size(), 1u);
}

// The smallest RBA is six blocks, one for each special. RbaOfTwo and RbaOfFive therefore move the
// start as well, 1022 + 2 and 1019 + 5 both being 1024, so that the size is the one thing wrong.
// ShortImage has 25 blocks where 2 + 24 = 26 are needed. ThirtyTwoEntries is one over the limit
// and must be refused before its missing partition settings are reported.
const SetupCase kSetupCases[] = {
    {"ImageBeyondDevice", [](Settings&) {}, kDevBlocks + 1, "553 Image blks exceed device blks"},
    {"UbaBeyondDevice", [](Settings& s) { s["UBA area: Start block"] = 1024; }, kDevBlocks,
     "553 UBA area exceeds device size."},
    {"RbaBeyondDevice", [](Settings& s) { s["RBA area: Start block"] = 1001; }, kDevBlocks,
     "553 RBA area exceeds device size."},
    {"RbaShortOfTheEnd", [](Settings& s) { s["RBA area: Start block"] = 999; }, kDevBlocks,
     "553 RBA area is not at the end of the device"},
    {"UbaInRba", [](Settings& s) { s["UBA area: Start block"] = 1000; }, kDevBlocks,
     "553 UBA start block is in RBA area."},
    {"UnlockedBelowUba", [](Settings& s) { s["Unlocked area: Start block"] = 1; }, kDevBlocks,
     "553 Start of second partition is below UBA start"},
    {"UnlockedInRba", [](Settings& s) { s["Unlocked area: Start block"] = 1000; }, kDevBlocks,
     "553 Start of second partition overlaps with RBA area"},
    {"RbaOfTwo", [](Settings& s) { s["RBA area: Number of blocks"] = 2; s["RBA area: Start block"] = 1022; }, kDevBlocks,
     "553 RBA area too small for the special blocks"},
    {"RbaOfFive", [](Settings& s) { s["RBA area: Number of blocks"] = 5; s["RBA area: Start block"] = 1019; }, kDevBlocks,
     "553 RBA area too small for the special blocks"},
    {"ShortImage", [](Settings&) {}, 25, "553 Image blks below UBA start plus RBA blks"},
    {"ThirtyTwoEntries", [](Settings& s) { s["NumOfPartEntry"] = 32; }, kDevBlocks, "553 NumOfPartEntry is over 31"},
    {"MissingAttribute", [](Settings& s) { s.erase("Partition 2 Attribute"); }, kDevBlocks,
     "553 Missing parameter: Partition 2 Attribute"},
    {"MissingEpiaSize", [](Settings& s) { s.erase("EPIASize"); }, kDevBlocks, "553 Missing parameter: EPIASize"},
    // Two checks fail at once: the earlier reports.
    {"ImageAndUbaBeyond", [](Settings& s) { s["UBA area: Start block"] = 1024; }, kDevBlocks + 1,
     "553 Image blks exceed device blks"},
    {"RbaOfFiveShortOfTheEnd",
     [](Settings& s) {
         // Five blocks from 1000 end at 1005, so both the size check and the end check would fail;
         // the size is reported.
         s["RBA area: Number of blocks"] = 5;
         s["RBA area: Start block"] = 1000;
     },
     kDevBlocks, "553 RBA area too small for the special blocks"},
};

INSTANTIATE_TEST_SUITE_P(Errors, Gbbm22Setup, ::testing::ValuesIn(kSetupCases),
                         [](const ::testing::TestParamInfo<SetupCase>& i) { return std::string(i.param.name); });

TEST_F(Gbbm22Test, AWorkAreaBelowTwentyEightPagesIsRefusedAndLeftAlone) {
    // One byte short of the limit. The next test takes exactly 28 pages, and the two together fix
    // the comparison.
    host.SetWorkspace(28 * kPageBytes - 1);
    Build(BaseSettings());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"545 Work area too small for the control pages"});
}

TEST_F(Gbbm22Test, TwentyEightPagesOfWorkAreaAreEnough) {
    host.SetWorkspace(28 * kPageBytes);
    auto* s = Build(BaseSettings());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    EXPECT_FALSE(Scan(s, {}));
    // Reads a page of the last socket, which shows that the work area reaches far enough for the
    // fourth set of pages too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->ControlPage(gbbm::kUnlockedHeader2, 3)), 8), "ULOCKPCH");
}

// The host records the names it is asked for. A count of exactly 1 catches a setting read twice as
// well as one left out, and entry 3 must not be asked for when NumOfPartEntry is 2.
TEST_F(Gbbm22Test, ReadsTheEightSettingsOfTwoEntriesAndNoMore) {
    Build(BaseSettings());
    const std::vector<std::string> q = host.QueriedSettings();
    auto asked = [&](const std::string& n) { return std::count(q.begin(), q.end(), n); };
    for (const char* n : {"Partition 1 ID", "Partition 1 Attribute", "Partition 1 Start", "Partition 1 Length",
                          "Partition 2 ID", "Partition 2 Attribute", "Partition 2 Start", "Partition 2 Length"})
        EXPECT_EQ(asked(n), 1) << n;
    EXPECT_EQ(asked("Partition 3 ID"), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

// ---- The EPIA texts ----

struct EpiaCase {
    const char* name;
    std::vector<uint8_t> text1;  // empty: the setting is absent
    size_t kept;                 // bytes of text1 in the page
};

void PrintTo(const EpiaCase& c, std::ostream* os) { *os << c.name; }

class Gbbm22Epia : public Gbbm22Test, public ::testing::WithParamInterface<EpiaCase> {};

// The page starts with the id and the size as 4-byte little-endian numbers, then text 1 from byte
// 8 and text 2 from byte 260. Text 1 thus has 260 - 8 = 252 bytes, and a longer one must be cut
// before it runs into the second. The full 512 bytes are compared for the four sockets, so a stray
// byte in the FF parts also fails.
TEST_P(Gbbm22Epia, PageHoldsTheTextUpToItsEndAndFfBehind) {
    // An empty text means that the setting is not given at all, and the area of text 1 then stays
    // FF.
    if (!GetParam().text1.empty()) host.SetData("EPIAInf1", GetParam().text1);
    host.SetData("EPIAInf2", {'Z', 'Y'});
    auto* s = Build(BaseSettings());
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(Scan(s, {}));
    for (int sock = 0; sock < 4; ++sock) {
        const unsigned char* p = s->ControlPage(gbbm::kEpiaPage, sock);
        std::vector<uint8_t> want(512, 0xFF);
        want[0] = 0x02;  // EPIAID 258
        want[1] = 0x01;
        want[2] = want[3] = 0x00;
        want[4] = 16;  // EPIASize
        want[5] = want[6] = want[7] = 0x00;
        std::copy(GetParam().text1.begin(), GetParam().text1.begin() + static_cast<long>(GetParam().kept),
                  want.begin() + 8);
        want[260] = 'Z';
        want[261] = 'Y';
        EXPECT_EQ(std::vector<uint8_t>(p, p + 512), want) << "socket " << sock;
    }
}

// The running alphabet has no NUL that would end the text early, and it makes a shifted copy
// visible, since neighbouring bytes differ.
std::vector<uint8_t> Text(size_t n) {
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>('A' + i % 26);
    return t;
}

// Exactly252 fills the area to the byte before text 2, and the 300-byte text is cut to the same
// length. In the last row the NUL ends the text and is not copied itself: a and b are at bytes 8
// and 9, and byte 10 is still FF.
const EpiaCase kEpiaCases[] = {
    {"Absent", {}, 0},
    {"Short", Text(5), 5},
    {"Exactly252", Text(252), 252},
    {"Of300CutAt252", Text(300), 252},
    {"EndsAtItsNul", {'a', 'b', 0, 'c', 'd'}, 2},
};

INSTANTIATE_TEST_SUITE_P(Texts, Gbbm22Epia, ::testing::ValuesIn(kEpiaCases),
                         [](const ::testing::TestParamInfo<EpiaCase>& i) { return std::string(i.param.name); });

// ---- Assignment ----

TEST_F(Gbbm22Test, SpecialBlocksMoveOnPastListedOnes) {
    auto* s = Build(BaseSettings());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumLogBlks(), 998u);
    // 998 image blocks and six specials are programmed; the specials are left out of the read
    // count.
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(s->NumBlocksReadGet(), 998u);
    // Socket index 2 lists 1002 and 1023; index 1 a locked and an unlocked block.
    ASSERT_FALSE(Scan(s, {{}, {5, 20, 6}, {1002, 1023}, {}}));
    uint32_t phys[4];
    // The rows are the six specials, the columns the four sockets. Four are taken upward from 1000
    // and two downward from 1023. Socket index 2 skips 1002, which moves its third and fourth
    // special to 1003 and 1004, and skips 1023, which moves the last two to 1022 and 1021.
    const uint32_t want[6][4] = {{1000, 1000, 1000, 1000}, {1001, 1001, 1001, 1001}, {1002, 1002, 1003, 1002},
                                 {1003, 1003, 1004, 1003}, {1023, 1023, 1022, 1023}, {1022, 1022, 1021, 1022}};
    for (uint32_t k = 0; k < 6; ++k) {
        s->BlockNumTranslate(998 + k, phys);
        EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), std::vector<uint32_t>(want[k], want[k] + 4)) << "k " << k;
    }
    // Block 5 is logical 5 - 2 = 3. On socket index 1 the downward specials hold 1023 and 1022, so
    // the first locked-area replacement is 1021.
    s->BlockNumTranslate(3, phys);  // block 5: first downward replacement
    EXPECT_EQ(phys[1], 1021u);
    // Block 6 was reported after 20 and still gets the next block down, because the two directions
    // are counted apart.
    s->BlockNumTranslate(4, phys);  // block 6: the next one down
    EXPECT_EQ(phys[1], 1020u);
    // Block 20 is in the unlocked area, so it is replaced from below: 1004 is the first block
    // above the four upward specials.
    s->BlockNumTranslate(18, phys);  // block 20: first upward
    EXPECT_EQ(phys[1], 1004u);
    EXPECT_EQ(phys[0], 20u);
    // The unlocked header of socket index 2 names its second UPCB, 1004.
    const unsigned char* h = s->ControlPage(gbbm::kUnlockedHeader, 2);
    EXPECT_EQ(std::vector<uint8_t>(h + 8, h + 12), (std::vector<uint8_t>{0x01, 0x00, 0xEC, 0x03}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    // 998 + 6 = 1004 is the first logical number behind the specials.
    s->BlockNumTranslate(1004, phys);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 "});
}

TEST_F(Gbbm22Test, RbaOfSixAllowsNoBadBlock) {
    Settings set = BaseSettings();
    set["RBA area: Start block"] = 1018;
    set["RBA area: Number of blocks"] = 6;
    auto* s = Build(set);
    ASSERT_NE(s, nullptr);
    // The six specials use up the whole area, so nothing is left for a replacement.
    EXPECT_EQ(s->m_blk_bad_max, 0u);
    // The single bad block fails socket index 1, whose mask is 1 << 1 = 2. The other sockets keep
    // their assignment, which the translation for socket index 0 shows: its first special is the
    // RBA start, 1018.
    Scan(s, {{}, {40}});
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask, 2u);
    uint32_t phys[4];
    s->BlockNumTranslate(s->NumLogBlks(), phys);
    EXPECT_EQ(phys[0], 1018u);
}

}  // namespace

namespace {

// Page sizes without a layout: reported while the control pages are built and again when
// a special block is paged; nothing is handed out.
struct SizeCase {
    const char* name;
    uint32_t mainWords;
    uint8_t busWidth;
    const char* error;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Gbbm22Size : public Gbbm22Test, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Gbbm22Size, SpecialBlocksAreRefused) {
    // Build offers no page size, so the steps are done here in the same order: settings, placing,
    // Initialize.
    for (const auto& [name, value] : BaseSettings()) host.SetSetting(name, value);
    auto* s = Place<BBMgr_GBBM22_SMDImageFormat>(Params(kDevBlocks, GetParam().mainWords, GetParam().busWidth));
    ASSERT_NE(s, nullptr);
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    s->BadBlocksReadNotify();
    // One text after the scan: building the control pages has failed, but the failure is reported
    // once and not per socket.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    ImagePageInfo win{};
    s->PageDataGet(s->NumLogBlks() + 2, 0, mode, data, win);
    // Asking for a special block reports the error again, and the list now holds both.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{GetParam().error, GetParam().error}));
    for (unsigned char* d : data) EXPECT_EQ(d, nullptr);
    uint32_t phys[4];
    s->BlockNumTranslate(s->NumLogBlks() + 2, phys);
    // Without control pages no socket has a place for the special block.
    for (uint32_t p : phys) EXPECT_EQ(p, BadBlockMgr::kNoBlock);
}

const SizeCase kSizeCases[] = {
    {"Words256x16", 256, 16, "552 Under development."},
    {"Words1024x8", 1024, 8, "552 Not defined spare area."},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Gbbm22Size, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A large RBA (300 blocks from 724): the maps hold 254 unlocked-area entries, 127 in each
// of their first two sectors; 255 bad blocks fail the socket with the map message.
class Gbbm22MapLimit : public Gbbm22Test, public ::testing::WithParamInterface<uint32_t> {};

// A sector takes a 4-byte head and 127 entries of 4 bytes, 512 in total, so two sectors hold 254.
// The counts test an entry just over the sector border (128), the full map (254) and one too many
// (255). The bad blocks start at 20, above the locked area, and so go into one map.
TEST_P(Gbbm22MapLimit, TwoSectorsOf127Entries) {
    Settings set = BaseSettings();
    set["RBA area: Start block"] = 724;
    set["RBA area: Number of blocks"] = 300;
    auto* s = Build(set);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> bad;
    for (uint32_t b = 20; b < 20 + GetParam(); ++b) bad.push_back(b);
    EXPECT_FALSE(Scan(s, {bad}));
    const bool fits = GetParam() <= 254;
    const auto fails = host.FailReports();
    EXPECT_EQ(fails.size(), fits ? 0u : 1u);
    const std::string log = host.EventLogText();
    EXPECT_EQ(log.find("Map table is too small for 255 blocks on DUT1") != std::string::npos, !fits);
    uint32_t phys[4];
    s->BlockNumTranslate(s->NumLogBlks() + 2, phys);
    // The third special is 724 + 2 = 726. A failed socket gets kNoBlock instead, and its map is
    // not looked at.
    EXPECT_EQ(phys[0], fits ? 726u : BadBlockMgr::kNoBlock);
    if (!fits) return;
    // Replacements run up from 728, the block above the four RBA specials.
    const unsigned char* m = s->ControlPage(gbbm::kUnlockedMap, 0);
    auto le16 = [&](size_t at) { return static_cast<uint32_t>(m[at] | m[at + 1] << 8); };
    // The head is written to the four sectors, including those without entries.
    for (size_t sec : {0u, 512u, 1024u, 1536u}) {
        EXPECT_EQ(le16(sec), 0xFCFEu) << sec;
        EXPECT_EQ(le16(sec + 2), 0x0001u) << sec;
    }
    EXPECT_EQ(le16(4), 20u);
    // Replacements are stored as a distance from the RBA start: 728 - 724 = 4.
    EXPECT_EQ(le16(6), 4u);
    EXPECT_EQ(le16(4 + 4 * 126), 20u + 126);  // the last entry of sector 0, bytes 508-511
    EXPECT_EQ(le16(516), 20u + 127);          // the 128th behind sector 1's header
    EXPECT_EQ(le16(518), 4u + 127);
    // The unsigned subtraction needs a count of at least 128. With 128 the last entry is at 516,
    // with 254 at 516 + 4 x 126 = 1020, the last four bytes of sector 1.
    const size_t last = 516 + 4 * (GetParam() - 128);  // the last entry written
    EXPECT_EQ(le16(last), 20u + GetParam() - 1);
    EXPECT_EQ(le16(last + 2), 4u + GetParam() - 1);
    // With 254 entries the next bytes are at 1024 and belong to the head of sector 2, so they are
    // not FF.
    if (GetParam() < 254) {
        EXPECT_EQ(le16(last + 4), 0xFFFFu);
    }
    EXPECT_EQ(m[1028], 0xFF);  // sector 2 holds only its header
}

INSTANTIATE_TEST_SUITE_P(Counts, Gbbm22MapLimit, ::testing::Values(128u, 254u, 255u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "Bad" + std::to_string(i.param); });

}  // namespace

namespace {

// AMAX rebuilds the control pages when block 0, page 0 is paged; a socket the rebuild
// fails, answered with a stop, ends the job with the rebuild's own report.
TEST_F(Gbbm22Test, AmaxRebuildStoppedByTheHostEndsTheJob) {
    for (const auto& [name, value] : BaseSettings()) host.SetSetting(name, value);
    BadBlockMgr::BB_QUERY_FP query = nullptr;
    // The scheme is looked up by its id and built through the registry, so the test holds it as
    // the base type.
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x70, &query));
    BadBlockMgr* s = nullptr;
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &p, &s));
    Keep<BadBlockMgr>(s);
    s->Initialize();
    ASSERT_FALSE(Scan(s, {{5}}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    // Socket index 1 reports 19 bad blocks after the scan: over the limit of 18.
    for (uint32_t b = 30; b < 49; ++b) s->ReportBadBlock(2, b);
    // An answer of 0 tells the scheme to stop. It is set only now, after the scan has passed, so
    // it can affect the rebuild alone.
    host.SetFailReportAnswer(0);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    ImagePageInfo win{};
    // This request for block 0, page 0 triggers the rebuild. It must not hand out a page once the
    // job is stopped, which the null pointers below confirm.
    s->PageDataGet(0, 0, mode, data, win);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Control pages rebuild stopped"});
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 2u);
    for (unsigned char* d : data) EXPECT_EQ(d, nullptr);
    // The log counts sockets from 1, so DUT2 is the socket with index 1 and mask 2.
    EXPECT_NE(host.EventLogText().find("Reserved block array too small, need:19 blocks on DUT2"), std::string::npos);
}

}  // namespace
