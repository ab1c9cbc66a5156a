#pragma once
// The built KDXManager on a private X server (Xvfb of a chosen size, with or
// without a window manager), logged in and driven as a person drives it:
// xdotool clicks and keys; the test hook only reads state. Screens are kept
// as PNG under the build folder's "screens" (KDX_SCREENS_DIR overrides) for
// a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "manager/shell/tests/manager_program.h"
#include "platform/ui/tests/xvfb_screen.h"

namespace managertest {

class ManagerOnScreen : public ManagerProgram {
protected:
    void TearDown() override {
        if (HasFailure() && display_) Shot("failure");
        // The client first (it would stop with the display), then the display, then the files.
        EndStarted();
        // A kept client's display ends with it.
        if (display_ && display_ != keptDisplay_) display_->Stop();
        ManagerProgram::TearDown();
    }

    // Xvfb of width x height, a window manager when asked, the client started
    // with the automatic login and the test hook; false (the test skipped)
    // without the tools.
    bool Open(int width, int height, bool windowManager = false) {
        if (!uitest::XvfbDisplay::Available() || (windowManager && !uitest::XvfbDisplay::WindowManagerAvailable())) {
            return false;
        }
        display_ = std::make_shared<uitest::XvfbDisplay>();
        EXPECT_TRUE(display_->Start(home_ / "fb", width, height));
        if (windowManager) {
            EXPECT_TRUE(display_->StartWindowManager());
        }
        EnableCommands();
        WriteAutoLogin();
        StartLoggedIn();
        return !HasFailure();
    }

    // Open() for the suite's kept client (ManagerProgram::KeptClient): the
    // display and the client an earlier test left, when it was of the same
    // size, desktop and `variant` (what else BeforeKeptStart sets apart, a
    // language), else new ones. The display ends with the client.
    bool OpenKept(int width, int height, bool windowManager = false, const std::string& variant = "") {
        if (!uitest::XvfbDisplay::Available() || (windowManager && !uitest::XvfbDisplay::WindowManagerAvailable())) {
            return false;
        }
        const std::string kind = std::to_string(width) + "x" + std::to_string(height) +
                                 (windowManager ? " window manager" : "") + (variant.empty() ? "" : " " + variant);
        if (!kept_ || kept_->kind != kind || kept_->server != server_.Pid() || !Running() || !keptDisplay_) {
            EndKeptClient();
            keptDisplay_ = std::make_shared<uitest::XvfbDisplay>();
            EXPECT_TRUE(keptDisplay_->Start(home_ / "fb", width, height));
            if (windowManager) {
                EXPECT_TRUE(keptDisplay_->StartWindowManager());
            }
        } else {
            // The pointer back in the middle, where a new display has it: a
            // click where the pointer already is waits for a move (xdotool's
            // --sync) that never comes.
            Xdo("mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2));
        }
        display_ = keptDisplay_;
        KeptClient(kind);
        AfterKeptClient([] {
            if (keptDisplay_) keptDisplay_->Stop();
            keptDisplay_.reset();
        });
        return !HasFailure();
    }

    // OpenKept() on one of the two desktops of the person suites: openbox on
    // 1920x1080, or a bare X server of 1366x768 (the test skipped without the tools).
    void OpenDesktop(bool windowManager, const std::string& variant = "") {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (windowManager && !uitest::XvfbDisplay::WindowManagerAvailable()) GTEST_SKIP() << "no openbox";
        width_ = windowManager ? 1920 : 1366;
        height_ = windowManager ? 1080 : 768;
        ASSERT_TRUE(OpenKept(width_, height_, windowManager, variant));
    }

    // The main window's X id once it is mapped.
    unsigned long MainWindow() {
        unsigned long id = 0;
        servertest::WaitFor(
            [&] {
                for (unsigned long w : uitest::XvfbDisplay::Find("KDX"))
                    if (uitest::XvfbDisplay::Xdo("getwindowname " + std::to_string(w)).find("Manager") !=
                        std::string::npos) {
                        id = w;
                        return true;
                    }
                return false;
            },
            60s);
        return id;
    }

    // The screen once it stopped changing (two reads alike a moment apart).
    uitest::Screen Settled() {
        uitest::Screen a, b;
        servertest::WaitFor(
            [&] {
                std::this_thread::sleep_for(400ms);
                if (!display_->Read(&b)) return false;
                const bool same = a.px == b.px && !b.px.empty();
                a = b;
                return same;
            },
            60s);
        return a;
    }

    // The settled screen, also kept as <screens>/<suite>.<test>.<name>.png;
    // with live video (which never settles) the screen as it is.
    uitest::Screen Shot(const std::string& name, bool settle = true) {
        uitest::Screen s;
        if (settle)
            s = Settled();
        else
            servertest::WaitFor([&] { return display_->Read(&s) && !s.px.empty(); }, 20s);
        const char* over = std::getenv("KDX_SCREENS_DIR");
        const fs::path dir = over ? fs::path(over) : fs::path(kdx_test::BinDir()).parent_path() / "screens";
        std::error_code ec;
        fs::create_directories(dir, ec);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's names hold slashes ("Desktops/Suite.Test/Case"): one file name all the same.
        std::string file = std::string(info->test_suite_name()) + "." + info->name() + "." + name + ".png";
        std::replace(file.begin(), file.end(), '/', '.');
        if (!s.px.empty()) uitest::SaveScreenPng(s, dir / file);
        return s;
    }

    static std::string Xdo(const std::string& args) { return uitest::XvfbDisplay::Xdo(args); }
    // A click at a screen point, as a person's.
    static void Click(int x, int y) {
        Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
        Xdo("click 1");
    }
    // A click the pointer may already be at: moved away first (xdotool's
    // --sync waits for a motion).
    static void ClickAgain(int x, int y) {
        Xdo("mousemove " + std::to_string(x + 7) + " " + std::to_string(y + 5));
        Click(x, y);
    }
    // One click, or `count` as a double click, done once the client has
    // taken them in (false when it never did).
    bool ClickTaken(int x, int y, int count = 1) {
        return Taken(
            [&] {
                Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
                Xdo("click --repeat " + std::to_string(count) + " --delay 120 1");
            },
            count);
    }
    // A hook's "left top right bottom" answer.
    static bool HookRect(const std::string& answer, RECT* r) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(answer.c_str(), "%d %d %d %d", &l, &t, &rr, &b) != 4) return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    // A click in the middle of a shown control once it is there; true once
    // the client has taken it in.
    bool ClickControl(int id) {
        RECT r{};
        if (!servertest::WaitFor([&] { return HookRect(Command("control-rect " + std::to_string(id)), &r); }, 30s))
            return false;
        return Taken([&] { ClickAgain((r.left + r.right) / 2, (r.top + r.bottom) / 2); });
    }
    // The X window a person's keys reach now.
    static unsigned long XFocus() { return std::strtoul(Xdo("getwindowfocus").c_str(), nullptr, 10); }
    // The X window under the pointer (0: none known).
    static unsigned long XPointerWindow() {
        const std::string where = Xdo("getmouselocation --shell");
        const size_t at = where.find("WINDOW=");
        return at == std::string::npos ? 0 : std::strtoul(where.c_str() + at + 7, nullptr, 10);
    }
    // Whether the X keyboard goes to the window under the pointer: the focus
    // is that window, or the frame a window manager put around it.
    static bool XKeysUnderPointer() {
        const unsigned long keys = XFocus(), pointer = XPointerWindow();
        if (keys == 0 || pointer == 0) return false;
        if (keys == pointer) return true;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx ", pointer);
        return uitest::XvfbDisplay::Run("timeout 20 /usr/bin/xwininfo -tree -id " + std::to_string(keys) +
                                        " 2>/dev/null")
                   .find(hex) != std::string::npos;
    }
    // Waits until keys reach the control just clicked: it has the client's
    // focus, and the X server gives the keyboard to its window (a window
    // manager may move the X focus after the client saw the click, and the
    // window it moves it to is activated again, focus and all).
    bool KeyboardAt(int id) {
        return servertest::WaitFor(
            [&] { return XKeysUnderPointer() && Command("frame-focus").rfind(std::to_string(id) + " ", 0) == 0; }, 30s);
    }
    // A page opened by a double click on its function tree item; true once
    // the page's control `shown` is on the screen.
    bool OpenFromTree(const std::string& item, int shown) {
        RECT r{};
        if (!servertest::WaitFor([&] { return HookRect(Command("tree-item-rect " + item), &r); }, 60s)) return false;
        if (!ClickTaken((r.left + r.right) / 2, (r.top + r.bottom) / 2, 2)) return false;
        return servertest::WaitFor([&] { return HookRect(Command("control-rect " + std::to_string(shown)), &r); }, 30s);
    }
    static void Type(const std::string& text) { Xdo("type --delay 60 '" + text + "'"); }
    static void Key(const std::string& keys) { Xdo("key --delay 60 " + keys); }
    // The field clicked, emptied and typed into.
    bool TypeInto(int id, const std::string& text) {
        if (!ClickControl(id)) return false;
        EXPECT_TRUE(KeyboardAt(id)) << "keys do not reach control " << id << ": the client's focus "
                                    << Command("frame-focus") << ", the X focus " << XFocus() << ", under the pointer "
                                    << XPointerWindow();
        std::string keys = "End";
        for (int i = 0; i < 24; ++i) keys += " BackSpace";
        Key(keys);
        Type(text);
        return true;
    }
    // System > Re-login, by keys, as this operator; back once the frame shows again.
    void LogInAgain(const std::string& user, const std::string& password) {
        constexpr int kLoginUser = 1006, kLoginPassword = 1007;
        const size_t done = Count("Re-login done");
        Key("alt+s");
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s));
        Key("l");
        ASSERT_TRUE(TypeInto(kLoginUser, user));
        ASSERT_TRUE(TypeInto(kLoginPassword, password));
        Key("Return");
        ASSERT_TRUE(servertest::WaitFor([&] { return Count("Re-login done") > done; }, 120s)) << Log();
        ASSERT_TRUE(
            servertest::WaitFor([&] { return Command("frame-state").find("visible 1") != std::string::npos; }, 60s));
    }

    std::shared_ptr<uitest::XvfbDisplay> display_;
    int width_ = 0, height_ = 0;                                      // OpenDesktop's screen
    inline static std::shared_ptr<uitest::XvfbDisplay> keptDisplay_;  // the kept client's
};

}  // namespace managertest
