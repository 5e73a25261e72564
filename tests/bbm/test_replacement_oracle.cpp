// The replacement oracle on hand-worked areas: the walks of the reserved-area schemes are
// checked against it, so it is checked here against cases counted by hand.
#include <gtest/gtest.h>

#include "tests/support/ReplacementOracle.h"

using testsupport::KthUnlisted;
using testsupport::kNoReplacement;

TEST(ReplacementOracle, CountsUnlistedBlocksFromEitherEnd) {
    const std::set<uint32_t> bad = {10, 12, 19};
    // Area 10..19 upward: 11 13 14 15 16 17 18.
    EXPECT_EQ(KthUnlisted(10, 10, bad, 0, false), 11u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 1, false), 13u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 6, false), 18u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 7, false), kNoReplacement);
    // Downward: 18 17 16 15 14 13 11.
    EXPECT_EQ(KthUnlisted(10, 10, bad, 0, true), 18u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 5, true), 13u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 6, true), 11u);
    EXPECT_EQ(KthUnlisted(10, 10, bad, 7, true), kNoReplacement);
}

TEST(ReplacementOracle, EmptyAndTopOfTheNumbers) {
    EXPECT_EQ(KthUnlisted(5, 0, {}, 0, false), kNoReplacement);
    EXPECT_EQ(KthUnlisted(0xFFFFFFFDu, 2, {0xFFFFFFFEu}, 0, true), 0xFFFFFFFDu);
    EXPECT_EQ(KthUnlisted(1020, 4, {1023}, 0, true), 1022u);
}
