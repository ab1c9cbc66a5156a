// The tab window headless: adding tabs at positions, switching by click
// (the parent hears WM_TAB_CHANGED first and takes the tab's title),
// hover and active colours, tabs overflowing into the drop-down menu, and
// handing the active pane to the main frame.
//
// Sections: fixture / adding / clicking / colours / overflow / removing
#include "manager/shell/chrome/GuiTabWnd.h"

#include <memory>
#include <vector>

#include "manager/shell/FrameMessages.h"
#include "manager/shell/chrome/tests/chrome_test_support.h"

namespace {

// MFC expects one application object per program. It stands above the test environment, so it is
// constructed first, and the removal test lends it a main window.
CWinApp theApp(L"ChromeTabTest");
// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it. The
// variable exists to run the registration before main.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new chrometest::AppEnvironment);

using chrometest::ColorPane;
using uitest::Painted;

// COLORREF keeps blue in the high byte: 0xCC7A01 is red 1, green 122, blue 204.
constexpr COLORREF kAccent = 0xCC7A01, kHover = 0xEA971C, kWhite = 0xFFFFFF;
const COLORREF kPaneColors[] = {RGB(200, 230, 200), RGB(230, 200, 200), RGB(200, 200, 240), RGB(240, 240, 190)};

// ---- fixture ----------------------------------------------------------------------------------------------
struct ChromeTabWindow : ::testing::Test {
    HWND host = nullptr;
    CGuiTabWnd tabs;
    // Owns the pane objects in the order they were added, which is not the tab order once a tab is
    // inserted at a position.
    std::vector<std::unique_ptr<ColorPane>> panes;

    // The host records the messages it receives, which is how the tests see what the tab window
    // tells its parent.
    void SetUp() override {
        Painted::Reset();
        host = Painted::Create(WS_POPUP | WS_VISIBLE, 40, 40, 600, 160);
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(
            tabs.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 600, 160), CWnd::FromHandle(host), 20000));
        uitest::Pump();
        // Drops what creation logged, so a test finds only the messages it caused itself.
        Painted::Log().clear();
    }
    // The tab window goes before the pane objects because its tabs hold plain pointers to them;
    // the host goes last, as the parent.
    void TearDown() override {
        tabs.DestroyWindow();
        panes.clear();
        DestroyWindow(host);
        uitest::Pump();
        Painted::Reset();
    }
    // Makes a pane as a child of the tab window and adds its tab; position -1 appends. The
    // returned pointer stays good until panes is cleared, since the vector moves only the owning
    // pointers when it grows.
    ColorPane* Add(const wchar_t* title, int position = -1) {
        // Colours repeat after four panes: the fifth has index 4, and 4 % 4 gives the first colour
        // again.
        panes.push_back(std::make_unique<ColorPane>(kPaneColors[panes.size() % 4]));
        ColorPane* p = panes.back().get();
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function.
        EXPECT_TRUE(p->Make(&tabs));
        tabs.AddTab(p, title, 0, position);
        uitest::Pump();
        return p;
    }
    // Of use only for a tab in the strip: an overflowed tab has an empty rect. Ask again after the
    // layout changes.
    CPoint TabCenter(int i) const { return tabs.GetTab(i).rect.CenterPoint(); }
    // Each pair is the index active before the click, then the index clicked: {0, 1} for a click
    // on the second tab while the first is active.
    std::vector<std::pair<WPARAM, LPARAM>> TabChanges() const {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& e : Painted::EntriesOf(host, WM_TAB_CHANGED)) out.emplace_back(e.wParam, e.lParam);
        return out;
    }
    // The buffer holds 63 characters and the terminator; a longer text would be cut.
    CString HostText() const {
        wchar_t buf[64] = {};
        GetWindowTextW(host, buf, 64);
        return buf;
    }
};

// ---- adding ------------------------------------------------------------------------------------------------
TEST_F(ChromeTabWindow, AddTabInsertsAtThePositionAndKeepsTheActivePane) {
    ColorPane* a = Add(L"Alpha", 0);
    // The first tab becomes active without anyone activating it.
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    EXPECT_TRUE(a->IsWindowVisible());

    ColorPane* b = Add(L"Beta", 0);  // before the active tab: the same pane stays shown
    // The index follows the pane: Alpha was tab 0, and Beta in front of it makes it tab 1.
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_EQ(tabs.GetTab(0).pane, b);
    EXPECT_TRUE(a->IsWindowVisible());
    EXPECT_FALSE(b->IsWindowVisible());

    // Both -1 and a position past the end append, so Gamma becomes tab 2 and Delta tab 3.
    ColorPane* c = Add(L"Gamma", -1);
    ColorPane* d = Add(L"Delta", 99);
    ASSERT_EQ(tabs.GetCount(), 4);
    EXPECT_EQ(tabs.GetTab(2).pane, c);
    EXPECT_EQ(tabs.GetTab(3).pane, d);
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_TRUE(tabs.HasPane(*d));
    // The host is a real window but only the parent, so it does not count as a pane.
    EXPECT_FALSE(tabs.HasPane(host));
    // Panes cover the client area below the strip.
    CRect r;
    // Delta is not the active pane, so this also shows that hidden panes are laid out. The
    // rectangle arrives in screen coordinates and is converted before comparing.
    d->GetWindowRect(&r);
    tabs.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, tabs.GetTabHeight(), 600, 160));
    EXPECT_EQ(tabs.GetTabHeight(), 27);
    try {
        // Four tabs have the indices 0 to 3, so 4 is the first invalid one and must throw.
        tabs.GetTab(4);
        ADD_FAILURE() << "no tab 4";
    } catch (CInvalidArgException* e) {
        // MFC throws this exception by pointer, and the catcher has to release it with Delete.
        e->Delete();
    }
}

// ---- clicking ----------------------------------------------------------------------------------------------
TEST_F(ChromeTabWindow, ClicksNotifyTheParentThenSwitch) {
    ColorPane* devices = Add(L"Devices");
    ColorPane* cards = Add(L"Cards");
    ColorPane* logs = Add(L"Logs");

    CPoint p = TabCenter(1);
    chrometest::ClickAt(tabs, p.x, p.y);
    // Exactly one message for one click, with the old index 0 in wParam and the new index 1 in
    // lParam.
    EXPECT_EQ(TabChanges(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}}));
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_TRUE(cards->IsWindowVisible());
    EXPECT_FALSE(devices->IsWindowVisible());
    EXPECT_EQ(HostText(), L"Cards");

    // A click on the active tab still tells the parent and resets its text.
    SetWindowTextW(host, L"changed");
    chrometest::ClickAt(tabs, p.x, p.y);
    // Old and new index are equal here, which is how the parent can tell a repeated click from a
    // switch.
    EXPECT_EQ(TabChanges().back(), (std::pair<WPARAM, LPARAM>{1, 1}));
    EXPECT_EQ(tabs.GetActiveIndex(), 1);
    EXPECT_EQ(HostText(), L"Cards");

    // The right button switches as well; a click beside the tabs does nothing.
    p = TabCenter(2);
    chrometest::ClickAt(tabs, p.x, p.y, kdx::ui::MouseButton::Right);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);
    EXPECT_TRUE(logs->IsWindowVisible());
    // Comparing the count shows that no message was sent at all, where the last entry alone would
    // look the same.
    const size_t before = TabChanges().size();
    chrometest::ClickAt(tabs, 400, 10);
    EXPECT_EQ(TabChanges().size(), before);
    EXPECT_EQ(tabs.GetActiveIndex(), 2);

    // With the caption left alone, the parent's text stays.
    tabs.m_captionFollowsTab = 0;
    p = TabCenter(0);
    chrometest::ClickAt(tabs, p.x, p.y);
    // The text is left from the right click on tab 2, although Devices is now the active tab.
    EXPECT_EQ(HostText(), L"Logs");
    // Parks the pointer over the pane, below the 27 pixel strip, so that no tab is drawn hovered
    // in the picture.
    chrometest::MoveTo(tabs, 300, 100);
    EXPECT_TRUE(uitest::MatchesReference(host, "tabs_switched"));
}

// ---- colours -------------------------------------------------------------------------------------------------
TEST_F(ChromeTabWindow, HoverAndActiveColours) {
    Add(L"Devices");
    Add(L"Cards");
    // Copies, taken once both tabs exist, since adding a tab may lay the strip out again.
    const CRect first = tabs.GetTab(0).rect, second = tabs.GetTab(1).rect;
    // Away from the centred title.
    const auto sample = [](const CRect& r) { return CPoint(r.left + 2, r.bottom - 2); };
    EXPECT_EQ(chrometest::ColorAt(tabs, sample(first).x, sample(first).y), kAccent);
    EXPECT_EQ(chrometest::ColorAt(tabs, sample(second).x, sample(second).y), kWhite);
    // The strip's bottom rows are the accent colour across the window.
    EXPECT_EQ(chrometest::ColorAt(tabs, 500, tabs.GetTabHeight() - 1), kAccent);

    chrometest::MoveTo(tabs, second.CenterPoint().x, second.CenterPoint().y);
    EXPECT_EQ(chrometest::ColorAt(tabs, sample(second).x, sample(second).y), kHover);
    chrometest::MoveTo(tabs, first.CenterPoint().x, first.CenterPoint().y);
    // The first tab is active and under the pointer at once: the active colour wins over the hover
    // colour.
    EXPECT_EQ(chrometest::ColorAt(tabs, sample(first).x, sample(first).y), kAccent);
    EXPECT_EQ(chrometest::ColorAt(tabs, sample(second).x, sample(second).y), kWhite);
}

// ---- overflow --------------------------------------------------------------------------------------------------
TEST_F(ChromeTabWindow, TabsThatDoNotFitGoToTheDropDownMenu) {
    const wchar_t* titles[] = {L"Personnel management", L"Card management", L"Attendance",
                               L"Device configuration", L"Operation log",   L"Schedules"};
    std::vector<ColorPane*> added;
    for (const wchar_t* t : titles) added.push_back(Add(t));

    const auto& over = tabs.GetOverflowTabs();
    // At least one tab must be out and at least one in, or the checks on both sides of firstOut
    // would prove nothing.
    ASSERT_FALSE(over.empty());
    ASSERT_LT(over.size(), std::size(titles));
    // The overflowed tabs are the last ones: with six tabs and two in the menu, firstOut is 4 and
    // tabs 4 and 5 are out.
    const int firstOut = tabs.GetCount() - static_cast<int>(over.size());
    for (int i = 0; i < tabs.GetCount(); ++i) {
        const CRect& r = tabs.GetTab(i).rect;
        if (i < firstOut) {
            // A visible tab must leave room for the drop-down button, a square as wide as the
            // strip is high: its right edge is at most 600 - 27 = 573.
            EXPECT_LE(r.right + tabs.GetTabHeight(), 600) << i;
        } else {
            EXPECT_TRUE(r.IsRectEmpty()) << i;
            // The list points at the tab window's own items, in tab order, so the addresses can be
            // compared.
            EXPECT_EQ(over[static_cast<size_t>(i - firstOut)], &tabs.GetTab(i));
        }
    }
    HWND button = tabs.GetOverflowButton();
    ASSERT_TRUE(IsWindowVisible(button));
    RECT br;
    GetWindowRect(button, &br);
    POINT corner{br.left, br.top};
    tabs.ScreenToClient(&corner);
    EXPECT_EQ(corner.x, 600 - tabs.GetTabHeight());
    // With a strip of 27 the button starts at x = 573 and is 25 wide.
    EXPECT_EQ(br.right - br.left, tabs.GetTabHeight() - 2);

    // The overflowed active tab is checked in the menu; choosing the last
    // entry activates its pane while its tab stays out of the strip.
    tabs.ActivatePane(over[0]->pane);
    uitest::Pump();
    EXPECT_EQ(tabs.GetActiveIndex(), firstOut);
    HMENU menu = tabs.GetOverflowMenu();
    // Menu entries are addressed by position, which matches the index in the overflow list.
    const UINT last = static_cast<UINT>(over.size() - 1);
    // Zero means not checked, so if the menu never opens the check on firstState fails.
    UINT firstState = 0, lastState = 0;
    ::testing::AssertionResult looks = ::testing::AssertionFailure() << "menu never shown";
    {
        // The script is set up before the click that opens the menu, because it has to wait for
        // the entry, read the states and choose while the menu is open. The block ends it before
        // the results are read.
        chrometest::Script s([&] {
            RECT rc;
            if (!chrometest::WaitItem(menu, last, &rc)) return;
            firstState = GetMenuState(menu, 0, MF_BYPOSITION);
            lastState = GetMenuState(menu, last, MF_BYPOSITION);
            uitest::Click(chrometest::Center(rc));
        });
        RECT r;
        GetWindowRect(button, &r);
        uitest::Click(chrometest::Center(r));
        uitest::Pump();
    }
    uitest::Pump();
    EXPECT_TRUE(firstState & MF_CHECKED);
    EXPECT_FALSE(lastState & MF_CHECKED);
    EXPECT_EQ(tabs.GetActiveIndex(), tabs.GetCount() - 1);
    EXPECT_TRUE(added.back()->IsWindowVisible());
    // Choosing from the menu changes the active pane but does not bring its tab into the strip.
    EXPECT_TRUE(tabs.GetTab(tabs.GetCount() - 1).rect.IsRectEmpty());
    chrometest::MoveTo(tabs, 300, 100);
    EXPECT_TRUE(uitest::MatchesReference(host, "tabs_overflow"));

    // Wide enough for every tab: the button goes.
    SetWindowPos(host, nullptr, 0, 0, 1400, 160, SWP_NOMOVE | SWP_NOZORDER);
    tabs.MoveWindow(0, 0, 1400, 160);
    uitest::Pump();
    EXPECT_TRUE(tabs.GetOverflowTabs().empty());
    EXPECT_FALSE(IsWindowVisible(button));
    EXPECT_FALSE(tabs.GetTab(tabs.GetCount() - 1).rect.IsRectEmpty());
}

// ---- removing ------------------------------------------------------------------------------------------------
TEST_F(ChromeTabWindow, DeleteActiveTabHandsThePaneToTheMainFrameOnlyWithThreeTabs) {
    // Stands in for the main frame; it stays hidden and only records messages.
    HWND frameWindow = Painted::Create(WS_POPUP, 0, 0, 10, 10);
    CWnd frame;
    frame.Attach(frameWindow);
    // DeleteActiveTab finds its receiver through the application's main window.
    theApp.m_pMainWnd = &frame;
    struct Case {
        int count, active;
        bool acts;
        int activeAfter;
    };
    // It acts only with exactly three tabs and one of the first two active; with the third active
    // nothing happens. After {3, 0} the former tab 1 has moved to index 0 and is shown.
    const Case cases[] = {{2, 0, false, 0}, {4, 1, false, 1}, {3, 2, false, 2}, {3, 1, true, 0}, {3, 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " tabs, active " << c.active);
        // Each case starts from a fresh tab window on the same host. Clearing panes makes its
        // indices start at 0 again, so panes[i] is the pane of tab i.
        tabs.DestroyWindow();
        panes.clear();
        ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 160), CWnd::FromHandle(host), 20000));
        for (int i = 0; i < c.count; ++i) Add(L"Pane");
        tabs.ActivatePane(panes[static_cast<size_t>(c.active)].get());
        // Creating and activating may have logged messages; only those from the deletion are to
        // count.
        Painted::Log().clear();

        tabs.DeleteActiveTab();
        uitest::Pump();
        const auto taken = Painted::EntriesOf(frameWindow, WM_POPWND_TAKE_PANE);
        EXPECT_EQ(tabs.GetActiveIndex(), c.activeAfter);
        if (!c.acts) {
            EXPECT_TRUE(taken.empty());
            EXPECT_EQ(tabs.GetCount(), c.count);
            continue;
        }
        ASSERT_EQ(taken.size(), 1u);
        // The message carries the pane object's address, not its window handle.
        EXPECT_EQ(taken[0].wParam, reinterpret_cast<WPARAM>(panes[static_cast<size_t>(c.active)].get()));
        EXPECT_EQ(tabs.GetCount(), 2);
        // The pane has left the tab window, but its object still belongs to panes.
        EXPECT_FALSE(tabs.HasPane(*panes[static_cast<size_t>(c.active)]));
        EXPECT_TRUE(tabs.GetTab(c.activeAfter).pane->IsWindowVisible());
    }
    // The application outlives the local frame, so its pointer is cleared first. Detach then keeps
    // the CWnd destructor from destroying a window that is destroyed by hand below.
    theApp.m_pMainWnd = nullptr;
    frame.Detach();
    DestroyWindow(frameWindow);
}

// Follows the active index through removals: C is active at 2, moves to 1 when A goes, then B
// takes over at 0, and -1 stands for no tab left.
TEST_F(ChromeTabWindow, RemovePaneKeepsTheActivePane) {
    ColorPane* a = Add(L"A");
    ColorPane* b = Add(L"B");
    ColorPane* c = Add(L"C");
    tabs.ActivatePane(c);
    EXPECT_TRUE(tabs.RemovePane(a));  // left of the active tab
    EXPECT_EQ(tabs.GetTab(tabs.GetActiveIndex()).pane, c);
    EXPECT_TRUE(tabs.RemovePane(c));  // the active one: its left neighbour is shown
    EXPECT_EQ(tabs.GetActiveIndex(), 0);
    EXPECT_TRUE(b->IsWindowVisible());
    // A pane that is already out is refused; the pointer is still valid because panes keeps the
    // object.
    EXPECT_FALSE(tabs.RemovePane(c));
    EXPECT_TRUE(tabs.RemovePane(b));
    EXPECT_EQ(tabs.GetActiveIndex(), -1);
}

// The pane shown is told once another shows, whichever way: a click, a
// click on the active tab (nothing), ActivatePane, the active tab removed.
TEST_F(ChromeTabWindow, AfterShowHearsEveryOtherPaneShown) {
    ColorPane* a = Add(L"A");
    ColorPane* b = Add(L"B");
    ColorPane* c = Add(L"C");
    std::vector<CWnd*> shown;
    // Set after the three tabs are added, so the showing of A as the first tab is not recorded.
    // The pane must already be visible when the callback runs.
    tabs.m_afterShow = [&](CWnd* pane) {
        EXPECT_TRUE(pane->IsWindowVisible());
        shown.push_back(pane);
    };
    CPoint p = TabCenter(1);
    chrometest::ClickAt(tabs, p.x, p.y);
    chrometest::ClickAt(tabs, p.x, p.y);
    tabs.ActivatePane(c);
    tabs.ActivatePane(c);
    EXPECT_TRUE(tabs.RemovePane(a));  // not the active one
    EXPECT_TRUE(tabs.RemovePane(c));  // the active one: B shows
    // Six steps, three reports: the click on B, ActivatePane(c), and B again when C is removed.
    // The repeated click, the repeated activation and the removal of the inactive A add nothing.
    EXPECT_EQ(shown, (std::vector<CWnd*>{b, c, b}));
}

}  // namespace
