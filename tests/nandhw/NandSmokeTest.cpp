#include <gtest/gtest.h>

#include "tests/support/NandFixture.h"

TEST(NandSmoke, InitializeOnAcceleratedBuild) {
    NandRig rig;
    ASSERT_NE(rig.Driver(), nullptr);
    for (auto& e : rig.ErrorTexts()) ADD_FAILURE() << e;
    EXPECT_TRUE(rig.Driver()->SpeedUpInstalled());
    for (auto& v : rig.Bus().Violations()) ADD_FAILURE() << v;
    for (auto& n : rig.fpga.Notes()) ADD_FAILURE() << n;
}
