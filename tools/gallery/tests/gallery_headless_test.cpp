// The gallery without a screen: --snapshot paints it on the null display and
// writes the window, which must show its parts where the gallery puts them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "tests/support/TestPaths.h"

namespace {

uint32_t At(cairo_surface_t* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
}

TEST(GalleryHeadless, PaintsItsWindowIntoAPicture) {
    const std::string out = kdx_test::BinDir() + "/../ui-test-output/gallery-headless.png";
    std::system(("mkdir -p " + kdx_test::BinDir() + "/../ui-test-output").c_str());
    const std::string cmd = "KDX_DISPLAY=null '" + kdx_test::BuildPath(GALLERY_PROGRAM) + "' --snapshot '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 660);
    EXPECT_EQ(cairo_image_surface_get_height(s), 440);
    // Window coordinates: client = window + (4, 27).
    EXPECT_EQ(At(s, 4 + 60, 27 + 120), 0x3CAA5Au);   // the green rectangle
    EXPECT_EQ(At(s, 4 + 550, 27 + 260), 0x1E5AC8u);  // the round child's middle
    EXPECT_EQ(At(s, 4 + 482, 27 + 192), 0xFFFFFFu);  // outside its region: the window
    EXPECT_NE(At(s, 4 + 20, 27 + 370), 0xFFFFFFu);   // the text line's border
    EXPECT_EQ(At(s, 4 + 200, 27 + 375), 0xFFFFFFu);  // and its empty inside
    cairo_surface_destroy(s);
}

}  // namespace
