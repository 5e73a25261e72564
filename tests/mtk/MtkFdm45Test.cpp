// The MTK FDM 4.5 layout on one scheme object: the reservation placement of the code
// partitions, the super block pages (derived here field by field, the word sum added up
// here), the version-2 spare bytes and the File Trans behaviour of "Feature set" 1.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkFixture.h"
#include "codecs/HammingEcc2.h"

using namespace mtktest;
using testsupport::MtkPartition;

namespace {

constexpr uint32_t kId = 0x9D;

// Code partitions 1..4 (partition 3 at 20 with 10 blocks and 16 reserved, MRFlag 1;
// partition 4 at 36 with 8 blocks, MRFlag 2), the FS partition at 256 without FS blocks.
std::vector<MtkPartition> Layout(uint32_t mr2 = 0) {
    return {{0, 10, 1, 0, 0}, {10, 10, 1, mr2, 0}, {20, 10, 1, 1, 16}, {36, 8, 1, 2, 0}, {256, 256, 0, 0, 0}};
}

class Fdm45 : public MtkSchemeTest {
protected:
    MtkFileTrans* Up(const std::vector<MtkPartition>& parts, uint32_t version, uint32_t feature,
                     const std::vector<std::set<uint32_t>>& bad) {
        return UpScheme(kId, testsupport::MtkFdm45Settings(parts, version, feature), Image(24), bad);
    }
    // Page 1 of the super block for records {start, end, reserved} of partitions index 2, 3.
    Bytes SuperBlockPage1(const std::array<uint32_t, 3>& p3, const std::array<uint32_t, 3>& p4) const {
        Bytes page = ImagePage(10, 1);
        PutLE32(page, 4, 2);
        for (uint32_t k = 8; k < 268; ++k) page[k] = 0;
        for (int f = 0; f < 3; ++f) {
            PutLE32(page, 8 + 4 * f, p3[f]);
            PutLE32(page, 20 + 4 * f, p4[f]);
        }
        for (uint32_t k = 128; k < 144; ++k) page[k] = 0xFF;
        PutLE32(page, 268, SuperBlockSum(page));
        return page;
    }
};

TEST_F(Fdm45, SuperBlockOfFourCodePartitions) {
    MtkFileTrans* s = Up(Layout(), 1, 0, {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t j = 0; j < 30; ++j) EXPECT_EQ(Tr(s, j)[0], j) << j;
    for (uint32_t j = 36; j < 44; ++j) EXPECT_EQ(Tr(s, j)[0], j) << j;
    // The reserved remainder of partition 3 and the blocks up to the FS area: none.
    for (uint32_t j : {30u, 35u, 44u, 255u}) EXPECT_EQ(Tr(s, j)[0], kNone) << j;

    // Page 0: the header over the image's bytes, its spare bytes as the image holds them.
    Bytes page0 = ImagePage(10, 0);
    std::memcpy(page0.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    EXPECT_EQ(Pages(s, 10, 0)[0], page0);
    // Page 1: the records 20, 29, 35 and 36, 43, 43.
    Bytes page1 = SuperBlockPage1({20, 29, 35}, {36, 43, 43});
    ExpectedV1Spare(page1, false, 0);
    EXPECT_EQ(Pages(s, 10, 1)[0], page1);
    // Page 2: the tag list.
    Bytes page2 = ImagePage(10, 2);
    PutLE32(page2, 8, 20);
    std::memcpy(page2.data() + 12, "ENFB", 4);
    PutLE32(page2, 24, 36);
    std::memcpy(page2.data() + 28, "RESB", 4);
    for (uint32_t r = 4; r < 12; ++r) PutLE32(page2, 16 * (r - 2) + 8, 0);
    PutLE32(page2, 160, 2);
    ExpectedV1Spare(page2, false, 0);
    EXPECT_EQ(Pages(s, 10, 2)[0], page2);
    // The list page of the File Trans behaviour is the image's.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 10, kPagesPerBlock - 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(Fdm45, BadBlock25MovesPartition3ButNotTheReservation) {
    MtkFileTrans* s = Up(Layout(), 1, 0, {{}, {25}, {}, {}});
    ASSERT_NE(s, nullptr);
    for (uint32_t j = 20; j < 25; ++j) EXPECT_EQ(Tr(s, j)[1], j);
    for (uint32_t j = 25; j < 30; ++j) EXPECT_EQ(Tr(s, j)[1], j + 1);
    EXPECT_EQ(Tr(s, 36)[1], 36u);
    Bytes page1 = SuperBlockPage1({20, 30, 35}, {36, 43, 43});
    ExpectedV1Spare(page1, false, 0);
    EXPECT_EQ(Pages(s, 10, 1)[1], page1);
}

TEST_F(Fdm45, Version2GivesTheSuperBlockTwoShortCodesPerSector) {
    MtkFileTrans* s = Up(Layout(), 2, 0, {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    for (uint32_t page : {1u, 2u}) {
        Bytes want = page == 1 ? SuperBlockPage1({20, 29, 35}, {36, 43, 43}) : Pages(s, 10, 2)[0];
        uint8_t* spare = want.data() + kMainBytes;
        std::memcpy(spare, ImagePage(10, page).data() + kMainBytes, 64);  // the image's spare bytes
        for (uint32_t sec = 0; sec < 4; ++sec) {
            make_ecc_256_ECC2(spare + 16 * sec + 8, want.data() + 512 * sec);
            make_ecc_256_ECC2(spare + 16 * sec + 11, want.data() + 512 * sec + 256);
        }
        EXPECT_EQ(Pages(s, 10, page)[0], want) << page;
    }
}

TEST_F(Fdm45, FeatureSet1KeepsTheListWithTagsAndA32BitCount) {
    MtkFileTrans* s = Up(Layout(2), 1, 1, {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Tr(s, 30)[0], 30u);  // skip-mapped code area
    Bytes list = ImagePage(10, kPagesPerBlock - 1);
    PutLE32(list, 8, 10);
    std::memcpy(list.data() + 12, "RESB", 4);
    PutLE32(list, 24, 20);
    std::memcpy(list.data() + 28, "ENFB", 4);
    PutLE32(list, 40, 36);
    std::memcpy(list.data() + 44, "RESB", 4);
    for (uint32_t r = 4; r <= 10; ++r) PutLE32(list, 16 * (r - 1) + 8, 0);
    PutLE32(list, 160, 3);
    ExpectedV1Spare(list, false, 0);
    EXPECT_EQ(Pages(s, 10, kPagesPerBlock - 1)[0], list);
    // MRFlag 2: no block table in partition 2's first block.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    Pages(s, 10, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(Fdm45, MissingVersionIsReported) {
    auto settings = testsupport::MtkSettings(Layout(), true);
    settings["Feature set"] = 0;
    MtkFileTrans* s = UpScheme(kId, settings, Image(4), {{}, {}, {}, {}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 Missing parameter: Version"});
}

}  // namespace
