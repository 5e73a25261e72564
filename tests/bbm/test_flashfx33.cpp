// The FlashFX Pro 3.3 header schemes (0xce, 0xd0, 0x107) on their own: the job selection
// of the described area, the reserve setting, the BCM5892 tag on 512-byte pages, the "ECC
// store from" limits, Tera's required setting and header blocks, and the debug lines.
// Whole jobs are in tests/jobrunner/test_flashfx33_e2e.cpp.
#include <algorithm>

#include "SkipSchemeUtil.h"
#include "schemes/flashfx_reloc/FlashFx33Core.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kV33 = 0xCE;
constexpr uint32_t kBcm = 0xD0;
constexpr uint32_t kTera = 0x107;
using Bytes = std::vector<uint8_t>;
using Settings = std::vector<std::pair<std::string, uint32_t>>;

class FlashFx33 : public SkipSchemeTest {
protected:
    BBMgrDatalight_v33* Make(uint32_t id, const Settings& settings = {},
                             BadBlockMgr::BB_SCHEME_PARAMS p = BadBlockMgr::BB_SCHEME_PARAMS{}) {
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        if (p.pFlashAPI == nullptr) p = Params();
        return dynamic_cast<BBMgrDatalight_v33*>(BuildReady(id, p));
    }
    bool Logged(const std::string& text) const {
        const auto log = host.EventLog();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(FlashFx33, DescribedAreaLeavesTheJobButTheHeaderBlock) {
    ASSERT_NE(Make(kV33), nullptr);
    for (uint32_t b = 990; b < 1024; ++b)
        EXPECT_EQ(host.SectorSelectedGet(1, b) != 0, b < 998 || b == 1022) << b;
    EXPECT_TRUE(Logged("Please note the blocks from #998 to #1023 of data file will be truncated")) << host.EventLogText();
}

TEST_F(FlashFx33, ShortImageWarnsAndCarriesTheHeaderInItsLastButOneBlock) {
    BBMgrDatalight_v33* s = Make(kV33, {}, Params(1000));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Logged("WARNNING!!!!Only #1000 blocks")) << host.EventLogText();
    EXPECT_TRUE(Logged("block#998th")) << host.EventLogText();
    EXPECT_EQ(host.SectorSelectedGet(1, 999), 0);  // inside the described area
    EXPECT_NE(host.SectorSelectedGet(1, 998), 0);
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    uint32_t phys[4];
    s->BlockNumTranslate(998, phys);
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1000u);
}

TEST_F(FlashFx33, MaxAllowedSetsTheReserve) {
    BBMgrDatalight_v33* s = Make(kV33, {{"BB: max allowed", 10}, {"Serial Number", 0x12345678}});
    ASSERT_NE(s, nullptr);
    Report(s, {{1013}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const unsigned char* h = s->Header(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Bytes(h + 8, h + 12), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(Bytes(h + 20, h + 22), (Bytes{12, 0}));
    EXPECT_EQ(Bytes(h + 24, h + 32), (Bytes{0xF4, 0x03, 0, 0, 12, 0, 0, 0}));  // 1012 and RA = 12
    // Hs = 96: the last entry (block 1012) at 92; 1013 is bad and stands for itself.
    EXPECT_EQ(Bytes(h + 88, h + 96), (Bytes{0xF5, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(h[96], 0xFF);
}

TEST_F(FlashFx33, HeaderPageOnSixteenBitDevicesIsInWordOrder) {
    BBMgrDatalight_v33* s = Make(kV33, {}, Params(kDevBlocks, 1024, 16));
    ASSERT_NE(s, nullptr);
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const unsigned char* h = s->Header(0);
    EXPECT_EQ(Bytes(h, h + 8), (Bytes{'B', 'd', 'M', 'B', '.', '5', '0', '0'}));
}

// The BCM5892 tag on 512 + 16-byte pages over an erased image: tag at 0 .. 4, the code of
// the one unit at 8 .. 10, the tag code at 11 .. 12.
TEST_F(FlashFx33, Bcm5892SmallPages) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(4, 512);
    p.dwSpareWords = 16;
    BBMgrDatalight_v33* s = Make(kBcm, {}, p);
    ASSERT_NE(s, nullptr);
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    Bytes image(size_t{4} * kPagesPerBlock * 528, 0xFF);
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_sectors = 4;
    unsigned char* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    s->PageDataGet(2, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    ASSERT_NE(data[0], nullptr);
    EXPECT_EQ(Bytes(data[0], data[0] + 8), (Bytes{'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    EXPECT_EQ(data[0][18], 9);
    const Bytes spare(data[0] + 512, data[0] + 528);
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 8), (Bytes{0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(spare.begin() + 11, spare.begin() + 13), (Bytes{0xE2, 0xE2}));
    EXPECT_EQ(Bytes(spare.begin() + 13, spare.end()), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(Logged("ECC result store from #8 byte of spare area, 0 based.")) << host.EventLogText();
    EXPECT_TRUE(host.Errors().empty());
}

struct EccFromRow {
    const char* name;
    uint32_t id;
    Settings settings;
    uint32_t position;
    const char* logLine;
};
void PrintTo(const EccFromRow& r, std::ostream* os) { *os << r.name; }
class FlashFx33EccFrom : public FlashFx33, public ::testing::WithParamInterface<EccFromRow> {};

// The codes of four units and the tag code need 3 x 4 + 2 bytes from the position.
TEST_P(FlashFx33EccFrom, PositionTakenOnlyWhenTheCodesFit) {
    const EccFromRow& r = GetParam();
    BBMgrDatalight_v33* s = Make(r.id, r.settings);
    ASSERT_NE(s, nullptr);
    if (r.logLine != nullptr) {
        EXPECT_TRUE(Logged(r.logLine)) << host.EventLogText();
    }
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const uint32_t header = r.id == kTera ? 1023 : 1022;
    Bytes image(size_t{kBlockBytes}, 0xFF);
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.offset_lo = header * kBlockBytes;
    w.first_sector = header;
    w.num_sectors = 1;
    unsigned char* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    s->PageDataGet(header, 0, mode, data, w);
    ASSERT_NE(data[0], nullptr);
    const unsigned char* sp = data[0] + kMainBytes;
    // Units 1 .. 3 are erased: their codes are FF FF FF; the tag code follows them.
    EXPECT_EQ(Bytes(sp + r.position + 3, sp + r.position + 12), Bytes(9, 0xFF));
    EXPECT_NE(Bytes(sp + r.position + 12, sp + r.position + 14), (Bytes{0xFF, 0xFF}));
    EXPECT_TRUE(host.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FlashFx33EccFrom,
    ::testing::Values(EccFromRow{"BcmDefault", kBcm, {}, 32, "store from #32 byte"},
                      EccFromRow{"BcmHighest", kBcm, {{"ECC store from", 50}}, 50, "store from #50 byte"},
                      EccFromRow{"BcmPastTheSpareArea", kBcm, {{"ECC store from", 51}}, 32,
                                 "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed"},
                      EccFromRow{"TeraAt16", kTera, {{"ECC store from", 16}}, 16, nullptr},
                      EccFromRow{"TeraPastTheSpareArea", kTera, {{"ECC store from", 60}}, 32,
                                 "WARNNING! The value 60 of [ECC store from] is invalid, max #50 allowed"}),
    [](const ::testing::TestParamInfo<EccFromRow>& i) { return std::string(i.param.name); });

TEST_F(FlashFx33, TeraNeedsEccStoreFrom) {
    ASSERT_NE(Make(kTera), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"545 <<ECC store from>> missed, check Database !!!"});
}

struct TeraHeaderRow {
    const char* name;
    std::set<uint32_t> bad;
    uint32_t header;
    uint32_t next;
};
void PrintTo(const TeraHeaderRow& r, std::ostream* os) { *os << r.name; }
class FlashFxTeraHeader : public FlashFx33, public ::testing::WithParamInterface<TeraHeaderRow> {};

TEST_P(FlashFxTeraHeader, Blocks) {
    const TeraHeaderRow& r = GetParam();
    BBMgrDatalight_v33* s = Make(kTera, {{"ECC store from", 32}});
    ASSERT_NE(s, nullptr);
    Report(s, {r.bad, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(s->HeaderBlock(0), r.header);
    EXPECT_EQ(s->NextHeaderBlock(0), r.next);
    uint32_t phys[4];
    s->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], r.header);
}

INSTANTIATE_TEST_SUITE_P(Bad, FlashFxTeraHeader,
                         ::testing::Values(TeraHeaderRow{"None", {}, 1023, 1022},
                                           TeraHeaderRow{"Last", {1023}, 1022, 1021},
                                           TeraHeaderRow{"SecondLastGivesUpTheLast", {1022}, 1021, 1020},
                                           TeraHeaderRow{"ThirdLast", {1021}, 1023, 1022},
                                           TeraHeaderRow{"TwoBelowTheTop", {1020, 1021}, 1023, 1022}),
                         [](const ::testing::TestParamInfo<TeraHeaderRow>& i) { return std::string(i.param.name); });

TEST_F(FlashFx33, HeaderBlocksNotFoundFailTheSocket) {
    BBMgrDatalight_v33* s = Make(kV33, {{"BB: max allowed", 4}});
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {1023, 1022, 1021}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].mask, 0x2);
    EXPECT_TRUE(Logged("FAILED to found m_HeaderPhyBlockNext at dut1")) << host.EventLogText();
}

TEST_F(FlashFx33, DebugLines) {
    SimProgrammer::ClearConsole();
    ASSERT_NE(Build(kBcm, Params()), nullptr);
    EXPECT_NE(Console().find("BBMgrDatalight_v33_BCM5892 construct\n"), std::string::npos);
    DestroyAll();
    EXPECT_NE(Console().find("BBMgrDatalight_v33_BCM5892 Destruct()\nBBMgrDatalight_v33: dtor\n"), std::string::npos)
        << Console();
    ASSERT_NE(Build(kTera, Params()), nullptr);
    DestroyAll();
    EXPECT_NE(Console().find("BBMgr_Datalight_FlashFX_Tera: dtor\n"), std::string::npos);
}

}  // namespace
