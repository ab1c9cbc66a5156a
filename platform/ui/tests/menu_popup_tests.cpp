// Popup menus tracked at a point, driven headless: keys injected before the
// menu opens (the loop turns them into messages), mouse input from a script
// thread that waits for the items to appear on screen. Covers choosing by
// click, key and mnemonic, sub-menus, cancelling, the owner's messages and
// their order, the message filter, owner-drawn items, placement and the look.
//
// Sections: fixture / keys / mouse / owner messages / owner-drawn items /
//           placement / look
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/tests/headless.h"
#include "platform/ui/winuser_menu.h"

namespace {

using kdx::ui::MouseButton;
using uitest::Painted;

// ---- fixture ----------------------------------------------------------------------------------------------
// 0 &Open\tCtrl+O (10)  1 &Save (11, checked)  2 separator  3 &Grayed (12, grayed)
// 4 &More > [0 Sub &A (21)  1 Sub &B (22)]  5 E&xit (13)
struct MenuFixture : ::testing::Test {
    HWND owner = nullptr;
    HMENU menu = CreatePopupMenu();
    // SetUp hangs this under menu with MF_POPUP, after which menu owns it. DestroyMenu works
    // recursively, so TearDown destroys menu alone; a test must not destroy sub by itself.
    HMENU sub = CreatePopupMenu();

    void SetUp() override {
        Painted::Reset();
        owner = Painted::Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
        // Keyboard input goes to the window with the focus, so the owner needs it before a test
        // types any key.
        SetFocus(owner);
        uitest::Pump();
        AppendMenuW(sub, MF_STRING, 21, L"Sub &A");
        AppendMenuW(sub, MF_STRING, 22, L"Sub &B");
        AppendMenuW(menu, MF_STRING, 10, L"&Open\tCtrl+O");
        AppendMenuW(menu, MF_STRING | MF_CHECKED, 11, L"&Save");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, L"&Grayed");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&More");
        AppendMenuW(menu, MF_STRING, 13, L"E&xit");
        // Creating and focusing the window has already logged messages. The log is emptied last so
        // that tests can compare exact counts and sequences from their first action on.
        Painted::Log().clear();
    }
    void TearDown() override {
        DestroyMenu(menu);
        // The test in which the owner goes away has already destroyed this window; DestroyWindow
        // then merely fails on the dead handle.
        DestroyWindow(owner);
        uitest::Pump();
        Painted::Reset();
    }

    // Keys typed now reach the menu once its loop reads the queue.
    static void TypeKeys(std::initializer_list<UINT> keys) {
        for (UINT vk : keys) uitest::Type(vk);
    }

    // A menu's WM_COMMAND has the item id in the low word of wParam and zero in the high word, so
    // the values compare directly with ids such as 11.
    std::vector<WPARAM> Commands() const {
        std::vector<WPARAM> out;
        for (const auto& e : Painted::EntriesOf(owner, WM_COMMAND)) out.push_back(e.wParam);
        return out;
    }
};

// Waits (bounded) until item `pos` of an open popup of `menu` is on screen.
bool WaitItem(HMENU menu, UINT pos, RECT* rc) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // The call succeeds while a popup of this menu is showing and fails otherwise. Here that
        // makes it the signal that the popup is up; several tests use its failure afterwards as
        // proof that the popup is gone.
        if (GetMenuItemRect(nullptr, menu, pos, rc)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The right and bottom edges lie outside a RECT, so the midpoint is inside any non-empty one: left
// 300 and right 420 give x = 360.
POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Runs `script` on its own thread while the calling thread tracks the menu.
struct Script {
    std::thread thread;
    explicit Script(std::function<void()> f) : thread(std::move(f)) {}
    // Tests put a Script in an inner block, so the join comes after tracking has returned and
    // before the test reads what the script wrote. That order is what makes the captured locals
    // free of races. A std::thread destroyed while still joinable would end the process.
    ~Script() { thread.join(); }
};

// ---- keys ------------------------------------------------------------------------------------------------
TEST_F(MenuFixture, KeysMoveOpenAndChoose) {
    struct Case {
        const char* what;
        std::vector<UINT> keys;
        // Under TPM_RETURNCMD this is the chosen item's id, or 0 when nothing was chosen. BOOL is
        // an int, so it can hold 22 as well as TRUE.
        BOOL result;
    };
    // Separators are stepped over but grayed items are not: five Downs visit positions 0, 1, 3, 4
    // and 5, which is Exit (13). Enter on the grayed item leaves the menu open, hence the Escape
    // after it. End, Up, Right, Down goes from Exit to More, into the sub-menu on Sub A and then
    // to Sub B (22). After M and Escape the highlight is still on More, so Down reaches Exit.
    const Case cases[] = {
        {"down and enter", {VK_DOWN, VK_RETURN}, 10},
        {"down skips the separator", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 13},
        {"up from nothing wraps to the end", {VK_UP, VK_RETURN}, 13},
        {"home and end", {VK_END, VK_HOME, VK_RETURN}, 10},
        {"a grayed item is not chosen", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},
        {"escape at the top cancels", {VK_ESCAPE}, 0},
        {"mnemonic chooses", {'S'}, 11},
        {"mnemonic opens a sub-menu, whose mnemonic chooses", {'M', 'B'}, 22},
        {"right opens a sub-menu on its first item", {VK_END, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 22},
        {"left closes the sub-menu, escape the menu", {VK_END, VK_UP, VK_RIGHT, VK_LEFT, VK_ESCAPE}, 0},
        {"escape in a sub-menu closes only it", {'M', VK_ESCAPE, VK_DOWN, VK_RETURN}, 13},
        {"alt closes the menu", {VK_DOWN, VK_MENU}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The keys must be queued first because TrackPopupMenu does not return until the menu
        // closes. For the same reason a case has to end with a key that closes the menu.
        for (UINT vk : c.keys) uitest::Type(vk);
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), c.result);
        // A posted WM_COMMAND would reach the log only when the queue is pumped; without this the
        // check for no commands would prove nothing.
        uitest::Pump();
        EXPECT_TRUE(Commands().empty());  // TPM_RETURNCMD: nothing posted
        RECT gone;
        EXPECT_FALSE(GetMenuItemRect(nullptr, menu, 0, &gone));
        EXPECT_EQ(GetCapture(), nullptr);
    }
    // No item keeps the highlight once the menu is gone.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) EXPECT_EQ(GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE, 0u);
}

TEST_F(MenuFixture, UnknownKeyAsksTheOwner) {
    std::vector<WPARAM> asked;
    // No item has Q as its mnemonic, so the owner is asked. The answer holds a position in its low
    // word and an action in its high word: for q, position 5 with MNC_EXECUTE chooses Exit (13) at
    // once. For any other character, position 1 with MNC_SELECT merely highlights Save.
    Painted::Handler() = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_MENUCHAR) return false;
        asked.push_back(w);
        EXPECT_EQ(reinterpret_cast<HMENU>(l), menu);
        *r = LOWORD(w) == L'q' ? MAKELRESULT(5, MNC_EXECUTE) : MAKELRESULT(1, MNC_SELECT);
        return true;
    };
    TypeKeys({'Q'});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 13);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(LOWORD(asked[0]), L'q');
    EXPECT_EQ(HIWORD(asked[0]), MF_POPUP);

    // Owner-drawn items' mnemonics are the owner's to answer, as a menu
    // manager that draws the items does.
    MENUITEMINFOW od{};
    od.cbSize = sizeof od;
    // Naming MIIM_FTYPE alone changes the type and leaves the item's id and state as they were,
    // which is why choosing it below still returns 11.
    od.fMask = MIIM_FTYPE;
    od.fType = MFT_OWNERDRAW;
    ASSERT_TRUE(SetMenuItemInfoW(menu, 1, TRUE, &od));
    // The owner's answer to S only selects Save, so Return is needed to choose it. While the item
    // was a plain string, S chose it without asking the owner.
    TypeKeys({'S', VK_RETURN});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 11);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(LOWORD(asked[1]), L's');
}

// ---- mouse -------------------------------------------------------------------------------------------------------
// Mouse points the message filter saw (screen coordinates in the menu loop).
std::vector<POINT> g_filterPoints;
// A hook procedure is a plain function and cannot capture, so its handle and its results live at
// namespace scope.
HHOOK g_pointHook = nullptr;
LRESULT CALLBACK PointFilter(int code, WPARAM w, LPARAM l) {
    // For MSGF_MENU, lParam points to the MSG that the menu loop is about to handle. It may be
    // read only after the code has been checked, since other codes can carry something else.
    const MSG* m = reinterpret_cast<const MSG*>(l);
    if (code == MSGF_MENU && m->message == WM_LBUTTONDOWN)
        g_filterPoints.push_back(POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
    return CallNextHookEx(g_pointHook, code, w, l);
}

TEST_F(MenuFixture, ClickChoosesAndPostsTheCommand) {
    g_filterPoints.clear();
    // The hook is set for the calling thread because that is the thread running the menu loop; the
    // script thread only injects input.
    g_pointHook = SetWindowsHookExW(WH_MSGFILTER, &PointFilter, nullptr, GetCurrentThreadId());
    POINT clicked{};
    {
        Script s([&] {
            RECT rc;
            if (!WaitItem(menu, 1, &rc)) return;
            clicked = Center(rc);
            uitest::Click(clicked);
        });
        // Without TPM_RETURNCMD the result says just that tracking succeeded. The choice arrives
        // as a posted WM_COMMAND, so the queue is pumped before the log is read.
        EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 300, 200, 0, owner, nullptr));
    }
    UnhookWindowsHookEx(g_pointHook);
    uitest::Pump();
    ASSERT_EQ(Commands(), (std::vector<WPARAM>{11}));
    EXPECT_EQ(Painted::EntriesOf(owner, WM_COMMAND)[0].lParam, 0);
    ASSERT_EQ(g_filterPoints.size(), 1u);
    // The filter must see screen coordinates, the same ones that were injected, and not
    // coordinates relative to the owner or the popup.
    EXPECT_EQ(g_filterPoints[0].x, clicked.x);
    EXPECT_EQ(g_filterPoints[0].y, clicked.y);
}

TEST_F(MenuFixture, SubMenuOpensOnHoverAndChooses) {
    {
        Script s([&] {
            RECT more, b;
            if (!WaitItem(menu, 4, &more)) return;
            // The pointer only moves here. The sub-menu has to open from hovering, and the wait on
            // its second item allows for any delay before it does.
            kdx::ui::InjectMouseMove(Center(more));
            if (WaitItem(sub, 1, &b)) uitest::Click(Center(b));
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 22);
    }
    // The sub-menu was announced with its position in the menu.
    const auto inits = Painted::EntriesOf(owner, WM_INITMENUPOPUP);
    // The first announcement is for the top popup and the second for the sub-menu.
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(reinterpret_cast<HMENU>(inits[1].wParam), sub);
    EXPECT_EQ(LOWORD(inits[1].lParam), 4);
    EXPECT_EQ(Painted::EntriesOf(owner, WM_UNINITMENUPOPUP).size(), 2u);
}

TEST_F(MenuFixture, ButtonsThatChooseAndClicksThatCancel) {
    struct Case {
        const char* what;
        UINT flags;
        // Receives the screen rectangle of item 0. It runs on the script thread once the popup is
        // showing, and must end by closing the menu, or the tracking call would go on waiting.
        std::function<void(const RECT& item)> act;
        BOOL result;
    };
    const Case cases[] = {
        {"right button with TPM_RIGHTBUTTON", TPM_RIGHTBUTTON,
         [](const RECT& r) { uitest::Click(Center(r), MouseButton::Right); }, 10},
        {"right button alone does not choose", TPM_LEFTBUTTON,
         [](const RECT& r) {
             uitest::Click(Center(r), MouseButton::Right);
             // A click that does not choose leaves the menu open, so the script closes it with
             // Escape. The expected 0 then shows that the click itself chose nothing.
             uitest::Type(VK_ESCAPE);
         },
         0},
        {"a grayed item does not take the click", 0,
         [this](const RECT&) {
             RECT grayed;
             if (GetMenuItemRect(nullptr, menu, 3, &grayed)) uitest::Click(Center(grayed));
             uitest::Type(VK_ESCAPE);
         },
         0},
        {"a click outside cancels", 0,
         [](const RECT&) {
             // This point lies outside both the popup, opened at (300, 200), and the owner, whose
             // corner is at (100, 100). No Escape follows, because the click alone has to end the
             // menu.
             uitest::Click(POINT{20, 20});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so messages of the case before must not count for this one.
        Painted::Log().clear();
        {
            Script s([&] {
                RECT rc;
                if (WaitItem(menu, 0, &rc)) c.act(rc);
            });
            EXPECT_EQ(TrackPopupMenu(menu, c.flags | TPM_RETURNCMD, 300, 200, 0, owner, nullptr), c.result);
        }
        uitest::Pump();
        // The cancelling click went nowhere else.
        EXPECT_TRUE(Painted::EntriesOf(owner, WM_LBUTTONDOWN).empty());
    }
}

// ---- owner messages -----------------------------------------------------------------------------------------
TEST_F(MenuFixture, OwnerHearsTheLoopInOrder) {
    TypeKeys({VK_DOWN, VK_RETURN});
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 300, 200, 0, owner, nullptr));
    uitest::Pump();
    const std::vector<UINT> order =
        Painted::MessagesOf(owner, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP,
                                    WM_EXITMENULOOP, WM_COMMAND});
    // The two WM_MENUSELECTs are the Down onto Open and the closing notice. WM_COMMAND comes last
    // because it is posted and is delivered only after the loop has ended.
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUSELECT,
                                        WM_UNINITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    const auto selects = Painted::EntriesOf(owner, WM_MENUSELECT);
    EXPECT_EQ(LOWORD(selects[0].wParam), 10);
    EXPECT_TRUE(HIWORD(selects[0].wParam) & MF_HILITE);
    EXPECT_EQ(reinterpret_cast<HMENU>(selects[0].lParam), menu);
    EXPECT_EQ(HIWORD(selects[1].wParam), 0xFFFF);  // the close signature
    EXPECT_EQ(selects[1].lParam, 0);
    // TRUE tells the owner that the loop runs for a popup from TrackPopupMenu and not for its menu
    // bar.
    EXPECT_EQ(Painted::EntriesOf(owner, WM_ENTERMENULOOP)[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{10}));

    // TPM_NONOTIFY: not a word to the owner.
    Painted::Log().clear();
    TypeKeys({VK_DOWN, VK_RETURN});
    // The call still reports success for the choice of Open, but TPM_NONOTIFY also suppresses the
    // WM_COMMAND that would carry it.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_NONOTIFY, 300, 200, 0, owner, nullptr));
    uitest::Pump();
    EXPECT_TRUE(
        Painted::MessagesOf(owner, {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND})
            .empty());
}

// The menu bar's way of closing a popup: a message filter sees the loop's
// messages (as MSGF_MENU) and posts WM_CANCELMODE to the owner.
HWND g_cancelTarget = nullptr;
HHOOK g_filter = nullptr;
int g_filtered = 0;
LRESULT CALLBACK Filter(int code, WPARAM w, LPARAM l) {
    if (code == MSGF_MENU) {
        ++g_filtered;
        const MSG* m = reinterpret_cast<const MSG*>(l);
        if (m->message == WM_KEYDOWN && m->wParam == VK_F2) {
            // Posting lets the hook return before the menu closes. The loop then meets
            // WM_CANCELMODE as a message of the owner.
            PostMessageW(g_cancelTarget, WM_CANCELMODE, 0, 0);
            return 1;  // taken: the menu does not see the key
        }
    }
    return CallNextHookEx(g_filter, code, w, l);
}

TEST_F(MenuFixture, CancelModeFromAMessageFilterClosesTheMenu) {
    g_cancelTarget = owner;
    g_filtered = 0;
    g_filter = SetWindowsHookExW(WH_MSGFILTER, &Filter, nullptr, GetCurrentThreadId());
    TypeKeys({VK_DOWN, VK_F2, VK_RETURN});  // Enter would choose Open if the menu were still there
    // Enter was typed before the hook posted the cancel, yet the result must be 0. The posted
    // message therefore has to be handled ahead of the key still waiting as input; otherwise Enter
    // would choose Open and return 10.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 0);
    UnhookWindowsHookEx(g_filter);
    EXPECT_GE(g_filtered, 3);
    EXPECT_EQ(Painted::EntriesOf(owner, WM_CANCELMODE).size(), 1u);
    EXPECT_EQ(Painted::EntriesOf(owner, WM_EXITMENULOOP).size(), 1u);
    uitest::Pump();  // the Enter left over goes to the owner

    // A WM_CANCELMODE sent from another thread closes it as well.
    {
        Script s([&] {
            RECT rc;
            // The send blocks the script thread until the owner's thread answers, so the menu loop
            // has to serve messages sent from other threads while it waits for input.
            if (WaitItem(menu, 0, &rc)) SendMessageW(owner, WM_CANCELMODE, 0, 0);
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 0);
    }
}

TEST_F(MenuFixture, RefusedWithoutAWindowOrWhileAnotherRuns) {
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 10, 10, 0, nullptr, nullptr));
    // An arbitrary value that is no menu handle has to be refused, like the null owner above.
    EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x99), 0, 10, 10, 0, owner, nullptr));
    // The value -1 stands for not tried yet, which differs from both FALSE and TRUE. It also keeps
    // the handler from trying a second time.
    BOOL nested = -1;
    DWORD error = 0;
    Painted::Handler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_INITMENUPOPUP && nested == -1) {
            nested = TrackPopupMenu(sub, 0, 10, 10, 0, owner, nullptr);
            // Read straight after the refused call, before another call can overwrite the thread's
            // last error.
            error = GetLastError();
            // The refused attempt must leave the outer menu running, so it still needs this Escape
            // to end.
            uitest::Type(VK_ESCAPE);
        }
        return false;
    };
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 0);
    EXPECT_EQ(nested, FALSE);
    EXPECT_EQ(error, ERROR_POPUP_ALREADY_ACTIVE);
}

TEST_F(MenuFixture, AnOwnerThatGoesEndsTheMenu) {
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // Posting defers the destruction to the running loop, so the owner disappears while the
        // menu is being tracked and not in the middle of its own WM_INITMENUPOPUP.
        if (m == WM_INITMENUPOPUP) PostMessageW(h, WM_APP, 0, 0);
        if (m == WM_APP) DestroyWindow(h);
        return false;
    };
    // Down closes nothing. The call can return here only because the loop notices that its owner
    // is gone.
    TypeKeys({VK_DOWN});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 0);
    EXPECT_FALSE(IsWindow(owner));
    RECT gone;
    EXPECT_FALSE(GetMenuItemRect(nullptr, menu, 0, &gone));
    EXPECT_EQ(GetCapture(), nullptr);
    uitest::Pump();
}

// ---- owner-drawn items ---------------------------------------------------------------------------------------------
TEST_F(MenuFixture, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
    HMENU od = CreatePopupMenu();
    // With MF_OWNERDRAW the last argument is not text but a value of the program's own, which
    // comes back as itemData in the measure and draw messages.
    AppendMenuW(od, MF_OWNERDRAW | MF_CHECKED, 41, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(0xABC)));
    AppendMenuW(od, MF_STRING, 42, L"Plain");
    std::vector<DRAWITEMSTRUCT> draws;
    int measured = 0;
    Painted::Handler() = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // Zero in wParam marks a request that comes from a menu and not from a control.
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(mis->CtlType, ODT_MENU);
            EXPECT_EQ(mis->itemID, 41u);
            EXPECT_EQ(mis->itemData, 0xABCu);
            mis->itemWidth = 150;
            mis->itemHeight = 30;
            ++measured;
            *r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            // Copied because the structure belongs to the sender and is valid only during the
            // message. The copy's fields may be compared later, but its hDC must not be drawn on.
            draws.push_back(*dis);
            FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
            *r = TRUE;
            return true;
        }
        return false;
    };
    TypeKeys({VK_DOWN, VK_ESCAPE});
    EXPECT_EQ(TrackPopupMenu(od, TPM_RETURNCMD, 300, 200, 0, owner, nullptr), 0);
    // The plain string item is not measured by the owner, and the owner-drawn one is measured just
    // once.
    EXPECT_EQ(measured, 1);
    // At least one draw for opening and one for the highlight moving onto the item. The first has
    // no selected state although Down was already queued, so the popup has to be painted before
    // that key is handled.
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].CtlType, ODT_MENU);
    EXPECT_EQ(draws[0].itemID, 41u);
    EXPECT_EQ(draws[0].itemData, 0xABCu);
    EXPECT_EQ(draws[0].hwndItem, reinterpret_cast<HWND>(od));
    EXPECT_EQ(draws[0].itemState, ODS_CHECKED);
    EXPECT_EQ(draws[0].rcItem.bottom - draws[0].rcItem.top, 30);
    // A lower bound, because the row may be wider than the 150 asked for; the height, by contrast,
    // must be exactly 30.
    EXPECT_GE(draws[0].rcItem.right - draws[0].rcItem.left, 150);
    EXPECT_EQ(draws.back().itemState, ODS_CHECKED | ODS_SELECTED);  // after Down
    // This menu is not attached to the fixture's, so TearDown would not free it.
    DestroyMenu(od);
}

// ---- placement --------------------------------------------------------------------------------------------------
TEST_F(MenuFixture, PlacementFollowsTheFlagsAndStaysOnScreen) {
    // The cases near the lower edge are computed from the screen size, so they hold at any
    // resolution.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* what;
        POINT at;
        UINT flags;
        bool exclude;
        // In screen coordinates, and passed on only when exclude is set.
        RECT excludeRect;
        // Checks of the popup's rectangle.
        std::function<void(const RECT&, SIZE)> check;
    };
    const Case cases[] = {
        {"top left at the point",
         {300, 200},
         0,
         false,
         {},
         [](const RECT& r, SIZE) {
             EXPECT_EQ(r.left, 300);
             EXPECT_EQ(r.top, 200);
         }},
        {"right and bottom aligned",
         {500, 400},
         TPM_RIGHTALIGN | TPM_BOTTOMALIGN,
         false,
         {},
         [](const RECT& r, SIZE) {
             EXPECT_EQ(r.right, 500);
             EXPECT_EQ(r.bottom, 400);
         }},
        {"centred",
         {500, 400},
         TPM_CENTERALIGN | TPM_VCENTERALIGN,
         false,
         {},
         [](const RECT& r, SIZE s) {
             // Half the size is rounded down: a popup 121 wide and centred on 500 starts at 500 -
             // 60 = 440.
             EXPECT_EQ(r.left, 500 - s.cx / 2);
             EXPECT_EQ(r.top, 400 - s.cy / 2);
         }},
        {"past the bottom right corner it opens up and left of the point",
         {sw - 5, sh - 5},
         0,
         false,
         {},
         [=](const RECT& r, SIZE) {
             // Only 5 pixels remain to the right of and below the point, so the popup flips and
             // its right and bottom edges land on the point itself.
             EXPECT_EQ(r.right, sw - 5);
             EXPECT_EQ(r.bottom, sh - 5);
         }},
        {"never off the top left",
         {-50, -50},
         TPM_RIGHTALIGN | TPM_BOTTOMALIGN,
         false,
         {},
         [](const RECT& r, SIZE) {
             // Aligned by its right and bottom edges at -50, the popup would lie wholly off
             // screen, so it is pushed back to the origin.
             EXPECT_EQ(r.left, 0);
             EXPECT_EQ(r.top, 0);
         }},
        {"vertical: below an excluded rectangle",
         {300, 200},
         TPM_VERTICAL,
         true,
         {280, 150, 600, 260},
         [](const RECT& r, SIZE) {
             // The point lies inside the excluded rectangle, which spans 150 to 260 vertically.
             // TPM_VERTICAL keeps x at 300 and moves the popup down to 260. The last case has the
             // same rectangle without the flag, so the popup moves sideways to x = 600 instead.
             EXPECT_EQ(r.top, 260);
             EXPECT_EQ(r.left, 300);
         }},
        {"vertical: above it when there is no room below",
         {300, sh - 30},
         TPM_VERTICAL,
         true,
         {280, sh - 40, 600, sh - 10},
         [=](const RECT& r, SIZE) { EXPECT_EQ(r.bottom, sh - 40); }},
        {"horizontal: beside it",
         {300, 200},
         0,
         true,
         {280, 150, 600, 260},
         [](const RECT& r, SIZE) { EXPECT_EQ(r.left, 600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT popup{};
        {
            Script s([&] {
                RECT rc;
                if (!WaitItem(menu, 0, &rc)) return;
                // #32768 is the window class of popup menus. No sub-menu is open here, so the
                // class name alone finds the right window.
                GetWindowRect(FindWindowW(L"#32768", nullptr), &popup);
                // Typed only after the rectangle has been read, because the popup window is gone
                // once tracking ends.
                uitest::Type(VK_ESCAPE);
            });
            TPMPARAMS p{sizeof(TPMPARAMS), c.excludeRect};
            TrackPopupMenuEx(menu, c.flags | TPM_RETURNCMD, c.at.x, c.at.y, owner, c.exclude ? &p : nullptr);
        }
        const SIZE size{popup.right - popup.left, popup.bottom - popup.top};
        // If the script never saw the popup, the rectangle is still all zeros. The assertion stops
        // the test there, before the on-screen checks could pass on an empty rectangle.
        ASSERT_GT(size.cx, 50);
        EXPECT_GE(popup.left, 0);
        EXPECT_GE(popup.top, 0);
        EXPECT_LE(popup.right, sw);
        EXPECT_LE(popup.bottom, sh);
        c.check(popup, size);
    }
}

// ---- look
// ---------------------------------------------------------------------------------------------------------------
TEST_F(MenuFixture, OpenPopupLooksLikeAClassicMenu) {
    ::testing::AssertionResult looks = ::testing::AssertionFailure() << "never drawn";
    Painted::Handler() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
        // Once Open is highlighted the popup has been painted with it.
        if (m == WM_MENUSELECT && LOWORD(w) == 10) {
            // The comparison has to run inside the handler, while the popup still exists. Its
            // result starts as a failure, so a menu that never highlights Open fails the test too.
            HWND popup = FindWindowW(L"#32768", nullptr);
            looks = uitest::MatchesReference(popup, "menu_popup");
            uitest::Type(VK_ESCAPE);
        }
        return false;
    };
    TypeKeys({VK_DOWN});
    TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, 0, owner, nullptr);
    EXPECT_TRUE(looks);
}

}  // namespace

// ---- the system menu ---------------------------------------------------------------------------------------------
TEST_F(MenuFixture, SystemMenuIsTheWindowsOwnCopyAndChoosesSysCommands) {
    HMENU sys = GetSystemMenu(owner, FALSE);
    ASSERT_NE(sys, nullptr);
    // The first request makes the window's copy and later ones return the same handle, so changes
    // made through it last until a revert.
    EXPECT_EQ(GetSystemMenu(owner, FALSE), sys);
    ASSERT_EQ(GetMenuItemCount(sys), 5);
    EXPECT_EQ(GetMenuItemID(sys, 4), static_cast<UINT>(SC_CLOSE));
    // A program's own item; revert drops the copy with it.
    AppendMenuW(sys, MF_STRING, 16, L"&About...");
    // A revert returns null and destroys the copy, so the old handle must be fetched anew. The
    // fresh copy has five items again, without About.
    EXPECT_EQ(GetSystemMenu(owner, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(sys));
    sys = GetSystemMenu(owner, FALSE);
    ASSERT_EQ(GetMenuItemCount(sys), 5);
    // System commands keep the low four bits of the id for the system, so a program's own id
    // should be a multiple of 16, as this one is. It lands at position 5, after Close at 4, which
    // is where the script waits for it.
    AppendMenuW(sys, MF_STRING, 16, L"&About...");
    // A press on the icon opens it; the chosen item comes back as WM_SYSCOMMAND.
    {
        Script s([&] {
            RECT rc;
            if (!WaitItem(sys, 5, &rc)) return;
            uitest::Click(Center(rc));
        });
        // The send does not return until the menu has closed, so the click has to come from the
        // script thread.
        SendMessageW(owner, WM_NCLBUTTONDOWN, HTSYSMENU, 0);
    }
    uitest::Pump();
    const auto commands = Painted::EntriesOf(owner, WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 16u);
    // Restore is grayed for a window that is neither maximised nor minimised.
    EXPECT_TRUE(GetMenuState(sys, static_cast<UINT>(SC_RESTORE), MF_BYCOMMAND) & MF_GRAYED);
    // The copy goes with its window.
    HWND other = Painted::Create(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    // Fetched before the window is destroyed, so that the handle can be shown to die with it.
    HMENU otherSys = GetSystemMenu(other, FALSE);
    DestroyWindow(other);
    EXPECT_FALSE(IsMenu(otherSys));
}
