// The search down from the top of the device: the (r + 1)-th highest good block, over a
// list and over a socket's listed bad blocks, against the good blocks sorted here.
#include "bbm/GoodBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <vector>

#include "BbmFixture.h"
#include "support/CaseName.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kNone = BadBlockMgr::kNoBlock;

// The good blocks below devBlocks, highest first.
std::vector<uint32_t> GoodFromTheTop(const std::vector<uint32_t>& listed, uint32_t devBlocks) {
    const std::set<uint32_t> bad(listed.begin(), listed.end());
    std::vector<uint32_t> good;
    for (uint32_t b = devBlocks; b-- > 0;)
        if (bad.count(b) == 0) good.push_back(b);
    return good;
}

struct HighCase {
    const char* name;
    std::vector<uint32_t> listed;  // any order
    uint32_t devBlocks;
};
void PrintTo(const HighCase& c, std::ostream* os) { *os << c.name; }

class NthHighestGoodCases : public ::testing::TestWithParam<HighCase> {};

}  // namespace

TEST_P(NthHighestGoodCases, IsTheSortedGoodBlocksFromTheTop) {
    const HighCase& c = GetParam();
    std::vector<uint32_t> sorted = c.listed;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<uint32_t> good = GoodFromTheTop(c.listed, c.devBlocks);
    for (uint32_t r = 0; r < c.devBlocks + 2; ++r) {
        const uint32_t want = r < good.size() ? good[r] : kNone;
        EXPECT_EQ(NthHighestGood(sorted.data(), uint32_t(sorted.size()), c.devBlocks, r), want) << "rank " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NthHighestGoodCases,
    ::testing::Values(HighCase{"NoBadBlocks", {}, 16},
                      HighCase{"LastBlockBad", {15}, 16},
                      HighCase{"TopRunAndDuplicates", {15, 14, 14, 12, 13, 3}, 16},
                      HighCase{"BadBlockBelowTheTopRun", {13, 11}, 16},
                      HighCase{"EntriesPastTheDeviceIgnored", {16, 40, 15}, 16},
                      HighCase{"BlockZeroBad", {0, 1, 7}, 8},
                      HighCase{"EveryBlockBad", {0, 1, 2, 3}, 4},
                      HighCase{"NoDevice", {}, 0}),
    testsupport::PrintedName{});

TEST(NthHighestGood, NullListIsNoBadBlocks) {
    EXPECT_EQ(NthHighestGood(nullptr, 0, 1024, 0), 1023u);
    EXPECT_EQ(NthHighestGood(nullptr, 0, 1024, 3), 1020u);
    EXPECT_EQ(NthHighestGood(nullptr, 0, 1024, 1024), kNone);
}

class NthHighestGoodOfSocket : public BbmTest {};

// Per socket, over the scheme's lists: the table blocks of a socket whose last block is
// bad go one block down, and every socket has its own answer.
TEST_F(NthHighestGoodOfSocket, UsesThatSocketsList) {
    auto* s = Ready<PlainScheme>(Params());
    ASSERT_NE(s, nullptr);
    s->ReportBadBlock(0x1, 1023);
    s->ReportBadBlock(0x2, 1021);
    s->ReportBadBlock(0x2, 1022);
    s->ReportBadBlock(0x2, 5);
    s->ReportBadBlock(0x8, 1000);
    const std::vector<std::vector<uint32_t>> listed = {{1023}, {1021, 1022, 5}, {}, {1000}};
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint32_t> good = GoodFromTheTop(listed[size_t(k)], kDevBlocks);
        for (uint32_t r = 0; r < 30; ++r) EXPECT_EQ(NthHighestGood(*s, k, r), good[r]) << "socket " << k << " rank " << r;
    }
    EXPECT_EQ(NthHighestGood(*s, 0, 0), 1022u);
    EXPECT_EQ(NthHighestGood(*s, 0, 1), 1021u);
    EXPECT_EQ(NthHighestGood(*s, 1, 0), 1023u);
    EXPECT_EQ(NthHighestGood(*s, 1, 1), 1020u);
    EXPECT_TRUE(host.Errors().empty());
}
