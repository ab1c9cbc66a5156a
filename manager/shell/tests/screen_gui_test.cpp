// The built KDXManager on an X server of its own, used as a person uses it:
// pages drawn whole on a maximised window, every tab reachable, commands of
// the menus opening their dialogs, dialogs placed before they show, the
// keyboard focus kept after a message box, and the IP address control typed.
// Clicks and keys come from xdotool; the test hook only reads state (where a
// control is, what has the focus) and opens the first page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "manager/shell/tests/manager_screen.h"

using namespace std::chrono_literals;
using managertest::ManagerOnScreen;

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

Rect ParseRect(const std::string& text) {
    Rect r;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
    return r;
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);) out.push_back(part);
    return out;
}

// One page window of "frame-page-windows": shown and its rectangle.
struct PageWindow {
    bool shown = false;
    Rect rect;
};
std::map<int, PageWindow> PageWindows(const std::string& answer) {
    std::map<int, PageWindow> out;
    for (const std::string& item : Split(answer, ' ')) {
        int id = 0, shown = 0;
        Rect r;
        if (std::sscanf(item.c_str(), "%d:%d:%d,%d,%d,%d", &id, &shown, &r.x, &r.y, &r.w, &r.h) == 6)
            out[id] = PageWindow{shown != 0, r};
    }
    return out;
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): they
// leave its data as they found it. Tests of one screen size share the
// display and the client (OpenKept), in this order: those that leave the
// main window maximised first, then the one that restores and resizes it,
// then the small screen.
class ManagerScreens : public ManagerOnScreen {
protected:
    // Waits until the frame's verb answers what `ok` accepts; the last answer.
    std::string Until(const std::string& verb, const std::function<bool(const std::string&)>& ok,
                      std::chrono::seconds limit = 60s) {
        std::string last;
        servertest::WaitFor(
            [&] {
                last = Command(verb);
                return ok(last);
            },
            limit);
        return last;
    }
    // Opens a menu of the bar by a click at (x, y), waits until it shows and
    // then types `keys` into it; a click on a frame still busy with its start
    // may be lost, so the click is repeated until the menu is there.
    void MenuKeys(int x, int y, const std::string& keys) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(x, y);
            if (Until(
                    "frame-popup", [](const std::string& a) { return a == "open"; }, 10s) == "open")
                break;
        }
        ASSERT_EQ(Command("frame-popup"), "open") << "the menu did not open";
        Key(keys);
    }
    Rect ControlRect(int id) {
        const std::string at = Until("frame-control-rect " + std::to_string(id),
                                     [](const std::string& a) { return a.find(',') != std::string::npos; });
        return ParseRect(at);
    }
};

// Controls of the personnel page (manager/personnel/PersonnelResource.h).
constexpr int kPersonSearchType = 1385, kPersonSearchText = 1387, kPersonSearchButton = 1022, kPersonList = 20008;

// The tabs of "frame-tabs": title, where it is drawn ("menu": in the overflow list).
struct TabInfo {
    std::string title;
    bool inMenu = false;
    Rect rect;
};
struct Tabs {
    int active = -1;
    std::vector<TabInfo> tabs;
    bool button = false;
    Rect buttonRect;
    int Find(const std::string& title) const {
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].title == title) return static_cast<int>(i);
        return -1;
    }
};
Tabs ParseTabs(const std::string& answer) {
    Tabs t;
    const auto parts = Split(answer, '|');
    if (parts.size() < 2) return t;
    t.active = std::atoi(parts[0].c_str());
    for (const std::string& item : Split(parts[1], ';')) {
        const size_t at = item.rfind('@');
        if (at == std::string::npos) continue;
        TabInfo info{item.substr(0, at), item.substr(at + 1) == "menu", ParseRect(item.substr(at + 1))};
        t.tabs.push_back(info);
    }
    if (parts.size() > 2 && parts[2].rfind("button@", 0) == 0) {
        t.button = true;
        t.buttonRect = ParseRect(parts[2].substr(7));
    }
    return t;
}

// Pixels of a rectangle of the screen, inset by `in`: how many are dark (text
// and lines) and how many colours there are (1: a bare background).
struct Ink {
    int dark = 0;
    size_t colours = 0;
};
Ink InkIn(const uitest::Screen& s, const Rect& r, int in) {
    Ink ink;
    std::set<uint32_t> seen;
    for (int y = std::max(0, r.y + in); y < std::min(s.height, r.y + r.h - in); ++y)
        for (int x = std::max(0, r.x + in); x < std::min(s.width, r.x + r.w - in); ++x) {
            const uint32_t c = s.At(x, y);
            seen.insert(c);
            if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x70) ++ink.dark;
        }
    ink.colours = seen.size();
    return ink;
}

// The System menu's "import/export system data" opens the export dialog in
// its system mode, placed before it shows; the View menu's commands are
// enabled; the alarm linkage and mail server pages show their panes.
TEST_F(ManagerScreens, MenuCommandsOpenTheirDialogsAndPages) {
    if (!OpenKept(1920, 1080)) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_NE(MainWindow(), 0u);
    // Every place the dialog is seen at, from before it maps.
    std::atomic<bool> watching{true};
    std::vector<std::pair<int, int>> seen;
    std::thread watcher([&] {
        while (watching) {
            for (unsigned long w : uitest::XvfbDisplay::Find("."))
                if (Xdo("getwindowname " + std::to_string(w)).find("KDXManager") == std::string::npos)
                    seen.push_back(uitest::XvfbDisplay::Position(w));
            std::this_thread::sleep_for(20ms);
        }
    });
    MenuKeys(40, 36, "Down Down Down Return");  // the System menu
    const std::string items = Until("prop-cfg-items", [](const std::string& a) { return a != "no dialog"; });
    watching = false;
    watcher.join();
    EXPECT_NE(items.find("0x1 on"), std::string::npos) << items;
    EXPECT_NE(items.find("| import"), std::string::npos) << items;
    Shot("config-export");
    for (const auto& [x, y] : seen) EXPECT_FALSE(x == 0 && y == 0) << "a window was shown at (0,0)";
    // Closed with Escape: the keyboard is the dialog's, and then the frame's again.
    Key("Escape");
    EXPECT_EQ(Until("prop-cfg-items", [](const std::string& a) { return a == "no dialog"; }), "no dialog");

    // The View menu's device configuration opens the modal configuration
    // dialog; Escape closes it.
    MenuKeys(100, 36, "Down Down Down Down Return");
    EXPECT_EQ(Until("top-dialog", [](const std::string& a) { return a != "none"; }), "dialog 设备配置");
    Shot("device-configuration");
    Key("Escape");
    EXPECT_EQ(Until("top-dialog", [](const std::string& a) { return a == "none"; }), "none");

    // The alarm linkage page (from the View menu) shows its pane, not only the title.
    MenuKeys(100, 36, "Down Down Down Return");
    Until("frame-tabs", [](const std::string& a) {
        const Tabs t = ParseTabs(a);
        return t.active >= 0 && t.tabs[t.active].title == "告警联动";
    });
    const std::string linkage =
        Until("frame-page-windows", [](const std::string& a) { return a.find(":1:") != std::string::npos; });
    EXPECT_NE(linkage.find(":1:"), std::string::npos) << linkage;
    Shot("alarm-linkage");
}

// The add-device dialog's IP address typed as a person types it.
TEST_F(ManagerScreens, IpAddressTypedIntoTheAddDeviceDialog) {
    if (!OpenKept(1920, 1080)) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_NE(MainWindow(), 0u);
    EXPECT_EQ(Command("page 4"), "shown 0");
    EXPECT_EQ(Command("dev-add-open"), "posted");
    const Rect ip = ControlRect(1074);
    Click(ip.x + 8, ip.cy());
    Type("127.0.0.1");
    EXPECT_EQ(Until("frame-focus", [](const std::string& a) { return a.find("127.") != std::string::npos; }),
              "1074 \"127.0.0.1\" in \"添加设备\"");
    Shot("ip");
    Key("Escape");
    EXPECT_EQ(Until("dev-add-shown", [](const std::string& a) { return a == "closed"; }), "closed");
}

// The page's controls, the tool bar and the list headings, each as drawn on
// the screen: a control that vanished shows only its parent's background.
TEST_F(ManagerScreens, PersonnelPageDrawsWholeWhenMaximisedAndAfterAResize) {
    if (!OpenKept(1920, 1080)) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_NE(MainWindow(), 0u);
    // A person clicks the personnel tab.
    Tabs tabs = ParseTabs(Until("frame-tabs", [](const std::string& a) { return a.find('@') != std::string::npos; }));
    const int personnel = tabs.Find("门禁管理");
    ASSERT_GE(personnel, 0) << Command("frame-tabs");
    ASSERT_FALSE(tabs.tabs[personnel].inMenu);
    Click(tabs.tabs[personnel].rect.cx(), tabs.tabs[personnel].rect.cy());
    Until("frame-tabs", [&](const std::string& a) { return ParseTabs(a).active == personnel; });
    auto check = [&](const std::string& when, bool everyHeading) {
        SCOPED_TRACE(when);
        auto windows = PageWindows(Command("frame-page-windows"));
        for (int id : {kPersonSearchText, kPersonList}) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(windows.count(id)) << Command("frame-page-windows");
            EXPECT_TRUE(windows[id].shown);
            EXPECT_GT(windows[id].rect.w, 100);
        }
        const uitest::Screen screen = Shot(when);
        ASSERT_FALSE(screen.px.empty());
        // The search row: the type's text, the box's frame, the button's caption.
        const Ink type = InkIn(screen, ControlRect(kPersonSearchType), 2);
        EXPECT_GT(type.dark, 10) << "search type";
        EXPECT_GE(InkIn(screen, ControlRect(kPersonSearchText), 0).colours, 2u) << "search text";
        EXPECT_GT(InkIn(screen, ControlRect(kPersonSearchButton), 3).dark, 10) << "search button";
        const std::string layout = Command("person-layout");
        const auto parts = Split(layout, '|');
        ASSERT_EQ(parts.size(), 2u) << layout;
        const Rect tools = ParseRect(parts[0].substr(6));
        EXPECT_GT(tools.w, 1000) << layout;
        EXPECT_GT(InkIn(screen, tools, 2).dark, 100) << "tool bar captions";
        // Every heading on the list's width: its frame, and its title where it has one.
        const Rect list = ControlRect(kPersonList);
        const auto headings = Split(parts[1], ';');
        EXPECT_EQ(headings.size(), 12u) << layout;
        int shown = 0;
        for (const std::string& h : headings) {
            SCOPED_TRACE(h);
            const size_t at = h.rfind('@');
            ASSERT_NE(at, std::string::npos);
            const Rect r = ParseRect(h.substr(at + 1));
            if (r.x + r.w > list.x + list.w) {
                EXPECT_FALSE(everyHeading) << "a heading beyond the list";
                continue;
            }
            ++shown;
            EXPECT_GT(r.h, 10);
            EXPECT_GE(InkIn(screen, r, 0).colours, 2u);
            const std::string title = h.substr(0, at);
            if (title.find_first_not_of(' ') != std::string::npos) {
                EXPECT_GT(InkIn(screen, r, 3).dark, 5);
            }
        }
        EXPECT_GE(shown, 8);
    };
    check("tab", true);
    // Another page, then the personnel page again.
    Click(tabs.tabs[0].rect.cx(), tabs.tabs[0].rect.cy());
    Until("frame-tabs", [&](const std::string& a) { return ParseTabs(a).active == 0; });
    Click(tabs.tabs[personnel].rect.cx(), tabs.tabs[personnel].rect.cy());
    Until("frame-tabs", [&](const std::string& a) { return ParseTabs(a).active == personnel; });
    check("shown-again", true);
    // Restored with the caption's button (smaller), then maximised again.
    Click(1920 - 36, 10);
    Until("frame-page-windows", [](const std::string& a) { return PageWindows(a)[kPersonList].rect.w < 1500; });
    check("restored", false);
    const auto [x, y] = uitest::XvfbDisplay::Position(MainWindow());
    const std::string geometry = Xdo("getwindowgeometry --shell " + std::to_string(MainWindow()));
    const int width = std::atoi(geometry.substr(geometry.find("WIDTH=") + 6).c_str());
    Click(x + width - 36, y + 10);
    Until("frame-page-windows", [](const std::string& a) { return PageWindows(a)[kPersonList].rect.w > 1500; });
    check("maximised", true);
    // Resized by a drag of the bottom right corner after a restore.
    Click(1920 - 36, 10);
    Until("frame-page-windows", [](const std::string& a) { return PageWindows(a)[kPersonList].rect.w < 1500; });
    const int before = PageWindows(Command("frame-page-windows"))[kPersonList].rect.w;
    // Dragged at a person's pace: a loaded machine may handle the press late,
    // and a press handled after the pointer has left the corner starts no
    // sizing, so a drag that changed nothing is made again.
    std::string resized;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto [rx, ry] = uitest::XvfbDisplay::Position(MainWindow());
        const std::string g = Xdo("getwindowgeometry --shell " + std::to_string(MainWindow()));
        const int rw = std::atoi(g.substr(g.find("WIDTH=") + 6).c_str());
        const int rh = std::atoi(g.substr(g.find("HEIGHT=") + 7).c_str());
        const int grow = before + 200 - PageWindows(Command("frame-page-windows"))[kPersonList].rect.w;
        if (grow <= 0) break;
        Xdo("mousemove --sync " + std::to_string(rx + rw - 2) + " " + std::to_string(ry + rh - 2));
        Xdo("mousedown 1");
        std::this_thread::sleep_for(500ms);
        for (int step = 1; step <= 4; ++step) {
            Xdo("mousemove --sync " + std::to_string(rx + rw - 2 + grow * step / 4) + " " +
                std::to_string(ry + rh - 2 + 30 * step));
            std::this_thread::sleep_for(150ms);
        }
        std::this_thread::sleep_for(500ms);
        Xdo("mouseup 1");
        resized = Until(
            "frame-page-windows",
            [&](const std::string& a) { return PageWindows(a)[kPersonList].rect.w >= before + 200; }, 20s);
    }
    EXPECT_GE(PageWindows(resized)[kPersonList].rect.w, before + 200) << resized;
    check("resized", false);
}

// At 1366x768 the tabs that do not fit are reached through the strip's
// overflow button and its menu.
TEST_F(ManagerScreens, EveryTabReachableOnASmallScreen) {
    if (!OpenKept(1366, 768)) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_NE(MainWindow(), 0u);
    const Tabs first =
        ParseTabs(Until("frame-tabs", [](const std::string& a) { return a.find('@') != std::string::npos; }));
    // Every page but the own-account one, which is not a full-rights operator's.
    ASSERT_EQ(first.tabs.size(), 17u) << Command("frame-tabs");
    std::set<std::string> titles;
    for (const TabInfo& t : first.tabs) EXPECT_TRUE(titles.insert(t.title).second) << "twice: " << t.title;
    EXPECT_EQ(titles.count(""), 0u);
    for (size_t i = 0; i < first.tabs.size(); ++i) {
        SCOPED_TRACE(first.tabs[i].title);
        const Tabs now = ParseTabs(Command("frame-tabs"));
        const int at = now.Find(first.tabs[i].title);
        ASSERT_GE(at, 0);
        if (!now.tabs[at].inMenu) {
            Click(now.tabs[at].rect.cx(), now.tabs[at].rect.cy());
        } else {
            ASSERT_TRUE(now.button) << Command("frame-tabs");
            Click(now.buttonRect.cx(), now.buttonRect.cy());
            // The menu lists the hidden tabs in order.
            int position = 0;
            for (int k = 0; k < at; ++k) position += now.tabs[k].inMenu ? 1 : 0;
            std::string keys;
            for (int k = 0; k <= position; ++k) keys += " Down";
            Key(keys + " Return");
        }
        const std::string answer = Until(
            "frame-tabs", [&](const std::string& a) { return ParseTabs(a).active == at; }, 30s);
        EXPECT_EQ(ParseTabs(answer).active, at) << answer;
    }
    Shot("last");
}

// After a message box the keyboard is where it was: the search text of the
// personnel page takes the next keys. Under a bare X server and under a
// window manager.
class FocusAfterABox : public ManagerScreens, public ::testing::WithParamInterface<bool> {};

TEST_P(FocusAfterABox, KeysGoWhereTheyWentBeforeTheBox) {
    if (!Open(1920, 1080, GetParam())) GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
    ASSERT_NE(MainWindow(), 0u);
    const Tabs tabs =
        ParseTabs(Until("frame-tabs", [](const std::string& a) { return a.find('@') != std::string::npos; }));
    const int personnel = tabs.Find("门禁管理");
    ASSERT_GE(personnel, 0);
    Click(tabs.tabs[personnel].rect.cx(), tabs.tabs[personnel].rect.cy());
    Until("frame-tabs", [&](const std::string& a) { return ParseTabs(a).active == personnel; });
    const Rect search = ControlRect(kPersonSearchText);
    Click(search.cx(), search.cy());
    Type("abc");
    EXPECT_NE(Until("frame-focus", [](const std::string& a) { return a.find("abc") != std::string::npos; }).find("abc"),
              std::string::npos);
    // The close box asks first; Escape answers No.
    Click(1920 - 8, 8);
    ASSERT_NE(Until("frame-control-rect 65535", [](const std::string& a) { return a != "no window"; }), "no window")
        << Command("frame-focus");
    Shot("box");
    Key("Escape");
    Until("frame-control-rect 65535", [](const std::string& a) { return a == "no window"; });
    Type("def");
    const std::string focus = Until(
        "frame-focus", [](const std::string& a) { return a.find("abcdef") != std::string::npos; }, 30s);
    EXPECT_EQ(focus.substr(0, focus.find(" in ")), std::to_string(kPersonSearchText) + " \"abcdef\"");
}

INSTANTIATE_TEST_SUITE_P(Desktops, FocusAfterABox, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WindowManager") : std::string("BareX");
                         });

}  // namespace
