// Lines, shapes, fills and block transfers, pixel by pixel where GDI is exact.
#include <gtest/gtest.h>

#include "platform/gdi/tests/render_harness.h"

using kdx::gdi::test::Canvas;
using kdx::gdi::test::MatchesReference;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
}  // namespace

TEST(GdiShapes, RectangleEdgesAreExclusiveAndPenFramesTheFill) {
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(c.dc(), pen);
    SelectObject(c.dc(), brush);
    Rectangle(c.dc(), 2, 3, 8, 9);
    // Rectangle(2, 3, 8, 9) covers x 2 to 7 and y 3 to 8, so (2, 3) and (7, 8) are its outermost
    // corners.
    EXPECT_EQ(c.At(2, 3), kRed);
    EXPECT_EQ(c.At(7, 8), kRed);
    EXPECT_EQ(c.At(8, 8), kWhite);
    EXPECT_EQ(c.At(7, 9), kWhite);
    EXPECT_EQ(c.CountNot({3, 4, 7, 8}, kBlue), 0);
    // The 6 x 6 area has 36 pixels and the blue inside 4 x 4 = 16, which leaves 20 for the pen.
    EXPECT_EQ(c.CountNot({2, 3, 8, 9}, kBlue), 20);  // the 1-pixel frame
    // Without a pen the fill loses its last row and column, as on Windows.
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    Rectangle(c.dc(), 10, 10, 14, 14);
    // The corners 10 and 14 would give 4 x 4 pixels with a pen; here 3 x 3 remain.
    EXPECT_EQ(c.CountNot({10, 10, 13, 13}, kBlue), 0);
    EXPECT_EQ(c.At(13, 13), kWhite);
    // Stock objects go back in before the pen and brush are deleted, so neither is still selected.
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiShapes, LinesLeaveOutTheirEndPoint) {
    Canvas c(20, 20);
    MoveToEx(c.dc(), 2, 2, nullptr);
    LineTo(c.dc(), 10, 2);
    EXPECT_EQ(c.CountNot({2, 2, 10, 3}, RGB(0, 0, 0)), 0);
    EXPECT_EQ(c.At(10, 2), kWhite);
    POINT prev;
    MoveToEx(c.dc(), 5, 5, &prev);
    // LineTo moves the current position to its end point even though it does not paint it.
    EXPECT_EQ(prev.x, 10);
    LineTo(c.dc(), 9, 9);  // a diagonal covers exactly four pixels
    // The pixels are (5, 5) to (8, 8). The counted area starts at row 4 to leave out the first
    // line on row 2.
    EXPECT_EQ(c.CountNot({0, 4, 20, 20}, kWhite), 4);
    EXPECT_EQ(c.At(8, 8), RGB(0, 0, 0));
    EXPECT_EQ(c.At(9, 9), kWhite);
}

TEST(GdiShapes, FillAndFrameRectUseTheBrushOnly) {
    Canvas c(20, 20);
    RECT r{1, 1, 6, 5};
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect(c.dc(), &r, b);
    // The rectangle spans x 1 to 5 and y 1 to 4, so 5 * 4 = 20 pixels, with no outline added by
    // the DC's pen.
    EXPECT_EQ(c.CountNot({0, 0, 20, 20}, kWhite), 20);
    RECT f{8, 8, 12, 12};
    FrameRect(c.dc(), &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A one-pixel frame of a 4 x 4 square leaves a 2 x 2 hole: 16 - 4 = 12.
    EXPECT_EQ(c.CountNot({8, 8, 12, 12}, kWhite), 12);
    EXPECT_EQ(c.At(9, 9), kWhite);
    // A system colour index + 1 stands for its brush.
    RECT s{14, 14, 16, 16};
    FillRect(c.dc(), &s, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
    EXPECT_EQ(c.At(14, 14), GetSysColor(COLOR_HIGHLIGHT));
    DeleteObject(b);
}

TEST(GdiShapes, CompositionMatchesReference) {
    Canvas c(96, 64);
    HDC dc = c.dc();
    HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 0));
    HPEN green = CreatePen(PS_SOLID, 3, RGB(0, 160, 0));
    SelectObject(dc, yellow);
    Ellipse(dc, 4, 4, 40, 30);
    RoundRect(dc, 46, 4, 90, 30, 10, 10);
    // Selected after the first two shapes, so those keep the default black outline and only the
    // triangle and the line are green.
    SelectObject(dc, green);
    POINT tri[] = {{10, 58}, {30, 36}, {50, 58}};
    Polygon(dc, tri, 3);
    MoveToEx(dc, 56, 36, nullptr);
    LineTo(dc, 90, 58);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(green);
    DeleteObject(yellow);
    EXPECT_TRUE(MatchesReference(c, "shapes", 8, 0.002));
}

TEST(GdiBlits, BitBltCopiesAndStretchBltScales) {
    Canvas c(40, 40);
    HDC mem = CreateCompatibleDC(c.dc());
    HBITMAP bmp = CreateCompatibleBitmap(c.dc(), 4, 4);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 4, 4}, quarter{0, 0, 2, 2};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(kRed);
    // The source is now white with a red 2 x 2 corner at the top left; the probes below tell
    // positions apart by it.
    FillRect(mem, &quarter, red);
    EXPECT_TRUE(BitBlt(c.dc(), 10, 10, 4, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(c.At(11, 11), kRed);
    EXPECT_EQ(c.At(12, 12), kWhite);
    EXPECT_TRUE(StretchBlt(c.dc(), 20, 20, 16, 16, mem, 0, 0, 4, 4, SRCCOPY));
    // Four times the size turns the red corner into exactly 8 x 8 pixels. Testing whole blocks up
    // to x = 28 also rules out colours blended at the border.
    EXPECT_EQ(c.CountNot({20, 20, 28, 28}, kRed), 0);
    EXPECT_EQ(c.CountNot({28, 20, 36, 36}, kWhite), 0);
    // Copying from beyond the source's edge leaves the destination alone.
    EXPECT_TRUE(BitBlt(c.dc(), 0, 0, 8, 8, mem, 2, 2, SRCCOPY));
    // From (2, 2) the 4 x 4 source has only 2 x 2 pixels left, so the other pixels of the 8 x 8
    // target must stay white and not turn black.
    EXPECT_EQ(c.At(1, 1), kWhite);
    EXPECT_EQ(c.CountNot({2, 0, 8, 8}, kWhite), 0);
    // Scrolling within one surface reads the pixels as they were.
    EXPECT_TRUE(BitBlt(c.dc(), 11, 10, 4, 4, c.dc(), 10, 10, SRCCOPY));
    // Row 10 held red at 10 and 11 and white at 12 and 13. Moved right by one, red belongs at 11
    // and 12. An in-place copy from left to right would reread its own output and carry the red on
    // to 13.
    EXPECT_EQ(c.At(11, 10), kRed);
    EXPECT_EQ(c.At(12, 10), kRed);
    EXPECT_EQ(c.At(13, 10), kWhite);
    // This raster operation is not supported here, and the call must say so by failing.
    EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 4, 4, mem, 0, 0, 0x00660046 /* SRCINVERT */));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteObject(red);
    DeleteDC(mem);
}

TEST(GdiBlits, AlphaBlendWithConstantAndPerPixelAlpha) {
    Canvas c(10, 10);
    RECT all{0, 0, 10, 10};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(c.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    px[0] = 0x80800000;  // premultiplied red at half alpha
    px[1] = 0x00000000;  // fully transparent
    // Both pixels were stored behind cairo's back, so the surface is marked changed before it
    // serves as a source.
    cairo_surface_mark_dirty(kdx::gdi::GetBitmapSurface(dib));
    HDC mem = CreateCompatibleDC(c.dc());
    SelectObject(mem, dib);
    EXPECT_TRUE(AlphaBlend(c.dc(), 0, 0, 2, 1, mem, 0, 0, 2, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    // The stored red of 128 is already multiplied by its alpha and is added as it is; the black
    // below contributes nothing.
    EXPECT_NEAR(GetRValue(c.At(0, 0)), 128, 1);
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
    // Constant alpha without source alpha: the source counts as opaque.
    EXPECT_TRUE(AlphaBlend(c.dc(), 0, 2, 2, 1, mem, 0, 0, 2, 1, {AC_SRC_OVER, 0, 100, 0}));
    // The stored 128 is scaled by the constant alpha alone: 128 * 100 / 255 is about 50. Applying
    // the pixel's alpha as well would give about 25.
    EXPECT_NEAR(GetRValue(c.At(0, 2)), 128 * 100 / 255, 2);
    EXPECT_EQ(c.At(1, 2), RGB(0, 0, 0));
    // A source rectangle outside the source fails.
    EXPECT_FALSE(AlphaBlend(c.dc(), 0, 0, 3, 1, mem, 0, 0, 3, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    DeleteDC(mem);
    DeleteObject(dib);
}

TEST(GdiShapes, EdgesAndDisabledText) {
    Canvas c(60, 40);
    RECT sep{0, 4, 60, 6};
    DrawEdge(c.dc(), &sep, EDGE_ETCHED, BF_TOP);  // a menu separator: shadow over highlight
    // The etched edge is two pixels high, so it fills rows 4 and 5 and leaves row 3 alone.
    EXPECT_EQ(c.At(10, 4), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(10, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(10, 3), kWhite);
    RECT box{10, 10, 30, 30};
    DrawEdge(c.dc(), &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
    // BF_ADJUST shrinks the rectangle by the two-pixel edge on each side: 10 becomes 12 and 30
    // becomes 28.
    EXPECT_EQ(box.left, 12);
    EXPECT_EQ(box.bottom, 28);
    // A sunken edge has two rings. These probes take the outer and the inner one at the top left,
    // then the outer one at the bottom right, then the filled middle.
    EXPECT_EQ(c.At(10, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(11, 11), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(c.At(29, 29), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(20, 20), GetSysColor(COLOR_BTNFACE));

    Canvas t(80, 30);
    RECT all{0, 0, 80, 30};
    FillRect(t.dc(), &all, GetSysColorBrush(COLOR_MENU));
    ASSERT_TRUE(DrawStateW(t.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(L"&Grayed"), 0, 4, 4, 0, 0,
                           DST_PREFIXTEXT | DSS_DISABLED));
    // Glyph shapes depend on the font, so colours are counted instead of positions. The text must
    // show more than ten pixels of the exact shadow colour, and no pixel as dark as ordinary black
    // text would leave.
    int shadow = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            COLORREF p = t.At(x, y);
            shadow += p == GetSysColor(COLOR_BTNSHADOW);
            other += p != GetSysColor(COLOR_MENU) && GetRValue(p) < 0x60;  // nothing near black
        }
    EXPECT_GT(shadow, 10);
    EXPECT_EQ(other, 0);
}

TEST(GdiBlits, StretchDIBitsReadsBottomUpRows) {
    Canvas c(10, 10);
    // 2 x 2, 24 bits, bottom-up: the first stored row is the bottom one.
    const uint8_t bits[] = {0,   0, 255, 0,   255, 0,   0, 0,   // bottom: red, green, padding
                            255, 0, 0,   255, 255, 255, 0, 0};  // top: blue, white, padding
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The result counts source rows, so it is 2 although four rows are drawn.
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    // Bytes are stored as blue, green, red, so the upper stored row 255, 0, 0 starts with blue.
    // Each source pixel becomes a 2 x 2 block.
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.At(3, 1), kWhite);
    EXPECT_EQ(c.At(1, 3), kRed);
    EXPECT_EQ(c.At(3, 3), RGB(0, 255, 0));
    // The source rectangle counts from the bottom row of a bottom-up picture.
    EXPECT_EQ(StretchDIBits(c.dc(), 6, 0, 1, 1, 0, 0, 1, 1, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
    // Source row 0 is the bottom one, which starts with red; counting from the top would give
    // blue.
    EXPECT_EQ(c.At(6, 0), kRed);
    bi.bmiHeader.biBitCount = 8;
    // A depth of 8 bits is refused, which shows as 0 rows.
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(GdiShapes, ExtremeCoordinatesAreClippedNotOverflowed) {
    // Garbage rectangles must neither overflow (the sanitizer build aborts on
    // that) nor step through billions of pixels.
    Canvas c(20, 20);
    HDC dc = c.dc();
    constexpr int lo = INT32_MIN, hi = INT32_MAX;
    // The width, hi - lo = 4294967295, does not fit in an int, so any plain subtraction of the
    // edges would overflow.
    RECT huge{lo, lo, hi, hi};
    HBRUSH red = CreateSolidBrush(kRed);
    EXPECT_TRUE(FillRect(dc, &huge, red));
    EXPECT_EQ(c.CountNot({0, 0, 20, 20}, kRed), 0);
    EXPECT_TRUE(FrameRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_TRUE(Rectangle(dc, lo, lo, hi, hi));
    EXPECT_TRUE(Ellipse(dc, lo, 0, hi, 10));
    MoveToEx(dc, lo, 5, nullptr);
    EXPECT_TRUE(LineTo(dc, hi, 5));
    // The ellipse before it filled this spot with the default white brush, so the black comes from
    // the line, which has to be cut to the surface without losing its row.
    EXPECT_EQ(c.At(10, 5), RGB(0, 0, 0));
    MoveToEx(dc, lo, lo, nullptr);
    EXPECT_TRUE(LineTo(dc, hi, hi - 7));
    HRGN r = CreateRectRgn(lo, lo, hi, hi);
    // Adding hi to the right edge would exceed the int range; the region must still come back as
    // one rectangle.
    EXPECT_EQ(OffsetRgn(r, hi, hi), SIMPLEREGION);
    EXPECT_NE(CreateEllipticRgn(lo, lo, hi, hi), nullptr);
    EXPECT_EQ(IntersectClipRect(dc, lo, lo, hi, hi), SIMPLEREGION);
    EXPECT_TRUE(BitBlt(dc, lo, lo, hi, hi, dc, hi, hi, SRCCOPY));
    // One source pixel far outside the surface is stretched to an enormous target, and the call
    // must still return success.
    EXPECT_TRUE(StretchBlt(dc, 0, 0, hi, hi, dc, lo, lo, 1, 1, SRCCOPY));
    RECT text = huge;
    // Works on a copy, so huge keeps its extreme values for the calls that follow. Neither this
    // call nor DrawEdge has its result checked; returning promptly without an overflow is what
    // counts.
    DrawTextW(dc, L"x", 1, &text, DT_WORDBREAK | DT_CENTER | DT_END_ELLIPSIS);
    EXPECT_TRUE(ExtTextOutW(dc, hi, lo, ETO_OPAQUE | ETO_CLIPPED, &huge, L"x", 1, nullptr));
    DrawEdge(dc, &huge, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    DeleteObject(r);
    DeleteObject(red);
}
