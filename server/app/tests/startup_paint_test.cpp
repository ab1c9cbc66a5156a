// The start-up window's picture, read back from the window's surface.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/window_surface.h"
#include "platform/ui/winuser_paint.h"
#include "server/app/StartupPainter.h"

namespace {
// Paints the start-up window into a real window of fixed size, composes that window's pixels into
// a buffer and compares single points with the painter's colours. Each call of Paint makes its own
// window, so no picture carries over from the one before. The points sit on both sides of each
// colour edge, so a shift of one pixel fails.
constexpr int W = 396, H = 93;  // dialog 102 at its font's base units

std::vector<uint32_t> Paint(const wchar_t* status, int progress) {
    CWnd wnd;
    EXPECT_TRUE(wnd.CreateEx(0, L"start-up", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr));
    HDC dc = GetDC(wnd.m_hWnd);
    PaintStartupWindow(dc, W, H, status, progress);
    ReleaseDC(wnd.m_hWnd, dc);
    std::vector<uint32_t> px(W * H);
    EXPECT_TRUE(kdx::ui::ComposeWindowPixels(wnd.m_hWnd, RECT{0, 0, W, H}, px.data(), W * 4));
    return px;
}

// COLORREF keeps red in the low byte, the surface keeps blue there: 0x00112233 becomes 0xFF332211,
// opaque.
uint32_t Argb(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

TEST(StartupWindow, StatusLineAndProgressBar) {
    std::vector<uint32_t> px = Paint(L"Server starting......", 50);
    auto at = [&](int x, int y) { return px[y * W + x]; };
    const int barY = H / 4 + 36;
    EXPECT_EQ(at(3, 3), Argb(kStartupBackground));
    EXPECT_EQ(at(W - 5, barY), Argb(kStartupBackground));  // right of the bar
    EXPECT_EQ(at(9, barY), Argb(kStartupBackground));
    EXPECT_EQ(at(10, barY), Argb(kStartupBarFill));
    // The fill's end counts from the window's left edge: at 50 it is 366 / 2 = 183, so column 182
    // is filled and 183 is not.
    EXPECT_EQ(at((W - 30) / 2 - 1, barY), Argb(kStartupBarFill));  // half of the bar's scale
    EXPECT_EQ(at((W - 30) / 2, barY), Argb(kStartupBarBackground));
    EXPECT_EQ(at(W - 21, barY), Argb(kStartupBarBackground));
    // white text on the status line
    int bright = 0;
    for (int y = H / 4; y < H / 4 + 20; ++y)
        for (int x = 10; x < 200; ++x) bright += ((at(x, y) >> 16) & 0xFF) > 0xC0;
    EXPECT_GT(bright, 30);

    px = Paint(L"", 0);
    EXPECT_EQ(at(10, barY), Argb(kStartupBarBackground));
    px = Paint(L"", 100);
    // At 100 the fill ends at column 366, short of the bar's own end.
    EXPECT_EQ(at(W - 31, barY), Argb(kStartupBarFill));
    EXPECT_EQ(at(W - 30, barY), Argb(kStartupBarBackground));
}
}  // namespace
