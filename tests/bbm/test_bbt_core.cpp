// The table core's page writer on the FMND1G08U3B: a socket listing blocks 0, 5 and 1023
// (block 0 bad fails a socket in a job, so the writer is asked directly) gets table bytes
// 0xFC, 0xF3 and 0x3F at 0, 1 and 255, sector 0 coded over them and sectors 1..3 coded
// over their empty data; the other sockets get the empty table.
#include <gtest/gtest.h>

#include <vector>

#include "BbmFixture.h"
#include "support/BbtPages.h"
#include "support/PartitionSettings.h"

using namespace bbmtest;

namespace {

using StandInScheme = BbtRowScheme<bbttest::kStandInRow>;

class BbtWriter : public BbmTest {};

TEST_F(BbtWriter, BadBlocks0And5And1023) {
    for (const auto& [name, value] : testsupport::PartitionSettings({{0, 1019, 1000}, {1020, 1023, 2}}))
        host.SetSetting(name, value);
    auto* scheme = Ready<StandInScheme>(Params());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(host.Errors().empty());
    scheme->NewDevicesNotify();
    for (uint32_t b : {0u, 5u, 1023u}) scheme->ReportBadBlock(0x1, b);

    std::vector<uint8_t> image(kPageBytes, 0xA5);
    ImagePageInfo win;
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    win.offset_lo = 1023u * kBlockBytes;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* pages[4] = {};
    scheme->PageDataGet(1023, 0, mode, pages, win);
    ASSERT_TRUE(host.Errors().empty());
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    ASSERT_NE(pages[0], nullptr);

    const std::vector<uint8_t> got(pages[0], pages[0] + kPageBytes);
    std::vector<uint8_t> want(kPageBytes, 0xFF);
    want[0] = 0xFC;    // block 0
    want[1] = 0xF3;    // block 5
    want[255] = 0x3F;  // block 1023
    const uint8_t head[7] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF};
    std::copy(head, head + 7, want.begin() + 512);
    for (uint32_t k = 0; k < 4; ++k) bbttest::StandInCode(want.data() + 528 * k, want.data() + 528 * k + 519);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got, bbttest::GappedTablePage(kPageBytes, {0, 5, 1023}, true, &bbttest::StandInCode, 4));

    for (int s = 1; s < 4; ++s) {
        ASSERT_NE(pages[s], nullptr);
        EXPECT_EQ(std::vector<uint8_t>(pages[s], pages[s] + kPageBytes),
                  bbttest::GappedTablePage(kPageBytes, {}, true, &bbttest::StandInCode, 4))
            << s;
    }
    // Page 1 is the image's.
    win.offset_lo = 1023u * kBlockBytes + kPageBytes;
    scheme->PageDataGet(1023, 1, mode, pages, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(pages[0], image.data());
}

}  // namespace

namespace {

TEST_F(BbtWriter, ABlockPastTheDeviceIsRefusedAndThePreProgramBlockIsTheMainTable) {
    for (const auto& [name, value] : testsupport::PartitionSettings({{0, 1019, 1000}, {1020, 1023, 2}}))
        host.SetSetting(name, value);
    auto* scheme = Ready<StandInScheme>(Params());
    ASSERT_NE(scheme, nullptr);
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0x2, 1023);
    ASSERT_FALSE(scheme->BadBlocksReadNotify());
    uint32_t phys[4] = {};
    EXPECT_EQ(scheme->GetNumBlocksPreProg(), 1u);
    EXPECT_EQ(scheme->GetPreProgBlock(0, phys), 1023u);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[1], 1022u);
    EXPECT_EQ(host.EventLog().back(), "PreProgram (BB-table) Block # 1023 ");
    ASSERT_TRUE(host.Errors().empty());
    scheme->BlockNumTranslate(1024, phys);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, 552u);
    EXPECT_EQ(host.Errors()[0].text, "Wrong Block # Passed In");
}

}  // namespace

namespace {

// "Generic MPF NFC_IMX_ECC & BBT" (0xad) on the image's table page: bad blocks 0, 5 and
// 1023 give table bytes 0xFC, 0xF3 and 0x3F, check bytes FF FF FC (only CP0 and CP1
// change) and the spare code AA 01 of "Bbt"; the image's bytes from 523 on stay.
TEST_F(BbtWriter, ImxEccTableOnTheImagesPage) {
    for (const auto& [name, value] : testsupport::PartitionSettings({{0, 1019, 1000}, {1020, 1023, 2}}))
        host.SetSetting(name, value);
    BadBlockMgr::BB_QUERY_FP query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0xad, &query));
    BadBlockMgr* built = nullptr;
    const BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &p, &built));
    BadBlockMgr* scheme = Keep<BadBlockMgr>(built);
    ASSERT_NE(scheme, nullptr);
    scheme->Initialize();
    ASSERT_TRUE(host.Errors().empty()) << host.Errors()[0].text;
    scheme->NewDevicesNotify();
    for (uint32_t b : {0u, 5u, 1023u}) scheme->ReportBadBlock(0x1, b);

    std::vector<uint8_t> image(kPageBytes, 0xA5);
    const uint8_t imageHead[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::copy(imageHead, imageHead + 6, image.begin());
    ImagePageInfo win;
    win.beg_data_p = image.data();
    win.end_data_p = image.data() + image.size() - 1;
    win.offset_lo = 1023u * kBlockBytes;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    unsigned char* pages[4] = {};
    scheme->PageDataGet(1023, 0, mode, pages, win);
    ASSERT_TRUE(host.Errors().empty()) << host.Errors()[0].text;
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    ASSERT_NE(pages[0], nullptr);

    std::vector<uint8_t> want(image);
    std::fill(want.begin(), want.begin() + 512, 0xFF);
    want[0] = 0xFC;
    want[1] = 0xF3;
    want[255] = 0x3F;
    const uint8_t head[11] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF, 0xFC, 0xAA, 0x01};
    std::copy(head, head + 11, want.begin() + 512);
    EXPECT_EQ(std::vector<uint8_t>(pages[0], pages[0] + kPageBytes), want);
}

}  // namespace
