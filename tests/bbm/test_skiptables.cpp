// The skip table layouts at the scheme's interface: the refusals of bad settings and
// geometries (each reported once, nothing handed out after it), the block count that
// leaves the marker block room, block 0 pinned, and the mid-page mark compare data.
#include <map>

#include "SkipSchemeUtil.h"
#include "bbm/BlockBitmap.h"
#include "schemes/skiptables/MarkerBlockSkip.h"

using namespace bbmtest;

namespace {

// ---- Refusals ----

struct RefusalRow {
    const char* name;
    uint32_t id;
    std::map<std::string, uint32_t> settings;
    uint32_t maxBad;
    // Main area in bytes whatever the bus width; the test passes it on in words, so 2048 bytes
    // become 2048 * 8 / 16 = 1024 words on a 16-bit bus.
    uint32_t mainBytes;
    uint8_t busWidth;
    std::vector<std::string> errors;  // nothing: accepted
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class Refusals : public SkipSchemeTest, public ::testing::WithParamInterface<RefusalRow> {};

// Compares the whole list of error texts, so a refusal reported twice fails just as a missing one
// does. It uses Build and calls Initialize itself, and reads the errors only after both steps, so
// a refusal raised in either one is counted.
TEST_P(Refusals, ReportedOnce) {
    const RefusalRow& r = GetParam();
    // Settings go into the host before Build, so they are in place whether the scheme reads them
    // while it is constructed or in Initialize.
    for (const auto& [name, value] : r.settings) host.SetSetting(name, value);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(kDevBlocks, r.mainBytes * 8 / r.busWidth, r.busWidth);
    p.dwMaxBadBlks = r.maxBad;
    BadBlockMgr* s = Build(r.id, p);
    // A refused configuration still yields a manager object; the refusal shows only in the error
    // list.
    ASSERT_NE(s, nullptr);
    s->Initialize();
    EXPECT_EQ(ErrorTexts(), r.errors);
}

const std::vector<std::string> kPos = {"553 Unexpected setting for BB: mark position"};
const std::vector<std::string> kMax = {"553 Unexpected setting for BB: max allowed"};

// The limits are tested from both sides: mark position 31 passes and 32 is refused, a list of 528
// passes and 529 is refused, 1019 passes and 1020 is refused. The 0xf2 row combines two values
// that 0xee refuses and expects no error. The 16-bit row expects the bus width error alone, with
// no second report about the page.
INSTANTIATE_TEST_SUITE_P(
    Schemes, Refusals,
    ::testing::Values(
        RefusalRow{"Mtk6516MarkPositionDefault", 0xee, {}, 20, 2048, 8, {}},
        RefusalRow{"Mtk6516MarkPositionLastSpareByte", 0xee, {{"BB: mark position", 31}}, 20, 2048, 8, {}},
        RefusalRow{"Mtk6516MarkPositionPastThePage", 0xee, {{"BB: mark position", 32}}, 20, 2048, 8, kPos},
        RefusalRow{"Mtk6516MarkPositionHuge", 0xee, {{"BB: mark position", 0x7FFFFFFF}}, 20, 2048, 8, kPos},
        RefusalRow{"Mtk6516ListFillsThePage", 0xee, {}, 528, 2048, 8, {}},
        RefusalRow{"Mtk6516ListPastThePage", 0xee, {}, 529, 2048, 8, kMax},
        // The Reed-Solomon layout writes no mark and no list.
        RefusalRow{"ReedSolomonMarkPositionUnused", 0xf2, {{"BB: mark position", 32}}, 529, 2048, 8, {}},
        RefusalRow{"HccListFull", 0xa6, {}, 1019, 2048, 8, {}},
        RefusalRow{"HccListPastTheTable", 0xa6, {}, 1020, 2048, 8, kMax},
        RefusalRow{"Mtk8636SixteenBit", 0x122, {}, 20, 2048, 16, {"553 Current only support 8 bit device."}},
        RefusalRow{"Mtk8636SmallPage", 0x122, {}, 20, 512, 8, {"553 Current only support 2048+64 8bit."}},
        RefusalRow{"Mtk8636Accepted", 0x122, {}, 20, 2048, 8, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The mark position ----

struct MarkPosRow {
    const char* name;
    uint32_t id;
    // nullopt leaves the setting out of the host altogether, which is a different case from
    // storing the default value.
    std::optional<uint32_t> setting;
    uint32_t position;
};
void PrintTo(const MarkPosRow& r, std::ostream* os) { *os << r.name; }

class MarkPosition : public SkipSchemeTest, public ::testing::WithParamInterface<MarkPosRow> {};

// A stored 0x0FFFFFFF must act like a missing setting: 0xee falls back to 24 and reports nothing,
// although the number is far above the last accepted position, 31. A default check placed after
// the range check would break this row.
TEST_P(MarkPosition, AbsentOrDefaultValueGivesTheDefault) {
    const MarkPosRow& r = GetParam();
    if (r.setting) host.SetSetting("BB: mark position", *r.setting);
    // The cast gives null both for a failed build and for a scheme of another class, so the
    // assertion below covers both.
    auto* s = dynamic_cast<MarkerBlockSkip*>(BuildReady(r.id, Params()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->MarkPosition(), r.position);
    EXPECT_TRUE(host.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkPosition,
                         ::testing::Values(MarkPosRow{"Mtk6516Absent", 0xee, std::nullopt, 24},
                                           MarkPosRow{"Mtk6516DefaultValue", 0xee, 0x0FFFFFFF, 24},
                                           MarkPosRow{"Mtk6516Given", 0xee, 3, 3},
                                           MarkPosRow{"ReedSolomonAbsent", 0xf2, std::nullopt, 0},
                                           MarkPosRow{"ReedSolomonDefaultValue", 0xf2, 0x0FFFFFFF, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The marker block's room ----

class MarkerRoom : public SkipSchemeTest, public ::testing::WithParamInterface<uint32_t> {};

// With the allowed 20 bad blocks below it, every logical block is placed inside the
// device and (MTK6516) the data never reaches the marker block's physical block.
TEST_P(MarkerRoom, TwentyBadBlocksLeaveTheExtraBlockInsideTheDevice) {
    auto* s = dynamic_cast<MarkerBlockSkip*>(BuildReady(GetParam(), Params()));
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> bad;
    // Twenty blocks, 10, 50, 90 and so on up to 770: the full allowance, all below the marker
    // block, so logical blocks above the last one are shifted by the full 20.
    for (uint32_t i = 0; i < 20; ++i) bad.insert(10 + 40 * i);
    Report(s, {bad});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);  // min(1024, 1024 - 20 - 1) + 1
    EXPECT_EQ(s->MarkerBlock(), 1003u);
    // The list in the form SkipReference takes; it works out the expected block independently of
    // the scheme. Logical 9 stays at 9, 10 moves to 11, and 49 moves to 51 because block 50 is bad
    // too.
    std::multiset<uint32_t> listed(bad.begin(), bad.end());
    for (uint32_t L = 0; L < s->NumBlocksProgGet(); ++L) {
        uint32_t phys[4];
        s->BlockNumTranslate(L, phys);
        // The marker block is the last logical block, 1003, and sits in the last physical block:
        // 1003 + 20 = 1023. For 0xee it is checked apart from the data blocks, while for 0xf2 it
        // goes through the same skip reference as the others.
        if (GetParam() == 0xee && L == 1003) {
            EXPECT_EQ(phys[0], 1023u);
            continue;
        }
        ASSERT_EQ(phys[0], SkipReference(L, 0, listed)) << L;
        if (GetParam() == 0xee) {
            // The highest data block, logical 1002, lands on 1002 + 20 = 1022, one short of the
            // marker. One more logical data block would overwrite it.
            ASSERT_LT(phys[0], 1023u) << L;
        }
    }
    EXPECT_EQ(ErrorCount(ERR_OUT_OF_BLOCKS), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkerRoom, ::testing::Values(0xeeu, 0xf2u),
                         [](const auto& info) { return IdName(info.param); });

// ---- Block 0 pinned ----

struct PinRow {
    const char* name;
    uint32_t id;
    bool pinned;
};
void PrintTo(const PinRow& r, std::ostream* os) { *os << r.name; }

class BlockZero : public SkipSchemeTest, public ::testing::WithParamInterface<PinRow> {};

// Pinning affects logical block 0 alone. On socket 1, whose block 0 is bad, a pinned scheme keeps
// 0 at 0, yet the bad block still shifts the rest, so logical 1 goes to 2 with or without the pin.
TEST_P(BlockZero, BadBlockZeroAndBadBlockFive) {
    const PinRow& r = GetParam();
    BadBlockMgr* s = BuildReady(r.id, Params());
    ASSERT_NE(s, nullptr);
    Report(s, {{5}, {0}, {}, {}});
    uint32_t phys[4];
    s->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[1], r.pinned ? 0u : 1u);
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[1], 2u);
    s->BlockNumTranslate(5, phys);
    // Socket 0 skips its bad block 5 while socket 2, with an empty list, stays at 5: each socket
    // is translated from its own list.
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[2], 5u);
    EXPECT_EQ(s->NeedBBMStyleErase(), r.id == 0xfe ? 1 : 0);
}

TEST_P(BlockZero, OneBadBlockTooManyIsCutAndFails) {
    const PinRow& r = GetParam();
    BadBlockMgr* s = BuildReady(r.id, Params());
    ASSERT_NE(s, nullptr);
    std::set<uint32_t> bad;
    // Blocks 100 to 120, one more than the 20 allowed.
    for (uint32_t i = 0; i < 21; ++i) bad.insert(100 + i);
    Report(s, {bad});
    s->BadBlocksReadNotify();
    EXPECT_EQ(s->m_usBadBlkFound[0], 20u);
    ASSERT_EQ(host.FailReports().size(), 1u);
    // Bit 0 alone: only the first socket has too many bad blocks.
    EXPECT_EQ(host.FailReports()[0].mask, 0x1);
    uint32_t phys[4];
    s->BlockNumTranslate(150, phys);  // only the first 20 entries count
    // Entries 100 to 119 shift block 150 by 20. Had the dropped entry 120 counted as well, the
    // result would be 171.
    EXPECT_EQ(phys[0], 170u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, BlockZero,
                         ::testing::Values(PinRow{"CheckImageEcc", 0xfe, true}, PinRow{"Omap4Fx7500", 0xe4, true},
                                           PinRow{"Bch24Ec", 0xfb, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Mid-page marks ----

class MidPageMarks : public SkipSchemeTest {};

TEST_F(MidPageMarks, TheMarkWordsCompareTheirLowByteAndNothingElseCounts) {
    BadBlockMgr* s = BuildReady(0x122, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
    EXPECT_EQ(s->BB_MarkGetNumPages(3), 2);
    // Both arrays start at zero and page at -1, values the checks below reject, so an output the
    // query leaves unwritten is noticed.
    std::vector<uint16_t> expected(kPageBytes, 0), mask(kPageBytes, 0);
    int page = -1;
    EXPECT_EQ(s->BB_MarkQueryPage(1, 3, page, expected.data(), mask.data()), 1);
    EXPECT_EQ(page, 1);
    for (uint32_t w = 0; w < kPageBytes; ++w) {
        // A clear mask bit means the bit is compared. The two mark words leave only their low byte
        // open to comparison, and the other words are masked out completely.
        const bool markWord = w == 1024 || w == 1025;
        ASSERT_EQ(mask[w], markWord ? 0xFF00 : 0xFFFF) << w;
        ASSERT_EQ(expected[w] & 0x00FF, 0x00FF) << w;  // the erased byte matches
    }
}

TEST_F(MidPageMarks, OnlyActiveSocketsGetABit) {
    BadBlockMgr* s = BuildReady(0x122, Params());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    // The socket is removed after BB_InitialHandleBBMark, so its bit can be dropped only if
    // presence is looked up later than that call.
    host.SetSocketPresent(1, false);  // socket index 3
    std::vector<uint16_t> result(kPageBytes, 0x0F);  // every word differs on every socket
    result[1024] = 0x0A;                            // indices 1 and 3 at the first mark word
    result[1025] = 0x0C;                            // indices 2 and 3 at the second
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, result.data()), 0);
    // The 0xEE filling shows that the table is really written: block 6, which was never analysed,
    // must come back as 0.
    std::vector<unsigned char> table(kDevBlocks, 0xEE);
    EXPECT_TRUE(s->BB_GetBadBlockInfo(table.data()));
    // The two mark words are combined, 0x0A | 0x0C = 0x0E, and absent index 3 is removed, leaving
    // 0x06. Index 0 differs only outside the mark words and so stays good.
    EXPECT_EQ(table[7], 0x06);
    EXPECT_EQ(table[6], 0x00);
}

}  // namespace

namespace {

// ---- The two-bit block bitmap ----

TEST(BlockBitmap, WriterClearsAPairAndReaderTakesOnlyZeroZeroAsBad) {
    // Four blocks share a byte, two bits each, so three bytes hold blocks 0 to 11. All bits set
    // means every block is good.
    uint8_t table[3] = {0xFF, 0xFF, 0xFF};
    // BitmapMarkBad returns the changed byte and the caller stores it, so the index from
    // BitmapByte is needed for both the read and the write.
    for (uint32_t b : {0u, 5u, 11u}) table[bbm::BitmapByte(b)] = bbm::BitmapMarkBad(table[bbm::BitmapByte(b)], b);
    // By hand: block 0 bits 0-1, block 5 bits 2-3 of byte 1, block 11 bits 6-7 of byte 2.
    EXPECT_EQ(table[0], 0xFC);
    EXPECT_EQ(table[1], 0xF3);
    EXPECT_EQ(table[2], 0x3F);
    // Checks all twelve blocks, so a mark that spills into a neighbouring pair of the same byte is
    // caught.
    for (uint32_t b = 0; b < 12; ++b)
        EXPECT_EQ(bbm::BitmapIsBad(table[bbm::BitmapByte(b)], b), b == 0 || b == 5 || b == 11) << b;
    // 01 and 10 read good.
    EXPECT_FALSE(bbm::BitmapIsBad(0x01, 0));
    // Block 1 owns bits 2-3: 0x08 holds the pair 10, and 0xF3 on the next line holds 00.
    EXPECT_FALSE(bbm::BitmapIsBad(0x08, 1));
    EXPECT_TRUE(bbm::BitmapIsBad(0xF3, 1));
}

}  // namespace
