// The dialog smoke program on a real X server (xvfb-run) with the sdl
// display; skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(ControlsOnXvfb, TypingIntoADialogAndEnterEndIt) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "xvfb-run, xdotool or timeout is not installed";
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(SMOKE_PROGRAM)}, 700, 41), 0);
}

}  // namespace
