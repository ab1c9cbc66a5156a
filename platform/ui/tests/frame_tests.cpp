// The frame and window shapes: hit codes of the default frame, the move and
// size loop a press on the caption or a border starts, region-shaped windows
// and layered windows' alpha.
#include <cairo.h>

#include "platform/gdi/surface.h"
#include "platform/ui/tests/headless.h"

using namespace uitest;
using kdx::ui::InjectMouseButton;
using kdx::ui::InjectMouseMove;
using kdx::ui::MouseButton;

namespace {

// Tests build windows with Make, inject input and pump it, then read positions, pixels or the
// message log. Windows from Make are destroyed at the end, and their children go with them.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { Painted::Reset(); }
    void TearDown() override {
        // The handler goes first because it may capture locals of the test body, which are gone by
        // now. The pointer is then parked away from the test windows and the leftover messages are
        // delivered while the windows still exist. The last Reset drops what the destruction
        // logged.
        Painted::Handler() = nullptr;
        InjectMouseMove(POINT{1900, 1000});
        Pump();
        for (HWND h : made_) DestroyWindow(h);
        Painted::Reset();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, COLORREF c = RGB(255, 255, 255), DWORD ex = 0) {
        HWND t = Painted::Create(style | WS_VISIBLE, x, y, w, h, nullptr, c, ex);
        made_.push_back(t);
        return t;
    }
    // Injects the whole gesture, release included, without pumping, so callers follow it with
    // Pump. The halfway point gives the loop more than one move: from (200,112) to (260,152) it
    // passes (230,132).
    static void Drag(POINT from, POINT to) {
        InjectMouseMove(from);
        InjectMouseButton(MouseButton::Left, true, from);
        InjectMouseMove(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        InjectMouseMove(to);
        InjectMouseButton(MouseButton::Left, false, to);
    }
    std::vector<HWND> made_;
};

TEST_F(FrameTest, DefaultHitCodesOfASizableCaptionedWindow) {
    HWND w = Make(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    struct Case {
        POINT pt;
        LRESULT hit;
    };
    // The window covers x 100 to 399 and y 100 to 299, so 101 and 398 lie on the side borders and
    // 99 is outside. Near a corner both borders match and the corner code must win: (250,101) is
    // HTTOP but (101,101) is HTTOPLEFT. The caption buttons are probed 20 pixels apart.
    const Case cases[] = {
        {{250, 200}, HTCLIENT}, {{200, 112}, HTCAPTION},   {{101, 200}, HTLEFT},      {{398, 200}, HTRIGHT},
        {{250, 101}, HTTOP},    {{250, 298}, HTBOTTOM},    {{101, 101}, HTTOPLEFT},   {{398, 298}, HTBOTTOMRIGHT},
        {{388, 112}, HTCLOSE},  {{368, 112}, HTMAXBUTTON}, {{348, 112}, HTMINBUTTON}, {{108, 112}, HTSYSMENU},
        {{99, 200}, HTNOWHERE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(c.pt.x, c.pt.y)), c.hit);
    }
}

TEST_F(FrameTest, DraggingTheCaptionMovesAndABorderSizesTheWindow) {
    HWND w = Make(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    Pump();
    Drag(POINT{200, 112}, POINT{260, 152});
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    // The drag went 60 right and 40 down, so 100 becomes 160 and 100 becomes 140, with the width
    // unchanged.
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 300);
    // The number of WM_MOVING messages may vary, so the test fixes just the first and last entry
    // and a minimum of three. The log keeps arrival order, which makes this meaningful.
    const auto loop = Painted::MessagesOf(w, {WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE});
    ASSERT_GE(loop.size(), 3u);
    EXPECT_EQ(loop.front(), static_cast<UINT>(WM_ENTERSIZEMOVE));
    EXPECT_EQ(loop.back(), static_cast<UINT>(WM_EXITSIZEMOVE));
    EXPECT_EQ(GetCapture(), nullptr);

    // The bottom-right corner: larger; dragged too far in: the minimum tracking size.
    Drag(POINT{r.right - 2, r.bottom - 2}, POINT{r.right + 38, r.bottom + 28});
    Pump();
    GetWindowRect(w, &r);
    // The grip is 2 pixels inside the corner and travels 40 right and 30 down: 300 + 40 = 340 and
    // 200 + 30 = 230. The next drag would leave a width of 7, so the minimum has to stop it.
    EXPECT_EQ(r.right - r.left, 340);
    EXPECT_EQ(r.bottom - r.top, 230);
    Drag(POINT{r.right - 2, r.bottom - 2}, POINT{r.left + 5, r.top + 5});
    Pump();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
}

TEST_F(FrameTest, ABorderlessWindowAnsweringCaptionIsDraggedByAnyPoint) {
    HWND w = Make(WS_POPUP, 300, 300, 120, 80);
    // Returning true makes the window procedure answer with *r instead of the default hit code.
    // Other messages return false and keep their normal handling, which the move itself depends
    // on.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h != w || m != WM_NCHITTEST) return false;
        *r = HTCAPTION;
        return true;
    };
    Drag(POINT{350, 350}, POINT{330, 390});
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    // The drag is 20 left and 40 down: 300 - 20 = 280 and 300 + 40 = 340.
    EXPECT_EQ(r.left, 280);
    EXPECT_EQ(r.top, 340);
}

TEST_F(FrameTest, ARegionShapedChildTakesOnlyThePointsInsideItsRegion) {
    HWND top = Make(WS_POPUP | WS_CLIPCHILDREN, 100, 100, 200, 200, RGB(200, 200, 200));
    HWND round = Painted::Create(WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top, RGB(0, 0, 200));
    // SetWindowRgn takes over the region, so it must not be deleted here. GetWindowRgn below fills
    // a region the test owns, which is why that one is deleted.
    SetWindowRgn(round, CreateEllipticRgn(0, 0, 100, 100), TRUE);
    Pump();
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetWindowRgn(round, copy), RGN_ERROR);
    EXPECT_TRUE(PtInRegion(copy, 50, 50));
    DeleteObject(copy);
    // Painted only inside the ellipse; the corner shows the parent.
    EXPECT_EQ(ColorOf(PixelAt(top, 100, 100)), RGB(0, 0, 200));
    EXPECT_EQ(ColorOf(PixelAt(top, 52, 52)), RGB(200, 200, 200));
    EXPECT_TRUE(MatchesReference(top, "region_child"));
    struct Case {
        POINT screen;
        HWND want;
    };
    // The child's origin is (150,150) on screen and its ellipse has radius 50 around (200,200).
    // (248,200) is 48 from the centre and hits the child; (153,153) and (246,246) are about 65
    // away and fall through to the parent, though inside the child's rectangle.
    const Case cases[] = {{{200, 200}, round}, {{153, 153}, top}, {{248, 200}, round}, {{246, 246}, top}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        EXPECT_EQ(WindowFromPoint(c.screen), c.want);
        // Cleared per point so that the count of one belongs to this click.
        Painted::Log().clear();
        Click(c.screen);
        Pump();
        EXPECT_EQ(Painted::EntriesOf(c.want, WM_LBUTTONDOWN).size(), 1u);
    }
    // A shaped top-level window shows nothing outside its region.
    SetWindowRgn(top, CreateRoundRectRgn(0, 0, 200, 200, 60, 60), TRUE);
    Pump();
    // The top byte is alpha. The corners have radius 30, and (1,1) is about 41 from the corner's
    // centre at (30,30), so it is transparent; (100,5) lies below the straight top edge and is
    // opaque.
    EXPECT_EQ(PixelAt(top, 1, 1) >> 24, 0u);
    EXPECT_EQ(PixelAt(top, 100, 5) >> 24, 255u);
}

TEST_F(FrameTest, LayeredWindowsShowTheirAlpha) {
    // Per-pixel alpha from a 32-bit picture, times the constant alpha 127.
    HWND shadow = Make(WS_POPUP, 0, 0, 10, 10, RGB(0, 0, 0), WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 40;
    // A negative height makes the picture top-down, so row 0 is the top row.
    bi.bmiHeader.biHeight = -20;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC mem = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    HGDIOBJ old = SelectObject(mem, dib);
    cairo_surface_t* s = kdx::gdi::GetBitmapSurface(dib);
    // Cairo must finish pending drawing before the pixels are written directly, and must be told
    // afterwards through mark_dirty, or it may use stale content.
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the stride in bytes; the pointer steps in 4-byte pixels.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) px[y * stride + x] = x < 20 ? 0xFFFF0000u : 0x80000080u;  // opaque red | half blue
    cairo_surface_mark_dirty(s);
    // The call also places and sizes the window: it was made 10 by 10 at the origin and becomes 40
    // by 20 at (200,220).
    POINT dst{200, 220}, src{0, 0};
    SIZE size{40, 20};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 127, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(shadow, nullptr, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    RECT r;
    GetWindowRect(shadow, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right - r.left, 40);
    // Colours are premultiplied, so the constant alpha scales them too: opaque red gives 255 * 127
    // / 255 = 127 in both alpha and red, and the half blue gives 128 * 127 / 255, about 64. One
    // step is allowed for rounding.
    EXPECT_NEAR(static_cast<int>(PixelAt(shadow, 5, 5) >> 24), 127, 1);
    EXPECT_NEAR(static_cast<int>((PixelAt(shadow, 5, 5) >> 16) & 0xFF), 127, 1);
    EXPECT_NEAR(static_cast<int>(PixelAt(shadow, 30, 5) >> 24), 64, 1);
    // It draws itself: no WM_PAINT comes.
    Painted::Log().clear();
    InvalidateRect(shadow, nullptr, TRUE);
    Pump();
    EXPECT_TRUE(Painted::MessagesOf(shadow, {WM_PAINT}).empty());

    // A painted layered window with a constant alpha.
    HWND faded = Make(WS_POPUP, 300, 300, 30, 30, RGB(0, 200, 0), WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(faded, 0, 128, LWA_ALPHA));
    Pump();
    // Alpha is 128, or 0x80, and green is premultiplied: 200 * 128 / 255 is about 100, or 0x64.
    EXPECT_EQ(PixelAt(faded, 10, 10), 0x80006400u);
    // Without WS_EX_LAYERED the attributes are refused.
    HWND plain = Make(WS_POPUP, 0, 0, 10, 10);
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 128, LWA_ALPHA));
}

}  // namespace
