// The two-scheme composites (0xec Monahans + FlashFX 4.1, 0x117 QMP v2.1 + FlashFX 4.1):
// the sub-device, the forwarding of translations, pages and bad blocks by block range, the
// map pages' spare tag, the data offset, the on-chip states, the set-up errors and the
// destruction order of the inner schemes.
#include <algorithm>

#include "SkipSchemeUtil.h"
#include "engine/StdNand.h"
#include "nandhw/NANDHardwareAPI.h"
#include "schemes/flashfx_reloc/FlashFxComposite.h"

using namespace bbmtest;

namespace {

constexpr uint32_t kMix = 0xEC;
constexpr uint32_t kQmp = 0x117;
using Bytes = std::vector<uint8_t>;
using Settings = std::vector<std::pair<std::string, uint32_t>>;

// Builds the settings of two partitions that split the 1024 blocks at fxStart: with 10, partition
// 0 is blocks 0 to 9 with length 6 and partition 1 is blocks 10 to 1023 with length 0. fxStart
// must be at least 1, since the unsigned fxStart - 1 would wrap at 0. Passing 1024 puts partition
// 1's start behind its own end, which one of the rejected set-up rows relies on.
Settings QmpSettings(uint32_t fxStart, uint32_t dataOffset) {
    Settings s = {{"QMP Max Partitions", 2}, {"QMP Data Offset", dataOffset}};
    const uint32_t parts[2][3] = {{0, fxStart - 1, 6}, {fxStart, 1023, 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        s.emplace_back("QMP Partition " + std::to_string(i) + " Start", parts[i][0]);
        s.emplace_back("QMP Partition " + std::to_string(i) + " End", parts[i][1]);
        s.emplace_back("QMP Partition " + std::to_string(i) + " Length", parts[i][2]);
        s.emplace_back("QMP Partition " + std::to_string(i) + " Attribute", 0);
    }
    // Entries 2 to 16 get an all-ones start and end, a zero length and no attribute, so only the
    // two entries above describe blocks.
    for (uint32_t i = 2; i <= 16; ++i) {
        s.emplace_back("QMP Partition " + std::to_string(i) + " Start", 0xFFFFFFFF);
        s.emplace_back("QMP Partition " + std::to_string(i) + " End", 0xFFFFFFFF);
        s.emplace_back("QMP Partition " + std::to_string(i) + " Length", 0);
    }
    return s;
}

class FxComposite : public SkipSchemeTest {
protected:
    // The settings go to the host before the build, because the set-up inside BuildReady needs
    // them: the inner schemes are already there when Make returns. The result is null if nothing
    // was built or if the object has another type, so callers assert it first.
    FlashFxComposite* Make(uint32_t id, const Settings& settings) {
        for (const auto& [n, v] : settings) host.SetSetting(n, v);
        return dynamic_cast<FlashFxComposite*>(BuildReady(id, Params()));
    }
    static std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t blk) {
        uint32_t phys[4];
        s->BlockNumTranslate(blk, phys);
        // Pointers do not convert to uint32_t, so these braces pick the vector's range
        // constructor: four values, one per socket, not a list of two.
        return {phys, phys + 4};
    }
};

TEST_F(FxComposite, MonahansFrontAndTheSubDevice) {
    // No count of Monahans blocks is set here, and the front takes six. 1024 - 6 - 5 reserved
    // blocks at the top leaves 1013, so the sub-device is device blocks 6 to 1018.
    FlashFxComposite* s = Make(kMix, {{"MON: Number of Reserved blocks", 5}});
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->FlashFx(), nullptr);
    EXPECT_EQ(s->FlashFx()->m_dev_blocks, 1013u);
    // 1013 x 24 / 1024 = 23 reserved blocks: the map copies are sub-blocks 990 and 991.
    EXPECT_EQ(s->MapBlock(), 996u);
    // The map copies at 6 + 990 and 6 + 991 are the last blocks to program, so the count is 997 +
    // 1.
    EXPECT_EQ(s->NumBlocksProgGet(), 998u);
    Report(s, {{3, 10}, {}, {}, {1018}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // The streamed text is evaluated only when the expectation fails, so the index 0 is not
    // touched while the list is empty.
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    // Block 3 through the Monahans table (its first reserved block from 1023 down), block
    // 6 is FlashFX block 0, block 10 its replacement at the top of the sub-device; 1018 is
    // the sub-device's last block, so that socket's map pair moves down one.
    EXPECT_EQ(Translate(s, 3)[0], 1023u);
    EXPECT_EQ(Translate(s, 6), (std::vector<uint32_t>{6, 6, 6, 6}));
    // Block 10 is sub-block 4. The map pair occupies sub-blocks 1011 and 1012, so the first
    // replacement is the one below them, 1010, which is device block 1016.
    EXPECT_EQ(Translate(s, 10)[0], 6u + 1010);
    EXPECT_EQ(Translate(s, 996), (std::vector<uint32_t>{6 + 1011, 6 + 1011, 6 + 1011, 6 + 1010}));
    EXPECT_TRUE(host.Errors().empty());
    // 1019 is 6 + 1013, the first block above the sub-device. The returned numbers are dropped
    // because only the error counts.
    Translate(s, 1019);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 BlockNumTranslate() blk over range!"});
}

// The FlashFX scheme gets its blocks renumbered from the sub-device's start: 6 - 6 = 0 and 1018 -
// 6 = 1012. Blocks 2 and 1019 lie on either side of the sub-device and must not reach it, while
// the front lists the four device numbers unchanged.
TEST_F(FxComposite, MonahansFrontHearsEveryBadBlockAndTheSubDeviceItsOwn) {
    FlashFxComposite* s = Make(kMix, {{"MON: Number of Reserved blocks", 5}});
    ASSERT_NE(s, nullptr);
    Report(s, {{2, 6, 1018, 1019}, {}, {}, {}});
    EXPECT_EQ(Listed(s->Front(), 0), (std::vector<uint32_t>{2, 6, 1018, 1019}));
    EXPECT_EQ(Listed(s->FlashFx(), 0), (std::vector<uint32_t>{0, 1012}));
}

// Here the sub-device runs from block 10 to the end of the device, 1014 blocks. The two lists are
// therefore disjoint: 2 and 9 go to the front, 10 and 1023 become sub-blocks 0 and 1013.
TEST_F(FxComposite, QmpFrontHearsTheBlocksBeforeTheSubDeviceOnly) {
    FlashFxComposite* s = Make(kQmp, QmpSettings(10, 0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->FlashFx(), nullptr);
    EXPECT_EQ(s->FlashFx()->m_dev_blocks, 1014u);
    Report(s, {{2, 9, 10, 1023}, {}, {}, {}});
    EXPECT_EQ(Listed(s->Front(), 0), (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(Listed(s->FlashFx(), 0), (std::vector<uint32_t>{0, 1013}));
}

TEST_F(FxComposite, QmpDataOffsetMovesTheImageBlocksButNotTheMaps) {
    // The offset setting is in bytes, so a shift of two blocks has to be spelled out as pages
    // times page size.
    const uint32_t twoBlocks = 2 * kPagesPerBlock * kPageBytes;
    FlashFxComposite* s = Make(kQmp, QmpSettings(10, twoBlocks));
    ASSERT_NE(s, nullptr);
    Report(s, {{}, {}, {}, {}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    EXPECT_EQ(Translate(s, 12)[0], 10u);  // FlashFX block 0
    EXPECT_EQ(Translate(s, 20)[0], 18u);
    // 1014 x 24 / 1024 = 23: maps at sub-blocks 991 and 992, pair at the sub-device's top.
    ASSERT_EQ(s->MapBlock(), 1001u);
    // The map copies are found by their unshifted number, 10 + 991 = 1001. Taking the two offset
    // blocks off here as well would turn the first copy into sub-block 989, an ordinary data
    // block.
    EXPECT_EQ(Translate(s, 1001)[0], 10u + 1012);
    EXPECT_EQ(Translate(s, 1002)[0], 10u + 1013);
}

TEST_F(FxComposite, MapPageZeroFromTheFlashFxSchemeWithTheTagPageOneFromTheFront) {
    FlashFxComposite* s = Make(kMix, {{"MON: Number of Reserved blocks", 5}});
    ASSERT_NE(s, nullptr);
    Report(s, {});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    const uint32_t t = s->MapBlock();
    // The buffer stands for image blocks t and t + 1 and is filled with one value, so a byte of
    // 0x5A later proves that a page came from the image and not from a scheme.
    Bytes image(size_t{kBlockBytes} * 2, 0x5A);
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    // The end pointer is inclusive: it names the last byte, not the one behind it.
    w.end_data_p = image.data() + image.size() - 1;
    w.offset_lo = t * kBlockBytes;
    w.first_sector = t;
    w.num_sectors = 2;
    unsigned char* data[4] = {};
    // The mode starts as the opposite of what the first call must return, so the check cannot pass
    // on a value left untouched. The second call below starts from DATA_MODE_SET for the same
    // effect.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    s->PageDataGet(t + 1, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(data[k], nullptr);
        EXPECT_EQ(Bytes(data[k], data[k] + 8), (Bytes{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C}));
        // 990 main blocks (eight one bits: parity set) of the sub-device, its 23 reserved.
        EXPECT_EQ(Bytes(data[k] + 8, data[k] + 12), (Bytes{0xDE, 0x03, 0x00, 0x80}));
        // The same rule in 16 bits: 23 is 0x17 with four one bits, so bit 15 is set and the word
        // reads 0x8017.
        EXPECT_EQ(Bytes(data[k] + 26, data[k] + 28), (Bytes{0x17, 0x80}));
        EXPECT_EQ(Bytes(data[k] + kMainBytes, data[k] + kMainBytes + 8),
                  (Bytes{0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB}));
        EXPECT_EQ(data[k][14], 0xFF);  // the second copy
    }
    s->PageDataGet(t + 1, 1, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    ASSERT_NE(data[0], nullptr);
    EXPECT_EQ(data[0][0], 0x5A);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts()[0];
    // The blocks to program are numbered from 0, so the count itself is the first number out of
    // range.
    s->PageDataGet(s->NumBlocksProgGet(), 0, mode, data, w);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 "});
}

TEST_F(FxComposite, OnChipStates) {
    FlashFxComposite* mix = Make(kMix, {{"MON: Number of Reserved blocks", 5}});
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->QueryExpOnChipECCState(5), 0);
    // Block 6 is the first of the sub-device, so 5 and 6 test both sides of the border. In the QMP
    // composite below, block 500 also lies in the sub-device, yet its state is 0.
    EXPECT_EQ(mix->QueryExpOnChipECCState(6), 15);
    FlashFxComposite* qmp = Make(kQmp, QmpSettings(10, 0));
    ASSERT_NE(qmp, nullptr);
    EXPECT_EQ(qmp->QueryExpOnChipECCState(500), 0);
}

struct SetupRow {
    const char* name;
    uint32_t id;
    Settings settings;
    const char* error;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const SetupRow& r, std::ostream* os) { *os << r.name; }
class FxCompositeSetup : public FxComposite, public ::testing::WithParamInterface<SetupRow> {};

// A rejected set-up still returns the composite, only without its FlashFX scheme. The expected
// text may stand anywhere in the list, as other errors may be reported with it.
TEST_P(FxCompositeSetup, Rejected) {
    const SetupRow& r = GetParam();
    FlashFxComposite* s = Make(r.id, r.settings);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FlashFx(), nullptr);
    const auto e = ErrorTexts();
    // The list can be empty when this fails, so the message must not index it blindly.
    EXPECT_NE(std::find(e.begin(), e.end(), r.error), e.end()) << (e.empty() ? "" : e[0]);
}

// The first row leaves no room for a sub-device: 1000 front blocks and 24 reserved ones use up the
// 1024. The second starts it at 1024, one past the last block.
INSTANTIATE_TEST_SUITE_P(
    Errors, FxCompositeSetup,
    ::testing::Values(SetupRow{"MonahansFrontCoversTheDevice", kMix,
                               {{"MONFX41_MIX: Monahans blocks", 1000}, {"MON: Number of Reserved blocks", 24}},
                               "553 FX41 not contructed"},
                      SetupRow{"QmpStartPastTheDevice", kQmp, QmpSettings(1024, 0), "553 FX41 not contructed"},
                      SetupRow{"QmpWithoutSettings", kQmp, {}, "553 Missing parameter: QMP Max Partitions"}),
    [](const ::testing::TestParamInfo<SetupRow>& i) { return std::string(i.param.name); });

// Unlike the rejected rows, an unknown inner id yields no object at all. The id is printed in
// hexadecimal.
TEST_F(FxComposite, UnregisteredInnerSchemeIsNamedByItsId) {
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    EXPECT_EQ(FlashFxComposite::Construct(&p, 0x6A0), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Unsupported  ID=0x6A0"});
}

TEST_F(FxComposite, InnerSchemesAreDestroyedLastInFirstOut) {
    const int arena = theLM_Phapi.ArenaBlocksLive();
    // Clearing the console first keeps destructor lines of earlier objects out of the searches
    // below.
    SimProgrammer::ClearConsole();
    FlashFxComposite* s = Make(kMix, {{"MON: Number of Reserved blocks", 5}});
    ASSERT_NE(s, nullptr);
    // Three blocks: the composite and its two inner schemes.
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arena + 3);
    EXPECT_NE(host.EventLogText().find("Bad blocking scheme = Monahans BBM"), std::string::npos);
    EXPECT_NE(host.EventLogText().find("Bad blocking scheme = Datalight FlashFX Pro 4.1"), std::string::npos);
    DestroyAll();
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arena);
    const std::string c = Console();
    const size_t outer = c.find("BBMgr_Monahans_FX41_MIX: dtor\n");
    // The string spans two lines, so the second destructor line must follow the first directly.
    const size_t fx = c.find("BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\n");
    const size_t front = c.find("BBMgr_Monahans: dtor\n");
    // The three checks against npos are needed for the order test: npos is the largest size_t, so
    // a missing line would otherwise satisfy a less-than comparison.
    ASSERT_NE(outer, std::string::npos);
    ASSERT_NE(fx, std::string::npos);
    ASSERT_NE(front, std::string::npos);
    EXPECT_LT(outer, fx);
    EXPECT_LT(fx, front);
}

// The composite and both inner schemes fit in the arena beside the engine and the driver,
// and all three blocks are returned with the composite.
TEST_F(FxComposite, CompositeAndInnerSchemesFitInTheArenaBesideEngineAndDriver) {
    for (const auto& [id, settings] : std::vector<std::pair<uint32_t, Settings>>{
             {kMix, {{"MON: Number of Reserved blocks", 5}}}, {kQmp, QmpSettings(10, 0)}}) {
        SCOPED_TRACE(id);
        // The logs are cleared for each id so that the error count below covers this pass alone.
        host.ClearLogs();
        const int base = theLM_Phapi.ArenaBlocksLive();
        // Only the room matters: no constructor runs on these two blocks, they just take the space
        // that an engine and a driver would.
        void* engine = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
        void* driver = theLM_Phapi.AlignedBufGet(sizeof(NANDHardwareAPI));
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(driver, nullptr);
        FlashFxComposite* s = Make(id, settings);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->Front(), nullptr);
        EXPECT_NE(s->FlashFx(), nullptr);
        EXPECT_EQ(ErrorCount(31), 0u) << "arena: " << theLM_Phapi.ArenaBytesUsed() << " bytes used";
        DestroyAll();
        theLM_Phapi.AlignedBufFree(driver);
        theLM_Phapi.AlignedBufFree(engine);
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), base);
    }
}

}  // namespace
