// The HiFFS map blocks: the reserved area at the device end, the two map blocks found
// from its start upward, the chained downward replacements against the oracle, both map
// pages byte for byte with their checksums, the selections, the limit of 118 bad blocks
// and the buffers.
#include <algorithm>
#include <array>
#include <map>

#include "ReservedAreaUtil.h"
#include "support/ReplacementOracle.h"
#include "support/ReservedAreaPages.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kHiffs = 0xD6;
// The area holds one block for each allowed bad block plus two for the maps: 22 blocks, 1002 to
// 1023.
constexpr uint32_t kArea = kDevBlocks - kMaxBad - 2;  // R = 1002
using Bytes = std::vector<uint8_t>;

using reservedpages::HiffsEntry;
// Builds the expected page from a model kept apart from the scheme. The keys of entries are
// offsets from the start of the area, so key 0 stands for block 1002 and key 21 for block 1023.
Bytes MapPage(int copy, uint32_t maxBad, const std::map<uint32_t, HiffsEntry>& entries) {
    return reservedpages::HiffsMapPage(copy, maxBad, entries, kPageBytes);
}
constexpr HiffsEntry kMapEntry = reservedpages::kHiffsMapBlock;
constexpr HiffsEntry kBadEntry = reservedpages::kHiffsBadBlock;
// The entry sits at the offset of the replacement block and holds the number of the bad block it
// stands in for.
HiffsEntry Replaces(uint32_t b) { return reservedpages::HiffsReplaces(b); }

// Reads the checksum, stored low byte first in the last four of the page's first 512 bytes.
uint32_t Sum(const uint8_t* p) {
    return uint32_t{p[508]} | uint32_t{p[509]} << 8 | uint32_t{p[510]} << 16 | uint32_t{p[511]} << 24;
}

// Shared by the plain tests and the limit cases below; it adds the reading of both map copies to
// the reserved area fixture.
class HiffsTest : public ReservedAreaTest {
protected:
    // Both copies of socket k's map page, as the scheme hands them out.
    std::pair<Bytes, Bytes> Copies(BadBlockMgr* s, uint32_t copy1, int k, ImagePageInfo& w) {
        const Handed h1 = Pages(s, copy1, 0, w);
        // Copy 2 lies one logical block below copy 1, so callers pass only the block of copy 1.
        const Handed h2 = Pages(s, copy1 - 1, 0, w);
        EXPECT_EQ(h1.mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(h2.mode, BadBlockMgr::DATA_MODE_SET);
        // Returning an empty pair avoids reading through null and lets the caller's comparison
        // with a full page fail.
        if (h1.data[k] == nullptr || h2.data[k] == nullptr) return {};
        EXPECT_EQ(BufferBytes(h1.data[k]), kPageBytes);
        // The bytes are copied out of the scheme's buffers, so a result stays valid after the
        // manager is destroyed or its maps are rebuilt.
        return {Bytes(h1.data[k], h1.data[k] + kPageBytes), Bytes(h2.data[k], h2.data[k] + kPageBytes)};
    }
};

TEST_F(HiffsTest, WorkedExamples) {
    const auto p = Params();
    BadBlockMgr* s = BuildReady(kHiffs, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1024u);
    // The four sockets cover no bad block, one, two, and a bad first block of the area. Socket 3
    // therefore moves both maps up by one, to 1003 and 1004.
    Report(s, {{}, {5}, {5, 7}, {1002}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ImagePageInfo w{};
    // Logical copy 1 is block 1003, copy 2 block 1002.
    EXPECT_EQ(Translate(s, 1003), (std::vector<uint32_t>{1003, 1003, 1003, 1004}));
    // Copy 2 takes the lowest good block of the area and copy 1 the next one, so the physical
    // order matches the logical order.
    EXPECT_EQ(Translate(s, 1002), (std::vector<uint32_t>{1002, 1002, 1002, 1003}));
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{5, 1023, 1023, 5}));
    // Replacements run down from the device end in the order of the bad blocks: on socket 2, block
    // 5 takes 1023 and block 7 takes 1022.
    EXPECT_EQ(Translate(s, 7), (std::vector<uint32_t>{7, 7, 1022, 7}));
    EXPECT_EQ(Translate(s, 6), (std::vector<uint32_t>{6, 6, 6, 6}));

    // Keys are offsets from 1002: 1023 gives 21 and 1022 gives 20. Socket 3 needs no replacement
    // entry, because a bad block inside the area is only marked.
    const std::vector<std::map<uint32_t, HiffsEntry>> want = {
        {{0, kMapEntry}, {1, kMapEntry}},
        {{0, kMapEntry}, {1, kMapEntry}, {21, Replaces(5)}},
        {{0, kMapEntry}, {1, kMapEntry}, {21, Replaces(5)}, {20, Replaces(7)}},
        {{0, kBadEntry}, {1, kMapEntry}, {2, kMapEntry}},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto [c1, c2] = Copies(s, 1003, k, w);
        EXPECT_EQ(c1, MapPage(1, kMaxBad, want[k]));
        EXPECT_EQ(c2, MapPage(2, kMaxBad, want[k]));
        ASSERT_FALSE(c1.empty());
        // The copies differ in a single word, 0 in copy 1 and 1 in copy 2, and the checksum
        // carries that difference of one.
        EXPECT_EQ(Sum(c1.data()) + 1, Sum(c2.data()));
    }
    // Entry 21 of socket 1 is 05 00 00 00 at bytes 96-99.
    const auto [c1, c2] = Copies(s, 1003, 1, w);
    EXPECT_EQ(Bytes(c2.begin() + 96, c2.begin() + 100), (Bytes{0x05, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(HiffsTest, MapPageBytesOfAKnownCase) {
    // No bad blocks: the checksum of copy 2 by hand. Words: 5DB3C70E, 1, 0, 0, then
    // entries 0 and 1 (FC FF FF 00 = 00FFFFFC), 20 entries 00FFFFFF, 98 entries FFFFFFFF.
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {}, {}});
    s->BadBlocksReadNotify();
    ImagePageInfo w{};
    const auto [c1, c2] = Copies(s, 1003, 0, w);
    ASSERT_EQ(c2.size(), kPageBytes);
    // The counts add up to 120 entries: 2 maps, the other 20 blocks of the area, and 98 beyond it.
    // The sum is formed in 64 bits and cut to its low 32, giving 73B3C691 for copy 2.
    const uint64_t sum = 0x5DB3C70Eull + 1 + 2 * 0x00FFFFFCull + 20 * 0x00FFFFFFull + 98 * 0xFFFFFFFFull;
    EXPECT_EQ(Sum(c2.data()), static_cast<uint32_t>(sum));
    EXPECT_EQ(Sum(c1.data()), static_cast<uint32_t>(sum - 1));
    // The map with its checksum ends at byte 512; the rest of the page keeps the erased value.
    EXPECT_TRUE(std::all_of(c2.begin() + 512, c2.end(), [](uint8_t v) { return v == 0xFF; }));
}

TEST_F(HiffsTest, ReplacementsAreTheUnlistedBlocksFromTheTop) {
    // A fixed seed, so a failing round can be repeated with the same standard library.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        BadBlockMgr* s = BuildReady(kHiffs, Params());
        ASSERT_NE(s, nullptr);
        std::vector<std::set<uint32_t>> bad(4);
        for (auto& b : bad) {
            const uint32_t inArea = std::uniform_int_distribution<uint32_t>(0, 8)(rng);
            // The two counts together never exceed 20, so the area always has room. With 8 bad
            // blocks inside it and 12 outside, its 14 good blocks hold exactly two maps and 12
            // replacements, and the two directions never meet.
            const uint32_t inUser = std::uniform_int_distribution<uint32_t>(0, kMaxBad - inArea)(rng);
            // The range starts at 1: a bad block 0 would bring in the base class failure tested
            // further down.
            b = RandomBad(rng, inUser, {{1, kArea}});
            for (uint32_t x : RandomBad(rng, inArea, {{kArea, kDevBlocks}})) b.insert(x);
        }
        Report(s, bad);
        ASSERT_FALSE(s->BadBlocksReadNotify());
        ImagePageInfo w{};
        for (int k = 0; k < 4; ++k) {
            // The last argument gives the direction: false counts good blocks upward from the area
            // start, as for the maps, and true counts downward from the end, as for the
            // replacements.
            const uint32_t map2 = testsupport::KthUnlisted(kArea, kMaxBad + 2, bad[k], 0, false);
            const uint32_t map1 = testsupport::KthUnlisted(kArea, kMaxBad + 2, bad[k], 1, false);
            std::map<uint32_t, HiffsEntry> entries = {{map1 - kArea, kMapEntry}, {map2 - kArea, kMapEntry}};
            uint32_t rank = 0;
            // A set is walked in ascending order, so the lowest bad block below the area gets the
            // highest good block. Blocks inside the area must not advance rank, or the later
            // replacements would be expected too low.
            for (uint32_t b : bad[k]) {
                if (b >= kArea) {
                    entries[b - kArea] = kBadEntry;
                    if (b > 1003) {  // 1002, 1003 are the logical map copies
                        // A bad block in the area gets no replacement and translates to itself.
                        ASSERT_EQ(Translate(s, b)[k], b);
                    }
                    continue;
                }
                const uint32_t d = testsupport::KthUnlisted(kArea, kMaxBad + 2, bad[k], rank++, true);
                ASSERT_EQ(Translate(s, b)[k], d) << "socket " << k << " block " << b;
                entries[d - kArea] = Replaces(b);
            }
            ASSERT_EQ(Translate(s, 1003)[k], map1);
            ASSERT_EQ(Translate(s, 1002)[k], map2);
            const auto [c1, c2] = Copies(s, 1003, k, w);
            ASSERT_EQ(c1, MapPage(1, kMaxBad, entries));
            ASSERT_EQ(c2, MapPage(2, kMaxBad, entries));
        }
        DestroyAll();
        host.ClearLogs();
    }
}

// The logical map blocks are counted back from the end of the image, while the physical ones stay
// in the area at the device end. With 24 blocks the copies are logical 3 and 2 but still land on
// 1003 and 1002.
TEST_F(HiffsTest, MapCopiesFollowTheImageSizeAndOtherPagesAreTheImage) {
    const auto p = Params(24);
    BadBlockMgr* s = BuildReady(kHiffs, p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 24u);
    Report(s, {{1002}, {}, {}, {}});
    s->BadBlocksReadNotify();
    // Copy 1 is logical 24 - 21 = 3, copy 2 logical 2.
    EXPECT_EQ(Translate(s, 3), (std::vector<uint32_t>{1004, 1003, 1003, 1003}));
    EXPECT_EQ(Translate(s, 2), (std::vector<uint32_t>{1003, 1002, 1002, 1002}));
    ImagePageInfo w = Window(p, 24);
    const auto [c1, c2] = Copies(s, 3, 0, w);
    EXPECT_EQ(c1, MapPage(1, kMaxBad, {{0, kBadEntry}, {1, kMapEntry}, {2, kMapEntry}}));
    // Block 3 page 1 and block 2 page 63 show that only page 0 of a map block is replaced; the
    // other pages come from the image even there.
    for (auto [blk, page] : {std::pair<uint32_t, uint32_t>{3, 1}, {2, 63}, {0, 0}, {4, 0}, {23, 63}}) {
        const Handed h = Pages(s, blk, page, w);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << blk << "/" << page;
        EXPECT_EQ(h.data[0], ImagePage(blk, page)) << blk << "/" << page;
    }
    // The line names the logical blocks of the image, 3 and 2, not the physical ones.
    const std::string line =
        "The two sectors(#3, #2) of sector table are reserved as 'BBM map blocks' and there should be empty in "
        "your data file";
    std::string joined;
    // The log may cut a line anywhere, so the pieces are joined before searching.
    for (const auto& piece : host.EventLog()) joined += piece;
    EXPECT_NE(joined.find(line), std::string::npos) << joined;
}

TEST_F(HiffsTest, ReservationLineGoesThroughTheEventLogInPieces) {
    // The full-image line is 123 characters; the event log takes at most 85 at a time.
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    const std::string line =
        "The two sectors(#1003, #1002) of sector table are reserved as 'BBM map blocks' and there should be empty "
        "in your data file";
    // The size plus one counts one character beyond the quoted text. At 85 per piece, 123
    // characters need at least two pieces.
    EXPECT_EQ(line.size() + 1, 123u);
    std::string joined;
    for (const auto& piece : host.EventLog()) {
        EXPECT_LE(piece.size(), 85u) << piece;
        joined += piece;
    }
    EXPECT_NE(joined.find(line), std::string::npos) << joined;
    EXPECT_TRUE(host.Violations().empty());
}

TEST_F(HiffsTest, AreaIsDeselectedButTheMapCopies) {
    // Selections now stay pending until they are applied, so the two checks after the build show
    // that the scheme applies them itself.
    host.SetSelectImmediate(false);
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host.PendingSelections(), 0u);
    EXPECT_GE(host.SelectApplyCount(), 1);
    for (uint32_t b = 0; b < kDevBlocks; ++b) {
        // With a full image the logical map copies are 1003 and 1002, which lie inside the area
        // and must stay selected for their pages to be programmed. The selection queried with 0 is
        // left whole.
        ASSERT_EQ(host.Selected(1, b), b < kArea || b == 1002 || b == 1003) << b;
        ASSERT_TRUE(host.Selected(0, b)) << b;
    }
}

TEST_F(HiffsTest, AreaIsDeselectedWithASmallImage) {
    BadBlockMgr* s = BuildReady(kHiffs, Params(24));
    ASSERT_NE(s, nullptr);
    // With 24 blocks the map copies are logical 3 and 2, already below the area, so nothing inside
    // the area needs to stay selected.
    for (uint32_t b = 0; b < kDevBlocks; ++b) ASSERT_EQ(host.Selected(1, b), b < kArea) << b;
}

// ---- The limit ----

struct LimitRow {
    const char* name;
    uint32_t maxBad;
    bool error;
};
void PrintTo(const LimitRow& r, std::ostream* os) { *os << r.name; }
class HiffsLimit : public HiffsTest, public ::testing::WithParamInterface<LimitRow> {};

// The map has 120 entries and the area takes the allowed bad blocks plus two, so 118 is the
// largest limit it covers. Above that the error is reported, but the manager still translates and
// builds its maps, which must not be written past their last entry.
TEST_P(HiffsLimit, MoreThan118IsRefusedAndNoEntryPastTheMap) {
    const LimitRow& r = GetParam();
    auto p = Params();
    p.dwMaxBadBlks = r.maxBad;
    BadBlockMgr* s = BuildReady(kHiffs, p);
    ASSERT_NE(s, nullptr);
    const std::string logLine = "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #" +
                                std::to_string(r.maxBad);
    std::string joined;
    for (const auto& piece : host.EventLog()) joined += piece;
    EXPECT_EQ(joined.find(logLine) != std::string::npos, r.error) << joined;
    EXPECT_EQ(ErrorTexts(), r.error ? std::vector<std::string>{"553 Too many bad block allowed"} : std::vector<std::string>{});
    // Bad block 5 takes the device top; the map covers it only while the area has at
    // most 120 blocks.
    const uint32_t area = kDevBlocks - r.maxBad - 2;
    // The first block of the area is bad as well, so in every case the maps move to offsets 1 and
    // 2.
    Report(s, {{5, area}});
    s->BadBlocksReadNotify();
    EXPECT_EQ(Translate(s, 5)[0], 1023u);
    std::map<uint32_t, HiffsEntry> entries = {{0, kBadEntry}, {1, kMapEntry}, {2, kMapEntry}};
    // At limit 118 the area starts at 904 and block 1023 has offset 119, the last entry. At 119 it
    // starts at 903, the offset is 120, and the replacement goes unrecorded although block 5 is
    // still translated to 1023.
    if (1023 - area < 120) entries[1023 - area] = Replaces(5);
    ImagePageInfo w{};
    // One above the area start, the same distance from the device end as 1003 is with the usual
    // limit of 20.
    const uint32_t copy1 = kDevBlocks - r.maxBad - 1;
    const auto [c1, c2] = Copies(s, copy1, 0, w);
    EXPECT_EQ(c2, MapPage(2, r.maxBad, entries));
    ExpectNoBufferLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, HiffsLimit,
                         ::testing::Values(LimitRow{"Limit20", 20, false}, LimitRow{"Limit118", 118, false},
                                           LimitRow{"Limit119", 119, true}, LimitRow{"Limit130", 130, true}),
                         [](const ::testing::TestParamInfo<LimitRow>& i) { return std::string(i.param.name); });

// ---- Power-up, buffers, lines ----

TEST_F(HiffsTest, BaseFailureThatStopsLeavesTheMapsUnbuilt) {
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{0, 5}});
    // Answering the failure report with 0 makes BadBlocksReadNotify return true, and the maps must
    // then be left alone. The pages are still handed out, filled with FF.
    host.SetFailReportAnswer(0);
    EXPECT_TRUE(s->BadBlocksReadNotify());
    ImagePageInfo w{};
    const auto [c1, c2] = Copies(s, 1003, 0, w);
    EXPECT_EQ(c1, Bytes(kPageBytes, 0xFF));
}

TEST_F(HiffsTest, MapsFollowEachScan) {
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{5, 7}});
    s->BadBlocksReadNotify();
    s->NewDevicesNotify();
    // In the first scan block 5 held 1023 and block 7 held 1022. Now 7 moves up to 1023 and 5 is
    // good again, so a map or list kept from the first scan would show up in entries 20 and 21.
    Report(s, {{7}});
    s->BadBlocksReadNotify();
    ImagePageInfo w{};
    EXPECT_EQ(Copies(s, 1003, 0, w).second, MapPage(2, kMaxBad, {{0, kMapEntry}, {1, kMapEntry}, {21, Replaces(7)}}));
    EXPECT_EQ(Translate(s, 5)[0], 5u);
    EXPECT_EQ(Translate(s, 7)[0], 1023u);
}

TEST_F(HiffsTest, FailedAllocationIsReportedAndNoPageHandedOut) {
    BadBlockMgr* s = Build(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    // Has to be set between Build and Initialize, which is why the test does not use BuildReady.
    host.FailAllocAfter(7);  // lists, scratch and two of the copy-1 pages
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 No Enough memory allocated\n"});
    // Memory is available again from here, yet the scheme must go on handing out no pages after
    // the failed Initialize.
    host.ClearAllocFailures();
    s->NewDevicesNotify();
    Report(s, {{5}});
    s->BadBlocksReadNotify();
    ImagePageInfo w{};
    for (uint32_t blk : {1003u, 1002u}) {
        const Handed h = Pages(s, blk, 0, w);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
        // Socket 0 did get its copy 1 page before the failure, but a partial set counts as none,
        // so its pointer is null like that of socket 2, which got no page.
        EXPECT_EQ(h.data[0], nullptr);
        EXPECT_EQ(h.data[2], nullptr);
    }
    ExpectNoBufferLeft();
}

TEST_F(HiffsTest, LinesAndBuffers) {
    SimProgrammer::ClearConsole();
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    // Five buffers for the lists and scratch, plus one page for each of the four sockets and two
    // copies.
    EXPECT_EQ(host.LiveBuffers().size(), 5u + 8u);
    s->Initialize();
    // Initialize may run again on the same manager, and the number of live buffers must not grow.
    EXPECT_EQ(host.LiveBuffers().size(), 5u + 8u);
    Report(s, {{}, {1002}});
    s->BadBlocksReadNotify();
    const std::string c = Console();
    EXPECT_NE(c.find("BBMgr_TD_HIFFS: ctor\n"), std::string::npos) << c;
    EXPECT_NE(c.find("BBMgr_TD_HIFFS::Initialize()\n"), std::string::npos) << c;
    // The numbers are hexadecimal: 0x3EB is 1003. Socket 1 has 1002 bad, so its copies move to
    // 0x3EC (1004) and 0x3EB (1003).
    EXPECT_NE(c.find("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x3EB, 0x3EC, 0x3EB, 0x3EB\n"), std::string::npos) << c;
    EXPECT_NE(c.find("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x3EA, 0x3EB, 0x3EA, 0x3EA\n"), std::string::npos) << c;
    // Cleared first, so the destructor line below can only come from ExpectNoBufferLeft, which
    // destroys the manager; s must not be used after it.
    SimProgrammer::ClearConsole();
    ExpectNoBufferLeft();
    EXPECT_NE(Console().find("BBMgr_TD_HIFFS: dtor\n"), std::string::npos) << Console();
}

}  // namespace

namespace {

TEST_F(HiffsTest, NoDataArrayIsTheBaseAssertion) {
    BadBlockMgr* s = BuildReady(kHiffs, Params());
    ASSERT_NE(s, nullptr);
    ImagePageInfo w{};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    // Block 1003 page 0 is a map page, which the scheme fills itself, so this shows that a null
    // array is caught on that path too, with a single report and no write through the pointer.
    s->PageDataGet(1003, 0, mode, nullptr, w);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"32 assert failed: data != NULL"});
}

}  // namespace
