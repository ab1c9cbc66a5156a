// Windows: classes, creation and destruction order, window data, the tree,
// text, geometry and visibility.
#include <gtest/gtest.h>

#include "platform/ui/tests/test_support.h"

using uitest::Recorder;

namespace {

// Creates real windows of the recorder's class and checks three things against exact expectations:
// the messages their procedure logged, the values the calls return, and the last error after a
// refusal. The recorder's log and hook are shared static state, so the fixture resets it before
// and after each test, and tests reset it again mid-way to drop the messages of their own setup. A
// hook lets a test answer chosen messages itself by setting its handled flag. The fixture does not
// destroy windows; a test that makes one has to take it down.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Register();
        Recorder::Reset();
    }
    void TearDown() override { Recorder::Reset(); }
    // The fixed place (10, 20) and size 300 by 200 are what the geometry and placement tests
    // calculate from, so changing them breaks those numbers. With WS_CHILD, `parent` is the parent
    // and `id` travels in the menu argument as the child's id; without it, `parent` becomes the
    // owner.
    static HWND Make(DWORD style, HWND parent = nullptr, int id = 0, LPCWSTR title = L"t", DWORD ex = 0) {
        return CreateWindowExW(ex, L"UiTestRecorder", title, style, 10, 20, 300, 200, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

TEST_F(WindowTest, CreationSendsItsMessagesInOrderBeforeReturning) {
    HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(top);
    // Shown, it becomes the active window and takes the focus.
    const std::vector<UINT> want{
        WM_GETMINMAXINFO, WM_NCCREATE,          WM_NCCALCSIZE,       WM_CREATE,     WM_SIZE,     WM_MOVE,
        WM_SHOWWINDOW,    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS};
    // The whole list is compared, so one extra, missing or swapped message fails the test. Nothing
    // may send to the window between its creation and this line.
    EXPECT_EQ(Recorder::MessagesOf(top), want);

    // Made without WS_VISIBLE, so its messages end with WM_MOVE: no showing, positioning or
    // activation follows.
    HWND child = Make(WS_CHILD, top, 7);
    ASSERT_TRUE(child);
    EXPECT_EQ(Recorder::MessagesOf(child),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // The parent hears of the new child after its creation.
    EXPECT_EQ(Recorder::MessagesOf(top).back(), WM_PARENTNOTIFY);
    DestroyWindow(top);
}

TEST_F(WindowTest, DestructionRunsDestroyDownAndNcDestroyUpTheTree) {
    HWND top = Make(WS_POPUP | WS_VISIBLE);
    HWND mid = Make(WS_CHILD, top, 1);
    HWND leaf = Make(WS_CHILD, mid, 2);
    ASSERT_TRUE(top && mid && leaf);
    // Drops the creation messages, so that the first entry left for `top` belongs to its
    // destruction.
    Recorder::Reset();
    ASSERT_TRUE(DestroyWindow(top));
    // The log holds the messages of all three windows in one sequence, which is what allows order
    // to be compared between windows and not just within one.
    std::vector<std::pair<HWND, UINT>> lifecycle;
    for (auto& e : Recorder::Log())
        if (e.second == WM_DESTROY || e.second == WM_NCDESTROY) lifecycle.push_back(e);
    const std::vector<std::pair<HWND, UINT>> want{{top, WM_DESTROY},    {mid, WM_DESTROY},   {leaf, WM_DESTROY},
                                                  {leaf, WM_NCDESTROY}, {mid, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(lifecycle, want);
    // A visible window hides before it is destroyed.
    EXPECT_EQ(Recorder::MessagesOf(top).front(), WM_WINDOWPOSCHANGING);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(leaf));
    // The handle is already dead here, so a second destruction has to fail with an error.
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, OwnedWindowsGoBeforeTheirOwner) {
    HWND owner = Make(WS_OVERLAPPEDWINDOW);
    // The same argument that gives a child its parent gives a pop-up its owner, since WS_CHILD is
    // absent.
    HWND owned = Make(WS_POPUP, owner);
    ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owned), owner);  // a pop-up's parent is its owner
    Recorder::Reset();
    DestroyWindow(owner);
    auto log = Recorder::Log();
    auto firstOf = [&](HWND h) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].first == h && log[i].second == WM_DESTROY) return i;
        // A window without WM_DESTROY counts as past the end. If the owned window never got the
        // message, its index would not be below the owner's and the comparison would fail.
        return log.size();
    };
    EXPECT_LT(firstOf(owned), firstOf(owner));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, FailedCreationReturnsNullAndLeavesNoWindow) {
    struct Case {
        UINT refuse;
        LRESULT answer;
        std::vector<UINT> after;
    };
    // Refusing WM_NCCREATE leaves only WM_NCDESTROY to follow, while refusing WM_CREATE, which
    // comes later, goes through WM_DESTROY as well.
    const Case cases[] = {{WM_NCCREATE, FALSE, {WM_NCDESTROY}}, {WM_CREATE, -1, {WM_DESTROY, WM_NCDESTROY}}};
    for (const auto& c : cases) {
        Recorder::Reset();
        // Creation returns null in both cases, so the hook is the only source of the handle needed
        // to look up the log.
        HWND seen = nullptr;
        Recorder::Hook() = [&](HWND h, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
            seen = h;
            *handled = m == c.refuse;
            return c.answer;
        };
        EXPECT_EQ(Make(WS_POPUP), nullptr);
        ASSERT_TRUE(seen);
        EXPECT_FALSE(IsWindow(seen));
        auto msgs = Recorder::MessagesOf(seen);
        // The next line steps back from the end by this many entries, which must exist. Only the
        // tail is compared; what came before the refusal is not checked.
        ASSERT_GE(msgs.size(), c.after.size());
        EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), msgs.end() - c.after.size())) << c.refuse;
    }
}

TEST_F(WindowTest, HandlesAreNeverReused) {
    HWND first = Make(WS_POPUP);
    DestroyWindow(first);
    // Each window is gone before the next is made, so an allocator that handed out freed handles
    // again would soon return `first`.
    for (int i = 0; i < 50; ++i) {
        HWND h = Make(WS_POPUP);
        EXPECT_NE(h, first);
        DestroyWindow(h);
    }
}

TEST_F(WindowTest, SecondRegistrationFailsAndKeepsTheFirst) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Deliberately not the recorder's procedure: had this registration replaced the first, the
    // window made below would log nothing.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"uitestrecorder";  // class names compare without case
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    HWND h = CreateWindowExW(0, L"UITESTRECORDER", L"x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_FALSE(Recorder::MessagesOf(h).empty());  // the first procedure still runs
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    DestroyWindow(h);
}

// Holds the procedure that Subclass passes messages on to; the test fills it from the value
// returned when Subclass is installed.
WNDPROC g_previous = nullptr;
LRESULT CALLBACK Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Answered here without chaining, so this message does not reach the recorder, unlike WM_USER
    // + 6 in the test below.
    if (m == WM_USER + 5) return 55;
    return CallWindowProcW(g_previous, h, m, w, l);
}

TEST_F(WindowTest, SubclassingChainsThroughTheReplacedProcedure) {
    HWND h = Make(WS_POPUP);
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_previous, &Recorder::Proc);
    EXPECT_EQ(SendMessageW(h, WM_USER + 5, 0, 0), 55);
    Recorder::Reset();
    SendMessageW(h, WM_USER + 6, 0, 0);
    EXPECT_EQ(Recorder::MessagesOf(h), std::vector<UINT>{WM_USER + 6});

    int object = 0;
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    // Extra bytes hold pointer-sized values within the class's size, no further.
    EXPECT_EQ(SetWindowLongPtrW(h, 8, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, 8), 42);
    // An 8-byte value at offset 8 takes bytes 8 to 15, while at offset 9 it would need byte 16.
    // Zero is also the valid previous value of an unset slot, so the last error tells the refusal
    // apart.
    EXPECT_EQ(SetWindowLongPtrW(h, 9, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // A procedure does not fit the 32-bit form.
    EXPECT_EQ(GetWindowLongW(h, GWL_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    DestroyWindow(h);
}

TEST_F(WindowTest, StyleChangesAreAnnounced) {
    HWND h = Make(WS_POPUP | WS_BORDER);
    Recorder::Reset();
    const LONG old = SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    // WS_POPUP is the top bit, which makes the signed LONG negative; the cast lets it compare with
    // the unsigned style constants.
    EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP | WS_BORDER);
    EXPECT_EQ(Recorder::MessagesOf(h), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), WS_POPUP);
    DestroyWindow(h);
}

BOOL CALLBACK Collect(HWND h, LPARAM l) {
    // `l` carries the address of the caller's vector. Returning TRUE keeps the enumeration going.
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
}

TEST_F(WindowTest, TreeLinksIdsAndEnumerationOrder) {
    HWND dlg = Make(WS_POPUP);
    HWND a = Make(WS_CHILD, dlg, 101);
    HWND a1 = Make(WS_CHILD, a, 201);
    HWND b = Make(WS_CHILD, dlg, 102);
    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetParent(dlg), nullptr);
    EXPECT_EQ(GetAncestor(a1, GA_ROOT), dlg);
    EXPECT_EQ(GetDlgItem(dlg, 102), b);
    EXPECT_EQ(GetDlgItem(dlg, 201), nullptr);  // only direct children
    EXPECT_EQ(GetDlgCtrlID(a1), 201);
    EXPECT_TRUE(IsChild(dlg, a1));
    EXPECT_FALSE(IsChild(a, b));
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), a);  // children keep creation order
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    std::vector<HWND> seen;
    EnumChildWindows(dlg, Collect, reinterpret_cast<LPARAM>(&seen));
    // Depth first: the child of `a` comes before `b`, the next sibling of `a`.
    EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
    // The answer is the former parent. From here `b` hangs under `a`, and still goes with `dlg` at
    // the end.
    EXPECT_EQ(SetParent(b, a), dlg);
    EXPECT_TRUE(IsChild(a, b));
    EXPECT_EQ(SetParent(a, a1), nullptr);  // no cycles
    DestroyWindow(dlg);
}

TEST_F(WindowTest, TextGoesThroughTheWindowProcedure) {
    HWND h = Make(WS_POPUP, nullptr, 0, L"Door 1");
    wchar_t buf[64];
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 6);
    EXPECT_STREQ(buf, L"Door 1");
    // Four cells hold three characters and the terminator; the count returned leaves the
    // terminator out.
    EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);  // cut to the buffer, terminated
    EXPECT_STREQ(buf, L"Doo");
    EXPECT_TRUE(SetWindowTextW(h, L"门禁服务器"));
    EXPECT_EQ(GetWindowTextLengthW(h), 5);
    EXPECT_EQ(FindWindowW(nullptr, L"门禁服务器"), h);
    EXPECT_EQ(FindWindowW(L"uitestRECORDER", L"门禁服务器"), h);
    EXPECT_EQ(FindWindowW(nullptr, L"Door 1"), nullptr);
    DestroyWindow(h);
    EXPECT_EQ(FindWindowW(nullptr, L"门禁服务器"), nullptr);
}

TEST_F(WindowTest, GeometryFollowsFramesAndParents) {
    HWND top = Make(WS_OVERLAPPEDWINDOW);
    RECT r;
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 300);
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r.right, 300 - 2 * 4);        // sizing frame on both sides
    EXPECT_EQ(r.bottom, 200 - 2 * 4 - 23);  // and the caption
    HWND child =
        CreateWindowExW(0, L"UiTestRecorder", L"", WS_CHILD | WS_BORDER, 5, 6, 50, 40, top, nullptr, nullptr, nullptr);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // The window's left edge 10, its frame 4, the child's offset 5 and the child's border 1 make
    // 20. Vertically the caption's 23 is added too: 20 + 4 + 23 + 6 + 1 = 54.
    EXPECT_EQ(p.x, 10 + 4 + 5 + 1);
    EXPECT_EQ(p.y, 20 + 4 + 23 + 6 + 1);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 0);

    Recorder::Reset();
    ASSERT_TRUE(MoveWindow(child, 1, 2, 80, 70, TRUE));
    const std::vector<UINT> want{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
    EXPECT_EQ(Recorder::MessagesOf(child), want);
    GetClientRect(child, &r);
    // The new width of 80 less a border of 1 on each side.
    EXPECT_EQ(r.right, 78);
    DestroyWindow(top);
}

TEST_F(WindowTest, VisibilityMinimiseMaximiseAndRestore) {
    HWND top = Make(WS_OVERLAPPEDWINDOW);
    HWND child = Make(WS_CHILD | WS_VISIBLE, top, 1);
    EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
    // ShowWindow answers whether the window was visible before the call, hence false now and true
    // when repeated below.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));

    EXPECT_TRUE(ShowWindow(top, SW_MAXIMIZE));
    EXPECT_TRUE(IsZoomed(top));
    RECT r;
    GetWindowRect(top, &r);
    // Maximised, the window is wider than the screen by one sizing frame on each side.
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) + 2 * GetSystemMetrics(SM_CXFRAME));
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(top));

    ShowWindow(top, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    EXPECT_FALSE(IsZoomed(top));
    // A minimised window that refuses WM_QUERYOPEN stays minimised.
    Recorder::Hook() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_QUERYOPEN;
        return FALSE;
    };
    ShowWindow(top, SW_RESTORE);
    EXPECT_TRUE(IsIconic(top));
    Recorder::Hook() = nullptr;
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));
    GetWindowRect(top, &r);
    // The rectangle from creation has survived being maximised and then minimised.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 300);

    // Minimised from maximised, it restores to maximised.
    ShowWindow(top, SW_MAXIMIZE);
    ShowWindow(top, SW_MINIMIZE);
    ShowWindow(top, SW_RESTORE);
    EXPECT_TRUE(IsZoomed(top));

    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
    DestroyWindow(top);
}

TEST_F(WindowTest, PlacementKeepsTheNormalRectangleAcrossStates) {
    HWND pane = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ShowWindow(pane, SW_MAXIMIZE);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(pane, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 10);
    // The top at 20 plus the height of 200: the normal rectangle is reported even though the
    // window is maximised.
    EXPECT_EQ(wp.rcNormalPosition.bottom, 220);
    // Going back to a saved placement restores it and its rectangle.
    wp.showCmd = SW_SHOWNORMAL;
    // These are edges, not a size: 40 to 440 is 400 wide and 50 to 350 is 300 high.
    wp.rcNormalPosition = RECT{40, 50, 440, 350};
    ASSERT_TRUE(SetWindowPlacement(pane, &wp));
    EXPECT_FALSE(IsZoomed(pane));
    RECT r;
    GetWindowRect(pane, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 440);
    DestroyWindow(pane);
}

}  // namespace
