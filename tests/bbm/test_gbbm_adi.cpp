// The XSR layout behind an ADI boot area on its own: logical blocks are physical blocks,
// so an image that does not cover the device is refused at set-up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "schemes/gbbm22/BBMgr_ADI_XSR.h"

using namespace bbmtest;

namespace {

struct ImageCase {
    const char* name;
    uint32_t imgBlocks;
    const char* error;  // null: none
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class GbbmAdiImage : public BbmTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(GbbmAdiImage, ImageMustCoverTheDevice) {
    const std::map<std::string, uint32_t> settings = {{"Partition Table Format start size", 0},
                                                      {"Unlocked area: Start block", 13},
                                                      {"RBA area: Start block", 1000},
                                                      {"RBA area: Number of blocks", 24},
                                                      {"BootCode SizeBlock", 5}};
    for (const auto& [name, value] : settings) host.SetSetting(name, value);
    auto* s = Place<BBMgr_ADI_XSR>(Params(GetParam().imgBlocks));
    ASSERT_NE(s, nullptr);
    const int rc = s->Initialize();
    if (GetParam().error == nullptr) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
        EXPECT_EQ(s->NumBlocksProgGet(), 1006u);  // the six special blocks from the RBA start
        EXPECT_EQ(s->NumBlocksReadGet(), 1006u);
    } else {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{GetParam().error});
    }
}

INSTANTIATE_TEST_SUITE_P(Adi, GbbmAdiImage,
                         ::testing::Values(ImageCase{"WholeDevice", kDevBlocks, nullptr},
                                           ImageCase{"Longer", kDevBlocks + 1, "553 Image blks exceed device blks"},
                                           ImageCase{"Shorter", kDevBlocks - 1, "553 Image blks differ from device blks"}),
                         [](const ::testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

}  // namespace
