// "MPF - Davinci": the boot loader's signature in block 1 and the blocks it selects.
#include "BootFixture.h"

using namespace boottest;

namespace {

struct SignatureCase {
    const char* name;
    uint8_t head[5];  // bytes 0..4 of block 1, page 0
    uint32_t kernelBlock;
    std::string line;  // "" = accepted without a line
    int op = 3;        // the host's current operation
};

class DaVinciSignature : public BootTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(DaVinciSignature, BlockOnePageZero) {
    const SignatureCase& c = GetParam();
    Partitions({{0, 9, 5}});
    host.SetSetting("Kernel Block #", c.kernelBlock);
    host.SetCurrentOp(c.op);
    InPlaceScheme* scheme = Build(0x11C);
    ASSERT_NE(scheme, nullptr);
    Power(scheme, {});
    std::vector<uint8_t> image(bbmtest::kBlockBytes, 0x00);
    std::copy(c.head, c.head + 5, image.begin());
    ImagePageInfo win{image.data(), image.data() + image.size() - 1, bbmtest::kBlockBytes};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    unsigned char* data[4] = {};
    scheme->PageDataGet(1, 0, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], image.data());
    if (c.line.empty()) {
        EXPECT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    } else {
        ASSERT_EQ(ErrorTexts(), std::vector<std::string>{"552 Signature missing in image."});
        EXPECT_TRUE(Logged(c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaVinciSignature,
    ::testing::Values(SignatureCase{"Proper", {0x00, 0xED, 0xAC, 0xA1, 0x77}, 50, ""},
                      SignatureCase{"Wrong", {0x00, 0xED, 0x11, 0x22, 0x77}, 50,
                                    "Image does not have proper Signature- ED 11 22 77!"},
                      SignatureCase{"ZeroAmongBytes1To3", {0xFF, 0xED, 0xAC, 0x00, 0x77}, 50, ""},
                      SignatureCase{"OutsideTheBootArea", {0x00, 0xED, 0x11, 0x22, 0x77}, 1, ""},
                      // A blank check asks for the page with a window of 0xFF.
                      SignatureCase{"BlankCheckWindow", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 50, "", 1},
                      SignatureCase{"VerifyOnly", {0x00, 0xED, 0x11, 0x22, 0x77}, 50,
                                    "Image does not have proper Signature- ED 11 22 77!", 5},
                      SignatureCase{"ErasedImagePage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 50,
                                    "Image does not have proper Signature- FF FF FF FF!"}),
    [](const ::testing::TestParamInfo<SignatureCase>& i) { return std::string(i.param.name); });

class DaVinciSelection : public BootTest {};

TEST_F(DaVinciSelection, OnlyEachPartitionsDataBlocksAreProgrammed) {
    Partitions({{0, 29, 10}, {30, 39, 4}});
    ASSERT_NE(Build(0x11C), nullptr);
    ASSERT_TRUE(host.Errors().empty()) << ErrorTexts().front();
    for (uint32_t b = 0; b < 64; ++b) {
        const bool data = b < 10 || (b >= 30 && b < 34);
        EXPECT_EQ(host.SectorSelectedGet(1, b) != 0, data) << "block " << b;
    }
}

}  // namespace
