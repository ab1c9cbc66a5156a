// The client's windows on a desktop as a person meets them: the built
// KDXManager on an X server of its own (Xvfb), under a window manager
// (openbox, 1920x1080) and without one (1366x768), driven with xdotool's
// clicks and keys only; the test hook only reads (what is open, where a
// control is, who has the keyboard). A dialog and a message box stay above
// the frame the person clicks and keep the keyboard; the first click after a
// dialog closed, and on a dialog that is not active, reaches what it clicks;
// menus and dialogs open where the frame is after the desktop moved it; the
// menus open by Alt+letter and F10 from a field of a page. After every
// window that opens, no window is stacked below the window that owns it
// (read with XQueryTree). Screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/shell/tests/manager_screen.h"
// Xlib last: its macros (None, Bool, Above) must not meet the test framework's names.
#include "platform/ui/tests/x_probe.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSearchType = 1385, kSearchText = 1387;  // the personnel page's search row
constexpr int kCfgExport = 1060;                       // the import/export dialog's Export
constexpr int kLoginPassword = 1007, kLoginPort = 1009;
// The titles of the menu bar, at the same places in both languages and sizes.
constexpr int kTitleX[] = {40, 98, 156, 212}, kTitleY = 35;

// The suites share one server (ManagerProgram::SetUpTestSuite); the tests
// of a desktop share its display and client, so the openbox tests come first, then those of the bare X server.
// Each test leaves the frame maximised with nothing open over it.
class DesktopPerson : public managertest::ManagerOnScreen {
protected:
    void Begin(bool windowManager) {
        OpenDesktop(windowManager);
        if (HasFatalFailure() || IsSkipped()) return;
        main_ = MainWindow();
        ASSERT_NE(main_, 0u);
        xd_ = XOpenDisplay(nullptr);
        ASSERT_NE(xd_, nullptr);
    }
    void TearDown() override {
        if (xd_) XCloseDisplay(xd_);
        ManagerOnScreen::TearDown();
    }

    // No window of the desktop is stacked below the window that owns it.
    void ExpectOwnedAboveOwners(const std::string& when) {
        XSync(xd_, False);
        EXPECT_EQ(uitest::OwnedWindowsBelowTheirOwners(xd_), "") << when;
    }
    // The client's shown X windows now, and the one shown since (0 while there is none).
    static std::vector<unsigned long> XWindows() {
        std::vector<unsigned long> out;
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(kept_ ? kept_->pid : -1)));
        for (unsigned long id = 0; ids >> id;) out.push_back(id);
        return out;
    }
    static unsigned long XWindowSince(const std::vector<unsigned long>& before) {
        unsigned long found = 0;
        servertest::WaitFor(
            [&] {
                for (unsigned long w : XWindows())
                    if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
                return found != 0;
            },
            20s);
        return found;
    }
    static unsigned long XFocus() { return std::strtoul(Xdo("getwindowfocus").c_str(), nullptr, 10); }
    // The top dialog's title as the hook reads it ("" for none or a box).
    std::string TopDialog() {
        const std::string top = Command("top-dialog");
        return top.rfind("dialog ", 0) == 0 ? top.substr(7) : "";
    }
    // The System menu's import/export dialog, from the bar by a click and its item's letter.
    void OpenImportExport() {
        ClickAgain(kTitleX[0], kTitleY);
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s));
        Key("e");
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("prop-cfg-items") != "no dialog"; }, 30s));
    }
    void CloseTop(const std::string& what) {
        const std::string before = Command("top-dialog");
        Key("Escape");
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("top-dialog") != before; }, 20s)) << what << " stays";
    }
    // The personnel page from the function tree (its item "人员").
    void OpenPersonnel() { ASSERT_TRUE(OpenFromTree("人员", kSearchText)); }

    // ---- the scenarios, each run on both desktops ----
    void ModalWindowsStayAboveTheFrameThePersonClicks();
    void TheFirstClickAfterADialogAndOnAnInactiveOneActs();
    void MenusAndDialogsOpenWhereTheDesktopMovedTheFrame();
    void MenusOpenByKeysFromAFieldOfAPage();

    unsigned long main_ = 0;
    Display* xd_ = nullptr;
};

void DesktopPerson::ModalWindowsStayAboveTheFrameThePersonClicks() {
    // System > Import/export > Export: the Save As dialog over the import/export dialog.
    OpenImportExport();
    ExpectOwnedAboveOwners("the import/export dialog");
    const std::string sheet = TopDialog();
    const std::vector<unsigned long> before = XWindows();
    ASSERT_TRUE(ClickControl(kCfgExport));
    ASSERT_TRUE(servertest::WaitFor([&] { return TopDialog() != sheet && !TopDialog().empty(); }, 30s));
    const unsigned long saveAsX = XWindowSince(before);
    ASSERT_NE(saveAsX, 0u) << TopDialog();
    ExpectOwnedAboveOwners("Save As");
    // The person clicks the frame beside the dialogs (the function tree).
    ASSERT_TRUE(Taken([&] { ClickAgain(60, height_ - 60); }));
    EXPECT_TRUE(servertest::WaitFor([&] { return XFocus() == saveAsX; }, 20s))
        << "the keyboard stayed with the frame: " << XFocus() << ", Save As " << saveAsX;
    ExpectOwnedAboveOwners("Save As after a click on the frame");
    Shot("save-as-after-frame-click");
    // Escape reaches it: Cancel, back to the import/export dialog, then that one closed too.
    CloseTop("Save As");
    CloseTop("the import/export dialog");

    // A message box of the personnel page (delete with nobody ticked), the frame clicked.
    OpenPersonnel();
    RECT type{};
    ASSERT_TRUE(HookRect(Command("control-rect " + std::to_string(kSearchType)), &type));
    // The tool bar's delete, its second item, above the search row.
    ClickAgain(type.left + 75 + 150, type.top - 21);
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("box-text") != "no box"; }, 20s)) << "no message box";
    ExpectOwnedAboveOwners("the message box");
    ASSERT_TRUE(Taken([&] { ClickAgain(60, height_ - 60); }));
    ExpectOwnedAboveOwners("the message box after a click on the frame");
    Shot("box-after-frame-click");
    Key("Return");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("box-text") == "no box"; }, 20s))
        << "Return did not reach the box";
}

void DesktopPerson::TheFirstClickAfterADialogAndOnAnInactiveOneActs() {
    // A dialog opened and closed by keys; then one click on another tab of the page tabs.
    OpenImportExport();
    CloseTop("the import/export dialog");
    std::string tabs = Command("frame-tabs");
    const int active = std::atoi(tabs.c_str());
    // "<active>|<title>@x,y,w,h;...": the tab after the active one (or the first).
    std::vector<std::string> places;
    std::stringstream list(tabs.substr(tabs.find('|') + 1));
    for (std::string t; std::getline(list, t, ';');) places.push_back(t.substr(t.find('@') + 1));
    ASSERT_GT(places.size(), 2u) << tabs;
    const int target = active + 1 < static_cast<int>(places.size()) ? active + 1 : 0;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(places[static_cast<size_t>(target)].c_str(), "%d,%d,%d,%d", &x, &y, &w, &h), 4);
    ClickAgain(x + w / 2, y + h / 2);
    EXPECT_TRUE(servertest::WaitFor([&] { return std::atoi(Command("frame-tabs").c_str()) == target; }, 20s))
        << "the first click after the dialog went nowhere: " << Command("frame-tabs");

    // The login again (System > Re-login, by keys): its dialog alone on the
    // desktop. The person clicks the desktop beside it, then the password field once.
    const size_t relogins = Count("Re-login done");
    Key("alt+s");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s));
    Key("l");
    RECT field{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return HookRect(Command("control-rect " + std::to_string(kLoginPassword)), &field); }, 30s));
    ExpectOwnedAboveOwners("the login dialog");
    // A click on the desktop reaches no window of the client; the window
    // manager takes it before the next click, as X hands it the two in order.
    ClickAgain(20, height_ - 20);
    Click((field.left + field.right) / 2, (field.top + field.bottom) / 2);
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return Command("frame-focus").rfind(std::to_string(kLoginPassword) + " ", 0) == 0; }, 20s))
        << "the click on the inactive dialog went nowhere: " << Command("frame-focus");
    Shot("login-field-clicked");
    // And the port field: the keys follow the click.
    ASSERT_TRUE(ClickControl(kLoginPort));
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return Command("frame-focus").rfind(std::to_string(kLoginPort) + " ", 0) == 0; }, 20s));
    Key("Return");
    ASSERT_TRUE(servertest::WaitFor([&] { return Count("Re-login done") > relogins; }, 120s)) << Log();
    ASSERT_TRUE(
        servertest::WaitFor([&] { return Command("frame-state").find("visible 1") != std::string::npos; }, 60s));
}

void DesktopPerson::MenusAndDialogsOpenWhereTheDesktopMovedTheFrame() {
    // The frame restored by a double click on its caption, then moved by the desktop.
    Xdo("mousemove --sync " + std::to_string(width_ / 2) + " 10");
    Xdo("click --repeat 2 --delay 120 1");
    ASSERT_TRUE(servertest::WaitFor([&] { return uitest::XvfbDisplay::Position(main_).first >= 0; }, 20s));
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            const std::string g = Xdo("getwindowgeometry --shell " + std::to_string(main_));
            return std::atoi(g.c_str() + g.find("WIDTH=") + 6) < width_;
        },
        20s))
        << "the frame was not restored";
    const int left = width_ / 8, top = height_ / 10;
    Xdo("windowmove " + std::to_string(main_) + " " + std::to_string(left) + " " + std::to_string(top));
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            return uitest::XvfbDisplay::Position(main_) == std::pair<int, int>{left, top};
        },
        20s));

    // The System menu opens below its title, where the frame is now.
    std::vector<unsigned long> before = XWindows();
    ClickAgain(left + 4 + kTitleX[0], top + 4 + kTitleY);
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-popup") == "open"; }, 20s)) << "no menu";
    const auto popup = uitest::XvfbDisplay::Position(XWindowSince(before));
    EXPECT_NEAR(popup.first, left + 4 + kTitleX[0], 60) << "the menu opened away from the frame";
    EXPECT_NEAR(popup.second, top + 4 + kTitleY + 12, 20) << "the menu opened away from the frame";
    Shot("menu-of-the-moved-frame");
    // Its import/export dialog centres on the frame.
    before = XWindows();
    Key("e");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("prop-cfg-items") != "no dialog"; }, 30s));
    const unsigned long sheetX = XWindowSince(before);
    ASSERT_NE(sheetX, 0u);
    auto centre = [](unsigned long w) {
        const std::string g = Xdo("getwindowgeometry --shell " + std::to_string(w));
        const auto at = uitest::XvfbDisplay::Position(w);
        return std::pair<int, int>{at.first + std::atoi(g.c_str() + g.find("WIDTH=") + 6) / 2,
                                   at.second + std::atoi(g.c_str() + g.find("HEIGHT=") + 7) / 2};
    };
    const auto frameCentre = centre(main_), sheetCentre = centre(sheetX);
    EXPECT_NEAR(sheetCentre.first, frameCentre.first, 4);
    EXPECT_NEAR(sheetCentre.second, frameCentre.second, 4);
    ExpectOwnedAboveOwners("the import/export dialog of the moved frame");
    Shot("dialog-of-the-moved-frame");
    CloseTop("the import/export dialog");
    // Maximised again by a double click on its caption.
    Xdo("mousemove --sync " + std::to_string(left + width_ / 3) + " " + std::to_string(top + 12));
    Xdo("click --repeat 2 --delay 120 1");
    EXPECT_TRUE(servertest::WaitFor([&] { return uitest::XvfbDisplay::Position(main_).first < 0; }, 20s));
}

void DesktopPerson::MenusOpenByKeysFromAFieldOfAPage() {
    OpenPersonnel();
    ASSERT_TRUE(ClickControl(kSearchText));
    Key("End BackSpace BackSpace BackSpace BackSpace");
    Type("ab");
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Command("frame-focus").rfind(std::to_string(kSearchText) + " \"ab\"", 0) == 0; }, 20s))
        << Command("frame-focus");
    const std::string field = Command("frame-focus");
    auto state = [&] { return Command("frame-menu") + " popup " + Command("frame-popup"); };
    std::string now;
    // Alt+O: the Settings menu, nothing typed into the field.
    Key("alt+o");
    EXPECT_TRUE(servertest::WaitFor([&] { return (now = state()) == "open 2 popup open"; }, 20s)) << now;
    Shot("alt-o-from-a-field");
    Key("Escape");
    servertest::WaitFor([&] { return Command("frame-popup") == "none"; }, 20s);
    if (Command("frame-menu").rfind("selected", 0) == 0) Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-focus") == field; }, 20s))
        << "the field after Alt+O: " << Command("frame-focus") << " (before: " << field << ")";
    // F10 selects the first title, Down opens it, Escape twice leaves.
    Key("F10");
    EXPECT_TRUE(servertest::WaitFor([&] { return (now = state()) == "selected 0 popup none"; }, 20s)) << now;
    Key("Down");
    EXPECT_TRUE(servertest::WaitFor([&] { return (now = state()) == "open 0 popup open"; }, 20s)) << now;
    Key("Escape");
    servertest::WaitFor([&] { return Command("frame-popup") == "none"; }, 20s);
    if (Command("frame-menu").rfind("selected", 0) == 0) Key("Escape");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-menu").rfind("none", 0) == 0; }, 20s));
    EXPECT_EQ(Command("frame-focus"), field);
}

// ---- under openbox on 1920x1080 ----
TEST_F(DesktopPerson, ModalWindowsStayAboveTheFrameUnderAWindowManager) {
    Begin(true);
    if (HasFatalFailure() || IsSkipped()) return;
    ModalWindowsStayAboveTheFrameThePersonClicks();
}
TEST_F(DesktopPerson, FirstClicksActUnderAWindowManager) {
    Begin(true);
    if (HasFatalFailure() || IsSkipped()) return;
    TheFirstClickAfterADialogAndOnAnInactiveOneActs();
}
TEST_F(DesktopPerson, MovedFrameUnderAWindowManager) {
    Begin(true);
    if (HasFatalFailure() || IsSkipped()) return;
    MenusAndDialogsOpenWhereTheDesktopMovedTheFrame();
}
TEST_F(DesktopPerson, MenuKeysFromAFieldUnderAWindowManager) {
    Begin(true);
    if (HasFatalFailure() || IsSkipped()) return;
    MenusOpenByKeysFromAFieldOfAPage();
}

// ---- on a bare X server of 1366x768 ----
TEST_F(DesktopPerson, ModalWindowsStayAboveTheFrameOnABareXServer) {
    Begin(false);
    if (HasFatalFailure() || IsSkipped()) return;
    ModalWindowsStayAboveTheFrameThePersonClicks();
}
TEST_F(DesktopPerson, FirstClicksActOnABareXServer) {
    Begin(false);
    if (HasFatalFailure() || IsSkipped()) return;
    TheFirstClickAfterADialogAndOnAnInactiveOneActs();
}
TEST_F(DesktopPerson, MovedFrameOnABareXServer) {
    Begin(false);
    if (HasFatalFailure() || IsSkipped()) return;
    MenusAndDialogsOpenWhereTheDesktopMovedTheFrame();
}
TEST_F(DesktopPerson, MenuKeysFromAFieldOnABareXServer) {
    Begin(false);
    if (HasFatalFailure() || IsSkipped()) return;
    MenusOpenByKeysFromAFieldOfAPage();
}

}  // namespace
