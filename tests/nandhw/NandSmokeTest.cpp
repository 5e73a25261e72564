/*
 * Brings up a default rig and checks that its driver reports the speed-up installed.
 */
#include <gtest/gtest.h>

#include "tests/support/NandFixture.h"

TEST(NandSmoke, InitializeOnAcceleratedBuild) {
    NandRig rig;
    ASSERT_NE(rig.Driver(), nullptr);
    EXPECT_TRUE(rig.Driver()->SpeedUpInstalled());
    rig.ExpectClean();
}
