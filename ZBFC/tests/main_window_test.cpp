// The main window: its own caption painted over the system frame, the
// caption buttons' rectangles, looks and clicks, the system commands a
// press on them must not start, zooming, moving by the caption, sizing by
// the frame, the shadow that follows, and the quit message at closing.
#include <gtest/gtest.h>

#include <memory>

#include "ZBFC/ZBMainWindow.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

class Frame : public ZBMainWindow {
public:
    bool closeOnly = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE && closeOnly) {
            const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
            SetWindowLongPtrW(window_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX | WS_MINIMIZEBOX));
        }
        return ZBMainWindow::WindowProc(message, wParam, lParam);
    }
    using ZBMainWindow::ncActive_;
    using ZBMainWindow::zoomed_;
};

RECT WindowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

// A point of the window in window coordinates, on the screen.
POINT At(HWND h, int x, int y) {
    const RECT r = WindowRect(h);
    return POINT{r.left + x, r.top + y};
}

void Click(POINT p) {
    uitest::Click(p);
    uitest::Pump();
}

// Handles what is waiting, up to the quit message.
bool PumpUntilQuit(int* code) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            *code = static_cast<int>(m.wParam);
            return true;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return false;
}
}  // namespace

TEST(ZBMainWindow, PaintsItsOwnCaptionAndButtons) {
    Frame frame;
    ASSERT_TRUE(frame.Create());
    HWND h = frame.GetHwnd();
    EXPECT_FALSE(IsWindowVisible(h));  // the caller shows it
    EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_SYSMENU);
    SetWindowTextW(h, L"KDX 门禁管理");
    SetWindowPos(h, nullptr, 100, 80, 520, 320, SWP_NOZORDER);
    frame.Show(SW_SHOW);
    uitest::Pump();
    // With a caption of 23 the buttons are 34 x 23, side by side at the right.
    EXPECT_EQ(frame.GetCaptionHeight(), 23);
    EXPECT_EQ(frame.GetCloseRect().Width(), 34);
    EXPECT_EQ(frame.GetCloseRect().Height(), frame.GetCloseRect().bottom - frame.GetCloseRect().top);
    EXPECT_EQ(frame.GetCloseRect().right, 520 - 2);
    EXPECT_EQ(frame.GetMaxRect().right, frame.GetCloseRect().left);
    EXPECT_EQ(frame.GetMinRect().right, frame.GetMaxRect().left);
    EXPECT_TRUE(frame.ncActive_);
    EXPECT_EQ(zbtest::ColorAt(h, 0, 100), 0xEB8318u);  // the active frame
    EXPECT_TRUE(uitest::MatchesReference(h, "main_window_caption"));

    // The pointer over the close button lights it up.
    const ZBRect close = frame.GetCloseRect();
    kdx::ui::InjectMouseMove(At(h, close.left + 10, close.top + 10));
    uitest::Pump();
    EXPECT_EQ(frame.GetHotButton(), ZBMainWindow::kClose);
    EXPECT_EQ(zbtest::ColorAt(h, close.left + 3, close.top + 3), 0x2740D4u);
    EXPECT_TRUE(uitest::MatchesReference(h, "main_window_close_hot"));
    // A system command while the pointer rests on a button is not carried out.
    SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsIconic(h));

    // The maximise button zooms and restores.
    const ZBRect max = frame.GetMaxRect();
    Click(At(h, max.left + 10, max.top + 10));
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_TRUE(frame.zoomed_);
    const ZBRect restore = frame.GetMaxRect();
    Click(At(h, restore.left + 10, restore.top + 10));
    EXPECT_FALSE(IsZoomed(h));
    // A double click on the caption does the same.
    zbtest::DoubleClick(At(h, 200, 12));
    EXPECT_TRUE(IsZoomed(h));
    Sleep(600);  // no double click with the clicks before
    zbtest::DoubleClick(At(h, 200, 4 + 12));
    EXPECT_FALSE(IsZoomed(h));

    // The minimise button.
    const ZBRect min = frame.GetMinRect();
    Click(At(h, min.left + 10, min.top + 10));
    EXPECT_TRUE(IsIconic(h));
    frame.Show(SW_RESTORE);
    uitest::Pump();

    // The close button ends the message loop and the window.
    const ZBRect close2 = frame.GetCloseRect();
    uitest::Click(At(h, close2.left + 10, close2.top + 10));
    int code = -1;
    EXPECT_TRUE(PumpUntilQuit(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST(ZBMainWindow, WithoutMaximiseAndMinimiseOnlyCloseIsAButton) {
    Frame frame;
    frame.closeOnly = true;
    ASSERT_TRUE(frame.Create());
    HWND h = frame.GetHwnd();
    SetWindowPos(h, nullptr, 100, 80, 480, 300, SWP_NOZORDER);
    frame.Show(SW_SHOW);
    uitest::Pump();
    const ZBRect max = frame.GetMaxRect();
    kdx::ui::InjectMouseMove(At(h, max.left + 10, max.top + 10));
    uitest::Pump();
    EXPECT_EQ(frame.GetHotButton(), ZBMainWindow::kNone);
    EXPECT_TRUE(uitest::MatchesReference(h, "main_window_close_only"));
    // There the caption moves the window.
    const RECT before = WindowRect(h);
    const POINT a = At(h, max.left + 10, max.top + 10), b{a.x + 70, a.y + 45};
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, a);
    kdx::ui::InjectMouseMove(b);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, b);
    uitest::Pump();
    const RECT after = WindowRect(h);
    EXPECT_EQ(after.left - before.left, 70);
    EXPECT_EQ(after.top - before.top, 45);
    frame.DestroyWindow();
    uitest::Pump();
}

TEST(ZBMainWindow, SizedByTheFrameWithAShadowThatFollows) {
    Frame frame;
    frame.ShowShadow(TRUE);
    ASSERT_TRUE(frame.Create());
    HWND h = frame.GetHwnd();
    ASSERT_NE(frame.GetShadow(), nullptr);
    SetWindowPos(h, nullptr, 200, 150, 500, 340, SWP_NOZORDER);
    frame.Show(SW_SHOW);
    uitest::Pump();
    HWND shadow = frame.GetShadow()->GetHwnd();
    EXPECT_TRUE(IsWindowVisible(shadow));
    EXPECT_EQ(GetForegroundWindow(), h);  // the shadow takes no activation
    RECT s = WindowRect(shadow);
    EXPECT_EQ(s.left, 190);
    EXPECT_EQ(s.bottom, 150 + 340 + 10);

    // The bottom-right corner of the sizing frame, then the limits.
    const POINT a = At(h, 500 - 2, 340 - 2), b{a.x + 60, a.y + 40};
    kdx::ui::InjectMouseMove(a);
    uitest::Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, a);
    kdx::ui::InjectMouseMove(b);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, b);
    uitest::Pump();
    RECT r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, 560);
    EXPECT_EQ(r.bottom - r.top, 380);
    s = WindowRect(shadow);
    EXPECT_EQ(s.right, r.right + 10);
    EXPECT_EQ(s.bottom, r.bottom + 10);
    const POINT c = At(h, 560 - 2, 380 - 2), d{c.x - 400, c.y - 300};
    kdx::ui::InjectMouseMove(c);
    uitest::Pump();
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, true, c);
    kdx::ui::InjectMouseMove(d);
    kdx::ui::InjectMouseButton(kdx::ui::MouseButton::Left, false, d);
    uitest::Pump();
    r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, 400);  // the minimum tracking size
    EXPECT_EQ(r.bottom - r.top, 300);
    // Minimising hides the shadow; SC_RESTORE shows it again first.
    SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    uitest::Pump();
    EXPECT_TRUE(IsIconic(h));
    frame.GetShadow()->Show(SW_HIDE);
    SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    uitest::Pump();
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(IsWindowVisible(shadow));
    frame.DestroyWindow();
    uitest::Pump();
}
