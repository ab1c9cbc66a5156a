// The tab control (pages shown and hidden, the change notice, layout) and
// the tool bar (buttons, checks, tips, the overflow list and its clicks),
// on the headless display against reference pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZBFC/ZBTabCtrl.h"
#include "ZBFC/ZBToolBar.h"
#include "ZBFC/ZBToolTip.h"
#include "ZBFC/tests/zbfc_test_support.h"
#include "platform/ui/winuser_controls.h"
#include "tests/support/TestPaths.h"

namespace {
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new zbtest::AppEnvironment);

// A page: a library window that paints itself in one colour.
class Page : public ZBWindow {
public:
    explicit Page(COLORREF c) : color_(c) {}
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message != WM_PAINT) return 0;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT rc;
        ::GetClientRect(window_, &rc);
        ZBDC(dc).FillSolidRect(ZBRect(rc), color_);
        EndPaint(window_, &ps);
        return 1;
    }
    BOOL Make(HWND parent) {
        return ZBWindow::Create(0, L"ZBTestPage", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    }

private:
    COLORREF color_;
};

std::wstring ImagePath(int id) {
    const std::string p = kdx_test::SourceDir() + "/ZBFC/res/images/" + std::to_string(id) + ".png";
    return std::wstring(p.begin(), p.end());
}
}  // namespace

TEST(ZBTabCtrl, ClicksSwitchPagesAndTellTheParent) {
    HWND host = zbtest::MakeHost(40, 40, 420, 260);
    ZBTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(0, nullptr, L"", WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 400, 240), host));
    Page red(0x3030D0), green(0x30A030), blue(0xD08030);
    for (Page* p : {&red, &green, &blue}) ASSERT_TRUE(p->Make(host));
    // Tab 0 is selected from the start: only the page inserted at index 0 shows.
    EXPECT_EQ(tabs.InsertItem(0, &red, L"设备", 0, 1, 10), 1);
    EXPECT_EQ(tabs.InsertItem(1, &green, L"Personnel", 0, 0, 20), 2);
    EXPECT_EQ(tabs.InsertItem(9, &blue, L"Attendance", 0, 300, 30), 3);  // past the end appends; style 300 is 1
    EXPECT_EQ(tabs.InsertItem(-1, nullptr, L"none", 0, 1, 0), 3);
    EXPECT_EQ(tabs.GetItem(2)->style, 1);
    EXPECT_EQ(GetParent(red.GetHwnd()), tabs.GetHwnd());
    EXPECT_TRUE(IsWindowVisible(red.GetHwnd()));
    EXPECT_FALSE(IsWindowVisible(green.GetHwnd()));
    EXPECT_EQ(tabs.GetItemData(2), 30u);
    EXPECT_EQ(tabs.GetItemData(3), 0u);
    EXPECT_EQ(tabs.GetItem(3), nullptr);
    // A layout places the tabs in a row and the pages below them.
    tabs.MoveWindow(10, 10, 400, 240, TRUE);
    uitest::Pump();
    ZBRect last;
    ASSERT_TRUE(tabs.GetLastItemRect(last));
    EXPECT_EQ(last.Height(), 28);
    RECT page{};
    GetWindowRect(red.GetHwnd(), &page);
    ScreenToClient(tabs.GetHwnd(), reinterpret_cast<POINT*>(&page.left));
    ScreenToClient(tabs.GetHwnd(), reinterpret_cast<POINT*>(&page.right));
    EXPECT_EQ(page.left, 1);
    EXPECT_EQ(page.top, 1 + 28 + 2);
    EXPECT_EQ(page.right, 399);
    EXPECT_EQ(page.bottom, 239);

    uitest::Painted::Reset();
    const RECT second = tabs.GetItem(1)->rect;
    zbtest::ClickAt(tabs.GetHwnd(), second.left + 5, second.top + 5);
    auto changes = zbtest::Sent(host, ZBM_TABCHANGE);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, reinterpret_cast<WPARAM>(tabs.GetHwnd()));
    EXPECT_EQ(changes[0].lParam, 1);
    EXPECT_EQ(tabs.GetSelectItem(), 1);
    EXPECT_TRUE(IsWindowVisible(green.GetHwnd()));
    EXPECT_FALSE(IsWindowVisible(red.GetHwnd()));
    zbtest::MoveTo(host, 415, 255);
    EXPECT_TRUE(uitest::MatchesReference(host, "tabs_second_page"));
    // The selected tab again: nothing is sent.
    zbtest::ClickAt(tabs.GetHwnd(), second.left + 5, second.top + 5);
    EXPECT_EQ(zbtest::Sent(host, ZBM_TABCHANGE).size(), 1u);

    // The height changes at the next layout; deleting leaves the selection.
    EXPECT_EQ(tabs.SetItemHeight(40), 28);
    ASSERT_TRUE(tabs.GetLastItemRect(last));
    EXPECT_EQ(last.Height(), 28);
    tabs.MoveWindow(10, 10, 400, 240, TRUE);
    uitest::Pump();
    ASSERT_TRUE(tabs.GetLastItemRect(last));
    EXPECT_EQ(last.Height(), 40);
    EXPECT_EQ(tabs.SetItemText(&blue, L"考勤"), 1);
    EXPECT_EQ(tabs.SetItemText(nullptr, L"x"), 0);
    EXPECT_EQ(tabs.DeleteItem(5), 0);
    EXPECT_EQ(tabs.DeleteItem(0), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetSelectItem(), 1);
    DestroyWindow(host);
    uitest::Pump();
}

// A click whose handler ends the program (a modal dialog in which the bar's
// window is destroyed and the bar deleted) leaves the bar untouched after it.
namespace {
ZBToolBar* g_doomedBar = nullptr;
WNDPROC g_hostProc = nullptr;
LRESULT CALLBACK DeletingHost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ZBM_TOOLBARCLICK && g_doomedBar) {
        delete g_doomedBar;
        g_doomedBar = nullptr;
        return 0;
    }
    return CallWindowProcW(g_hostProc, hwnd, message, wParam, lParam);
}
}  // namespace

TEST(ZBToolBar, AClickWhoseHandlerDeletesTheBar) {
    HWND host = zbtest::MakeHost(40, 40, 420, 60);
    auto* bar = new ZBToolBar;
    ASSERT_TRUE(bar->Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 400, 40), host));
    bar->SetItemSize(ZBSize(80, 0));
    bar->InsertItem(0, L"Quit", -1, nullptr, 1, 1);
    const HWND window = bar->GetHwnd();
    g_doomedBar = bar;
    g_hostProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DeletingHost)));
    zbtest::ClickAt(window, 40, 20);
    EXPECT_EQ(g_doomedBar, nullptr);
    EXPECT_FALSE(IsWindow(window));
    SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostProc));
}

TEST(ZBToolBar, ButtonsChecksAndData) {
    HWND host = zbtest::MakeHost(40, 40, 420, 60);
    ZBToolBar bar;
    ASSERT_TRUE(bar.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 400, 40), host));
    bar.SetItemSize(ZBSize(80, 0));
    EXPECT_EQ(bar.AddImage(1, ImagePath(130).c_str()), 1);
    EXPECT_EQ(bar.AddImage(2, ImagePath(131).c_str()), 2);
    EXPECT_EQ(bar.InsertItem(-1, L"none", -1, nullptr, 1, 0), 0);
    EXPECT_EQ(bar.InsertItem(0, L"Back", 1, L"Previous page", 1, 100), 1);
    EXPECT_EQ(bar.InsertItem(5, L"Next", 2, nullptr, 1, 200), 2);
    EXPECT_EQ(bar.InsertItem(2, L"Plain", -1, nullptr, 1, 300), 3);
    EXPECT_EQ(bar.GetItem(2)->style, 4);  // no picture: centred text
    EXPECT_EQ(bar.GetItemFromData(200), 1);
    EXPECT_EQ(bar.GetItemFromData(999), -1);
    EXPECT_EQ(bar.GetItemData(7), 0u);
    EXPECT_EQ(bar.SetCheck(1, TRUE), 0);
    EXPECT_EQ(bar.SetCheck(1, TRUE), 1);
    EXPECT_EQ(bar.GetCheck(1), 1);
    EXPECT_EQ(bar.SetCheck(9, TRUE), 0);
    EXPECT_EQ(bar.GetCheck(9), 0);
    EXPECT_FALSE(bar.IsOverflowShown());
    uitest::Pump();
    EXPECT_EQ(zbtest::ColorAt(host, 10 + 1 + 80 + 40, 10 + 3), 0xFFD4BAu);  // the checked button's fill
    zbtest::MoveTo(bar.GetHwnd(), 1 + 40, 20);
    EXPECT_TRUE(uitest::MatchesReference(host, "toolbar_checked_hot"));

    uitest::Painted::Reset();
    zbtest::ClickAt(bar.GetHwnd(), 1 + 80 * 2 + 10, 20);
    auto clicks = zbtest::Sent(host, ZBM_TOOLBARCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, 2u);
    // A press on the empty part, released there, sends nothing; with everything
    // fitting, a press where the overflow button would be is a plain button press.
    zbtest::ClickAt(bar.GetHwnd(), 1 + 80 * 3 + 10, 20);
    zbtest::ClickAt(bar.GetHwnd(), 400 - 10, 20);
    EXPECT_EQ(zbtest::Sent(host, ZBM_TOOLBARCLICK).size(), 1u);
    // The tip of the hot button, after 500 ms.
    zbtest::MoveTo(bar.GetHwnd(), 1 + 10, 20);
    EXPECT_STREQ(ZBToolTip::getInstance()->GetText(), L"Previous page");
    EXPECT_FALSE(ZBToolTip::getInstance()->IsWindowVisible());
    EXPECT_TRUE(uitest::PumpUntil([] { return ZBToolTip::getInstance()->IsWindowVisible(); }, 10000));
    zbtest::MoveTo(host, 5, 55);
    EXPECT_FALSE(ZBToolTip::getInstance()->IsWindowVisible());
    EXPECT_EQ(bar.DeleteItem(3), 0);
    EXPECT_EQ(bar.DeleteItem(0), 1);
    EXPECT_EQ(bar.GetItemCount(), 2);
    DestroyWindow(host);
    uitest::Pump();
}

TEST(ZBToolBar, ButtonsThatDoNotFitGoToTheOverflowList) {
    HWND host = zbtest::MakeHost(40, 40, 440, 60);
    ZBToolBar bar;
    // A 400-pixel client area with a border of 1: (400 - 2 - 24) / 60 = 6 buttons.
    ASSERT_TRUE(bar.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(10, 10, 400, 36), host));
    bar.SetItemSize(ZBSize(60, 0));
    for (int i = 0; i < 10; ++i)
        bar.InsertItem(i, (L"Tool " + std::to_wstring(i)).c_str(), -1, nullptr, 4, static_cast<unsigned long>(i));
    EXPECT_EQ(bar.GetShownCount(), 6);
    EXPECT_TRUE(bar.IsOverflowShown());
    uitest::Pump();
    EXPECT_TRUE(uitest::MatchesReference(host, "toolbar_overflow"));

    uitest::Painted::Reset();
    zbtest::ClickAt(bar.GetHwnd(), 400 - 1 - 12, 18);  // the overflow button
    ZBDropList* list = bar.GetOverflowList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsWindowVisible());
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_STREQ(list->GetCuselString(0), L"Tool 6");
    EXPECT_EQ(list->GetItemData(3), reinterpret_cast<unsigned long>(bar.GetItem(9)));
    RECT r{}, b{};
    GetWindowRect(list->GetHwnd(), &r);
    GetWindowRect(bar.GetHwnd(), &b);
    EXPECT_EQ(r.left, b.right - 60);
    EXPECT_EQ(r.top, b.bottom);
    EXPECT_EQ(r.bottom - r.top, 4 * 34 + 2);  // rows as high as the bar's buttons
    EXPECT_TRUE(uitest::MatchesReference(list->GetHwnd(), "toolbar_overflow_list"));
    // The second row is button 7.
    zbtest::ClickAt(list->GetHwnd(), 20, 1 + 34 + 10);
    EXPECT_FALSE(list->IsWindowVisible());
    auto clicks = zbtest::Sent(host, ZBM_TOOLBARCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, 7u);
    // A wider bar shows them all again.
    bar.MoveWindow(10, 10, 700, 36, TRUE);
    uitest::Pump();
    EXPECT_FALSE(bar.IsOverflowShown());
    DestroyWindow(host);
    uitest::Pump();
}
