// Bad-block marks in the data a job writes: an image page with a mark byte is reported to
// the host as such, and a mark byte the job itself programmed is never taken for a block
// gone bad when the devices are scanned again at power-down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpsRig.h"

using namespace opstest;

namespace {

class ImageMark : public ::testing::TestWithParam<uint16_t> {
protected:
    OpsRig rig{GetParam()};
};

TEST_P(ImageMark, MarkByteInTheImageReachesTheHostAsSuch) {
    std::vector<uint8_t> img = MakeImage(4);
    // Image block 2, page 1: spare byte 0, the factory mark position, is not 0xFF.
    img[(size_t{2} * kPages + 1) * kPageBytes + kMainBytes] = 0x00;
    rig.SetImage(img);
    rig.Start();
    rig.Program();
    const auto errors = rig.host().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 553u);
    EXPECT_EQ(errors[0].file, "stdnand");
    EXPECT_EQ(errors[0].text, "Datafile has invalid bad block mark: blk=2, page=1\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageMark, ::testing::Values(kWordFpga, kBatchFpga),
                         [](const ::testing::TestParamInfo<uint16_t>& i) { return PathName(i.param); });

}  // namespace
