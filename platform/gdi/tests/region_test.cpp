// Regions and clipping: combination results, queries, and drawing confined
// to the clip of a DC (its own and the one its window gave it).
#include <gtest/gtest.h>

#include "platform/gdi/tests/render_harness.h"

using kdx::gdi::test::Canvas;
using kdx::gdi::test::MatchesReference;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Asks for black from logical (0, 0) to (w, h), edges exclusive. The size may exceed the surface,
// which leaves the DC's clip to decide what changes.
void FillAll(HDC dc, int w, int h) {
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
}  // namespace

// Combines the squares 0 to 10 and 5 to 15, which overlap from 5 to 10. Each row gives the
// expected kind of region, its bounding box, one point inside and one outside. For OR, (12, 2) is
// inside the box but in neither square, so a result reduced to its box would fail.
TEST(GdiRegions, CombineModes) {
    struct Case {
        int mode;
        int complexity;
        RECT box;
        POINT in, out;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
        {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        // CombineRgn writes into an existing region, so d starts as an empty one.
        HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.complexity);
        RECT box;
        GetRgnBox(d, &box);
        EXPECT_EQ(box.left, k.box.left);
        EXPECT_EQ(box.right, k.box.right);
        EXPECT_EQ(box.bottom, k.box.bottom);
        EXPECT_TRUE(PtInRegion(d, k.in.x, k.in.y));
        EXPECT_FALSE(PtInRegion(d, k.out.x, k.out.y));
        // The destination may also be a source.
        EXPECT_EQ(CombineRgn(a, a, b, RGN_DIFF), COMPLEXREGION);
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    HRGN e = CreateRectRgn(0, 0, 5, 5), f = CreateRectRgn(6, 6, 9, 9);
    // The first square ends at 5 and the second starts at 6, so nothing is shared and the result
    // is empty.
    EXPECT_EQ(CombineRgn(e, e, f, RGN_AND), NULLREGION);
    // RGN_OR needs two sources; the missing one must be reported as an error.
    EXPECT_EQ(CombineRgn(e, e, nullptr, RGN_OR), RGN_ERROR);
    DeleteObject(e);
    DeleteObject(f);
}

TEST(GdiRegions, ShapedRegionsAreSymmetricAndInsideTheirBox) {
    HRGN el = CreateEllipticRgn(0, 0, 20, 10);
    RECT box;
    EXPECT_EQ(GetRgnBox(el, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_TRUE(PtInRegion(el, 10, 5));
    EXPECT_FALSE(PtInRegion(el, 0, 0));
    EXPECT_FALSE(PtInRegion(el, 19, 9));
    // Compares each of the 200 pixels with its counterpart turned by half a circle: (0, 0) with
    // (19, 9), for example. The first mismatch ends the test and prints its position.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(PtInRegion(el, x, y), PtInRegion(el, 19 - x, 9 - y)) << x << "," << y;
    HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
    // Rounding removes the corner pixel, while the middle of the top and left edges still reaches
    // the box.
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    EXPECT_TRUE(PtInRegion(rr, 10, 0));
    EXPECT_TRUE(PtInRegion(rr, 0, 10));
    DeleteObject(el);
    DeleteObject(rr);
}

TEST(GdiRegions, DrawingStaysInsideTheClip) {
    Canvas c(40, 40);
    HRGN ring = CreateRectRgn(5, 5, 35, 35), hole = CreateRectRgn(15, 15, 25, 25);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    // A square with a hole cannot be a single rectangle, hence the complex result.
    EXPECT_EQ(SelectClipRgn(c.dc(), ring), COMPLEXREGION);
    DeleteObject(ring);  // the DC keeps its own copy
    FillAll(c.dc(), 40, 40);
    EXPECT_EQ(c.At(6, 6), kBlack);
    EXPECT_EQ(c.At(20, 20), kWhite);
    EXPECT_EQ(c.At(2, 2), kWhite);
    RECT box;
    // The box surrounds the whole ring, hole included; only the return value tells that the clip
    // is not a plain rectangle.
    EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 35);

    // A null region drops the DC's own clip, so the two calls after it start from the whole
    // surface.
    SelectClipRgn(c.dc(), nullptr);
    IntersectClipRect(c.dc(), 0, 0, 4, 40);
    // Leaves x 0 to 3 and y 2 to 39. Of the probes below, (1, 1) is in the excluded strip, (1, 3)
    // is inside and (5, 3) is too far right.
    ExcludeClipRect(c.dc(), 0, 0, 4, 2);
    RECT all{0, 0, 40, 40};
    FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
    EXPECT_EQ(c.At(1, 1), kWhite);
    EXPECT_EQ(c.At(1, 3), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(c.At(5, 3), kWhite);
    DeleteObject(hole);
}

TEST(GdiRegions, WindowOriginAndClipOfASurfaceDc) {
    // As a child window's DC: logical (0, 0) at (10, 10), the window's visible part as clip.
    HRGN visible = CreateRectRgn(10, 10, 30, 20);
    // The clip region is given in surface coordinates, unlike the rectangles passed to the DC
    // later.
    Canvas c(40, 40, {10, 10}, visible);
    DeleteObject(visible);
    // Logical 0 to 100 maps to surface 10 to 110, past both the window's part and the surface. The
    // clip cuts it to x 10 to 29 and y 10 to 19.
    FillAll(c.dc(), 100, 100);
    EXPECT_EQ(c.At(9, 10), kWhite);
    EXPECT_EQ(c.At(10, 10), kBlack);
    EXPECT_EQ(c.At(29, 19), kBlack);
    EXPECT_EQ(c.At(29, 20), kWhite);
    // The DC's own clip is in its coordinates and narrows the window's.
    IntersectClipRect(c.dc(), 0, 0, 5, 5);
    RECT box;
    GetClipBox(c.dc(), &box);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), kBlack);
    // Logical (6, 0) is within the window's part but outside the DC's own clip, so there is no
    // colour to return.
    EXPECT_EQ(GetPixel(c.dc(), 6, 0), CLR_INVALID);
}

TEST(GdiRegions, ViewportOriginMovesDrawingClipsAndBlitSources) {
    // A window DC at (10, 10) scrolled by (-4, -6): logical (4, 6) is its corner.
    Canvas c(40, 40, {10, 10});
    HDC dc = c.dc();
    // Starts at a value the DC does not have, so the check for 0 shows that the old origin was
    // really written.
    POINT old{1, 1};
    EXPECT_TRUE(SetViewportOrgEx(dc, -4, -6, &old));
    EXPECT_EQ(old.x, 0);
    RECT cell{4, 6, 6, 8};
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Canvas probes use surface coordinates: logical 4 becomes 4 - 4 + 10 = 10, and logical 6
    // becomes 6 - 6 + 10 = 10.
    EXPECT_EQ(c.At(10, 10), kBlack);
    EXPECT_EQ(c.At(12, 12), kWhite);
    EXPECT_EQ(GetPixel(dc, 4, 6), kBlack);
    // Clip rectangles are logical; the clip box comes back logical.
    IntersectClipRect(dc, 4, 6, 8, 9);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.bottom, 9);
    // Saved with the state, restored with it.
    const int saved = SaveDC(dc);
    // The offset adds to the current origin: -4 + 4 and -6 + 6 give (0, 0).
    EXPECT_TRUE(OffsetViewportOrgEx(dc, 4, 6, nullptr));
    POINT now{};
    EXPECT_TRUE(GetViewportOrgEx(dc, &now));
    EXPECT_EQ(now.x, 0);
    EXPECT_EQ(now.y, 0);
    RestoreDC(dc, saved);
    GetViewportOrgEx(dc, &now);
    EXPECT_EQ(now.x, -4);
    EXPECT_EQ(now.y, -6);
    // A blit from it reads logical coordinates of the source.
    SelectClipRgn(dc, nullptr);
    Canvas target(4, 4);
    // Logical (4, 6) is the black cell's corner. Reading surface position (4, 6) instead would
    // find white.
    BitBlt(target.dc(), 0, 0, 2, 2, dc, 4, 6, SRCCOPY);
    EXPECT_EQ(target.At(0, 0), kBlack);
    EXPECT_FALSE(SetViewportOrgEx(nullptr, 0, 0, nullptr));
}
