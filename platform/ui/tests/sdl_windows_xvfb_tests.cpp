// The sdl display's top-level windows on a real X server (Xvfb), with a
// window manager (openbox) and without one, driven by xdotool as a person's
// mouse and keys: owned windows stay above their owner (a click on a
// disabled owner brings its modal window back with the keyboard), the click
// that activates a window acts too, a move made by the desktop is where the
// window manager's rectangle, its menus and its dialogs follow, and Alt or
// Ctrl with a letter is a key, not text. Skipped where Xvfb or xdotool (or
// openbox, for its half) is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/ui/sdl_display.h"
#include "platform/ui/tests/headless.h"
#include "platform/ui/tests/xvfb_screen.h"
#include "platform/ui/winuser_controls.h"
// Xlib last: its macros (None, Bool) must not meet the test framework's names.
#include "platform/ui/tests/x_probe.h"

namespace {

using namespace std::chrono_literals;
using uitest::Painted;
using uitest::PumpUntil;

constexpr int kButton = 10, kEditA = 11, kEditB = 12;

class SdlWindows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (WindowManager() && !uitest::XvfbDisplay::WindowManagerAvailable()) GTEST_SKIP() << "no openbox";
        char tmpl[] = "/tmp/kdx-sdl-windows-XXXXXX";
        dir_ = mkdtemp(tmpl);
        ASSERT_TRUE(x_.Start(dir_ / "fb", 1024, 768));
        if (WindowManager()) {
            ASSERT_TRUE(x_.StartWindowManager());
        }
        ASSERT_TRUE(kdx::ui::InstallSdlDisplay());
        hook_ = SetWindowsHookExW(WH_MOUSE_LL, &CountRelease, nullptr, 0);
        ASSERT_NE(hook_, nullptr);
        xd_ = XOpenDisplay(nullptr);
        ASSERT_NE(xd_, nullptr);
        Painted::Reset();
    }
    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        uitest::Pump();
        kdx::ui::ShutdownSdlDisplay();
        if (xd_) XCloseDisplay(xd_);
        x_.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static bool WindowManager() { return GetParam(); }

    HWND Top(const wchar_t* title, int x, int y, int w, int h, HWND owner = nullptr,
             DWORD style = WS_OVERLAPPEDWINDOW) {
        HWND t = Painted::Create(style, x, y, w, h, owner, RGB(220, 220, 240));
        SetWindowTextW(t, title);
        ShowWindow(t, SW_SHOW);
        made_.push_back(t);
        return t;
    }
    HWND Child(const wchar_t* cls, HWND parent, int id, int x, int y, int w, int h, const wchar_t* text = L"") {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // The X window of the shown window with that title (0 while there is none).
    static unsigned long XWindow(const std::string& title) {
        const auto found = uitest::XvfbDisplay::Find("^" + title + "$");
        return found.empty() ? 0 : found.front();
    }
    static unsigned long WaitXWindow(const std::string& title) {
        unsigned long id = 0;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!(id = XWindow(title)) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return id;
    }
    static std::string Xdo(const std::string& args) { return uitest::XvfbDisplay::Xdo(args); }
    // A click at a screen point, as a person's (a move to where the pointer
    // is already would wait for a motion that never comes).
    static void Click(int x, int y) {
        const std::string to = std::to_string(x) + " " + std::to_string(y);
        const std::string now = Xdo("getmouselocation");
        if (now.find("x:" + std::to_string(x) + " y:" + std::to_string(y) + " ") != 0) Xdo("mousemove --sync " + to);
        Xdo("click 1");
    }
    // A click the program has taken in before it returns: a window manager
    // holds the press until it has acted on it, so both have had it then.
    static bool ClickTaken(int x, int y) {
        const int before = releases_;
        Click(x, y);
        return WaitX([&] { return releases_ > before; });
    }
    static unsigned long XFocus() { return std::strtoul(Xdo("getwindowfocus").c_str(), nullptr, 10); }
    // Waits on a condition the X server answers (no window messages needed).
    static bool WaitX(const std::function<bool()>& ok, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ok()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // Runs the person's hands beside this thread's message loop (a modal
    // box's, or the pump here) and waits for them.
    void Drive(std::function<void()> hands, const std::function<void()>& meanwhile = {}) {
        auto done = std::async(std::launch::async, std::move(hands));
        if (meanwhile) meanwhile();
        ASSERT_TRUE(PumpUntil([&] { return done.wait_for(0ms) == std::future_status::ready; }, 90000));
        done.get();
    }
    bool StackedOver(unsigned long upper, unsigned long lower) {
        XSync(xd_, False);
        const int u = uitest::StackingPlace(xd_, upper), l = uitest::StackingPlace(xd_, lower);
        return u >= 0 && l >= 0 && u > l;
    }
    static std::wstring TextOf(HWND h) {
        wchar_t t[64] = {};
        GetWindowTextW(h, t, 64);
        return t;
    }
    int Commands(HWND h, int id) {
        int n = 0;
        for (const auto& e : Painted::EntriesOf(h, WM_COMMAND))
            if (LOWORD(e.wParam) == id && HIWORD(e.wParam) == BN_CLICKED) ++n;
        return n;
    }

    static LRESULT CALLBACK CountRelease(int code, WPARAM message, LPARAM data) {
        if (code == HC_ACTION && message == WM_LBUTTONUP) ++releases_;
        return CallNextHookEx(hook_, code, message, data);
    }
    static inline std::atomic<int> releases_{0};
    static inline HHOOK hook_ = nullptr;

    std::filesystem::path dir_;
    uitest::XvfbDisplay x_;
    Display* xd_ = nullptr;
    std::vector<HWND> made_;
};

// The case: a modal box over its owner; the person clicks the owner.
// Variants: a box of a dialog that its owner's click brings back; a modeless
// owned window stays above the owner the person activates.
TEST_P(SdlWindows, OwnedWindowsStayAboveTheirOwnerAndAClickOnADisabledOwnerBringsItsModalBack) {
    HWND owner = Top(L"Owner", 0, 0, 900, 650);
    ASSERT_NE(WaitXWindow("Owner"), 0u);
    const unsigned long ownerX = XWindow("Owner");

    // A box of the owner's: above it, named its owner's transient, and back
    // with the keyboard after a click on the owner (Return answers it).
    int answer = 0;
    std::string seen;
    Drive(
        [&] {
            const unsigned long box = WaitXWindow("Box one");
            if (!box) return;
            XSync(xd_, False);
            if (uitest::TransientFor(xd_, box) != ownerX) seen += "no WM_TRANSIENT_FOR; ";
            if (!StackedOver(box, ownerX)) seen += "below its owner at first; ";
            if (!ClickTaken(60, 600)) seen += "the click never arrived; ";
            if (!WaitX([&] { return XFocus() == box; })) seen += "the keyboard stayed away; ";
            if (!StackedOver(box, ownerX)) seen += "below its owner after the click; ";
            Xdo("key Return");
        },
        [&] { answer = MessageBoxW(owner, L"One", L"Box one", MB_OKCANCEL); });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(seen, "");

    // A dialog of the owner's, disabled by a box of its own: a click on the
    // owner brings the box (the topmost enabled one) back.
    HWND dialog = Top(L"Dialog", 200, 150, 400, 300, owner, WS_POPUP | WS_CAPTION | WS_SYSMENU);
    EnableWindow(owner, FALSE);
    ASSERT_NE(WaitXWindow("Dialog"), 0u);
    const unsigned long dialogX = XWindow("Dialog");
    seen.clear();
    Drive(
        [&] {
            const unsigned long box = WaitXWindow("Box two");
            if (!box) return;
            if (!ClickTaken(60, 600)) seen += "the click never arrived; ";
            if (!WaitX([&] { return XFocus() == box; })) seen += "the keyboard stayed away; ";
            if (!StackedOver(box, dialogX) || !StackedOver(dialogX, ownerX)) seen += "out of order; ";
            Xdo("key Return");
        },
        [&] { answer = MessageBoxW(dialog, L"Two", L"Box two", MB_OK); });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(seen, "");
    EnableWindow(owner, TRUE);
    DestroyWindow(dialog);

    // A tool window the owner keeps shown: the person clicks the owner, which
    // becomes active and is raised, and the tool window stays above it.
    HWND tool = Top(L"Tool", 600, 100, 250, 200, owner, WS_POPUP | WS_CAPTION);
    ASSERT_NE(WaitXWindow("Tool"), 0u);
    const unsigned long toolX = XWindow("Tool");
    Drive([&] { Click(60, 600); });
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == owner; }));
    bool focused = false;
    Drive([&] { focused = WaitX([&] { return XFocus() == ownerX; }); });
    EXPECT_TRUE(focused) << "the keyboard did not follow the click: " << XFocus() << ", owner " << ownerX;
    EXPECT_TRUE(StackedOver(toolX, ownerX)) << "the tool window went below its owner";
    EXPECT_EQ(uitest::OwnedWindowsBelowTheirOwners(xd_), "");
    (void)tool;
}

// The cases: the first click on an inactive window reaches the field
// clicked (not the one that had the keyboard), and the first click after a
// box closed presses the button. Variant: a button of an inactive window.
TEST_P(SdlWindows, TheClickThatActivatesAWindowActsToo) {
    HWND first = Top(L"First", 0, 0, 400, 300);
    HWND button = Child(L"Button", first, kButton, 40, 40, 120, 30, L"Press");
    HWND second = Top(L"Second", 500, 0, 400, 300);
    HWND editA = Child(L"Edit", second, kEditA, 40, 40, 200, 24);
    HWND editB = Child(L"Edit", second, kEditB, 40, 120, 200, 24);
    HWND secondButton = Child(L"Button", second, kButton, 40, 200, 120, 30, L"Press");
    ASSERT_NE(WaitXWindow("First"), 0u);
    ASSERT_NE(WaitXWindow("Second"), 0u);
    SetFocus(editA);

    // First active; one click on the inactive Second's lower field, then typing.
    Drive([&] { Click(200, 250); });
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
    const unsigned long secondX = XWindow("Second");
    bool focused = false;
    Drive([&] {
        // The keys once the click is in and the X server gave Second the keyboard.
        focused = ClickTaken(500 + 4 + 140, 23 + 4 + 132) && WaitX([&] { return XFocus() == secondX; });
        if (focused) Xdo("type --delay 40 new");
    });
    ASSERT_TRUE(focused) << "the keyboard did not follow the click: " << XFocus() << ", Second " << secondX;
    EXPECT_TRUE(PumpUntil([&] { return TextOf(editB) == L"new"; })) << "B '" << TextOf(editB).size() << "'";
    EXPECT_EQ(TextOf(editA), L"") << "the click was lost and the keys went to the field that had the keyboard";

    // First active again; one click on Second's button presses it.
    Drive([&] { Click(200, 250); });
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
    Drive([&] { Click(500 + 4 + 100, 23 + 4 + 215); });
    EXPECT_TRUE(PumpUntil([&] { return Commands(second, kButton) == 1; })) << "the inactive window's button";

    // A box over First closes; the next click presses First's button.
    Drive(
        [&] {
            if (!WaitXWindow("Closing")) return;
            Xdo("key Return");
            WaitX([&] { return XWindow("Closing") == 0; });
            Click(4 + 100, 23 + 4 + 55);
        },
        [&] { MessageBoxW(first, L"Closing", L"Closing", MB_OK); });
    EXPECT_TRUE(PumpUntil([&] { return Commands(first, kButton) == 1; })) << "the first click after the box";
    (void)button;
    (void)secondButton;
}

// The case: the desktop moves the window; a box of it centres on
// where it is. Variants: a quick run of moves ends where the last one put it;
// a move of the program's own followed by the desktop's ends at the desktop's.
TEST_P(SdlWindows, AMoveTheDesktopMadeIsWhereTheWindowIs) {
    HWND owner = Top(L"Moved", 0, 0, 500, 360);
    ASSERT_NE(WaitXWindow("Moved"), 0u);
    const std::string id = std::to_string(XWindow("Moved"));
    auto at = [&](int x, int y) {
        RECT r{};
        GetWindowRect(owner, &r);
        return r.left == x && r.top == y;
    };
    Drive([&] { Xdo("windowmove " + id + " 300 200"); });
    ASSERT_TRUE(PumpUntil([&] { return at(300, 200); })) << "the window manager's rectangle stayed behind";

    std::pair<int, int> box{-1, -1};
    Drive(
        [&] {
            const unsigned long b = WaitXWindow("Centred");
            if (!b) return;
            // Its centre once a window manager has placed it (it maps first).
            WaitX([&] {
                const auto corner = uitest::XvfbDisplay::Position(b);
                const auto geometry = Xdo("getwindowgeometry --shell " + std::to_string(b));
                const int w = std::atoi(geometry.c_str() + geometry.find("WIDTH=") + 6);
                const int h = std::atoi(geometry.c_str() + geometry.find("HEIGHT=") + 7);
                box = {corner.first + w / 2, corner.second + h / 2};
                return std::abs(box.first - (300 + 250)) <= 4 && std::abs(box.second - (200 + 180)) <= 4;
            });
            Xdo("key Return");
        },
        [&] { MessageBoxW(owner, L"Centred", L"Centred", MB_OK); });
    EXPECT_NEAR(box.first, 300 + 250, 4);
    EXPECT_NEAR(box.second, 200 + 180, 4);

    Drive([&] {
        for (int i = 1; i <= 6; ++i)
            Xdo("windowmove " + id + " " + std::to_string(300 + 20 * i) + " " + std::to_string(200 + 10 * i));
    });
    EXPECT_TRUE(PumpUntil([&] { return at(420, 260); }));

    SetWindowPos(owner, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Drive([&] { Xdo("windowmove " + id + " 150 120"); });
    EXPECT_TRUE(PumpUntil([&] { return at(150, 120); }));
    Drive([&] { std::this_thread::sleep_for(300ms); });
    EXPECT_TRUE(at(150, 120));
    EXPECT_EQ(uitest::XvfbDisplay::Position(std::stoul(id)), (std::pair<int, int>{150, 120}))
        << "the display moved the window back";
}

// The case: Alt+letter in a focused field types nothing there and
// reaches the window as a system character; F10 is a system key. Variant:
// Ctrl+letter types nothing. Own case: text with Shift still types.
TEST_P(SdlWindows, AltOrCtrlWithALetterIsAKeyNotText) {
    HWND top = Top(L"Keys", 0, 0, 500, 300);
    HWND edit = Child(L"Edit", top, kEditA, 40, 40, 200, 24);
    ASSERT_NE(WaitXWindow("Keys"), 0u);
    std::vector<std::pair<UINT, WPARAM>> seen;
    static std::vector<std::pair<UINT, WPARAM>>* log = nullptr;
    static WNDPROC editProc = nullptr;
    log = &seen;
    editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    SetWindowLongPtrW(edit, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                          if (m == WM_SYSCHAR || m == WM_SYSKEYDOWN || m == WM_CHAR) log->push_back({m, w});
                          return CallWindowProcW(editProc, h, m, w, l);
                      }));
    const unsigned long topX = XWindow("Keys");
    // The keys reach the field once the program has taken the click in and
    // the X server has given its window the keyboard.
    bool focused = false;
    Drive([&] { focused = ClickTaken(4 + 100, 23 + 4 + 52) && WaitX([&] { return XFocus() == topX; }); });
    ASSERT_TRUE(focused) << "the keyboard did not follow the click: " << XFocus() << ", window " << topX;
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    Drive([&] { Xdo("key --delay 60 alt+o F10 ctrl+b shift+a b"); });
    EXPECT_TRUE(PumpUntil([&] { return TextOf(edit) == L"Ab"; })) << "'" << TextOf(edit).size() << "'";
    auto has = [&](UINT m, WPARAM w) { return std::find(seen.begin(), seen.end(), std::pair{m, w}) != seen.end(); };
    EXPECT_TRUE(has(WM_SYSCHAR, L'o')) << "Alt+O made no system character";
    EXPECT_TRUE(has(WM_SYSKEYDOWN, VK_F10));
    EXPECT_FALSE(has(WM_CHAR, L'o'));
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc));
}

INSTANTIATE_TEST_SUITE_P(Desktops, SdlWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WindowManager" : "BareX");
                         });

}  // namespace
