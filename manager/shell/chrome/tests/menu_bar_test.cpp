// The frame's menu bar and its popup menu manager, headless, in a frame
// that wires them as the main frame does: layout and wrapping, the
// keyboard (Alt, F10, arrows, Space/Down, Alt+mnemonic), the mouse (click,
// moving to the next entry while a popup is open, clicking the open entry),
// popups owner-drawn only while open, mnemonics answered for owner-drawn
// items, the system menu and other owners' items left alone, and the chain
// of window hooks.
//
// Sections: fixture / layout / keyboard / mouse / menu manager / hooks
#include <vector>

#include "manager/shell/chrome/ChromeColors.h"
#include "manager/shell/chrome/CoolMenuManager.h"
#include "manager/shell/chrome/MenuBar.h"
#include "manager/shell/chrome/tests/chrome_test_support.h"

namespace {

CWinApp theApp(L"ChromeMenuBarTest");

using chrometest::Center;
using chrometest::Script;
using chrometest::WaitItem;

// ---- fixture ----------------------------------------------------------------------------------------------
// Menu 128: &File [&Lock 200, &Relogin 201, -, E&xit 202]  &View [&Devices 210 (checked),
// &Preview settings 211, &Del log 212]  &Tools [&Export 220, &Import 221 (grayed)]  &Help [&About 230]
std::vector<UINT> g_commands;

class BarFrame : public CFrameWnd {
public:
    CMenuBar bar;
    CCoolMenuManager manager;
    CMenu menu;

    BOOL PreTranslateMessage(MSG* msg) override {
        if (bar.TranslateFrameMessage(msg)) return TRUE;
        return CFrameWnd::PreTranslateMessage(msg);
    }

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        if (!bar.Create(this, 0, 0, 0, 0, 0, 0)) return -1;
        bar.PostMessage(CMenuBar::SetMenuNullMessage(), reinterpret_cast<WPARAM>(m_hWnd));
        menu.LoadMenu(128);
        bar.m_hMenu = menu;
        bar.InitItems();
        manager.m_pFrame = this;
        manager.HookWindow(m_hWnd);
        return 0;
    }
    void OnCommandId(UINT id) { g_commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND_RANGE(200, 230, &BarFrame::OnCommandId)
END_MESSAGE_MAP()

// The application's loop: each message goes through PreTranslateMessage first.
void Pump() {
    for (int round = 0; round < 3; ++round) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (CWnd::WalkPreTranslateTree(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

struct ChromeMenuBar : ::testing::Test {
    BarFrame* frame = nullptr;

    void SetUp() override {
        g_commands.clear();
        frame = new BarFrame;  // deletes itself with its window
        ASSERT_TRUE(frame->Create(nullptr, L"Manager", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 660, 360)));
        theApp.m_pMainWnd = frame;
        frame->SetFocus();
        frame->RecalcLayout();
        Pump();
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        Pump();
    }
    CMenuBar& Bar() { return frame->bar; }
    HMENU Sub(int i) { return GetSubMenu(frame->menu, i); }
    static void Keys(std::initializer_list<UINT> keys) {
        for (UINT vk : keys) uitest::Type(vk);
    }
    // Alt held around `keys`.
    static void AltWith(std::initializer_list<UINT> keys) {
        uitest::Key(VK_MENU, true);
        Keys(keys);
        uitest::Key(VK_MENU, false);
    }
    POINT EntryCenter(int i) {
        CRect r = Bar().GetItem(i)->m_rect;
        Bar().ClientToScreen(&r);
        return Center(r);
    }
};

bool OwnerDrawn(HMENU menu, UINT pos) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(menu, pos, TRUE, &info);
    return info.fType & MFT_OWNERDRAW;
}

CString Text(HMENU menu, UINT pos) {
    wchar_t buf[64] = {};
    GetMenuStringW(menu, pos, buf, 64, MF_BYPOSITION);
    return buf;
}

// ---- layout ------------------------------------------------------------------------------------------------
TEST_F(ChromeMenuBar, EntriesSitInOneRowAndWrapWhenTheFrameIsNarrow) {
    EXPECT_EQ(GetMenu(*frame), nullptr) << "the native menu is dropped";
    ASSERT_EQ(Bar().GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const CMenuItem* item = Bar().GetItem(i);
        EXPECT_EQ(item->m_rect.top, 0);
        if (i > 0) {
            EXPECT_EQ(item->m_rect.left, Bar().GetItem(i - 1)->m_rect.right);
        }
        EXPECT_GT(item->m_size.cx, 18);
    }
    EXPECT_EQ(Bar().GetItem(0)->m_mnemonic, L'F');
    EXPECT_EQ(Bar().GetItem(3)->m_mnemonic, L'H');
    EXPECT_EQ(CMenuBar::ChromeStyle(), 0x8002u);
    EXPECT_TRUE(uitest::MatchesReference(*frame, "menu_bar"));

    CRect wide;
    Bar().GetWindowRect(&wide);
    const int entryHeight = Bar().GetItem(0)->m_size.cy;
    const int twoEntries = Bar().GetItem(1)->m_rect.right;
    frame->SetWindowPos(static_cast<HWND>(nullptr), 0, 0, twoEntries + 40, 300, SWP_NOMOVE | SWP_NOZORDER);
    frame->RecalcLayout();
    Pump();
    CRect narrow;
    Bar().GetWindowRect(&narrow);
    EXPECT_GT(Bar().GetItem(3)->m_rect.top, 0);
    EXPECT_EQ(Bar().GetItem(0)->m_rect.top, 0);
    EXPECT_GE(narrow.Height() - wide.Height(), entryHeight);
}

TEST_F(ChromeMenuBar, EntryWindowsArePlacedByTheLayoutNotByTheBarsPaint) {
    // New entries (as after a language switch) are laid out with their
    // windows in place, so the frame's next paint already shows them.
    ASSERT_TRUE(Bar().InitItems());
    for (int i = 0; i < Bar().GetItemCount(); ++i) {
        CWnd& entry = static_cast<CMenuButton*>(Bar().GetItem(i))->Window();
        CRect r;
        entry.GetWindowRect(&r);
        Bar().ScreenToClient(&r);
        EXPECT_EQ(r, Bar().GetItem(i)->m_rect) << "entry " << i;
        EXPECT_TRUE(entry.IsWindowVisible()) << "entry " << i;
    }
}

TEST_F(ChromeMenuBar, InitItemsAgainTakesTranslatedTitlesAndEntriesShowTheMouse) {
    // The frame translates the menu's texts and builds the entries again.
    ModifyMenuW(frame->menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub(1)), L"&Ansicht");
    ASSERT_TRUE(Bar().InitItems());
    ASSERT_EQ(Bar().GetItemCount(), 4);
    EXPECT_EQ(static_cast<CMenuButton*>(Bar().GetItem(1))->Title(), L"&Ansicht");
    EXPECT_EQ(Bar().GetItem(1)->m_mnemonic, L'A');
    EXPECT_EQ(static_cast<CMenuButton*>(Bar().GetItem(1))->Popup(), Sub(1));
    Pump();

    // Under the mouse an entry window is framed and filled with the hover colour.
    CMenuButton* help = static_cast<CMenuButton*>(Bar().GetItem(3));
    const CRect r = help->m_rect;
    kdx::ui::InjectMouseMove(EntryCenter(3));
    Pump();
    EXPECT_TRUE(help->Window().MouseOver());
    EXPECT_EQ(chrometest::ColorAt(Bar(), r.left + 3, r.bottom - 3), GuiDrawLayer::GetHoverColor());
    EXPECT_EQ(chrometest::ColorAt(Bar(), r.left, r.top + 2), GuiDrawLayer::GetHighlightFrameColor());
    // Away from it, its timer clears the hover.
    kdx::ui::InjectMouseMove(chrometest::ScreenPoint(*frame, 300, 200));
    EXPECT_TRUE(uitest::PumpUntil([&] {
        Pump();
        return !help->Window().MouseOver();
    }));
    Pump();
    EXPECT_EQ(chrometest::ColorAt(Bar(), r.left + 3, r.bottom - 3), RGB(255, 255, 255));
}

// ---- keyboard --------------------------------------------------------------------------------------------------
TEST_F(ChromeMenuBar, AltSelectsTheFirstEntryArrowsWrapAndEscapeLeaves) {
    Keys({VK_MENU});
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kSelected);
    EXPECT_EQ(Bar().GetCurrentIndex(), 0);
    EXPECT_TRUE(uitest::MatchesReference(*frame, "menu_bar_selected"));
    Keys({VK_LEFT});
    Pump();
    EXPECT_EQ(Bar().GetCurrentIndex(), 3) << "Left from the first wraps to the last";
    Keys({VK_RIGHT});
    Pump();
    EXPECT_EQ(Bar().GetCurrentIndex(), 0) << "Right from the last wraps to the first";
    Keys({VK_MENU});
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone) << "a second Alt leaves";

    Keys({VK_F10});
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kSelected) << "F10 selects as Alt does";
    Keys({VK_ESCAPE});
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);

    // F10 with Shift held is an ordinary key.
    uitest::Key(VK_SHIFT, true);
    Keys({VK_F10});
    uitest::Key(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);

    // Alt with a letter no title carries passes on and clears a keyboard selection.
    Keys({VK_MENU});
    Pump();
    ASSERT_EQ(Bar().GetTrackingState(), CMenuBar::kSelected);
    uitest::Key(VK_MENU, true);
    Keys({'Q'});
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);
    uitest::Key(VK_MENU, false);
    Pump();
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(ChromeMenuBar, KeysOpenPopupsAndMoveAlongTheBar) {
    // Alt, Down opens File; Right moves to View while open; Down, Enter chooses Devices.
    Keys({VK_MENU, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    Pump();
    EXPECT_EQ(g_commands, std::vector<UINT>{210});
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);
    // Alt+T opens Tools by its mnemonic; Left goes to View; its mnemonic P runs Preview settings.
    AltWith({'T'});
    Keys({VK_LEFT, 'P'});
    Pump();
    EXPECT_EQ(g_commands, (std::vector<UINT>{210, 211}));
    // The popups are plain again once closed, with their texts.
    for (int sub = 0; sub < 4; ++sub)
        for (int pos = 0; pos < GetMenuItemCount(Sub(sub)); ++pos)
            EXPECT_FALSE(OwnerDrawn(Sub(sub), static_cast<UINT>(pos))) << sub << "/" << pos;
    EXPECT_EQ(Text(Sub(1), 2), L"&Del log");
    EXPECT_TRUE(frame->manager.ConvertedMenus().empty());
}

TEST_F(ChromeMenuBar, AltInsideAnOpenPopupDoesNotSelectAfterwards) {
    // The popup closes on Alt; the Alt release that follows selects nothing.
    Keys({VK_MENU, VK_DOWN});
    uitest::Key(VK_MENU, true);
    uitest::Key(VK_MENU, false);
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);
    Keys({VK_MENU});  // the next Alt selects again
    Pump();
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kSelected);
}

// ---- mouse ---------------------------------------------------------------------------------------------------
TEST_F(ChromeMenuBar, ClickOpensMovingOpensTheNeighbourClickingTheOpenEntryCloses) {
    bool viewOwnerDrawn = false, toolsOpened = false;
    int openState = -1;
    ::testing::AssertionResult barLooks = ::testing::AssertionFailure() << "never open";
    ::testing::AssertionResult popupLooks = ::testing::AssertionFailure() << "never open";
    {
        Script s([&] {
            RECT rc;
            if (!WaitItem(Sub(1), 2, &rc)) return;
            viewOwnerDrawn = OwnerDrawn(Sub(1), 0) && OwnerDrawn(Sub(1), 2);
            openState = Bar().GetTrackingState();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the popup paint
            popupLooks = uitest::MatchesReference(FindWindowW(L"#32768", nullptr), "menu_bar_popup");
            barLooks = uitest::MatchesReference(*frame, "menu_bar_open");
            // Onto Tools: View closes, Tools opens.
            kdx::ui::InjectMouseMove(EntryCenter(2));
            toolsOpened = WaitItem(Sub(2), 1, &rc);
            // A click on the open entry closes it.
            uitest::Click(EntryCenter(2));
        });
        uitest::Click(EntryCenter(1));
        Pump();
    }
    Pump();
    EXPECT_TRUE(viewOwnerDrawn);
    EXPECT_EQ(openState, CMenuBar::kOpen);
    EXPECT_TRUE(toolsOpened);
    EXPECT_TRUE(popupLooks);
    EXPECT_TRUE(barLooks);
    EXPECT_EQ(Bar().GetTrackingState(), CMenuBar::kNone);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_FALSE(OwnerDrawn(Sub(1), 0));
    EXPECT_EQ(Text(Sub(1), 0), L"&Devices");
}

// ---- menu manager ---------------------------------------------------------------------------------------------
TEST_F(ChromeMenuBar, ManagerAnswersMnemonicsAndLeavesTheSystemMenuAndOtherOwnersAlone) {
    CCoolMenuManager& m = frame->manager;
    CMenu* view = CMenu::FromHandle(Sub(1));
    m.ConvertMenu(view, 1, FALSE, TRUE);
    ASSERT_TRUE(OwnerDrawn(Sub(1), 0));
    // Devices and Del log share D: the first after the highlighted item, wrapping.
    EXPECT_EQ(m.OnMenuChar('d', MF_POPUP, view), MAKELRESULT(0, MNC_SELECT));
    MENUITEMINFOW hilite{};
    hilite.cbSize = sizeof hilite;
    hilite.fMask = MIIM_STATE;
    hilite.fState = MFS_HILITE;
    SetMenuItemInfoW(Sub(1), 0, TRUE, &hilite);
    EXPECT_EQ(m.OnMenuChar('D', MF_POPUP, view), MAKELRESULT(2, MNC_SELECT));
    hilite.fState = MFS_HILITE;
    SetMenuItemInfoW(Sub(1), 2, TRUE, &hilite);
    hilite.fState = 0;
    SetMenuItemInfoW(Sub(1), 0, TRUE, &hilite);
    EXPECT_EQ(m.OnMenuChar('d', MF_POPUP, view), MAKELRESULT(0, MNC_SELECT));
    EXPECT_EQ(m.OnMenuChar('p', MF_POPUP, view), MAKELRESULT(1, MNC_EXECUTE));
    EXPECT_EQ(m.OnMenuChar('z', MF_POPUP, view), 0);
    m.OnMenuSelect(0, 0xFFFF, nullptr);  // the menu closed
    EXPECT_FALSE(OwnerDrawn(Sub(1), 0));
    EXPECT_EQ(Text(Sub(1), 1), L"&Preview settings");

    // The system menu keeps its own items plain; a program's item is converted.
    HMENU sys = GetSystemMenu(*frame, FALSE);
    AppendMenuW(sys, MF_STRING, 16, L"&About...");
    const UINT about = static_cast<UINT>(GetMenuItemCount(sys) - 1);
    m.OnInitMenuPopup(CMenu::FromHandle(sys), 0, TRUE);
    EXPECT_FALSE(OwnerDrawn(sys, 0));
    EXPECT_TRUE(OwnerDrawn(sys, about));
    m.OnMenuSelect(0, 0xFFFF, nullptr);

    // Another owner's item keeps its data and type.
    HMENU other = CreatePopupMenu();
    AppendMenuW(other, MF_OWNERDRAW, 50, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(0xABC)));
    AppendMenuW(other, MF_STRING, 51, L"&Mine");
    m.ConvertMenu(CMenu::FromHandle(other), 0, FALSE, TRUE);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    GetMenuItemInfoW(other, 0, TRUE, &info);
    EXPECT_EQ(info.dwItemData, 0xABCu);
    EXPECT_TRUE(OwnerDrawn(other, 1));
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, 50, 0, 0, 0xABC};
    EXPECT_FALSE(m.OnMeasureItem(&mis));
    m.OnMenuSelect(0, 0xFFFF, nullptr);
    GetMenuItemInfoW(other, 0, TRUE, &info);
    EXPECT_EQ(info.dwItemData, 0xABCu);
    EXPECT_TRUE(OwnerDrawn(other, 0));
    DestroyMenu(other);
}

// ---- hooks -----------------------------------------------------------------------------------------------------
class CountingHook : public CSubclassWnd {
public:
    std::vector<int>* order = nullptr;
    int tag = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP) order->push_back(tag);
        return CSubclassWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ChromeWindowHooks, NewestHookFirstUnlinkAnywhereAndGoneWithTheWindow) {
    uitest::Painted::Reset();
    HWND w = uitest::Painted::Create(WS_POPUP, 0, 0, 50, 50);
    const LONG_PTR original = GetWindowLongPtrW(w, GWLP_WNDPROC);
    std::vector<int> order;
    CountingHook a, b, c;
    for (auto [hook, tag] : {std::pair{&a, 1}, {&b, 2}, {&c, 3}}) {
        hook->order = &order;
        hook->tag = tag;
        hook->HookWindow(w);
    }
    SendMessageW(w, WM_APP, 0, 0);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(uitest::Painted::EntriesOf(w, WM_APP).size(), 1u) << "the window's own procedure last";
    b.HookWindow(nullptr);  // from the middle
    c.HookWindow(nullptr);  // the head
    order.clear();
    SendMessageW(w, WM_APP, 0, 0);
    EXPECT_EQ(order, std::vector<int>{1});
    b.HookWindow(w);
    DestroyWindow(w);  // WM_NCDESTROY unhooks everything
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    HWND w2 = uitest::Painted::Create(WS_POPUP, 0, 0, 50, 50);
    a.HookWindow(w2);
    a.HookWindow(nullptr);
    EXPECT_EQ(GetWindowLongPtrW(w2, GWLP_WNDPROC), original) << "the last hook puts the procedure back";
    DestroyWindow(w2);
    uitest::Painted::Reset();
}

}  // namespace
