#pragma once
// Headless rendering for drawing tests: a white ARGB surface with a DC over
// it, pixel probes, and comparison with reference PNGs (by default in ref/
// beside the test's sources). Other modules' tests link the static library
// kdx_gdi_test_harness.
//
// Set KDX_UPDATE_REFS=1 to (re)write the references from the current output
// instead of comparing (for these tests: platform/gdi/tests/update_refs.sh).
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include "tests/support/TestPaths.h"

namespace kdx::gdi::test {

class Canvas {
public:
    Canvas(int w, int h, POINT origin = {0, 0}, HRGN clip = nullptr);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // The colour at a surface pixel, alpha dropped.
    COLORREF At(int x, int y) const;
    // How many pixels of the rectangle differ from `c`.
    int CountNot(const RECT& r, COLORREF c) const;
    // Writes the surface as <build>/gdi-test-output/<name>.png and returns the path.
    std::string Save(const std::string& name) const;

private:
    int w_, h_;
    cairo_surface_t* surface_;
    HDC dc_;
};

// Compares with tests/ref/<name>.png: channels may differ by `tolerance`, and
// at most `maxBadFraction` of the pixels may exceed it (font rasterisers vary
// slightly between versions). On mismatch the actual image is saved and the
// message says where.
// `refDir` defaults to the ref/ folder beside the calling test's sources.
::testing::AssertionResult MatchesReference(const Canvas& c, const std::string& name, int tolerance = 40,
                                            double maxBadFraction = 0.01,
                                            const std::string& refDir = kdx_test::TestDir() + "/ref");

}  // namespace kdx::gdi::test
