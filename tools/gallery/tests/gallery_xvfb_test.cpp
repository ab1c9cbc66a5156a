// The gallery on a real X server: the test starts an Xvfb, the probe clicks and
// types into the gallery and reads the screen back. Skipped where Xvfb or
// xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(GalleryOnXvfb, ShowsWhatWasTypedIntoItsTextLine) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
    const std::string shot = kdx_test::BinDir() + "/../ui-test-output/gallery-xvfb.png";
    std::system(("mkdir -p " + kdx_test::BinDir() + "/../ui-test-output").c_str());
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(GALLERY_PROBE), kdx_test::BuildPath(GALLERY_PROGRAM), shot}), 0)
        << "screenshot: " << shot;
}

}  // namespace
