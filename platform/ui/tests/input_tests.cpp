// Input: mouse messages in the client and frame, activation, double clicks,
// capture across a drag, hover and leave, keyboard messages and focus, hooks,
// the caret and the clipboard.
#include <cstring>
#include <thread>

#include "platform/ui/tests/headless.h"

using namespace uitest;
using kdx::ui::InjectMouseButton;
using kdx::ui::InjectMouseMove;
using kdx::ui::MouseButton;

namespace {

// Windows are driven by injected mouse and key input, then judged by the messages each one logged.
// The fixture sets up a parent with two children at fixed places, so a screen point becomes a
// client point by subtraction: 100 for the parent, 110 for a_. A test injects, pumps the thread's
// queue and reads the log; focus, capture and caret calls act directly. Handlers and hooks
// installed by a test run while messages are being delivered, so they have to be in place before
// the input and gone before the next test.
constexpr COLORREF kGrey = RGB(128, 128, 128);

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Painted::Reset();
        // Windows at (100, 100), 300 x 200, no frame: screen = client + 100.
        top_ = Painted::Create(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 300, 200, nullptr, kGrey, 0, 0,
                               CS_DBLCLKS);
        // On screen a_ covers x 110 to 209 and y 110 to 189. b_ has the same rows but starts at x
        // 250, which leaves a strip of the parent between them.
        a_ = Painted::Create(WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, top_, RGB(200, 0, 0), 0, 1);
        b_ = Painted::Create(WS_CHILD | WS_VISIBLE, 150, 10, 100, 80, top_, RGB(0, 0, 200), 0, 2);
        // Creation and the first paint leave messages behind. They are drained and then cleared so
        // that a test counts only what it caused itself.
        Pump();
        Painted::Log().clear();
    }
    void TearDown() override {
        // Cleared first, because a handler may refer to locals of the finished test body and the
        // pump and destruction below still deliver messages.
        Painted::Handler() = nullptr;
        // Parks the mouse outside the windows, so the next test does not start with it over a_ or
        // b_.
        InjectMouseMove(POINT{0, 0});
        Pump();
        // Destroying the parent destroys its children too, so a_ and b_ need no call of their own.
        DestroyWindow(top_);
        Painted::Reset();
    }
    // Keeps client and frame mouse messages in the order logged. WM_SETCURSOR, WM_CAPTURECHANGED,
    // WM_MOUSEHOVER and WM_MOUSELEAVE lie outside both ranges and so do not disturb the counts.
    static std::vector<Painted::Entry> Mouse(HWND h) {
        std::vector<Painted::Entry> out;
        for (const auto& e : Painted::Log())
            if (e.hwnd == h && ((e.msg >= WM_MOUSEFIRST && e.msg <= WM_MOUSELAST) ||
                                (e.msg >= WM_NCMOUSEMOVE && e.msg <= WM_NCRBUTTONDBLCLK)))
                out.push_back(e);
        return out;
    }
    HWND top_ = nullptr, a_ = nullptr, b_ = nullptr;
};

TEST_F(InputTest, ClicksReachTheWindowUnderTheMouseInClientCoordinates) {
    // Screen (115, 117) less a_'s origin (110, 110) gives the client point (5, 7) expected below.
    Click(POINT{100 + 10 + 5, 100 + 10 + 7});
    Pump();
    auto m = Mouse(a_);
    // One click arrives as move, press and release, which puts the press at index 1.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].msg, WM_MOUSEMOVE);
    EXPECT_EQ(m[1].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(m[1].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(m[1].lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(m[1].lParam), 7);
    EXPECT_EQ(m[2].msg, WM_LBUTTONUP);
    EXPECT_TRUE(Mouse(b_).empty());
    // The press asked whether to activate and set the cursor first.
    auto all = Painted::MessagesOf(a_, {WM_SETCURSOR, WM_LBUTTONDOWN});
    EXPECT_EQ(all.front(), static_cast<UINT>(WM_SETCURSOR));
    // Outside every window nothing arrives; the parent gets its own area.
    Painted::Log().clear();
    Click(POINT{5, 5});
    // Screen (220, 250) is (120, 150) in the parent, below both children, which end at y 90.
    Click(POINT{100 + 120, 100 + 150});
    Pump();
    EXPECT_TRUE(Mouse(a_).empty());
    EXPECT_EQ(Mouse(top_).size(), 3u);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskAndAlwaysInTheFrame) {
    // Both presses hit the parent below its children. One pixel of movement still counts as the
    // same spot for a double click.
    Click(POINT{150, 250});
    Click(POINT{151, 250});
    Click(POINT{115, 115});  // child a_: class without CS_DBLCLKS
    Click(POINT{115, 115});
    Pump();
    const auto topDowns = Painted::MessagesOf(top_, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    // The double click message replaces the second press instead of following it.
    EXPECT_EQ(topDowns, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
    EXPECT_EQ(Painted::MessagesOf(a_, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(InputTest, CaptureKeepsADragInTheWindowThatStartedIt) {
    // Only adds the capture calls; returning false lets the window go on with its own handling.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h == a_ && m == WM_LBUTTONDOWN) SetCapture(h);
        if (h == a_ && m == WM_LBUTTONUP) ReleaseCapture();
        *r = 0;
        return false;
    };
    InjectMouseMove(POINT{120, 120});
    InjectMouseButton(MouseButton::Left, true, POINT{120, 120});
    InjectMouseMove(POINT{270, 130});  // over b_
    InjectMouseMove(POINT{20, 30});    // outside every window
    InjectMouseButton(MouseButton::Left, false, POINT{20, 30});
    InjectMouseMove(POINT{270, 130});
    Pump();
    auto m = Mouse(a_);
    // Move, press, two captured moves and the release. The last move comes after the capture has
    // ended and belongs to b_.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[2].msg, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(m[2].lParam), 270 - 110);
    EXPECT_EQ(m[3].msg, WM_MOUSEMOVE);
    // GET_X_LPARAM keeps the sign and gives -90, where LOWORD would read 65446.
    EXPECT_EQ(GET_X_LPARAM(m[3].lParam), 20 - 110);  // negative: left of the window
    EXPECT_EQ(GET_Y_LPARAM(m[3].lParam), 30 - 110);
    EXPECT_EQ(m[4].msg, WM_LBUTTONUP);
    EXPECT_EQ(Painted::MessagesOf(a_, {WM_CAPTURECHANGED}).size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    // Released, the mouse reaches b_ again.
    EXPECT_EQ(Mouse(b_).size(), 1u);
}

TEST_F(InputTest, HoverAfterTheHoverTimeAndLeaveWhenTheMouseGoes) {
    // Each move over a_ asks again for both hover and leave, with a hover time of 10 ms.
    Painted::Handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h == a_ && m == WM_MOUSEMOVE) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, h, 10};
            TrackMouseEvent(&tme);
        }
        *r = 0;
        return false;
    };
    InjectMouseMove(POINT{120, 120});
    // The hover depends on time passing, so a single Pump could return before it is due.
    ASSERT_TRUE(PumpUntil([&] { return !Painted::EntriesOf(a_, WM_MOUSEHOVER).empty(); }));
    const auto hover = Painted::EntriesOf(a_, WM_MOUSEHOVER).front();
    EXPECT_EQ(GET_X_LPARAM(hover.lParam), 10);
    EXPECT_TRUE(Painted::EntriesOf(a_, WM_MOUSELEAVE).empty());
    // This move goes to b_, so the handler does not arm a_ again and the leave is reported just
    // once.
    InjectMouseMove(POINT{270, 130});
    Pump();
    EXPECT_EQ(Painted::EntriesOf(a_, WM_MOUSELEAVE).size(), 1u);
    // Tracking a window the mouse is not over reports the leave at once.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a_, 0};
    TrackMouseEvent(&tme);
    Pump();
    EXPECT_EQ(Painted::EntriesOf(a_, WM_MOUSELEAVE).size(), 2u);
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
    SetFocus(a_);
    EXPECT_EQ(GetFocus(), a_);
    EXPECT_EQ(Painted::EntriesOf(a_, WM_SETFOCUS).size(), 1u);
    Type('A');
    Key(VK_SHIFT, true);
    Type('B');
    Type('1');
    Key(VK_SHIFT, false);
    Type(VK_RETURN);
    Key(VK_CONTROL, true);
    Type('C');
    Key(VK_CONTROL, false);
    Pump();
    std::wstring chars;
    for (const auto& e : Painted::EntriesOf(a_, WM_CHAR)) chars += static_cast<wchar_t>(e.wParam);
    // A alone gives 'a', Shift gives 'B' and, on a US layout, '!' for the 1 key. Enter gives a
    // carriage return and Ctrl+C the control character 3.
    EXPECT_EQ(chars, std::wstring(L"aB!\r") + L'\x03');
    const auto downs = Painted::EntriesOf(a_, WM_KEYDOWN);
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.front().wParam, static_cast<WPARAM>('A'));
    // The low 16 bits hold the repeat count.
    EXPECT_EQ(downs.front().lParam & 0xFFFF, 1);
    const auto ups = Painted::EntriesOf(a_, WM_KEYUP);
    ASSERT_FALSE(ups.empty());
    EXPECT_TRUE(static_cast<DWORD>(ups.front().lParam) & 0xC0000000u);  // previous state and transition
    // Alt makes system keys with the context bit.
    Key(VK_MENU, true);
    Type('X');
    Key(VK_MENU, false);
    Pump();
    const auto sys = Painted::EntriesOf(a_, WM_SYSKEYDOWN);
    // The first entry is Alt itself, the second is X pressed while Alt is down.
    ASSERT_GE(sys.size(), 2u);
    EXPECT_TRUE(sys[1].lParam & (1 << 29));
    EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
    // Focus moves with kill and set messages.
    SetFocus(b_);
    // WM_KILLFOCUS names the window gaining the focus, WM_SETFOCUS the one losing it.
    EXPECT_EQ(Painted::EntriesOf(a_, WM_KILLFOCUS).back().wParam, reinterpret_cast<WPARAM>(b_));
    EXPECT_EQ(Painted::EntriesOf(b_, WM_SETFOCUS).back().wParam, reinterpret_cast<WPARAM>(a_));
}

// For this hook type wParam is the mouse message. A nonzero result drops the event; everything
// else is passed on.
LRESULT CALLBACK SwallowPresses(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && w == WM_LBUTTONDOWN) return 1;
    return CallNextHookEx(nullptr, code, w, l);
}
// Hook procedures are plain functions and cannot capture, so the count is a global that the test
// resets before use.
int keyboardCalls = 0;
// wParam is the virtual key for press and release alike, so both halves of Enter are taken.
LRESULT CALLBACK EatEnter(int code, WPARAM vk, LPARAM l) {
    ++keyboardCalls;
    if (code == HC_ACTION && vk == VK_RETURN) return 1;
    return CallNextHookEx(nullptr, code, vk, l);
}
// A nonzero answer to HCBT_SETFOCUS refuses the focus change.
LRESULT CALLBACK RefuseFocus(int code, WPARAM, LPARAM) { return code == HCBT_SETFOCUS ? 1 : 0; }

TEST_F(InputTest, HooksSeeInputAndMayTakeIt) {
    HHOOK ll = SetWindowsHookExW(WH_MOUSE_LL, SwallowPresses, nullptr, 0);
    ASSERT_TRUE(ll);
    Click(POINT{120, 120});
    Pump();
    EXPECT_TRUE(Painted::EntriesOf(a_, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(Painted::EntriesOf(a_, WM_LBUTTONUP).size(), 1u);
    EXPECT_TRUE(UnhookWindowsHookEx(ll));
    EXPECT_FALSE(UnhookWindowsHookEx(ll));

    SetFocus(a_);
    keyboardCalls = 0;
    HHOOK kb = SetWindowsHookExW(WH_KEYBOARD, EatEnter, nullptr, GetCurrentThreadId());
    Type(VK_RETURN);
    Type('Q');
    Pump();
    UnhookWindowsHookEx(kb);
    // Two keys, each with a press and a release; the eaten Enter is counted as well.
    EXPECT_EQ(keyboardCalls, 4);
    EXPECT_EQ(Painted::EntriesOf(a_, WM_KEYDOWN).size(), 1u);  // Q only
    EXPECT_EQ(Painted::EntriesOf(a_, WM_KEYUP).size(), 1u);

    HHOOK cbt = SetWindowsHookExW(WH_CBT, RefuseFocus, nullptr, GetCurrentThreadId());
    EXPECT_EQ(SetFocus(b_), nullptr);
    EXPECT_EQ(GetFocus(), a_);
    UnhookWindowsHookEx(cbt);
}

TEST_F(InputTest, CaretShowsInvertedOverTheWindowAndFollowsItsPosition) {
    SetCaretBlinkTime(60000);  // no blinking during the test
    ASSERT_TRUE(CreateCaret(a_, nullptr, 2, 12));
    SetCaretPos(20, 30);
    // The caret position is relative to a_, which sits at (10, 10), so the parent's pixel is (30,
    // 40).
    const uint32_t before = PixelAt(top_, 10 + 20, 10 + 30);
    EXPECT_EQ(ColorOf(before), RGB(200, 0, 0));  // created hidden
    ShowCaret(a_);
    // Inverting (200, 0, 0) gives 255 - 200 = 55 and 255 for the other two channels.
    EXPECT_EQ(ColorOf(PixelAt(top_, 30, 40)), RGB(55, 255, 255));
    EXPECT_EQ(ColorOf(PixelAt(top_, 32, 40)), RGB(200, 0, 0));  // two pixels wide
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 20);
    HideCaret(a_);
    EXPECT_EQ(ColorOf(PixelAt(top_, 30, 40)), RGB(200, 0, 0));
    ShowCaret(a_);
    DestroyWindow(a_);  // takes its caret along
    EXPECT_FALSE(GetCaretPos(&p));
    // The blink time is not tied to a window, so it would outlast this test.
    SetCaretBlinkTime(530);
}

TEST_F(InputTest, ClipboardCarriesUnicodeTextBlocks) {
    const std::wstring text = L"caf\u00e9 \u4e2d\u6587";
    EXPECT_FALSE(SetClipboardData(CF_UNICODETEXT, GlobalAlloc(GMEM_MOVEABLE, 8)));  // not open
    ASSERT_TRUE(OpenClipboard(top_));
    EXPECT_TRUE(EmptyClipboard());
    // Seven characters and the terminator, which the reader below relies on to find the end.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, (text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(mem)), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    // On success the clipboard owns the block, so the test must not free it.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, mem), mem);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: it is locked and read, not freed, and only before
    // EmptyClipboard discards it.
    HANDLE got = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(static_cast<HGLOBAL>(got)))), text);
    GlobalUnlock(static_cast<HGLOBAL>(got));
    EmptyClipboard();
    EXPECT_FALSE(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
}

TEST_F(InputTest, ClosingTheActiveWindowActivatesItsOwnerSoKeysStillArrive) {
    // For a WS_POPUP window the parent argument names the owner, so top_ owns this one without
    // containing it.
    HWND popup = CreateWindowExW(0, L"UiPaintTest", L"popup", WS_POPUP | WS_CAPTION, 150, 150, 100, 80, top_, nullptr,
                                 nullptr, nullptr);
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), top_);
    EXPECT_EQ(GetFocus(), top_);
    Type('K');
    Pump();
    EXPECT_EQ(Painted::EntriesOf(top_, WM_KEYDOWN).size(), 1u);
}

TEST_F(InputTest, InputAndInvalidationFromAnotherThreadWakeTheWindowsThread) {
    // A display injects from its own thread; a worker invalidates.
    std::thread other([&] {
        Click(POINT{120, 120});
        InvalidateRect(b_, nullptr, TRUE);
    });
    // An ASSERT here would return before the join, and destroying a joinable std::thread ends the
    // program.
    EXPECT_TRUE(PumpUntil(
        [&] { return !Painted::EntriesOf(a_, WM_LBUTTONUP).empty() && !Painted::EntriesOf(b_, WM_PAINT).empty(); }));
    other.join();
}

}  // namespace
