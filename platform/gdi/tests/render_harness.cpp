/*
 * Gives drawing tests a white surface with a DC on top, and judges the result by single pixels or
 * against a stored picture. Tests draw through the DC, and the probes then read the surface's
 * memory directly, flushing cairo first. A comparison saves the actual picture, loads the
 * reference, brings it to the same pixel format and counts the pixels that differ too much. With
 * KDX_UPDATE_REFS set, the same call overwrites the reference and succeeds without comparing.
 */
#include <gtest/gtest.h>

#include "platform/gdi/tests/render_harness.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "tests/support/TestPaths.h"

namespace kdx::gdi::test {

// Paints the surface opaque white before the DC exists, as a new ARGB surface is fully
// transparent. The origin and clip apply to the DC alone; probes keep counting from the surface's
// corner.
Canvas::Canvas(int w, int h, POINT origin, HRGN clip) : w_(w), h_(h) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc_ = CreateDCForSurface(surface_, origin, clip);
}

// The DC draws on the surface, so it is deleted first.
Canvas::~Canvas() {
    DeleteDC(dc_);
    cairo_surface_destroy(surface_);
}

// x and y must lie inside the surface. A pixel is a 32-bit value in native byte order with red in
// bits 16 to 23, whereas COLORREF keeps red lowest, so the channels are taken apart and
// reassembled.
COLORREF Canvas::At(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* p =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Right and bottom are exclusive, so {2, 0, 8, 8} covers 6 * 8 = 48 pixels. An empty rectangle
// gives 0.
int Canvas::CountNot(const RECT& r, COLORREF c) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += At(x, y) != c;
    return n;
}

std::string Canvas::Save(const std::string& name) const {
    auto dir = std::filesystem::path(kdx_test::BinDir()).parent_path() / "gdi-test-output";
    std::filesystem::create_directories(dir);
    auto path = (dir / (name + ".png")).string();
    cairo_surface_write_to_png(surface_, path.c_str());
    return path;
}

::testing::AssertionResult MatchesReference(const Canvas& c, const std::string& name, int tolerance,
                                            double maxBadFraction, const std::string& refDir) {
    auto ref = std::filesystem::path(refDir) / (name + ".png");
    const char* update = std::getenv("KDX_UPDATE_REFS");
    // Only a value beginning with '1' switches to writing.
    if (update && *update == '1') {
        cairo_surface_write_to_png(c.surface(), ref.c_str());
        return ::testing::AssertionSuccess() << "reference written";
    }
    // Saved before any comparison, so the picture is there to look at whichever check fails.
    std::string actual = c.Save(name);
    cairo_surface_t* r = cairo_image_surface_create_from_png(ref.c_str());
    // On failure cairo returns an error surface rather than null, so the status is tested and the
    // surface still destroyed.
    if (cairo_surface_status(r) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(r);
        return ::testing::AssertionFailure() << "no reference " << ref << " (actual in " << actual << ")";
    }
    int w = cairo_image_surface_get_width(r), h = cairo_image_surface_get_height(r);
    if (w != c.width() || h != c.height()) {
        cairo_surface_destroy(r);
        return ::testing::AssertionFailure() << "size differs from " << ref;
    }
    // Compare against an ARGB32 copy so that RGB24 references compare alike.
    cairo_surface_t* rr = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(rr);
    cairo_set_source_surface(cr, r, 0, 0);
    // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(r);
    cairo_surface_flush(rr);
    cairo_surface_flush(c.surface());
    long bad = 0;
    for (int y = 0; y < h; ++y) {
        // Each row is located by its own surface's stride, so the two need not agree.
        auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(c.surface()) +
                                                    y * cairo_image_surface_get_stride(c.surface()));
        auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(rr) +
                                                    y * cairo_image_surface_get_stride(rr));
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((a[x] >> s) & 0xFF) - int((b[x] >> s) & 0xFF)) > tolerance) {
                    // Counted once per pixel: the break leaves the channel loop at the first
                    // channel out of tolerance.
                    ++bad;
                    break;
                }
    }
    cairo_surface_destroy(rr);
    // For a 96 x 64 picture and a limit of 0.002, 12 bad pixels of 6144 still pass and 13 fail.
    double frac = double(bad) / (double(w) * h);
    if (frac > maxBadFraction)
        return ::testing::AssertionFailure()
               << bad << " pixels differ from " << ref << " (" << frac * 100 << "%); actual in " << actual;
    return ::testing::AssertionSuccess();
}

}  // namespace kdx::gdi::test
