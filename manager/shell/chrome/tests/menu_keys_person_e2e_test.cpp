// The menu bar as a keyboard user meets it: the built KDXManager on an X
// server of its own (Xvfb, no window manager), each top menu opened by
// Alt+its letter with xdotool, quickly and again and again, then closed with
// Escape; and the keyboard back where it was after a message box and a drop
// list. The test hook only reads (the bar's state, whether a popup is open,
// who has the keyboard); screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/shell/tests/manager_screen.h"

namespace {

using namespace std::chrono_literals;

// The suites share one server (ManagerProgram::SetUpTestSuite), and the
// menu tests one display and client: each begins with the keyboard in the
// frame's status bar and leaves no menu or dialog open.
class MenuKeysPerson : public managertest::ManagerOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ManagerOnScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(OpenKept(1366, 768));
        main_ = MainWindow();
        ASSERT_NE(main_, 0u);
        // The person clicks into the frame's status bar, where nothing happens.
        Click(600, 757);
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("frame-focus") != "none"; }, 30s))
            << Command("frame-focus");
    }

    // Alt+letter as xdotool sends it: `slow` holds Alt a moment before and after the letter.
    static void AltLetter(char letter, bool slow) {
        const std::string l(1, letter);
        if (slow) {
            Xdo("keydown alt");
            std::this_thread::sleep_for(150ms);
            Xdo("key " + l);
            std::this_thread::sleep_for(150ms);
            Xdo("keyup alt");
        } else {
            Xdo("keydown alt key " + l + " keyup alt");
        }
    }
    // The bar's state and entry and whether a popup shows, as the hook reads them.
    std::string MenuState() { return Command("frame-menu") + " popup " + Command("frame-popup"); }

    unsigned long main_ = 0;
};

TEST_F(MenuKeysPerson, AltLetterOpensEachMenuEveryTimeAndEscapeGivesTheKeyboardBack) {
    const std::string focus = Command("frame-focus");
    const struct {
        char letter;
        int index;
    } menus[] = {{'s', 0}, {'v', 1}, {'o', 2}, {'h', 3}};
    int shots = 0;
    for (int round = 0; round < 20; ++round)
        for (const auto& m : menus) {
            const bool slow = round % 5 == 4;
            AltLetter(m.letter, slow);
            const std::string open = "open " + std::to_string(m.index) + " popup open";
            std::string state;
            ASSERT_TRUE(servertest::WaitFor([&] { return (state = MenuState()) == open; }, 20s))
                << "Alt+" << m.letter << " (round " << round << (slow ? ", slow" : "") << "): " << state;
            if (round == 0) Shot(std::string("menu-") + m.letter + "-" + std::to_string(++shots));
            // Escape closes the popup; a title left selected goes with a second one.
            Key("Escape");
            ASSERT_TRUE(servertest::WaitFor([&] { return (state = MenuState()).ends_with("popup none"); }, 20s))
                << "Escape after Alt+" << m.letter << " (round " << round << "): " << state;
            if (state.rfind("selected ", 0) == 0) Key("Escape");
            ASSERT_TRUE(servertest::WaitFor([&] { return (state = MenuState()).rfind("none ", 0) == 0; }, 20s))
                << "the bar after Escape, Alt+" << m.letter << " (round " << round << "): " << state;
            EXPECT_EQ(Command("frame-focus"), focus) << "the keyboard after Alt+" << m.letter;
        }
}

// After a dialog opened from a menu by keys and closed with Escape, Alt+letter opens a menu again.
TEST_F(MenuKeysPerson, AltLetterStillOpensAMenuAfterADialog) {
    for (const char* dialog : {"import-export", "lock-time"}) {
        AltLetter('s', false);
        std::string state;
        ASSERT_TRUE(servertest::WaitFor([&] { return (state = MenuState()) == "open 0 popup open"; }, 20s)) << state;
        const bool sheet = std::string(dialog) == "import-export";
        Key(sheet ? "e" : "t");
        const char* probe = sheet ? "prop-cfg-items" : "lang-dialog";
        const std::string closed = sheet ? "no dialog" : "none";
        ASSERT_TRUE(servertest::WaitFor([&] { return Command(probe) != closed; }, 30s)) << dialog << " did not open";
        Key("Escape");
        ASSERT_TRUE(servertest::WaitFor([&] { return Command(probe) == closed; }, 20s)) << dialog << " stays";
        AltLetter('o', false);
        EXPECT_TRUE(servertest::WaitFor([&] { return (state = MenuState()) == "open 2 popup open"; }, 20s))
            << "Alt+O after " << dialog << ": " << state << "; focus " << Command("frame-focus") << "; X focus "
            << Xdo("getwindowfocus") << " main " << main_;
        Key("Escape");
        servertest::WaitFor([&] { return Command("frame-popup") == "none"; }, 20s);
        if (MenuState().rfind("selected", 0) == 0) Key("Escape");
    }
}

// ---- the keyboard back after a message box and a drop list, with and without a window manager ----

constexpr int kSearchType = 1385;  // the personnel page's search type: a drop list

class FocusPerson : public managertest::ManagerOnScreen {
protected:
    // Under openbox on 1920x1080, or on a bare X server of 1366x768, as the person suite runs.
    void Start(bool windowManager) {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (windowManager && !uitest::XvfbDisplay::WindowManagerAvailable()) GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(Open(windowManager ? 1920 : 1366, windowManager ? 1080 : 768, windowManager));
        client_ = started_.back();
        ASSERT_NE(MainWindow(), 0u);
    }
    static bool Rect(const std::string& answer, RECT* r) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(answer.c_str(), "%d %d %d %d", &l, &t, &rr, &b) != 4) return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    // How many windows of the client the X server shows.
    size_t Shown() {
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        size_t n = 0;
        for (std::string id; ids >> id;) ++n;
        return n;
    }
    void DropListAndMessageBox();

    pid_t client_ = -1;
};

void FocusPerson::DropListAndMessageBox() {
    // The personnel page from the function tree, its search type clicked: a drop list opens over the frame.
    RECT item{}, combo{};
    ASSERT_TRUE(servertest::WaitFor([&] { return Rect(Command("tree-item-rect 人员"), &item); }, 60s));
    Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ASSERT_TRUE(
        servertest::WaitFor([&] { return Rect(Command("control-rect " + std::to_string(kSearchType)), &combo); }, 30s));
    const size_t before = Shown();
    Click((combo.left + combo.right) / 2, (combo.top + combo.bottom) / 2);
    ASSERT_TRUE(servertest::WaitFor([&] { return Shown() > before; }, 20s)) << "no drop list";
    std::string focus;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return (focus = Command("frame-focus")).rfind(std::to_string(kSearchType) + " ", 0) == 0; }, 20s))
        << focus;
    Shot("drop-list");

    // A click on the list's third choice closes it; the keyboard stays with the drop list's box.
    Click(combo.left + 30, combo.bottom + 8 + 2 * 14);
    ASSERT_TRUE(servertest::WaitFor([&] { return Shown() == before; }, 20s))
        << "the list stays: " << Shown() << " windows, " << before << " before";
    std::string chosen;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return (chosen = Command("frame-focus")).rfind(std::to_string(kSearchType) + " ", 0) == 0; }, 20s))
        << "after the drop list: " << chosen;
    EXPECT_NE(chosen, focus) << "the choice did not change";

    // The tool bar's delete with no person ticked: a message box says so;
    // Return closes it and the keyboard is back on the drop list's box.
    Click(combo.left + 75 + 150, combo.top - 21);
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("box-text") != "no box"; }, 20s)) << "no message box";
    Shot("message-box");
    Key("Return");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("box-text") == "no box"; }, 20s));
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-focus") == chosen; }, 20s))
        << "after the message box: " << Command("frame-focus") << " (before: " << chosen << ")";
    // And keys reach it: Up goes back to the choice before, which the box shows.
    Key("Up");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-focus") != chosen; }, 20s))
        << "Up after the box: " << Command("frame-focus");

    // The page swallows Escape and Enter, but not from an open drop list:
    // Escape closes it as it was, Enter closes it with the choice moved to.
    const std::string kept = Command("frame-focus");
    for (const char* key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        Click((combo.left + combo.right) / 2, (combo.top + combo.bottom) / 2);
        ASSERT_TRUE(servertest::WaitFor([&] { return Shown() > before; }, 20s)) << "no drop list";
        if (std::string(key) == "Return") Key("Down");
        Key(key);
        EXPECT_TRUE(servertest::WaitFor([&] { return Shown() == before; }, 20s)) << "the list stays open";
    }
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-focus") != kept; }, 20s))
        << "Enter in the list took no choice: " << Command("frame-focus");
}

TEST_F(FocusPerson, KeyboardComesBackAfterADropListAndAMessageBoxOnABareXServer) {
    Start(false);
    if (HasFatalFailure() || IsSkipped()) return;
    DropListAndMessageBox();
}

TEST_F(FocusPerson, KeyboardComesBackAfterADropListAndAMessageBoxUnderAWindowManager) {
    Start(true);
    if (HasFatalFailure() || IsSkipped()) return;
    DropListAndMessageBox();
}

}  // namespace
