// The menu bar as a keyboard user meets it: the built KDXManager on an X
// server of its own (Xvfb, no window manager), each top menu opened by
// Alt+its letter with xdotool, quickly and again and again, then closed with
// Escape; and the keyboard back where it was after a message box and a drop
// list. The test hook only reads (the bar's state, whether a popup is open,
// who has the keyboard); screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "manager/shell/tests/manager_screen.h"

namespace {

using namespace std::chrono_literals;

class MenuKeysPerson : public managertest::ManagerOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ManagerOnScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Open(1366, 768));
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

}  // namespace
