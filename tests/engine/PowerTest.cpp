// Power-up and power-down: the order of pins, supplies and notices, the scheme's calls,
// and the identity check with a socket that answers a wrong identity.
#include "tests/engine/EngineFixture.h"

using namespace enginetest;

namespace {

// Takes the engine through PowerUp(), PowerDown() and IDCheck() and checks what the host and the
// scheme got to see. Call order is checked by ExpectInOrder(), which walks the host's log with
// IndexOf() and lets other calls stand in between. The identity tests give one socket a different
// answer through SetId(): before PowerUp() to meet the safety check there, after it to reach only
// an explicit IDCheck().
long IndexOf(const std::vector<std::string>& calls, const std::string& call, long from = 0) {
    for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
        if (calls[i] == call) return static_cast<long>(i);
    // 0 is a valid position, so a miss has to be negative.
    return -1;
}

// Each call is found, in this order.
void ExpectInOrder(const std::vector<std::string>& calls, const std::vector<std::string>& want) {
    long at = 0;
    for (const auto& w : want) {
        const long i = IndexOf(calls, w, at);
        // A failed ASSERT returns from this helper only, not from the calling test. It has to
        // leave here, since going on with i = -1 would restart the search at index 0.
        ASSERT_GE(i, 0) << w << " missing after index " << at << " in " << ::testing::PrintToString(calls);
        at = i + 1;
    }
}

TEST(EnginePower, PowerUpDrivesPinsAndSuppliesInOrder) {
    EngineRig rig;
    StdNand& e = rig.Start();
    // Removes the calls logged by Start(), so the order below is that of PowerUp() alone.
    rig.Host().ClearLogs();
    e.PowerUp();
    // Pin 12 appears twice: at 0 before the supplies and at 1 once all three are set. The
    // bad-block scan comes last, after the power-state notice.
    ExpectInOrder(rig.Host().Calls(),
                  {"PinLevelSet(12,0,0,0)", "PinLevelSet(179,0,0,0)", "Supply1Set(330,0)", "Supply3Set(315,0)",
                   "Supply2Set(800,1)", "PinLevelSet(12,1,0,0)", "PowerStateNotify(1)", "BadBlockScanNotify(0)",
                   "BadBlockScanNotify(1)"});
    EXPECT_TRUE(rig.Host().Errors().empty());
    EXPECT_EQ(e.m_first_op_flags, 0xFF);
    EXPECT_EQ(e.m_ZWStreamPos, ~uint64_t{0});

    rig.Host().ClearLogs();
    e.PowerDown();
    // The rescan needs a powered device, so both scan notices must come before pin 12 drops and
    // the supplies go to 0. Supplies go down in the order 1, 2, 3, not the 1, 3, 2 of power-up.
    ExpectInOrder(rig.Host().Calls(), {"BadBlockScanNotify(0)", "BadBlockScanNotify(1)", "PinLevelSet(12,0,0,0)",
                                       "PowerStateNotify(0)", "Supply1Set(0,0)", "Supply2Set(0,0)", "Supply3Set(0,1)"});
    EXPECT_EQ(rig.Host().PowerState(), 0);
}

TEST(EnginePower, SupplyOrderFlagPutsSupplyThreeFirst) {
    EngineRig rig;
    // Must be set before Start(). The flag is the top bit, so the shifted 1 has to be unsigned.
    rig.parms.alg_flags = 1u << 31;
    StdNand& e = rig.Start();
    rig.Host().ClearLogs();
    e.PowerUp();
    ExpectInOrder(rig.Host().Calls(), {"Supply3Set(315,0)", "Supply1Set(330,0)", "Supply2Set(800,1)"});
}

TEST(EnginePower, TheSchemeHearsOfEveryBadBlockInAscendingOrder) {
    EngineRig rig;
    rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
    rig.FactoryBad(0, 700);
    rig.FactoryBad(0, 5);
    rig.FactoryBad(1, 1023);
    rig.FactoryBad(3, 6);
    rig.FactoryBad(3, 5);
    StdNand& e = rig.Start();
    e.PowerUp();
    // Pairs of socket mask and block. Block 5 is bad on sockets 0 and 3 and is reported once, with
    // 0x1 | 0x8 = 0x9. The marks were set out of order above, so the ascending order comes from
    // the scan.
    const std::vector<std::pair<uint16_t, uint32_t>> want = {{0x9, 5}, {0x8, 6}, {0x1, 700}, {0x2, 1023}};
    EXPECT_EQ(Cfg().reported, want);
    // ReportBadBlock stands here once although four blocks are reported: the list shows the
    // sequence of steps, not the number of calls.
    const std::vector<std::string> order = {"GetBlocksToMarkBad", "NewDevicesNotify",  "ReportBadBlock",
                                            "ReportBackBadBlock", "PostBadBlockInfo", "BadBlocksReadNotify"};
    EXPECT_EQ(Cfg().order, order);
    EXPECT_TRUE(rig.Host().Errors().empty());
}

TEST(EnginePower, ASchemeRefusingTheBadBlocksIsReported) {
    EngineRig rig;
    rig.Host().SetSetting("Bad block handling type", kTestSchemeId);
    // True means refusal here: the answer makes the engine report an error.
    Cfg().badBlocksReadAnswer = true;
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.HasError(553, "unexpected number or position of bad blocks see eventlog"));
}

TEST(EngineIdCheck, AllSocketsMatch) {
    EngineRig rig;
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_EQ(e.IDCheck(), 1);
    EXPECT_TRUE(rig.Fails().empty());
}

struct IdCase {
    const char* name;
    std::vector<uint8_t> id;  // what socket 2 answers
    uint32_t address;         // of the failing identity word
};
// Lets GoogleTest print the case's name in failure messages instead of the struct's raw bytes.
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class EngineWrongId : public ::testing::TestWithParam<IdCase> {};

TEST_P(EngineWrongId, TheSocketFailsAlone) {
    const IdCase& c = GetParam();
    EngineRig rig;
    rig.Host().SetSetting("forcely close safety ID check", 1);
    StdNand& e = rig.Start();
    e.PowerUp();
    // Changed after PowerUp(), so the socket powers up normally and only the explicit check below
    // sees the wrong identity.
    rig.Nand(2).SetId(c.id);
    EXPECT_EQ(e.IDCheck(), 1);  // the host lets the others go on
    ASSERT_EQ(rig.Fails().size(), 1u);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_IDCHECK, 0x4, c.address));
    // Socket 2 is taken out of the active mask: 0xF without 0x4 leaves 0xB.
    EXPECT_EQ(rig.Host().ActiveDutMask(), 0xB);
    // The next check sees only the good sockets.
    EXPECT_EQ(e.IDCheck(), 1);
    EXPECT_EQ(rig.Fails().size(), 1u);
}

// The matching identity starts with 0xF8, 0xF1. Each case changes one of these two bytes, and the
// address expected is the index of the changed one.
INSTANTIATE_TEST_SUITE_P(Table, EngineWrongId,
                         ::testing::Values(IdCase{"FirstWord", {0xEC, 0xF1, 0x80, 0x95, 0x40}, 0},
                                           IdCase{"SecondWord", {0xF8, 0xDA, 0x80, 0x95, 0x40}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineIdCheck, AStopAfterAWrongIdFailsTheCheck) {
    EngineRig rig;
    StdNand& e = rig.Start();
    e.PowerUp();
    rig.Nand(1).SetId({0xF8, 0xDA, 0x80, 0x95, 0x40});
    // With the answer 0 the host asks for a stop at the failure, so IDCheck() returns 0 instead of
    // going on with the three good sockets.
    rig.Host().SetFailReportAnswer(0);
    EXPECT_EQ(e.IDCheck(), 0);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_IDCHECK, 0x2, 1));
}

TEST(EngineIdCheck, ExtraWordsTakePartInTheHostsCheckOnly) {
    EngineRig rig;
    rig.Host().SetSetting("extra ID: check extra IDs", 3);
    rig.Host().SetSetting("extra ID: 1th ID value", 0x80);
    rig.Host().SetSetting("extra ID: 2th ID value", 0x95);
    rig.Host().SetSetting("extra ID: 3th ID value", 0x40);
    // Only the fifth byte differs, 0x41 against the 0x40 set as third extra value. The first two
    // match, so the fault stays unseen until IDCheck().
    rig.Nand(1).SetId({0xF8, 0xF1, 0x80, 0x95, 0x41});
    StdNand& e = rig.Start();
    e.PowerUp();  // the safety check compares the two identity words only
    EXPECT_TRUE(rig.Fails().empty());
    EXPECT_EQ(e.IDCheck(), 1);
    ASSERT_EQ(rig.Fails().size(), 1u);
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_IDCHECK, 0x2, 0xED02));
}

TEST(EngineIdCheck, TheSafetyCheckAtPowerUpFailsTheWrongSocketAndScansTheOthers) {
    EngineRig rig;
    // Set before PowerUp(), so its safety check meets the wrong second word. Block 77 is marked on
    // this socket and on socket 0; had socket 2 been scanned, the table would show 0x5.
    rig.Nand(2).SetId({0xF8, 0xDA, 0x80, 0x95, 0x40});
    rig.FactoryBad(2, 77);
    rig.FactoryBad(0, 77);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.HasFail(AlgorithmTypes::DEV_OP_IDCHECK, 0x4, 1));
    EXPECT_EQ(rig.Fails().size(), 1u);
    EXPECT_TRUE(rig.EventLogHas("StdNand::IDCheckLoop(): failed on socket(s): 2, "));
    EXPECT_EQ(e.PrimaryTable()[77], 0x1);  // socket 2 was out before the scan
    EXPECT_TRUE(rig.Host().Errors().empty()) << ::testing::PrintToString(rig.ErrorTexts());
}

TEST(EngineIdCheck, WithoutTheSafetyCheckPowerUpStillScans) {
    EngineRig rig;
    rig.Host().SetSetting("forcely close safety ID check", 1);
    rig.Nand(2).SetId({0xF8, 0xDA, 0x80, 0x95, 0x40});
    rig.FactoryBad(2, 77);
    StdNand& e = rig.Start();
    e.PowerUp();
    EXPECT_TRUE(rig.Fails().empty());
    // With the check switched off, the wrong identity does not take socket 2 out, so its bad block
    // is found and recorded as 0x4.
    EXPECT_EQ(e.PrimaryTable()[77], 0x4);
    EXPECT_TRUE(rig.EventLogHas("safety ID check(what is designed to make sure the chip is properly working"));
}

}  // namespace
