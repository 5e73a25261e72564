// Lexmark RBA 0xde: the blocks that tolerate no bit errors. Blocks in
// [start, start + count) answer 0 error bits per sector, every other block the default
// (no limit); the per-block allowance is "Max Error Bits Per Block".
#include <optional>

#include "SkipSchemeUtil.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kLexmark = 0xDE;
constexpr uint32_t kNoLimit = BadBlockMgr::kNoLimit;

struct Answer {
    uint32_t blk;
    uint32_t allowed;
};
struct NoErrorCase {
    const char* name;
    std::optional<uint32_t> start, count;  // absent: the setting is not given
    std::vector<Answer> answers;
};

class LexmarkNoErrorArea : public SkipSchemeTest, public ::testing::WithParamInterface<NoErrorCase> {};

TEST_P(LexmarkNoErrorArea, ZeroBitsInsideTheAreaTheDefaultOutside) {
    const NoErrorCase& c = GetParam();
    host.SetSetting("Lex: Manufactory ID", 0x2C);
    host.SetSetting("Lex: Device ID", 0xF1);
    host.SetSetting("Lex: Number of Reserved blocks", 24);
    host.SetSetting("Check BB Marker In DataFile", 0);
    host.SetSetting("Max Error Bits Per Block", 9);
    if (c.start) host.SetSetting("No Error Bits Area: Start Block", *c.start);
    if (c.count) host.SetSetting("No Error Bits Area: Num Blocks", *c.count);
    BadBlockMgr* s = BuildReady(kLexmark, Params());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(host.Errors().empty());
    for (const Answer& a : c.answers) {
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(a.blk), a.allowed) << "block " << a.blk;
        EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(a.blk), 9u) << "block " << a.blk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lexmark, LexmarkNoErrorArea,
    ::testing::Values(
        // Neither setting: an empty area, every block the default.
        NoErrorCase{"NoArea", {}, {}, {{0, kNoLimit}, {1, kNoLimit}, {1023, kNoLimit}}},
        // A count of 0 from block 100: no block is in the area, not even its start.
        NoErrorCase{"ZeroCount", 100, 0, {{99, kNoLimit}, {100, kNoLimit}, {101, kNoLimit}}},
        // Blocks 100..104: both ends inside, the neighbours outside.
        NoErrorCase{"FiveFrom100", 100, 5,
                    {{0, kNoLimit}, {99, kNoLimit}, {100, 0}, {102, 0}, {104, 0}, {105, kNoLimit}, {1023, kNoLimit}}},
        // Start absent counts from block 0: blocks 0..2.
        NoErrorCase{"ThreeFromAbsentStart", {}, 3, {{0, 0}, {2, 0}, {3, kNoLimit}}},
        // One block, the last of the device.
        NoErrorCase{"LastBlockOnly", 1023, 1, {{1022, kNoLimit}, {1023, 0}}},
        // An area running past 2^32 covers the blocks up to the top and does not wrap to 0.
        NoErrorCase{"PastTheTopDoesNotWrap", 0xFFFFFFFE, 5,
                    {{0xFFFFFFFD, kNoLimit}, {0xFFFFFFFE, 0}, {0xFFFFFFFF, 0}, {0, kNoLimit}, {2, kNoLimit}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
