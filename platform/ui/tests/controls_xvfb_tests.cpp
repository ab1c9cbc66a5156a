// The dialog smoke program on a real X server (an Xvfb of its own) with the sdl
// display; skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include "platform/ui/tests/xvfb_run.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(ControlsOnXvfb, TypingIntoADialogAndEnterEndIt) {
    if (!uitest::HaveXvfbTools()) GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
    EXPECT_EQ(uitest::RunUnderXvfb({kdx_test::BuildPath(SMOKE_PROGRAM)}), 0);
}

}  // namespace
