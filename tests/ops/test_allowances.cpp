// Verify allowances beyond the one-page setting: the scheme's page and block
// allowances, counters that run out and stay at 0 (never wrap), "Verify Level" on the
// batch path, and what the word path does with an allowance it cannot count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpsRig.h"
#include "schemes/skip/BBMgr_Skip.h"

using namespace opstest;

namespace {

constexpr uint32_t kAllowanceSchemeId = 0x7F03;
constexpr uint32_t kNoLimit = BadBlockMgr::kNoLimit;
constexpr uint32_t kPasses = 0xFFFFFFFFu;  // no failing page

// The skip layout with the page and block allowances a test chooses.
class AllowanceScheme : public BBMgr_Skip {
public:
    static inline uint32_t pageAllowance = kNoLimit;
    static inline uint32_t blockAllowance = kNoLimit;
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* p) { return PlaceScheme<AllowanceScheme>(p, 0); }
    explicit AllowanceScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    uint32_t ErrorBitsAllowedPerPage(uint32_t) override { return pageAllowance; }
    uint32_t TotallyErrorBitsAllowedInBlock(uint32_t) override { return blockAllowance; }
};

}  // namespace

BB_REGISTER_SCHEME(AllowanceScheme, "Test allowances", kAllowanceSchemeId, "..\\test_allowances");

namespace {

struct Flip {
    uint32_t logical, page, offset;
    uint8_t bits;
};
struct AllowanceCase {
    const char* name;
    uint16_t fpga;
    uint32_t setting;  // "Error bits allowed in one page"
    uint32_t schemePage, schemeBlock;
    std::vector<Flip> flips;  // on host socket 2
    // Expected failing page (logical << 12 | page), or kPasses.
    uint32_t failAddress;
    uint32_t blockLeftAfter;  // socket's block counter after the verify (batch path)
};
void PrintTo(const AllowanceCase& c, std::ostream* os) { *os << c.name; }

const AllowanceCase kCases[] = {
    // The smaller of the setting and the scheme's page allowance counts.
    {"WordSchemePageAllowanceIsSmaller", kWordFpga, 2, 1, kNoLimit, {{1, 3, 9, 0x03}}, (1u << 12) | 3u, kNoLimit},
    {"BatchSchemePageAllowanceIsSmaller", kBatchFpga, 2, 1, kNoLimit, {{1, 3, 9, 0x03}}, (1u << 12) | 3u, kNoLimit},
    {"WordSchemePageAllowanceOneBit", kWordFpga, 2, 1, kNoLimit, {{1, 3, 9, 0x01}}, kPasses, kNoLimit},
    {"BatchSettingIsSmaller", kBatchFpga, 1, 3, kNoLimit, {{1, 3, 9, 0x03}}, (1u << 12) | 3u, kNoLimit},
    // (The block cases flip bits in the last image block, so that its counter is the
    // one left after the verify.)
    // Three bits on one page, four allowed on the page, two in the block: the block
    // allowance fails it and the counter ends at 0 rather than wrapping.
    {"BatchBlockAllowanceExceededOnOnePage", kBatchFpga, 4, kNoLimit, 2, {{3, 5, 100, 0x07}}, (3u << 12) | 5u, 0},
    // Two pages of one block: 2 bits use up the block, 1 more fails; the counter stays 0.
    {"BatchBlockCounterStaysAtZero", kBatchFpga, 4, kNoLimit, 2, {{3, 5, 100, 0x03}, {3, 6, 100, 0x01}},
     (3u << 12) | 6u, 0},
    // Each block starts with its own allowance again.
    {"BatchNextBlockGetsItsOwnAllowance", kBatchFpga, 4, kNoLimit, 2, {{2, 5, 100, 0x03}, {3, 6, 100, 0x03}},
     kPasses, 0},
    // Without a block allowance the counter stays "no limit".
    {"BatchNoBlockAllowance", kBatchFpga, 4, kNoLimit, kNoLimit, {{3, 5, 100, 0x07}}, kPasses, kNoLimit},
};

class Allowances : public ::testing::TestWithParam<AllowanceCase> {};

TEST_P(Allowances, SocketFailsAtTheFirstPageBeyondAnAllowance) {
    const AllowanceCase& c = GetParam();
    AllowanceScheme::pageAllowance = c.schemePage;
    AllowanceScheme::blockAllowance = c.schemeBlock;
    OpsRig rig(c.fpga);
    rig.host().SetSetting("Bad block handling type", kAllowanceSchemeId);
    rig.host().SetSetting("Error bits allowed in one page", c.setting);
    rig.MarkBad(2, {1});
    rig.SetImage(MakeImage(4));
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    for (const Flip& f : c.flips) rig.nand(2).AddReadFlip(NthGoodBlock(f.logical, rig.BadOf(2)), f.page, f.offset, f.bits);
    EXPECT_EQ(rig.Verify(), 0);
    const auto reports = rig.host().FailReports();
    if (c.failAddress == kPasses) {
        EXPECT_TRUE(reports.empty()) << std::hex << reports.front().address;
    } else {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::DEV_OP_VERIFY);
        EXPECT_EQ(reports[0].mask, OpsRig::MaskOf(2));
        EXPECT_EQ(reports[0].address, c.failAddress) << std::hex << reports[0].address;
    }
    if (c.fpga == kBatchFpga) {
        EXPECT_EQ(rig.engine->m_pdwErrorBitsAllowLeftInBlock[4 - 2], c.blockLeftAfter);
    }
    AllowanceScheme::pageAllowance = kNoLimit;
    AllowanceScheme::blockAllowance = kNoLimit;
}

INSTANTIATE_TEST_SUITE_P(Cases, Allowances, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AllowanceCase>& i) { return std::string(i.param.name); });

// The word path cannot count a block allowance: it says so (error 552) and compares
// with the page allowance.
TEST(WordPathAllowance, BlockAllowanceIsReportedAndThePageAllowanceStillCounts) {
    AllowanceScheme::blockAllowance = 2;
    OpsRig rig(kWordFpga);
    rig.host().SetSetting("Bad block handling type", kAllowanceSchemeId);
    rig.host().SetSetting("Error bits allowed in one page", 4);
    rig.SetImage(MakeImage(3));
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    rig.nand(4).AddReadFlip(1, 2, 3, 0x07);  // 3 bits: within the page allowance
    EXPECT_EQ(rig.Verify(), 0);
    EXPECT_TRUE(rig.host().FailReports().empty());
    bool reported = false;
    for (const auto& e : rig.host().Errors())
        if (e.code == ERR_ALG_SETUP && e.text == "TotallyErrorBitsAllowedInBlock not supported on ZTI") reported = true;
    EXPECT_TRUE(reported);
    AllowanceScheme::blockAllowance = kNoLimit;
}

struct LevelCase {
    const char* name;
    uint16_t fpga;
    uint32_t page;  // flipped page of image block 1
    bool fails;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
const LevelCase kLevelCases[] = {
    {"BatchChecksTheFirstQuarter", kBatchFpga, 15, true},
    {"BatchLeavesTheRestOut", kBatchFpga, 16, false},
    {"WordChecksEveryPage", kWordFpga, 40, true},
};

class VerifyLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(VerifyLevel, QuarterLevelVerifiesTheFirstSixteenPagesOnTheBatchPath) {
    const LevelCase& c = GetParam();
    OpsRig rig(c.fpga);
    rig.host().SetSetting("Verify Level", 25);
    rig.SetImage(MakeImage(3));
    rig.Start();
    ASSERT_EQ(rig.Program(), 0);
    rig.nand(3).AddReadFlip(1, c.page, 0, 0x01);
    EXPECT_EQ(rig.Verify(), 0);
    const auto reports = rig.host().FailReports();
    ASSERT_EQ(reports.size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_EQ(reports[0].address, (1u << 12) | c.page);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyLevel, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

}  // namespace
