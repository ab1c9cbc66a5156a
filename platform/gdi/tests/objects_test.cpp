// Object ownership, selection, saved states and queries of the DC model.
#include <gtest/gtest.h>

#include "platform/gdi/tests/render_harness.h"

using kdx::gdi::test::Canvas;

TEST(GdiObjects, SelectReturnsPreviousAndDeleteWhileSelectedStaysSafe) {
    Canvas c(20, 20);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc(), red);
    // A new DC starts with the stock black pen selected.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    // Deleting a selected pen leaves the DC drawing with it until it is deselected.
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(c.dc(), 0, 5, nullptr);
    LineTo(c.dc(), 10, 5);
    EXPECT_EQ(c.At(3, 5), RGB(255, 0, 0));
    // Deselecting still reports the old handle value, although DeleteObject has already accepted
    // it.
    EXPECT_EQ(SelectObject(c.dc(), old), red);
    // The handle is gone: neither a second delete nor a selection finds it.
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_EQ(SelectObject(c.dc(), red), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects survive
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
}

// Selecting the bitmap into a second DC must fail without disturbing the first. Once the first DC
// takes its default bitmap back, the second may have it.
TEST(GdiObjects, BitmapLivesInOneMemoryDcAtATime) {
    Canvas c(4, 4);
    HDC a = CreateCompatibleDC(c.dc());
    HDC b = CreateCompatibleDC(c.dc());
    HBITMAP bmp = CreateCompatibleBitmap(c.dc(), 8, 6);
    HGDIOBJ def = SelectObject(a, bmp);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    EXPECT_EQ(SelectObject(a, def), bmp);
    EXPECT_NE(SelectObject(b, bmp), nullptr);
    EXPECT_EQ(GetObjectType(a), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(c.dc()), OBJ_DC);
    BITMAP bm{};
    // GetObjectW returns the number of bytes it wrote, so a full BITMAP is expected.
    ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmHeight, 6);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Deleting DC and bitmap in either order is fine.
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_FALSE(DeleteDC(a));
}

// Saves two nested levels and unwinds them, first relative to the top and then by number. Each
// setting changed after a save must return to its value at that save.
TEST(GdiObjects, SaveAndRestoreDcState) {
    Canvas c(4, 4);
    HDC dc = c.dc();
    SetTextColor(dc, RGB(1, 2, 3));
    int s1 = SaveDC(dc);
    SetTextColor(dc, RGB(9, 9, 9));
    HBRUSH br = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, br);
    int s2 = SaveDC(dc);
    EXPECT_EQ(s2, s1 + 1);
    SetBkMode(dc, TRANSPARENT);
    // -1 means the most recently saved level, here s2. The brush was selected before that save and
    // so stays; the background mode was changed after it and falls back to the default OPAQUE.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), br);
    // Returns to the first level, saved before the brush was chosen, so the stock white brush is
    // current again and br can be deleted at the end.
    EXPECT_TRUE(RestoreDC(dc, s1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(RestoreDC(dc, s1));  // that level is gone now
    DeleteObject(br);
}

TEST(GdiObjects, DeviceCapsAndDibSection) {
    Canvas c(4, 4);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
    BITMAPINFO bi{};
    // The negative height makes the rows top-down. With 3 pixels to a row, pixel (1, 1) is element
    // 1 * 3 + 1 = 4.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(c.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    static_cast<uint32_t*>(bits)[4] = 0xFF00FF00;  // row 1, column 1: opaque green
    // The pixel was written straight to memory, so cairo has to be told before it reads the
    // surface again.
    cairo_surface_mark_dirty(kdx::gdi::GetBitmapSurface(dib));
    HDC mem = CreateCompatibleDC(c.dc());
    SelectObject(mem, dib);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    bi.bmiHeader.biBitCount = 24;
    // Only the bit count differs from the call that succeeded, so the 24-bit depth alone makes
    // this one fail.
    EXPECT_EQ(CreateDIBSection(c.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    DeleteDC(mem);
    DeleteObject(dib);
}

TEST(GdiObjects, BottomUpDibSectionKeepsItsRowOrder) {
    Canvas c(4, 4);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // positive height
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(c.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // Three rows are stored from the bottom up, so element 0 is the pixel at x = 0, y = 2.
    static_cast<uint32_t*>(bits)[0] = 0xFFFF0000;  // first stored row is the bottom one: red
    cairo_surface_mark_dirty(kdx::gdi::GetBitmapSurface(dib));
    HDC mem = CreateCompatibleDC(c.dc());
    HGDIOBJ old = SelectObject(mem, dib);
    EXPECT_EQ(GetPixel(mem, 0, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0));
    // Drawing at the top lands in the last stored row.
    SetPixel(mem, 1, 0, RGB(0, 0, 255));
    // The next check reads the memory directly, so drawing that cairo still holds back must be
    // written out first.
    cairo_surface_flush(kdx::gdi::GetBitmapSurface(dib));
    // For height 3, y = 0 is stored row 3 - 1 - 0 = 2. At two pixels a row, x = 1 is element 2 * 2
    // + 1 = 5.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[2 * 2 + 1], 0xFF0000FFu);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    // Two pixels of four bytes need no padding, so a row takes 8 bytes.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // The copy must also arrive the right way up when a bottom-up section is the source: red stays
    // in the bottom row.
    EXPECT_TRUE(BitBlt(c.dc(), 0, 0, 2, 3, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(c.At(0, 2), RGB(255, 0, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
}
