// What every scheme shares beyond the base class: settings probed by name (lists that end
// at the first missing name), page buffers as 16-bit bus words, and block selections
// that are applied before the scheme hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "bbm/SectorSelection.h"
#include "include/BusWords.h"

using namespace bbmtest;

namespace {

class SchemeHelpers : public BbmTest {
protected:
    PlainScheme* Scheme() { return Ready<PlainScheme>(Params()); }
    bool Queried(const std::string& name) const {
        const auto q = host.QueriedSettings();
        return std::find(q.begin(), q.end(), name) != q.end();
    }
};

TEST_F(SchemeHelpers, PresenceProbeAnswersWithoutAReport) {
    PlainScheme* s = Scheme();
    ASSERT_NE(s, nullptr);
    host.SetSetting("Partition 0 Size", 0);
    uint32_t v = 77;
    EXPECT_TRUE(s->SettingPresent("Partition 0 Size", &v));
    EXPECT_EQ(v, 0u);  // present with the value 0
    v = 77;
    EXPECT_FALSE(s->SettingPresent("Partition 1 Size", &v));
    EXPECT_EQ(v, 77u);
    EXPECT_FALSE(s->SettingPresent(nullptr, &v));
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
}

TEST_F(SchemeHelpers, ListEndsAtTheFirstMissingName) {
    PlainScheme* s = Scheme();
    ASSERT_NE(s, nullptr);
    host.SetSetting("Part1 Blocks", 10);
    host.SetSetting("Part2 Blocks", 0);
    host.SetSetting("Part3 Blocks", 30);
    host.SetSetting("Part5 Blocks", 50);  // after the gap: not part of the list
    std::vector<std::pair<uint32_t, uint32_t>> got;
    const uint32_t n = s->SettingListRead("Part%u Blocks", 1, 31, [&](uint32_t i, uint32_t v) { got.emplace_back(i, v); });
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}, {1, 0}, {2, 30}}));
    EXPECT_TRUE(Queried("Part4 Blocks"));
    EXPECT_FALSE(Queried("Part5 Blocks"));
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();

    // At most maxEntries are read, and a list without its first name is empty.
    got.clear();
    EXPECT_EQ(s->SettingListRead("Part%u Blocks", 1, 2, [&](uint32_t i, uint32_t v) { got.emplace_back(i, v); }), 2u);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(s->SettingListRead("Part%u Blocks", 0, 31, [](uint32_t, uint32_t) {}), 0u);
}

TEST(BusWords, SixteenBitWordsStandBigEndianInTheBuffer) {
    const unsigned char page[6] = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF};
    EXPECT_EQ(BusWordGet(page, 0, 16), 0x1234);
    EXPECT_EQ(BusWordGet(page, 1, 16), 0xABCD);
    EXPECT_EQ(BusWordGet(page, 2, 16), 0x00FF);
    // An 8-bit bus: a word is a byte.
    EXPECT_EQ(BusWordGet(page, 1, 8), 0x34);
    EXPECT_EQ(BusWordGet(page, 5, 8), 0xFF);

    uint16_t words[3] = {};
    BusWordsFromBuffer(page, words, 3, 16);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[2], 0x00FF);

    const uint16_t out[2] = {0xBEEF, 0x0102};
    unsigned char buf[4] = {0, 0, 0, 0};
    BusWordsToBuffer(out, buf, 2, 16);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{0xBE, 0xEF, 0x01, 0x02}));
    unsigned char narrow[2] = {0, 0};
    BusWordsToBuffer(out, narrow, 2, 8);
    EXPECT_EQ(std::vector<unsigned char>(narrow, narrow + 2), (std::vector<unsigned char>{0xEF, 0x02}));
    BusWordPut(buf, 1, 0x7F80, 16);
    EXPECT_EQ(buf[2], 0x7F);
    EXPECT_EQ(buf[3], 0x80);
}

TEST_F(SchemeHelpers, SelectionChangesAreAppliedBeforeTheSchemeHandsBack) {
    // A host that stages selections until they are applied.
    host.SetSelectImmediate(false);
    {
        SectorSelection sel(&host);
        sel.Set(1, 98, false);
        sel.Set(1, 99, false);
        sel.Set(0, 99, false);
        EXPECT_EQ(host.PendingSelections(), 3u);
        EXPECT_EQ(host.SelectApplyCount(), 0);
        EXPECT_TRUE(host.Selected(1, 98));
    }
    EXPECT_EQ(host.SelectApplyCount(), 1);
    EXPECT_EQ(host.PendingSelections(), 0u);
    EXPECT_FALSE(host.Selected(1, 98));
    EXPECT_FALSE(host.Selected(1, 99));
    EXPECT_FALSE(host.Selected(0, 99));
    EXPECT_TRUE(host.Selected(1, 97));

    // An explicit apply is not repeated at the end; no change, no apply.
    {
        SectorSelection sel(&host);
        sel.Set(1, 98, true);
        sel.Apply();
        EXPECT_EQ(host.SelectApplyCount(), 2);
    }
    { SectorSelection none(&host); }
    EXPECT_EQ(host.SelectApplyCount(), 2);
    EXPECT_TRUE(host.Selected(1, 98));
    EXPECT_TRUE(host.Violations().empty());
}

// An error report returns to its caller, which goes on: a required setting that is
// missing is reported, and the scheme keeps its preset and carries on.
TEST_F(SchemeHelpers, ErrorReportReturnsAndTheCallerGoesOn) {
    PlainScheme* s = Scheme();
    ASSERT_NE(s, nullptr);
    host.SetSetting("Second", 2);
    uint32_t first = 11;
    uint32_t second = 0;
    EXPECT_EQ(s->SFValueGetPrivate("First", &first, 7, "BBMgr_Test"), 0);
    EXPECT_EQ(s->SFValueGetPrivate("Second", &second, 8, "BBMgr_Test"), 1);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 2u);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].text, "Missing parameter: First");
    EXPECT_EQ(host.Errors()[0].line, 7);
}

}  // namespace
