// The pane base and the pane hosts headless: a pane's white double-buffered
// background with and without its shadow, the view's tab window holding the
// panes, the live-view pane taken into the pop-up pane window and handed
// back as the first tab when that window closes (not in full screen), and
// the tree container keeping its child sized.
//
// Sections: fixture / pane base / pop-up pane window / tree container
#include <memory>

#include "manager/shell/FrameMessages.h"
#include "manager/shell/chrome/tests/chrome_test_support.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "manager/shell/panes/InsideDialog.h"
#include "manager/shell/panes/PopWndPane.h"
#include "manager/shell/panes/TreeContainer.h"

namespace {

CWinApp theApp(L"ChromePanesTest");
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new chrometest::AppEnvironment);

using chrometest::ColorPane;

// ---- fixture ----------------------------------------------------------------------------------------------
class TestPane : public InsideDialog {
public:
    explicit TestPane(bool shadow) : InsideDialog(300) { m_drawShadow = shadow ? 1 : 0; }
    int refreshed = 0;
    void Refresh() override { ++refreshed; }
    bool HasShadowBorder() const { return m_shadowBorder != nullptr; }
};

// The main frame's part in moving the live-view pane: it takes the pane
// into the pop-up window and puts it back as the first tab.
class TestFrame : public CFrameWnd {
public:
    CPopWndPane pop;
    CEntranceGuardClientView* View() { return static_cast<CEntranceGuardClientView*>(GetDlgItem(AFX_IDW_PANE_FIRST)); }
    int returned = 0;

protected:
    LRESULT OnTakePane(WPARAM wParam, LPARAM) {
        auto* pane = reinterpret_cast<CWnd*>(wParam);
        if (pop.m_pane != nullptr) PostMessage(WM_POPWND_RETURN_PANE, reinterpret_cast<WPARAM>(pop.m_pane));
        pop.m_pane = pane;
        pop.m_inUse = 1;
        CRect r;
        pop.GetClientRect(&r);
        pane->SetParent(&pop);
        pane->MoveWindow(&r);
        pane->ShowWindow(SW_SHOW);
        pop.ShowWindow(SW_SHOW);
        return 0;
    }
    LRESULT OnReturnPane(WPARAM wParam, LPARAM) {
        auto* pane = reinterpret_cast<CWnd*>(wParam);
        View()->AddPane(pane, L"Live view", -1, 0);
        View()->Tabs().ActivatePane(pane);
        ++returned;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
ON_MESSAGE(WM_POPWND_TAKE_PANE, &TestFrame::OnTakePane)
ON_MESSAGE(WM_POPWND_RETURN_PANE, &TestFrame::OnReturnPane)
END_MESSAGE_MAP()

// ---- pane base -------------------------------------------------------------------------------------------------
TEST(ChromePaneBase, PaintsWhiteAndTheShadowOnlyWhenAsked) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 30, 30, 420, 260, nullptr, RGB(40, 40, 40));
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "shadow" : "plain");
        TestPane pane(shadow);
        ASSERT_TRUE(pane.Create(300, CWnd::FromHandle(host)));
        pane.MoveWindow(10, 10, 400, 240);
        pane.ShowWindow(SW_SHOW);
        uitest::Pump();
        EXPECT_EQ(pane.HasShadowBorder(), shadow);
        InsideDialog& base = pane;
        base.Refresh();
        EXPECT_EQ(pane.refreshed, 1);
        if (!shadow) {
            for (POINT p : {POINT{0, 0}, POINT{399, 239}, POINT{200, 120}, POINT{0, 239}})
                EXPECT_EQ(chrometest::ColorAt(pane, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
        } else {
            EXPECT_TRUE(uitest::MatchesReference(host, "pane_shadow"));
        }
        pane.DestroyWindow();
    }
    DestroyWindow(host);
    uitest::Pump();
}

// ---- pop-up pane window ------------------------------------------------------------------------------------------
TEST(ChromePaneHosts, LiveViewPaneGoesToItsOwnWindowAndBackAsTheFirstTab) {
    auto* frame = new TestFrame;  // deletes itself with its window
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CEntranceGuardClientView);
    ASSERT_TRUE(frame->Create(nullptr, L"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 720, 420), nullptr,
                              nullptr, 0, &context));
    theApp.m_pMainWnd = frame;
    ASSERT_TRUE(frame->pop.Create(CPopWndPane::IDD, frame));
    CEntranceGuardClientView* view = frame->View();
    ASSERT_NE(view, nullptr);
    CGuiTabWnd& tabs = view->Tabs();
    EXPECT_EQ(tabs.GetDlgCtrlID(), 20000);
    EXPECT_TRUE(view->GetStyle() & WS_CLIPCHILDREN);

    TestPane live(true);  // the live-view pane, an embedded pane like the others
    ColorPane persons(RGB(200, 230, 200)), cards(RGB(230, 200, 200));
    ASSERT_TRUE(live.Create(300, frame));
    for (ColorPane* p : {&persons, &cards}) ASSERT_TRUE(p->Make(frame));
    view->AddPane(&live, L"Live view", -1, -1);
    view->AddPane(&persons, L"Personnel", -1, -1);
    view->AddPane(&cards, L"Cards", -1, -1);
    uitest::Pump();
    EXPECT_EQ(live.GetParent(), &tabs);
    CRect viewRect, tabRect;
    view->GetClientRect(&viewRect);
    tabs.GetWindowRect(&tabRect);
    EXPECT_EQ(tabRect.Size(), viewRect.Size());

    // The minimum tracking size of the pop-up window.
    MINMAXINFO info{};
    frame->pop.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 800);
    EXPECT_EQ(info.ptMinTrackSize.y, 600);

    // Out of the tab window into the pop-up window, which sizes it.
    tabs.DeleteActiveTab();
    uitest::Pump();
    EXPECT_EQ(tabs.GetCount(), 2);
    EXPECT_TRUE(frame->pop.IsWindowVisible());
    EXPECT_EQ(live.GetParent(), &frame->pop);
    EXPECT_TRUE(persons.IsWindowVisible());
    frame->pop.MoveWindow(100, 100, 820, 640);
    uitest::Pump();
    CRect popClient, liveRect;
    frame->pop.GetClientRect(&popClient);
    live.GetClientRect(&liveRect);
    EXPECT_EQ(liveRect.Size(), popClient.Size());
    EXPECT_TRUE(live.IsWindowVisible());
    EXPECT_TRUE(uitest::MatchesReference(frame->pop, "popwnd_holding_pane"));

    // In full screen a close request is ignored.
    frame->pop.m_fullScreen = 1;
    frame->pop.SendMessage(WM_CLOSE);
    uitest::Pump();
    EXPECT_TRUE(frame->pop.IsWindowVisible());
    EXPECT_EQ(frame->pop.m_pane, &live);
    EXPECT_EQ(frame->returned, 0);

    // Closed normally it hides and the pane comes back as the first, active tab.
    frame->pop.m_fullScreen = 0;
    frame->pop.SendMessage(WM_CLOSE);
    uitest::Pump();
    EXPECT_FALSE(frame->pop.IsWindowVisible());
    EXPECT_TRUE(::IsWindow(frame->pop));
    EXPECT_EQ(frame->pop.m_pane, nullptr);
    EXPECT_EQ(frame->pop.m_inUse, 0);
    EXPECT_EQ(frame->returned, 1);
    ASSERT_EQ(tabs.GetCount(), 3);
    EXPECT_EQ(tabs.GetTab(0).pane, &live);
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    EXPECT_EQ(live.GetParent(), &tabs);
    EXPECT_TRUE(live.IsWindowVisible());
    EXPECT_FALSE(persons.IsWindowVisible());

    // Closing the empty window posts nothing.
    frame->pop.ShowWindow(SW_SHOW);
    frame->pop.SendMessage(WM_CLOSE);
    uitest::Pump();
    EXPECT_EQ(frame->returned, 1);

    live.DestroyWindow();
    for (ColorPane* p : {&persons, &cards}) p->DestroyWindow();
    frame->pop.DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    uitest::Pump();
}

// ---- tree container ----------------------------------------------------------------------------------------------
TEST(ChromePaneHosts, TreeContainerKeepsItsChildOverTheClientArea) {
    HWND host = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 30, 30, 300, 300);
    CTreeContainer container(CWnd::FromHandle(host));
    ASSERT_TRUE(container.Create(CTreeContainer::IDD, CWnd::FromHandle(host)));
    ColorPane child(RGB(0, 0, 200));
    ASSERT_TRUE(child.Make(&container));
    container.MoveWindow(0, 0, 150, 120);  // no child kept yet: nothing moves
    CRect r;
    child.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(10, 10));
    container.m_child = child;
    container.MoveWindow(0, 0, 170, 130);
    child.GetWindowRect(&r);
    container.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 0, 170, 130));
    child.DestroyWindow();
    container.DestroyWindow();
    DestroyWindow(host);
    uitest::Pump();
}

}  // namespace
