// The common-controls gallery on a real X server: the test starts an Xvfb, the
// probe checks that the screen shows what the gallery drew, before and after
// a tab is clicked with xdotool. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(ControlsGalleryOnXvfb, ShowsWhatItDrewAndSwitchesTabsOnAClick) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
    const std::string dir = kdx_test::BinDir() + "/../ui-test-output";
    std::system(("mkdir -p " + dir).c_str());
    const std::string shot = dir + "/controls-gallery-xvfb.png";
    EXPECT_EQ(
        uitest::RunUnderXvfb({kdx_test::BuildPath(CONTROLS_PROBE), kdx_test::BuildPath(CONTROLS_PROGRAM), dir, shot}),
        0)
        << "screenshot: " << shot;
}

}  // namespace
