// The engine object: construction, Initialize with its settings table, the FPGA
// parameter record and the support queries.
#include <functional>

#include "nandhw/NANDHardwareAPI.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/CaseName.h"

using namespace enginetest;

namespace {

const std::string kUnexpected = "Unexpected setting for ";

TEST(EngineSettings, DefaultsWhenNoSettingIsGiven) {
    EngineRig rig;
    // The scheme is chosen by a setting of the device file's naming, so that "Bad block
    // handling type" itself is absent.
    rig.params.bbscheme_key = "Scheme of this test";
    rig.Host().ClearSetting("Bad block handling type");
    rig.Host().SetSetting("Scheme of this test", 0);
    StdNand& e = rig.Start();

    EXPECT_TRUE(rig.Host().Errors().empty()) << rig.ErrorTexts().front();
    EXPECT_TRUE(e.m_bSchemeReady);
    EXPECT_EQ(e.m_BlkBadMax, 20u);
    EXPECT_EQ(e.m_BadBlkmarkOffset, 0u);  // bbmark_pos 0x8000: spare byte 0
    EXPECT_EQ(e.m_BBMarkCompMask, 0xFF00);
    EXPECT_EQ(e.m_DefBBMarkMask, 0xFF00);
    EXPECT_TRUE(e.m_bCheckBBMarkInDataFile);
    EXPECT_EQ(e.m_PageErrorBitsAllowed, 0u);
    EXPECT_EQ(e.m_PageErrorBitsAllowedCfg, 0u);
    EXPECT_EQ(e.m_ChipErrorBitsAllowed, 0x0FFFFFFFu);
    EXPECT_FALSE(e.m_bForceOTPBlankCheck);
    EXPECT_EQ(e.m_BBHandlingType, 1u);
    EXPECT_FALSE(e.m_bFill00InitialBB);
    EXPECT_FALSE(e.m_bVerifyAfterProgram);
    EXPECT_EQ(e.m_VerifyLevel, 1);
    EXPECT_FALSE(e.m_bSkipFreePages);
    EXPECT_FALSE(e.m_bSkipLastFreeSpace);
    EXPECT_EQ(e.m_pPageFreeStatus, nullptr);
    EXPECT_EQ(e.m_BBDetection, 0u);
    EXPECT_EQ(e.m_BBQueryStyle, 0u);
    EXPECT_FALSE(e.m_bNoSafetyIDCheck);
    EXPECT_FALSE(e.m_bHardwareECC);
    EXPECT_EQ(e.m_ExtraIDCount, 0u);
    EXPECT_EQ(e.m_uSdelayBusyPoll, 0u);
    EXPECT_EQ(e.m_ReadyBitMask, 0x40);
    EXPECT_EQ(e.m_PageWords, 2112u);
    EXPECT_EQ(e.m_PageBytes, 2112u);
    EXPECT_TRUE(e.m_bResetBeforeRead);  // reset_flags 4
    EXPECT_FALSE(e.m_bResetBeforeProgram);
    EXPECT_EQ(e.DieCount(), 1u);
    EXPECT_EQ(e.DieGet(0).first_block, 0u);
    EXPECT_EQ(e.DieGet(0).last_block, 1023u);
    EXPECT_EQ(e.DieGet(0).id_word, 0x00F1u);
    EXPECT_EQ(e.AlgoTypeGet(), 5u);
    EXPECT_FALSE(StdNand::StreamingDisabled());
    EXPECT_TRUE(rig.EventLogHas("While an addressed error report, The address is formatted as:"));
}

// A setting, its value and what the engine must show after power-up (the default kept
// for a refused value, the value applied for a good one).
struct SettingValue {
    const char* name;
    uint32_t value;
    std::function<bool(StdNand&)> holds;
};
void PrintTo(const SettingValue& c, std::ostream* os) { *os << c.name << " = " << c.value; }
using BadValue = SettingValue;
using GoodValue = SettingValue;

class EngineBadSetting : public ::testing::TestWithParam<BadValue> {};

TEST_P(EngineBadSetting, ReportsUnexpectedSettingAndKeepsTheDefault) {
    const BadValue& c = GetParam();
    EngineRig rig;
    rig.Host().SetSetting(c.name, c.value);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, kUnexpected + c.name)) << ::testing::PrintToString(rig.ErrorTexts());
    EXPECT_EQ(rig.CountErrors(553), 1);
    EXPECT_TRUE(c.holds(e));
    // The scheme is still built: a bad engine setting does not cost the scheme.
    EXPECT_TRUE(e.m_bSchemeReady);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineBadSetting,
    ::testing::Values(
        BadValue{"BB: max allowed", 1024, [](StdNand& e) { return e.m_BlkBadMax == 20; }},
        BadValue{"BB: mark position", 64, [](StdNand& e) { return e.m_BadBlkmarkOffset == 0; }},
        BadValue{"BB: mark mask", 0x10000, [](StdNand& e) { return e.m_BBMarkCompMask == 0xFF00; }},
        BadValue{"Error bits allowed per chip", 0x10000000,
                 [](StdNand& e) { return e.m_ChipErrorBitsAllowed == 0x0FFFFFFF; }},
        BadValue{"Force OTP Blank Check", 2, [](StdNand& e) { return !e.m_bForceOTPBlankCheck; }},
        BadValue{"Verify After Programming", 2, [](StdNand& e) { return !e.m_bVerifyAfterProgram; }},
        BadValue{"Verify Level", 30, [](StdNand& e) { return e.m_VerifyLevel == 1; }},
        BadValue{"Skip Free Pages", 3, [](StdNand& e) { return !e.m_bSkipFreePages && e.m_pPageFreeStatus == nullptr; }},
        BadValue{"Skip Last Free Space", 2, [](StdNand& e) { return !e.m_bSkipLastFreeSpace; }},
        BadValue{"Hardware ECC", 2, [](StdNand& e) { return !e.m_bHardwareECC; }},
        BadValue{"extra ID: check extra IDs", 11, [](StdNand& e) { return e.m_ExtraIDCount == 0; }}),
    [](const ::testing::TestParamInfo<BadValue>& info) {
        std::string n;
        for (const char* p = info.param.name; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        return n;
    });

TEST(EngineSettings, ExtraIdValueOutOfRangeKeepsErasedWord) {
    EngineRig rig;
    rig.Host().SetSetting("extra ID: check extra IDs", 2);
    rig.Host().SetSetting("extra ID: 1th ID value", 0x10000);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, kUnexpected + "extra ID: 1th ID value"));
    EXPECT_EQ(e.m_ExtraIDCount, 2u);
    EXPECT_EQ(e.m_ExtraID[0], 0xFFFF);
    EXPECT_EQ(e.m_ExtraID[1], 0xFFFF);
    EXPECT_TRUE(rig.EventLogHas("check #2 extra IDs: _0xFFFF_0xFFFF"));
}

TEST(EngineSettings, FillBadBlockWithZeroOutOfRangeIsRefusedAtFirstProgram) {
    EngineRig rig;
    rig.Host().SetSetting("Fill bad block with zero", 2);
    StdNand& e = rig.Start();
    EXPECT_FALSE(e.FillBadBlockWanted());
    EXPECT_TRUE(rig.HasError(553, kUnexpected + "Fill bad block with zero"));
    rig.Host().SetSetting("Fill bad block with zero", 1);
    EXPECT_TRUE(e.FillBadBlockWanted());
}

class EngineGoodSetting : public ::testing::TestWithParam<GoodValue> {};

TEST_P(EngineGoodSetting, TakesEffectWithoutReport) {
    const GoodValue& c = GetParam();
    EngineRig rig;
    rig.Host().SetSetting(c.name, c.value);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.Host().Errors().empty()) << ::testing::PrintToString(rig.ErrorTexts());
    EXPECT_TRUE(c.holds(e));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineGoodSetting,
    ::testing::Values(GoodValue{"BB: max allowed", 1023, [](StdNand& e) { return e.m_BlkBadMax == 1023; }},
                      GoodValue{"BB: mark position", 63, [](StdNand& e) { return e.m_BadBlkmarkOffset == 63; }},
                      // Only wider devices take a mark mask.
                      GoodValue{"BB: mark mask", 0x00FF, [](StdNand& e) { return e.m_BBMarkCompMask == 0xFF00; }},
                      GoodValue{"Check BB Marker In DataFile", 0,
                                [](StdNand& e) { return !e.m_bCheckBBMarkInDataFile; }},
                      GoodValue{"Error bits allowed in one page", 14,
                                [](StdNand& e) { return e.m_PageErrorBitsAllowed == 14 && e.m_PageErrorBitsAllowedCfg == 14; }},
                      GoodValue{"Error bits allowed per chip", 100,
                                [](StdNand& e) { return e.m_ChipErrorBitsAllowed == 100; }},
                      GoodValue{"Verify Level", 10, [](StdNand& e) { return e.m_VerifyLevel == 10; }},
                      GoodValue{"Verify Level", 25, [](StdNand& e) { return e.m_VerifyLevel == 4; }},
                      GoodValue{"Verify Level", 50, [](StdNand& e) { return e.m_VerifyLevel == 2; }},
                      GoodValue{"Verify Level", 100, [](StdNand& e) { return e.m_VerifyLevel == 1; }},
                      GoodValue{"Verify After Programming", 1, [](StdNand& e) { return e.m_bVerifyAfterProgram; }},
                      GoodValue{"Hardware ECC", 1,
                                [](StdNand& e) { return e.m_bHardwareECC && e.QueryExpOnChipECCState(3) == 0x0F; }},
                      GoodValue{"forcely close safety ID check", 1, [](StdNand& e) { return e.m_bNoSafetyIDCheck; }},
                      GoodValue{"Skip Free Pages", 1,
                                [](StdNand& e) {
                                    return e.m_bSkipFreePages && e.m_pPageFreeStatus != nullptr &&
                                           e.m_pBlockLastFreeSpaceBgnPage != nullptr &&
                                           e.m_pBlockLastFreeSpaceBgnPage[1023] == 0xFFFF &&
                                           StdNand::StreamingDisabled();
                                }},
                      GoodValue{"Disable Zoomwell", 1, [](StdNand&) { return StdNand::StreamingDisabled(); }},
                      // Switches that any non-zero value turns on (or, for the mark check, leaves on).
                      GoodValue{"Disable Zoomwell", 7, [](StdNand&) { return StdNand::StreamingDisabled(); }},
                      GoodValue{"forcely close safety ID check", 2, [](StdNand& e) { return e.m_bNoSafetyIDCheck; }},
                      GoodValue{"Check BB Marker In DataFile", 2,
                                [](StdNand& e) { return e.m_bCheckBBMarkInDataFile; }}),
    testsupport::PrintedName());

TEST(EngineSettings, ErrorBitsPerPageAbove14NeedsTheRecordRam) {
    EngineRig rig;  // a standard FPGA
    rig.Host().SetSetting("Error bits allowed in one page", 15);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, "Error bits allowed per page exceeds maximum of 14"));
    EXPECT_EQ(e.m_PageErrorBitsAllowed, 0u);
}

TEST(EngineSettings, ErrorBitsPerPageAbove254WithTheRecordRam) {
    EngineRig rig(0xF116, 5);
    rig.Host().SetSetting("Error bits allowed in one page", 300);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.Host().Errors().empty()) << ::testing::PrintToString(rig.ErrorTexts());
    EXPECT_TRUE(rig.EventLogHas("We don't check SF <Error bits allowed in one page>"));
    EXPECT_EQ(e.m_PageErrorBitsAllowed, 300u);
}

TEST(EngineSettings, Fill00ToInitialBBOnlyInAProgramJob) {
    {
        EngineRig rig;
        rig.Host().SetJobType(2);
        rig.Host().SetSetting("Fill00 to Initial BB", 1);
        StdNand& e = rig.Start();
        EXPECT_TRUE(rig.HasError(553, "\"Fill00 to Initial BB\" can only be used in Program Job"));
        EXPECT_FALSE(e.m_bFill00InitialBB);
    }
    {
        EngineRig rig;
        rig.Host().SetJobType(1);
        rig.Host().SetSetting("Fill00 to Initial BB", 5);  // any non-zero value asks for it
        StdNand& e = rig.Start();
        EXPECT_TRUE(rig.Host().Errors().empty());
        EXPECT_TRUE(e.m_bFill00InitialBB);
    }
}

TEST(EngineSettings, ExtraIdsAreReadAndLogged) {
    EngineRig rig;
    rig.Host().SetSetting("extra ID: check extra IDs", 3);
    rig.Host().SetSetting("extra ID: 1th ID value", 0x80);
    rig.Host().SetSetting("extra ID: 3th ID value", 0x40);
    StdNand& e = rig.Start();
    EXPECT_EQ(e.m_ExtraIDCount, 3u);
    EXPECT_EQ(e.m_ExtraID[0], 0x80);
    EXPECT_EQ(e.m_ExtraID[1], 0xFFFF);
    EXPECT_EQ(e.m_ExtraID[2], 0x40);
    EXPECT_TRUE(rig.EventLogHas("check #3 extra IDs: _0x80_0xFFFF_0x40"));
}

TEST(EngineSettings, DeviceRecordOptions) {
    EngineRig rig;
    rig.parms.reset_flags = 4 | (3u << 8);             // busy-poll delay n = 3
    rig.parms.dev_flags = 1 | (1u << 23) | (5u << 20);  // ready bit 5
    StdNand& e = rig.Start();
    EXPECT_EQ(e.m_uSdelayBusyPoll, 350u);  // 50 x (2^3 - 1)
    EXPECT_EQ(e.m_ReadyBitMask, 0x20);
    EXPECT_TRUE(rig.ConsoleHas("Ready Bit status is 0x20"));
}

TEST(EngineSettings, ABusWidthOtherThan8Or16IsReportedAndTakenAs8) {
    EngineRig rig;
    rig.parms.data_width = 12;
    rig.FactoryBad(3, 77);
    StdNand& e = rig.Start();
    // Found at construction, before the host is handed over: the report reaches the console.
    EXPECT_TRUE(rig.ConsoleHas("assert failed: m_DataWidth==8 || m_DataWidth==16"));
    EXPECT_TRUE(rig.ErrorTexts().empty());
    EXPECT_EQ(e.m_DataWidth, 8u);
    // The device is then worked as the 8-bit device it is.
    e.PowerUp();
    EXPECT_EQ(e.PrimaryTable()[77], 0x8);
    EXPECT_TRUE(rig.Fails().empty());
}

TEST(EngineSettings, MarkPositionFromTheDeviceRecord) {
    struct Case {
        uint32_t bbmarkPos;
        uint8_t width;
        bool use8Bit;
        uint32_t offset;
        uint16_t mask;
    };
    const Case cases[] = {
        {0x8000 | 48, 8, false, 48, 0xFF00}, {0x0000, 8, false, 5, 0xFF00}, {0x0000, 16, true, 2, 0x0000},
        {0x0000, 16, false, 0, 0x0000},      {0x8000 | 7, 16, false, 7, 0x0000},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.parms.bbmark_pos = c.bbmarkPos;
        rig.parms.data_width = c.width;
        StdNand* e = StdNand::CreateObj(&rig.parms, devfile::_pins, devfile::_sects, &rig.params, 0, 0, 0, 0, 0,
                                        c.use8Bit);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_BadBlkmarkOffset, c.offset) << c.bbmarkPos << " width " << int(c.width);
        EXPECT_EQ(e->m_DefBBMarkMask, c.mask) << c.bbmarkPos << " width " << int(c.width);
        EXPECT_EQ(e->m_PageBytes, 2112u * c.width / 8);
        KLAlgorithm::AlgorithmDestruct(e);
    }
}

TEST(EngineSettings, AdapterRules) {
    {
        // The K731 needs SE on A9 with the newer constructors.
        EngineRig rig;
        rig.parms.adapter_id = 0x0731;
        rig.Create();
        EXPECT_TRUE(rig.ConsoleHas("m_pinSE must be A9 on adapter K731"));
        EXPECT_TRUE(rig.engine->m_bOldPinout);
    }
    {
        EngineRig rig;
        rig.parms.adapter_id = 0x0731;
        rig.params.pin_se = PinAddr(9);
        rig.Create();
        EXPECT_FALSE(rig.ConsoleHas("m_pinSE must be A9"));
    }
    {
        // The obsolete record is for the old-wiring adapters only.
        EngineRig rig;
        StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 30, 500, nullptr, 0, 0, 0, {0, 0}};
        StdNand* e = StdNand::CreateObj(&rig.parms, devfile::_pins, devfile::_sects, &old, false);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(rig.ConsoleHas("Obsolete ctor used; please use Parameterset with Pins"));
        EXPECT_EQ(e->m_pinSE, PinAddr(9));
        EXPECT_EQ(e->m_pinCLE, PinAddr(4));
        EXPECT_EQ(e->m_NumBlocks, 1024u);
        KLAlgorithm::AlgorithmDestruct(e);
    }
    {
        EngineRig rig;
        rig.parms.adapter_id = 0x0701;
        StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 30, 500, nullptr, 0, 0, 0, {0, 0}};
        StdNand* e = StdNand::CreateObj(&rig.parms, devfile::_pins, devfile::_sects, &old, false);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(rig.ConsoleHas("Obsolete ctor used"));
        KLAlgorithm::AlgorithmDestruct(e);
    }
}

TEST(EngineSettings, SecondInitializeKeepsTheScheme) {
    EngineRig rig;
    StdNand& e = rig.Start();
    BadBlockMgr* scheme = e.SchemeGet();
    NANDHardwareAPI* driver = e.DriverGet();
    const int blocks = theLM_Phapi.ArenaBlocksLive();
    EXPECT_EQ(blocks, 3);  // engine, driver, scheme
    const size_t buffers = rig.Host().LiveBuffers().size();
    rig.Host().SetSetting("Verify Level", 50);
    e.Initialize();
    EXPECT_EQ(e.SchemeGet(), scheme);
    EXPECT_EQ(e.DriverGet(), driver);
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), blocks);
    EXPECT_EQ(rig.Host().LiveBuffers().size(), buffers);
    EXPECT_EQ(e.m_VerifyLevel, 2);  // the settings are read again
}

TEST(EngineSettings, WithoutASchemeEveryDeviceOperationIsRefused) {
    EngineRig rig;
    rig.Host().SetSetting("Bad block handling type", 0x7777);  // no such scheme
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, "Initialization failed"));
    EXPECT_EQ(e.SchemeGet(), nullptr);
    rig.Host().ClearLogs();
    const uint64_t gangWrites = rig.fpga.GangWrites();
    e.PowerUp();
    EXPECT_EQ(e.IDCheck(), 0);
    e.PowerDown();
    EXPECT_EQ(rig.CountErrors(553), 3);
    // Every device operation answers 2.
    ImagePageInfo win{};
    EXPECT_EQ(e.Program(win), 2);
    EXPECT_EQ(e.Verify(win), 2);
    EXPECT_EQ(e.Read(win), 2);
    EXPECT_EQ(e.BlankCheck(), 2);
    EXPECT_EQ(e.Erase(), 2);
    EXPECT_EQ(rig.fpga.GangWrites(), gangWrites);  // no cycle reached a device
    EXPECT_EQ(rig.Host().SupplyLevel(1), 0);
}

TEST(EngineSettings, MissingHostBuffersAreReported) {
    EngineRig rig;
    rig.Host().FailNextAllocs(2);
    StdNand& e = rig.Start();
    EXPECT_TRUE(rig.HasError(553, "No enough memory m_PrimaryBadBlockInfo_p"));
    EXPECT_TRUE(rig.HasError(553, "No enough memory m_SecondaryBadBlockInfo_p"));
    rig.Host().ClearLogs();
    e.PowerUp();  // refused: there is no table to scan into
    EXPECT_TRUE(rig.HasError(553, "Initialization failed"));
}

TEST(EngineSettings, ApiParamsByAddressStyle) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 3}, {1, 4}, {2, 4}, {3, 5}, {4, 4}, {5, 5}, {6, 5}, {7, 5}};
    EngineRig rig;
    StdNand& e = rig.Start();
    for (auto [style, bytes] : cases) {
        e.m_AleStyle = style;
        NAND_API_PARMS p{};
        p.PageSize = 77;
        e.InitAPIParams(&p);
        EXPECT_EQ(p.NumAddrBytes, bytes) << style;
        EXPECT_EQ(p.PageSize, 2112u);
        EXPECT_EQ(p.DataWidth, 8u);
        EXPECT_EQ(p.TwoByteReadCmd, 1);  // dev_flags bit 0
    }
    e.m_AleStyle = 8;
    NAND_API_PARMS p{};
    e.InitAPIParams(&p);
    EXPECT_EQ(p.NumAddrBytes, 0u);
    EXPECT_TRUE(rig.HasError(552, "m_AleStyle invalid"));
}

TEST(EngineSettings, SupportQueries) {
    EngineRig rig;
    StdNand& e = rig.Start();
    int dummy = 0;
    void* out = &dummy;
    EXPECT_TRUE(e.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(e.IsSupported(AlgorithmTypes::ALG_SUPPORT_ZW_STREAM, nullptr));  // standard FPGA
    EXPECT_FALSE(e.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), nullptr));
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(3), 3u);
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(4), 4u);
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(5), 0u);
    EXPECT_EQ(StdNand::DeviceAddrCompute(0x3FF, 0x3F), 0x3FF03Fu);
}

}  // namespace
