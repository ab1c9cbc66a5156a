// The library's gallery on a real X server with the sdl display: the test
// starts an Xvfb, the probe compares the screen with the gallery's own headless
// picture, types into it, moves it by its caption and sizes it by its grip.
// Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

TEST(ZBFCGalleryOnXvfb, ShowsTakesTypingAndMovesAndSizesByItsOwnFrame) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
    const std::string dir = kdx_test::BinDir() + "/../ui-test-output";
    std::system(("mkdir -p " + dir).c_str());
    const std::string shot = dir + "/zbfc-gallery-xvfb.png";
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(ZBFC_GALLERY_PROBE), kdx_test::BuildPath(ZBFC_GALLERY), shot}),
              0)
        << "screenshot: " << shot;
}
