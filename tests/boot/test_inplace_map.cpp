// The in-place partition map of the boot layouts, through the DaVinci scheme (two in-place
// partitions) and the i.MX28 scheme without a DBBT (one): map entries, shortage failures,
// setting faults, and which sockets a page goes to.
#include <map>

#include "BootFixture.h"

using namespace boottest;
using testsupport::PartitionRange;

namespace {

constexpr uint32_t kUnused = testsupport::kUnusedPartition;

struct MapCase {
    const char* name;
    uint32_t id;
    std::vector<PartitionRange> parts;
    std::vector<std::vector<uint32_t>> bad;  // per socket index
    std::map<uint32_t, uint32_t> socket0Map;  // logical -> physical on socket index 0
    std::string failLine;  // "" = no socket fails
    std::string error;     // "code text" of the first error, "" = none
};

std::vector<MapCase> MapCases() {
    const std::vector<PartitionRange> head = {{0, 9, 5}, {10, 49, 5}};
    auto with = [&](PartitionRange third) {
        auto p = head;
        p.push_back(third);
        return p;
    };
    return {
        {"InPlaceBadBlock3", 0x11C, {{0, 7, 8}}, {{3}}, {{3, 3}, {4, 4}}, "", ""},
        // (A bad block 0 fails a socket on its own, so this partition starts at 8.)
        {"InPlaceAllBad", 0x11C, {{8, 15, 8}}, {{8, 9, 10, 11, 12, 13, 14, 15}}, {{11, 11}},
         "Not enough good blocks in partition 0 on DUT4 \n", ""},
        {"SecondPartitionInPlace", 0x11C, head, {{12, 13}}, {{12, 12}, {13, 13}, {14, 14}}, "", ""},
        {"SkippingTwoBad", 0x11C, with({100, 199, 98}), {{150, 151}}, {{149, 149}, {150, 152}, {197, 199}}, "", ""},
        {"SkippingThreeBad", 0x11C, with({100, 199, 98}), {{150, 151, 152}}, {{150, 153}, {196, 199}},
         "Not enough blocks in partition 2 on DUT4 \n", ""},
        {"OverlapAfterUnusedPartition", 0x11C, {{0, 9, 5}, {10, 19, 5}, {kUnused, kUnused, 0}, {30, 39, 5}}, {}, {},
         "", "553 Partition overlap."},
        {"EndMinusOne", 0x11C, {{0, kUnused, 5}}, {}, {}, "", "32 assert failed: endPart<m_dev_blocks"},
        {"EndPastDevice", 0x11C, {{0, 1025, 5}}, {}, {}, "", "553 Partition End Address exceeds device size."},
        {"EndAtDevice", 0x11C, {{0, 1024, 5}}, {}, {}, "", "32 assert failed: endPart<m_dev_blocks"},
        {"StartAboveEnd", 0x11C, {{10, 9, 0}}, {}, {}, "", "553 Partition Start address exceeds end address."},
        {"LengthAboveSize", 0x11C, {{0, 9, 11}}, {}, {}, "", "553 Partition length exceeds partition size."},
        // Without a DBBT the i.MX28 layout keeps only the first partition in place; its
        // second fails a socket once its bad blocks exceed its spare blocks.
        {"Imx28SecondPartitionSkips", 0x119, {{0, 9, 5}, {10, 19, 8}}, {{12}}, {{11, 11}, {12, 13}, {19, 20}},
         "", ""},
        {"Imx28SecondPartitionShort", 0x119, {{0, 9, 5}, {10, 19, 8}}, {{12, 13, 14}}, {{12, 15}},
         "Not enough blocks in partition 1 on DUT4 \n", ""},
    };
}

class InPlaceMapCases : public BootTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(InPlaceMapCases, MapsFailuresAndErrors) {
    const MapCase& c = GetParam();
    Partitions(c.parts);
    InPlaceScheme* scheme = Build(c.id);
    ASSERT_NE(scheme, nullptr);
    if (host.Errors().empty()) Power(scheme, c.bad);
    const auto errors = ErrorTexts();
    if (c.error.empty()) {
        ASSERT_TRUE(errors.empty()) << errors.front();
    } else {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), c.error);
        return;
    }
    uint32_t phys[4] = {};
    for (const auto& [logical, physical] : c.socket0Map) {
        scheme->BlockNumTranslate(logical, phys);
        EXPECT_EQ(phys[0], physical) << "logical " << logical;
        EXPECT_EQ(phys[1], logical) << "socket without bad blocks, logical " << logical;
    }
    const auto fails = host.FailReports();
    if (c.failLine.empty()) {
        EXPECT_TRUE(fails.empty());
    } else {
        ASSERT_EQ(fails.size(), 1u);
        EXPECT_EQ(fails[0].mask, 0x1);
        EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_TRUE(Logged(c.failLine));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceMapCases, ::testing::ValuesIn(MapCases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

class InPlaceExclusion : public BootTest {};

// An in-place partition reaching past the boot area: its bad block still gets no data,
// on that socket only.
TEST_F(InPlaceExclusion, BadInPlaceBlockPastTheBootAreaGoesToNoSocket) {
    Partitions({{0, 49, 40}, {50, 99, 50}, {100, 199, 90}});
    host.SetSetting("Kernel Block #", 50);
    InPlaceScheme* scheme = Build(0x11C);
    ASSERT_NE(scheme, nullptr);
    Power(scheme, {{}, {60, 120}, {1}});
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();

    std::vector<uint8_t> image(bbmtest::kBlockBytes * 2, 0x5A);
    ImagePageInfo win;
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    auto get = [&](uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, unsigned char** data) {
        win.offset_lo = blk * bbmtest::kBlockBytes;
        scheme->PageDataGet(blk, page, mode, data, win);
    };
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* data[4] = {};
    get(60, 0, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(data[0], image.data());
    EXPECT_EQ(data[1], nullptr);
    EXPECT_EQ(data[2], image.data());
    EXPECT_EQ(data[3], image.data());
    EXPECT_TRUE(Logged("Device bad block igored DUT 3 block#: 3c"));

    // Block 1 bad on socket index 2 (host socket 2): the boot area keeps it from that socket.
    image[1] = 0xED;
    image[2] = 0xAC;
    image[3] = 0xA1;
    get(1, 0, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(data[2], nullptr);
    EXPECT_NE(data[0], nullptr);
    EXPECT_NE(data[1], nullptr);
    EXPECT_NE(data[3], nullptr);

    // A skipping partition's logical block 120 on socket index 1 lies on good block 121.
    get(120, 0, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (int s = 0; s < 4; ++s) EXPECT_NE(data[s], nullptr);
    EXPECT_TRUE(host.Errors().empty());
}

}  // namespace
