// The frame program on a real X server with the sdl display: the probe
// checks its plan, slides the alarm list out, takes a screenshot and closes
// the program. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(FrameProgramOnXvfb, ShowsItsPlanSlidesTheAlarmsOutAndCloses) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
    const std::string dir = kdx_test::BinDir() + "/../ui-test-output";
    std::system(("mkdir -p " + dir).c_str());
    const std::string shot = dir + "/mfcframe-xvfb.png";
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(MFCFRAME_PROBE), kdx_test::BuildPath(MFCFRAME_PROGRAM), shot}),
              0)
        << "screenshot: " << shot;
}

}  // namespace
