// The rectangle tip on the headless window layer: where the frame lands, that
// only the 2-pixel ring shows, that it pulses, and that a controller keeps one
// frame window.
#include <gtest/gtest.h>

#include "common/tip/RectangleTip.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/tests/headless.h"

namespace {
constexpr COLORREF kRed = RGB(255, 0, 0);

// A window that erases itself in one colour, as a dialog and its controls do.
class Filled : public CWnd {
public:
    explicit Filled(COLORREF colour) : colour_(colour) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            RECT rc{};
            ::GetClientRect(m_hWnd, &rc);
            HBRUSH brush = CreateSolidBrush(colour_);
            FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
            DeleteObject(brush);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    COLORREF colour_;
};

struct Scene {
    Filled parent{RGB(240, 240, 240)}, target{RGB(255, 255, 255)};
    Scene() {
        parent.CreateEx(0, L"tip parent", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr);
        target.CreateEx(0, L"", WS_CHILD | WS_VISIBLE, 100, 40, 80, 14, parent.m_hWnd, 1077);
        uitest::Pump();
    }
    COLORREF At(int x, int y) { return uitest::ColorOf(uitest::PixelAt(parent.m_hWnd, x, y)); }
};

int ChildCount(HWND parent) {
    int n = 0;
    EnumChildWindows(
        parent,
        [](HWND, LPARAM p) {
            ++*reinterpret_cast<int*>(p);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
}
}  // namespace

TEST(RectangleTip, FramesTheTargetAndPulses) {
    Scene s;
    CRectangleTipCtrl tip;
    tip.ShowTip(TRUE, &s.parent, &s.target);
    ASSERT_NE(tip.Window(), nullptr);
    HWND frame = tip.Window()->m_hWnd;
    ASSERT_NE(frame, nullptr);

    RECT rc{};
    GetWindowRect(frame, &rc);
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ScreenToClient(s.parent.m_hWnd, &tl);
    ScreenToClient(s.parent.m_hWnd, &br);
    EXPECT_EQ(tl.x, 98);
    EXPECT_EQ(tl.y, 38);
    EXPECT_EQ(br.x, 182);
    EXPECT_EQ(br.y, 56);
    EXPECT_TRUE(IsWindowVisible(frame));

    uitest::Pump();
    // Phase one: the ring is the outer two pixels, around the target (which,
    // created first, lies above the frame).
    EXPECT_EQ(s.At(98, 38), kRed);
    EXPECT_EQ(s.At(99, 50), kRed);
    EXPECT_EQ(s.At(181, 55), kRed);
    EXPECT_NE(s.At(97, 38), kRed);
    EXPECT_NE(s.At(140, 47), kRed);

    // The blink timer moves the ring one pixel inwards.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !tip.Window()->blinkPhase; }, 5000));
    uitest::Pump();
    EXPECT_NE(s.At(98, 38), kRed);
    EXPECT_EQ(s.At(99, 39), kRed);
    EXPECT_NE(s.At(181, 55), kRed);
    EXPECT_EQ(s.At(180, 54), kRed);
}

TEST(RectangleTip, EveryCallLeavesOneFrameWindowAndHidingStopsTheBlink) {
    Scene s;
    CRectangleTipCtrl tip;
    tip.ShowTip(TRUE, &s.parent, &s.target);
    tip.ShowTip(TRUE, &s.parent, &s.target);
    EXPECT_EQ(ChildCount(s.parent.m_hWnd), 2);  // the target and one frame

    tip.ShowTip(FALSE, &s.parent, &s.target);
    HWND frame = tip.Window()->m_hWnd;
    EXPECT_FALSE(IsWindowVisible(frame));
    const BOOL phase = tip.Window()->blinkPhase;
    const DWORD until = GetTickCount() + 1200;
    uitest::PumpUntil([&] { return GetTickCount() >= until; }, 5000);
    EXPECT_EQ(tip.Window()->blinkPhase, phase);
    EXPECT_EQ(ChildCount(s.parent.m_hWnd), 2);
}

TEST(RectangleTip, NullTargetShowsAnEmptyFrame) {
    Scene s;
    CRectangleTipCtrl tip;
    tip.ShowTip(TRUE, &s.parent, nullptr);
    HWND frame = tip.Window()->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(frame));
    RECT rc{};
    GetWindowRect(frame, &rc);
    EXPECT_EQ(rc.right - rc.left, 0);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !tip.Window()->blinkPhase; }, 5000));
}
