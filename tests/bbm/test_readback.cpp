// The read-back window: the window each combination of settings gives (its first block
// and count, through the block counts, the summary in the event log and the pages that
// get a pointer), the banner and summary texts, the mark table entry by entry with every
// error of a bad style or location, the translation and page pointers around bad blocks,
// and the buffers returned at the end.
#include <array>
#include <map>
#include <optional>

#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kReadBack = 0x8c;
// Stands for a setting that is not made in the mark rows, and for a socket without a chip block in
// the bad block rows.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Compared with the event log character by character, so spelling and line breaks must stay
// exactly as the scheme writes them.
const char* const kBanner =
    "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
    "This BBM can only be used for 'Load Master' or 'Read Job'\n"
    "If you machine get dead while read or verify, Please ask Quorlan Algo Engineer\n"
    "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n"
    "\nAnd, it's prefered to close the 'partial download' feature\n"
    "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n";
const char* const kSummaryHead =
    "\nAccording the default settings and/or the special feature settings, \n"
    "This BBM will work as below information: \n";
const char* const kReadBadNote =
    "As enabled to read the bad block, Please pay attention to the below settings:\n"
    "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n"
    "___2nd, Verify may have errors because of the error-bits;\n\n";
const char* const kSummaryTail =
    "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n";

// Joins without separators, so the comparison does not depend on how the scheme cuts its text into
// log entries.
std::string Joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l;
    return t;
}

// The summary of a window from chip block s, n blocks long.
std::string Summary(long long s, long long n, bool move, bool readBad) {
    const std::string from = std::to_string(s);
    // Both ends are inclusive: s = 100 and n = 50 print 100 and 149, and with the move the image
    // range ends at n - 1 = 49. n must be at least 1.
    const std::string to = std::to_string(s + n - 1);
    std::string t = kSummaryHead;
    // The note stands between the heading and the range, so the order of these appends is part of
    // the expected text.
    if (readBad) t += kReadBadNote;
    t += "Only blocks #";
    t += from;
    t += "th ~ #";
    t += to;
    t += "th of the chip will be read and other location of the image file is meaningless\n#";
    t += from;
    t += "th ~ #";
    t += to;
    if (move) {
        t += "th blocks of the chip will located from 0th ~ #";
        t += std::to_string(n - 1);
        t += "th blocks of the image file.\n";
    } else {
        t += "th blocks of the chip will located at the same location of the image file.\n";
    }
    t += kSummaryTail;
    return t;
}

using Settings = std::vector<std::pair<std::string, uint32_t>>;

class ReadBackTest : public SkipSchemeTest {
protected:
    // Settings go in before the build, since the scheme reads them while it is set up. They stay
    // in the host, and tests that call Initialize again change just the ones they need. The main
    // size is passed in bus units: 2048 for 8 bits, 1024 for 16.
    BadBlockMgr* Make(const Settings& settings, uint32_t imgBlocks = kDevBlocks, uint8_t busWidth = 8) {
        for (const auto& [name, value] : settings) host.SetSetting(name, value);
        BadBlockMgr* s = Build(kReadBack, Params(imgBlocks, kMainBytes * 8 / busWidth, busWidth));
        // Clears before Initialize, so the log afterwards holds the scheme's own banner and
        // summary and can be compared as a whole.
        host.ClearLogs();  // the registry's line
        if (s != nullptr) {
            s->Initialize();
            s->NewDevicesNotify();
        }
        return s;
    }
    // Where the page goes: its offset in a one-block window over image block blk, or
    // none when the scheme hands out no pointer.
    std::optional<size_t> ReadAt(BadBlockMgr* s, uint32_t blk, uint32_t page) {
        std::vector<uint8_t> block(kBlockBytes);
        ImagePageInfo w = BlockWindow(block, blk);
        // The start value is neither null nor inside the block, so a call that leaves the pointer
        // alone matches neither expected result.
        unsigned char* p = reinterpret_cast<unsigned char*>(&w);  // overwritten
        s->PageDataGetRead(blk, page, p, w);
        if (p == nullptr) return std::nullopt;
        // An offset is comparable between calls while an address is not; page 63 should give 63 *
        // kPageBytes.
        return static_cast<size_t>(p - block.data());
    }
    std::optional<size_t> ProgramAt(BadBlockMgr* s, uint32_t blk, uint32_t page) {
        std::vector<uint8_t> block(kBlockBytes);
        ImagePageInfo w = BlockWindow(block, blk);
        // Mode and pointers start out wrong or mixed, so an entry that the call does not write
        // shows up in the checks below.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        unsigned char* data[4] = {block.data(), nullptr, block.data(), nullptr};
        s->PageDataGet(blk, page, mode, data, w);
        // GANG is expected even when no page is handed out; all four pointers are then null
        // together.
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        for (int k = 1; k < 4; ++k) EXPECT_EQ(data[k], data[0]);
        if (data[0] == nullptr) return std::nullopt;
        return static_cast<size_t>(data[0] - block.data());
    }
    // The window points into the caller's vector, which therefore has to outlive it. end_data_p is
    // the last valid byte and not one past it.
    static ImagePageInfo BlockWindow(std::vector<uint8_t>& block, uint32_t blk) {
        ImagePageInfo w{};
        w.beg_data_p = block.data();
        w.end_data_p = block.data() + block.size() - 1;
        w.offset_lo = blk * kBlockBytes;
        w.first_sector = blk;
        w.num_sectors = 1;
        return w;
    }
};

// ---- The window ----

struct WindowRow {
    const char* name;
    uint32_t imgBlocks;
    Settings settings;
    uint32_t first;  // S
    uint32_t count;  // N
};

// GoogleTest finds this overload by its argument type and prints the name instead of the raw bytes
// of the row.
void PrintTo(const WindowRow& r, std::ostream* os) { *os << r.name; }

class ReadBackWindow : public ReadBackTest, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(ReadBackWindow, FirstBlockAndCount) {
    const WindowRow& r = GetParam();
    BadBlockMgr* s = Make(r.settings, r.imgBlocks);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    bool move = false;
    bool readBad = false;
    // Both flags are taken from the row itself, and a setting that is missing counts as off.
    for (const auto& [name, value] : r.settings) {
        if (name == "BBM RB: Move Read Blocks") move = value != 0;
        if (name == "BBM RB: Read Bad Blocks") readBad = value != 0;
    }
    // The block counts are in image blocks. From chip block 100 with 50 blocks, the image has to
    // reach 150 when the location is kept but only 50 when the blocks are moved to its start.
    const uint32_t end = move ? r.count : r.first + r.count;
    EXPECT_EQ(s->NumBlocksProgGet(), end);
    EXPECT_EQ(s->NumBlocksReadGet(), end);
    EXPECT_EQ(Joined(host.EventLog()), kBanner + Summary(r.first, r.count, move, readBad));
    EXPECT_TRUE(host.Violations().empty());  // every line within the event log's width

    // The image blocks that get a pointer, at both edges of the window.
    const uint32_t lo = move ? 0 : r.first;
    const uint32_t hi = move ? r.count : r.first + r.count;  // first block past the window
    // First and last page of the first and last block, so an edge that is off by one fails here or
    // in the two checks that follow.
    for (uint32_t blk : {lo, hi - 1}) {
        for (uint32_t page : {0u, 63u}) {
            EXPECT_EQ(ReadAt(s, blk, page), std::optional<size_t>(size_t{page} * kPageBytes)) << blk << "/" << page;
            EXPECT_EQ(ProgramAt(s, blk, page), std::optional<size_t>(size_t{page} * kPageBytes)) << blk << "/" << page;
        }
    }
    // A window that starts at 0 has no block below it, and lo - 1 would wrap round.
    if (lo > 0) {
        EXPECT_EQ(ReadAt(s, lo - 1, 0), std::nullopt);
        EXPECT_EQ(ProgramAt(s, lo - 1, 0), std::nullopt);
    }
    // Skipped when the window ends with the image, as there is no image block behind it to ask
    // for.
    if (hi < r.imgBlocks) {
        EXPECT_EQ(ReadAt(s, hi, 0), std::nullopt);
        EXPECT_EQ(ProgramAt(s, hi, 0), std::nullopt);
    }
    // The largest block number must be turned down without an error, whatever is added to it on
    // the way.
    EXPECT_EQ(ReadAt(s, 0xFFFFFFFFu, 0), std::nullopt);
    EXPECT_TRUE(host.Errors().empty());
}

// The limit is the image size without the move and the device size with it. A first block at or
// past the limit falls back to 0. A count of 0, or one past the end, becomes limit - first: 1000
// with 100 gives 24. In the wrap rows 10 + 0xFFFFFFF8 is 2 in 32 bits, so a plain sum would look
// harmless; 1014 is expected.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadBackWindow,
    ::testing::Values(
        WindowRow{"Presets", 1024, {}, 0, 1024},
        WindowRow{"PresetsSmallImage", 600, {}, 0, 600},
        WindowRow{"SameLocation", 1024, {{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
                  100, 50},
        WindowRow{"SameLocationReadBad", 1024,
                  {{"BBM RB: Read Bad Blocks", 1}, {"BBM RB: Read Chip Blocks From", 7}, {"BBM RB: Total Read Blocks", 3}},
                  7, 3},
        // A count past the preset count, or none, reaches to its end.
        WindowRow{"SameLocationCountPastPreset", 1024,
                  {{"BBM RB: Read Chip Blocks From", 1000}, {"BBM RB: Total Read Blocks", 100}}, 1000, 24},
        WindowRow{"SameLocationZeroCount", 1024,
                  {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 0}}, 10, 1014},
        WindowRow{"SameLocationCountWouldWrap", 1024,
                  {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 0xFFFFFFF8u}}, 10, 1014},
        // The first block is held against the preset count without the move.
        WindowRow{"SameLocationStartAtPreset", 1024, {{"BBM RB: Read Chip Blocks From", 1024}}, 0, 1024},
        WindowRow{"SameLocationStartPastSmallImage", 600,
                  {{"BBM RB: Read Chip Blocks From", 700}, {"BBM RB: Total Read Blocks", 5}}, 0, 5},
        WindowRow{"Moved", 1024,
                  {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
                  100, 50},
        WindowRow{"MovedCountPastDevice", 1024,
                  {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 1000}, {"BBM RB: Total Read Blocks", 100}},
                  1000, 24},
        WindowRow{"MovedZeroCount", 1024,
                  {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 4}, {"BBM RB: Total Read Blocks", 0}},
                  4, 1020},
        WindowRow{"MovedCountWouldWrap", 1024,
                  {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10},
                   {"BBM RB: Total Read Blocks", 0xFFFFFFF8u}},
                  10, 1014},
        // With the move the first block is held against the device; the count is then
        // limited to the image.
        WindowRow{"MovedStartPastSmallImage", 600, {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 700}},
                  700, 324},
        WindowRow{"MovedCountAboveImage", 600, {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Total Read Blocks", 700}}, 0,
                  600},
        WindowRow{"MovedStartPastDevice", 1024,
                  {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 1024}, {"BBM RB: Total Read Blocks", 10}},
                  0, 10}),
    [](const ::testing::TestParamInfo<WindowRow>& i) { return std::string(i.param.name); });

TEST_F(ReadBackTest, DebugLineBeforeTheBaseSetUp) {
    SimProgrammer::ClearConsole();
    ASSERT_NE(Make({}), nullptr);
    const std::string console = Console();
    const size_t own = console.find("BBMgr_ReadBack::Initialize()\n");
    ASSERT_NE(own, std::string::npos);
    // The scheme announces itself before it hands over to the base class, so its line has the
    // lower position.
    EXPECT_LT(own, console.find("BadBlockMgr: _BB_DEBUG defined"));
}

// ---- Mark table ----

struct MarkRow {
    const char* name;
    uint8_t busWidth;
    uint32_t style;     // kNone: not set
    uint32_t location;  // kNone: not set
    // Ten entries more than the spare area has units: 64 + 10 = 74 on an 8-bit bus and 32 + 10 =
    // 42 on a 16-bit bus.
    std::optional<uint32_t> entries;   // the table's size; none: no table
    // An entry missing from this map is expected to be SKIP, so the rows name just the style and
    // the END entries.
    std::map<uint32_t, uint16_t> codes;  // entries other than SKIP
    std::vector<std::string> errors;
    const char* logLine;
};

void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.name; }

// The style stands at the location and END fills the rest of the table. StyleAt(63, 6, 74) gives 6
// at entry 63 and END at 64 to 73; the entries before the location stay out of the map.
std::map<uint32_t, uint16_t> StyleAt(uint32_t location, uint16_t style, uint32_t entries) {
    std::map<uint32_t, uint16_t> m{{location, style}};
    for (uint32_t i = location + 1; i < entries; ++i) m[i] = SPBBM_END;
    return m;
}

class ReadBackMarks : public ReadBackTest, public ::testing::WithParamInterface<MarkRow> {};

TEST_P(ReadBackMarks, TableEntryByEntry) {
    const MarkRow& r = GetParam();
    Settings settings;
    // kNone leaves the setting out altogether, which is not the same as 0: a missing location is
    // an error, while location 0 is valid.
    if (r.style != kNone) settings.push_back({"BBM RB: BB Mark Style", r.style});
    if (r.location != kNone) settings.push_back({"BBM RB: BB Mark Location", r.location});
    BadBlockMgr* s = Make(settings, kDevBlocks, r.busWidth);
    ASSERT_NE(s, nullptr);
    // Compares the whole list, so a row with no errors also proves that nothing was reported.
    EXPECT_EQ(ErrorTexts(), r.errors);
    for (const auto& e : host.Errors()) EXPECT_EQ(e.file, "BBMgr_ReadBack");
    const uint16_t* t = s->GetSpecialBBmark();
    // No table must show in both calls alike: no flag and a null pointer.
    if (!r.entries) {
        EXPECT_EQ(s->HasSpecialBBmark(), 0);
        EXPECT_EQ(t, nullptr);
    } else {
        EXPECT_EQ(s->HasSpecialBBmark(), 1);
        ASSERT_NE(t, nullptr);
        // Entries are 16 bits wide, so the buffer has to be exactly twice the entry count, with
        // nothing beyond END left over.
        EXPECT_EQ(BufferBytes(t), 2 * *r.entries);
        for (uint32_t i = 0; i < *r.entries; ++i) {
            auto it = r.codes.find(i);
            EXPECT_EQ(t[i], it != r.codes.end() ? it->second : uint16_t{SPBBM_SKIP}) << "entry " << i;
        }
    }
    const std::string log = Joined(host.EventLog());
    if (r.logLine != nullptr) {
        EXPECT_NE(log.find(r.logLine), std::string::npos) << log;
    } else {
        // Without a table the log must not claim a mark position, whether the style was 0, missing
        // or refused.
        EXPECT_EQ(log.find("BB mark located"), std::string::npos);
    }
}

const std::string kBadStyle = "553 Unexpected setting for BBM RB: BB Mark Style";
const std::string kMissed = "553 'BBM RB: BB Mark Location' missed";
const std::string kBadLocation = "553 'BBM RB: BB Mark Location' has bad value";

// Style 0 means no table and no error; 7 and above are refused. 0x10003 must be checked at full
// width, since its low 16 bits alone would pass as style 3. The location counts bus units, so the
// first bad value is 64 on 8 bits and 32 on 16. The huge location is 0xFFFFFFFE because 0xFFFFFFFF
// is kNone here.
INSTANTIATE_TEST_SUITE_P(
    Styles, ReadBackMarks,
    ::testing::Values(
        MarkRow{"NoStyle", 8, kNone, 5, std::nullopt, {}, {}, nullptr},
        MarkRow{"StyleZero", 8, 0, 5, std::nullopt, {}, {}, nullptr},
        MarkRow{"LowAllAt0", 8, 3, 0, 74, StyleAt(0, 3, 74), {}, "BB mark located at #0th of spare area, style is 0x3\n"},
        MarkRow{"WordAnyAt5", 8, 2, 5, 74, StyleAt(5, 2, 74), {}, "BB mark located at #5th of spare area, style is 0x2\n"},
        MarkRow{"HighAnyAtLastSpareByte", 8, 6, 63, 74, StyleAt(63, 6, 74), {},
                "BB mark located at #63th of spare area, style is 0x6\n"},
        MarkRow{"WordAllOn16Bit", 16, 1, 31, 42, StyleAt(31, 1, 42), {},
                "BB mark located at #31th of spare area, style is 0x1\n"},
        MarkRow{"StyleSeven", 8, 7, 5, std::nullopt, {}, {kBadStyle}, nullptr},
        MarkRow{"StyleEnd", 8, 15, 5, std::nullopt, {}, {kBadStyle}, nullptr},
        MarkRow{"StyleHuge", 8, 0x10003, 5, std::nullopt, {}, {kBadStyle}, nullptr},
        MarkRow{"LocationMissing", 8, 3, kNone, std::nullopt, {}, {kMissed}, nullptr},
        MarkRow{"LocationAtSpareEnd", 8, 3, 64, std::nullopt, {}, {kBadLocation}, nullptr},
        MarkRow{"LocationAtSpareEnd16Bit", 16, 3, 32, std::nullopt, {}, {kBadLocation}, nullptr},
        MarkRow{"LocationHuge", 8, 3, 0xFFFFFFFFu - 1, std::nullopt, {}, {kBadLocation}, nullptr}),
    [](const ::testing::TestParamInfo<MarkRow>& i) { return std::string(i.param.name); });

TEST_F(ReadBackTest, EachSetUpBuildsTheTableItsSettingsGive) {
    BadBlockMgr* s = Make({{"BBM RB: BB Mark Style", 4}, {"BBM RB: BB Mark Location", 2}});
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetSpecialBBmark(), nullptr);
    // Taken as the reference for the later set-ups: each must return the old buffers before it
    // takes new ones.
    const size_t withTable = host.LiveBuffers().size();
    host.SetSetting("BBM RB: BB Mark Style", 0);
    s->Initialize();
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    // Exactly one buffer fewer. The mark table is gone, and the base class has not piled up a
    // second set of its lists.
    EXPECT_EQ(host.LiveBuffers().size(), withTable - 1);
    host.SetSetting("BBM RB: BB Mark Style", 5);
    host.SetSetting("BBM RB: BB Mark Location", 9);
    s->Initialize();
    const uint16_t* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    // Entry 2 held the style of the first set-up, so SKIP shows that the table was written afresh.
    EXPECT_EQ(t[2], SPBBM_SKIP);
    EXPECT_EQ(t[9], SPBBM_HIGH_ALL);
    EXPECT_EQ(t[10], SPBBM_END);
    EXPECT_EQ(host.LiveBuffers().size(), withTable);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(ReadBackTest, NoTableBufferIsAnError) {
    host.SetSetting("BBM RB: BB Mark Style", 3);
    host.SetSetting("BBM RB: BB Mark Location", 0);
    // Built without Make, because the allocation limit has to be set between the build and
    // Initialize.
    BadBlockMgr* s = Build(kReadBack, Params());
    ASSERT_NE(s, nullptr);
    host.FailAllocAfter(5);  // the base lists, then nothing
    s->Initialize();
    host.ClearAllocFailures();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Not enough memory for the bad block mark table."});
    // After the error the scheme reports no table, so a caller never gets a flag together with a
    // missing buffer.
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
}

// ---- Bad blocks ----

struct BadRow {
    const char* name;
    Settings settings;
    std::vector<std::set<uint32_t>> bad;  // by socket index
    // Image block -> the chip block on each socket (kNone: none) and whether it is read.
    std::vector<std::pair<uint32_t, std::pair<std::array<uint32_t, 4>, bool>>> blocks;
};

void PrintTo(const BadRow& r, std::ostream* os) { *os << r.name; }

class ReadBackBad : public ReadBackTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(ReadBackBad, TranslationAndPointers) {
    const BadRow& r = GetParam();
    // An image of 200 blocks on the larger device; the windows of the rows lie within both.
    BadBlockMgr* s = Make(r.settings, 200);
    ASSERT_NE(s, nullptr);
    Report(s, r.bad);
    // Translation and pointers are checked apart because they follow different rules: a block past
    // the window may still translate but gets no pointer. Page 0 is asked for, so a block that is
    // read has offset 0.
    for (const auto& [blk, want] : r.blocks) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(blk, phys);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], want.first[k]) << "image block " << blk << " socket " << k;
        const std::optional<size_t> at = want.second ? std::optional<size_t>(0) : std::nullopt;
        EXPECT_EQ(ReadAt(s, blk, 0), at) << blk;
        // Reading and programming must agree on which image blocks exist.
        EXPECT_EQ(ProgramAt(s, blk, 0), at) << blk;
    }
    EXPECT_TRUE(host.Errors().empty());
}

constexpr uint32_t X = kNone;

// One pointer serves all sockets, so a block that is bad on a single one is read on none. In the
// Moved row image block 3 is chip block 103, bad on socket 0: that socket gets none, the others
// 103, and no pointer is given. Image block 50 still translates to 150 but lies past the 50
// blocks. With bad blocks read, neither the translation nor the pointers take notice of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackBad,
    ::testing::Values(
        // A bad block is left out on its socket and read on none.
        BadRow{"SameLocation",
               {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 100}},
               {{12}, {}, {12, 50}, {109}},
               {{11, {{11, 11, 11, 11}, true}},
                {12, {{X, 12, X, 12}, false}},
                {50, {{50, 50, X, 50}, false}},
                {109, {{109, 109, 109, X}, false}},
                {110, {{110, 110, 110, 110}, false}},  // past the window
                {9, {{9, 9, 9, 9}, false}}}},
        BadRow{"SameLocationReadBad",
               {{"BBM RB: Read Bad Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 100}},
               {{12}, {}, {12, 50}, {109}},
               {{12, {{12, 12, 12, 12}, true}}, {109, {{109, 109, 109, 109}, true}}, {110, {{110, 110, 110, 110}, false}}}},
        // Moved: image block i is chip block S + i; its own number being bad elsewhere
        // changes nothing.
        BadRow{"Moved",
               {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
               {{103}, {2}, {}, {149, 150}},
               {{0, {{100, 100, 100, 100}, true}},
                {2, {{102, 102, 102, 102}, true}},
                {3, {{X, 103, 103, 103}, false}},
                {49, {{149, 149, 149, X}, false}},
                {50, {{150, 150, 150, X}, false}}}},
        BadRow{"MovedReadBad",
               {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Bad Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100},
                {"BBM RB: Total Read Blocks", 50}},
               {{102}, {2}, {}, {149}},
               {{2, {{102, 102, 102, 102}, true}}, {49, {{149, 149, 149, 149}, true}}}}),
    [](const ::testing::TestParamInfo<BadRow>& i) { return std::string(i.param.name); });

TEST_F(ReadBackTest, DebugLinesNameTheSocketAndTheBlock) {
    BadBlockMgr* s = Make({{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 20}}, 200);
    ASSERT_NE(s, nullptr);
    // The third entry is socket index 2, which the debug text counts from 1 and so calls dut #3.
    Report(s, {{}, {}, {15}, {}});
    SimProgrammer::ClearConsole();
    uint32_t phys[4];
    s->BlockNumTranslate(15, phys);
    EXPECT_EQ(Console(), "BlockNumTranslate Bad block at dut #3, block #15\n");
    SimProgrammer::ClearConsole();
    // Page 1 first: a line for each page would flood the console, so block 15 (bad) and block 9
    // (below the window) must stay silent here.
    ReadAt(s, 15, 1);
    ReadAt(s, 9, 1);
    EXPECT_EQ(Console(), "");  // page 0 only
    ReadAt(s, 15, 0);
    ReadAt(s, 9, 0);
    // The window is 10 to 29, so 30 is the first block past it. Range A is the text without the
    // move, and range B the one with it.
    ReadAt(s, 30, 0);
    EXPECT_EQ(Console(), "PageDataGetRead Bad block at dut #3, block #15\n"
                         "PageDataGetRead Block #9 over range A\n"
                         "PageDataGetRead Block #30 over range A\n");
    // The first block 10 and the count 20 are still set, so the window is now image blocks 0 to 19
    // and block 20 is the first one outside.
    host.SetSetting("BBM RB: Move Read Blocks", 1);
    s->Initialize();
    SimProgrammer::ClearConsole();
    ReadAt(s, 20, 0);
    EXPECT_EQ(Console(), "PageDataGetRead Block #20 over range B\n");
}

TEST_F(ReadBackTest, APageEndingPastTheImageBufferIsError40) {
    BadBlockMgr* s = Make({}, 200);
    ASSERT_NE(s, nullptr);
    // The last byte the page needs is kPageBytes - 1, and the last one the buffer has is
    // kPageBytes - 2. The other window fields stay 0, so block 0, page 0 starts right at the
    // buffer.
    std::vector<uint8_t> page(kPageBytes - 1);  // one byte short
    ImagePageInfo w{};
    w.beg_data_p = page.data();
    w.end_data_p = page.data() + page.size() - 1;
    host.ClearLogs();
    // Starts as a valid pointer, so the null found afterwards was written by the call.
    unsigned char* p = page.data();
    s->PageDataGetRead(0, 0, p, w);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, static_cast<uint32_t>(ERR_OUT_OF_BLOCKS));
    host.ClearLogs();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    // A null pointer array is caught and reported as an error of its own instead of being written
    // through.
    s->PageDataGet(0, 0, mode, nullptr, w);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].text, "assert failed: data != NULL");
}

TEST_F(ReadBackTest, NoCheckOfTheBadBlocksAtPowerUp) {
    BadBlockMgr* s = Make({}, 200);
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> many;
    // Blocks 0 to 29 are bad on the first socket, and block 0 on the second too. Neither the
    // number nor a bad block 0 may fail a socket, because this scheme reads the chip as it is.
    for (uint32_t b = 0; b < 30; ++b) many.insert(b);
    Report(s, {many, {0}, {}, {}});
    host.ClearLogs();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(host.EventLog().empty());
}

TEST_F(ReadBackTest, DestructionReturnsEveryBuffer) {
    SimProgrammer::ClearConsole();
    // The mark settings are made so that the table is among the buffers to be returned.
    ASSERT_NE(Make({{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 0}}), nullptr);
    // Shows that something was held at all; otherwise the empty list after DestroyAll would prove
    // nothing.
    EXPECT_FALSE(host.LiveBuffers().empty());
    DestroyAll();
    EXPECT_TRUE(host.LiveBuffers().empty());
    EXPECT_TRUE(host.Violations().empty());
    EXPECT_NE(Console().find("BBMgr_ReadBack: dtor\n"), std::string::npos);
}

}  // namespace
