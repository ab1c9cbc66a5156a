// The release build's TestSwitch (compiled here as the run command compiles
// it, without KDX_TEST_SWITCHES): the switches are ignored however the
// environment is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/db/tables/TestSwitch.h"

TEST(TestSwitches, ReleaseBuildIgnoresThem) {
    for (const char* name : {"KDX_TEST_FACTORY_PASSWORD_OPEN", "KDX_TEST_SESSION_IDLE_SECONDS"}) {
        ::setenv(name, "1", 1);
        EXPECT_EQ(kdx::tables::TestSwitch(name), nullptr) << name;
    }
}
