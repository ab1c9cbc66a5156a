// The frame program driven headless, in this process: made by its
// application object, clicked and updated at idle time, checked by its
// state, its status line and pictures against references
// (tests/ref/mfcframe_*.png; KDX_UPDATE_REFS=1 rewrites them), then closed,
// leaving nothing behind (the sanitizer build checks the leaks).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/tests/headless.h"
#include "tools/mfcframe/FrameApp.h"

namespace {

mfcframe::CFrameApp theApp;

POINT OnScreen(CWnd* wnd, CPoint p) {
    wnd->ClientToScreen(&p);
    return p;
}

void Idle() {
    uitest::Pump();
    theApp.OnIdle(0);
    kdx::ui::PaintPending();
}

COLORREF ViewPixel(mfcframe::CMainFrame* frame, CPoint inView) {
    CPoint p = OnScreen(frame->GetActiveView(), inView);
    CRect window;
    frame->GetWindowRect(&window);
    return uitest::ColorOf(uitest::PixelAt(frame->m_hWnd, p.x - window.left, p.y - window.top));
}

TEST(FrameProgram, CommandsBarsPanesAndAutoHideOnTheHeadlessDisplay) {
    ASSERT_TRUE(theApp.InitInstance());
    auto* frame = dynamic_cast<mfcframe::CMainFrame*>(theApp.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<mfcframe::CSiteView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    mfcframe::CSiteDoc* doc = view->GetDocument();
    Idle();

    // ---- as it starts ----
    EXPECT_EQ(frame->GetWindowText().str(), L"Untitled - Site Monitor");
    EXPECT_EQ(frame->statusBar.GetPaneText(0).str(), L"Ready");
    EXPECT_EQ(frame->statusBar.GetPaneText(1).str(), L"Alarms: 2");
    EXPECT_FALSE(frame->statusBar.GetPaneStyle(2) & SBPS_DISABLED);
    CToolBarCtrl& tools = frame->toolBar.GetToolBarCtrl();
    EXPECT_TRUE(tools.IsButtonEnabled(ID_ALARM_ACK));
    EXPECT_FALSE(tools.IsButtonChecked(ID_ALARM_ACK));
    EXPECT_FALSE(tools.IsButtonEnabled(ID_DOOR_OPEN));  // no door chosen
    EXPECT_TRUE(tools.IsButtonChecked(ID_VIEW_DEVICES));
    EXPECT_EQ(frame->devicesBar.GetActivePage(), &frame->tree);
    EXPECT_TRUE(frame->IsPaneAutoHidden(&frame->alarmList));
    EXPECT_EQ(ViewPixel(frame, mfcframe::CSiteView::DoorRect(0).TopLeft() + CSize(30, 20)), RGB(230, 60, 60));
    EXPECT_TRUE(uitest::MatchesReference(frame->m_hWnd, "mfcframe_start"));

    // ---- the tool bar's acknowledge button: a checked button, the status line, the plan ----
    CRect ack;
    frame->toolBar.GetItemRect(frame->toolBar.CommandToIndex(ID_ALARM_ACK), &ack);
    uitest::Click(OnScreen(&frame->toolBar, ack.CenterPoint()));
    Idle();
    EXPECT_TRUE(doc->acknowledged);
    EXPECT_TRUE(tools.IsButtonChecked(ID_ALARM_ACK));
    EXPECT_EQ(frame->statusBar.GetPaneText(1).str(), L"Alarms: 0");
    EXPECT_EQ(ViewPixel(frame, mfcframe::CSiteView::DoorRect(0).TopLeft() + CSize(30, 20)), RGB(200, 215, 235));

    // ---- a door chosen in the tree enables its command ----
    HTREEITEM door3 = frame->tree.GetNextSiblingItem(
        frame->tree.GetNextSiblingItem(frame->tree.GetChildItem(frame->tree.GetRootItem())));
    frame->tree.SelectItem(door3);
    Idle();
    EXPECT_EQ(frame->statusBar.GetPaneText(0).str(), L"Door 3 chosen");
    EXPECT_TRUE(tools.IsButtonEnabled(ID_DOOR_OPEN));
    frame->SendMessage(WM_COMMAND, ID_DOOR_OPEN);
    Idle();
    EXPECT_EQ(doc->openedDoor, 2);
    EXPECT_EQ(frame->statusBar.GetPaneText(0).str(), L"Door 3 opened");
    EXPECT_EQ(ViewPixel(frame, mfcframe::CSiteView::DoorRect(2).TopLeft() + CSize(30, 20)), RGB(80, 180, 80));

    // ---- the settings pane: the bar's second page, a modeless dialog ----
    const CRect settingsTab = frame->devicesBar.PartRect(CSizingControlBar::Part::Tab, 1);
    uitest::Click(OnScreen(&frame->devicesBar, settingsTab.CenterPoint()));
    Idle();
    EXPECT_EQ(frame->devicesBar.GetActivePage(), &frame->settings);
    EXPECT_TRUE(frame->settings.IsWindowVisible());
    EXPECT_EQ(frame->settings.GetDlgItem(IDC_SITE_NAME)->GetWindowText().str(), L"Main gate");
    frame->settings.SetDlgItemText(IDC_SITE_NAME, L"East wing");
    frame->settings.CheckDlgButton(IDC_ONLINE, BST_UNCHECKED);
    CRect apply;
    frame->settings.GetDlgItem(IDC_APPLY)->GetClientRect(&apply);
    uitest::Click(OnScreen(frame->settings.GetDlgItem(IDC_APPLY), apply.CenterPoint()));
    Idle();
    EXPECT_EQ(doc->siteName.str(), L"East wing");
    EXPECT_FALSE(doc->online);
    EXPECT_EQ(frame->statusBar.GetPaneText(0).str(), L"Settings applied");
    EXPECT_TRUE(frame->statusBar.GetPaneStyle(2) & SBPS_DISABLED);  // "ONLINE" blanked by its command-UI

    // ---- the scrolling view ----
    // A page is 300; the plan is 900 high, so the first page down goes as far as it can.
    CRect client;
    view->GetClientRect(&client);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(view->GetScrollPosition().y, std::min<LONG>(300, 900 - client.Height()));
    view->SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(view->GetScrollPosition().y, 0);

    // ---- the menu's command-UI: the same handlers ----
    CMenu* site = frame->GetMenu()->GetSubMenu(1);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(site->m_hMenu), 1);
    EXPECT_TRUE(site->GetMenuState(ID_ALARM_ACK, MF_BYCOMMAND) & MF_CHECKED);

    // ---- the alarm list slides out of its strip and back ----
    CAutoHideBar* strip = frame->FindAutoHideBar(&frame->alarmList);
    ASSERT_NE(strip, nullptr);
    uitest::Click(OnScreen(strip, strip->TabRect(0).CenterPoint()));
    ASSERT_TRUE(uitest::PumpUntil([&] { return strip->IsSlidOut() && !strip->IsSliding(); }));
    Idle();
    EXPECT_TRUE(frame->alarmList.IsWindowVisible());
    EXPECT_EQ(frame->alarmList.GetItemText(1, 1).str(), L"Held open");
    EXPECT_TRUE(uitest::MatchesReference(frame->m_hWnd, "mfcframe_alarms_out"));
    ::SetCursorPos(300, 400);
    ::SetFocus(view->m_hWnd);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !strip->IsSlidOut() && !strip->IsSliding(); }));
    EXPECT_FALSE(frame->alarmList.IsWindowVisible());

    // ---- closing: the frame, its view and document go; the loop would end ----
    frame->SendMessage(WM_CLOSE);
    uitest::Pump();
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    theApp.ExitInstance();
}

}  // namespace
