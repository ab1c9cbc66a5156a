// Tool tips as a person meets them: the built KDXManager on an X server of its
// own (Xvfb, under openbox and without a window manager, in Chinese and in
// English) with a station's live picture in a tile, the
// pointer moved with xdotool and left still over a player button and over a
// page's tool bar item. The tip must stay on the screen (an X window mapped
// where the hook says, with the button's words) while the pointer rests, and
// go when it moves away. Talk clicked on the playing tile, which the RTSP
// source (no audio back channel) refuses: the person is told so in a box, the
// talk button is off again and the picture keeps playing. The test hook only
// reads (where a button is, the tip shown, the box's text, the tile's state);
// screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "manager/devices/tests/station_rtsp.h"
#include "manager/shell/tests/manager_screen.h"
#include "socket/tests/TestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSearchType = 1385;  // the personnel page's search type, below its tool bar

struct Tip {
    std::string text;
    RECT rect{};
};

struct Desktop {
    bool windowManager;
    bool english;
};

class TipsPerson : public managertest::ManagerOnScreen, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available() || access("/usr/bin/xwininfo", X_OK) != 0)
            GTEST_SKIP() << "Xvfb, xdotool or xwininfo is not installed";
        if (GetParam().windowManager && !uitest::XvfbDisplay::WindowManagerAvailable()) GTEST_SKIP() << "no openbox";
        ManagerOnScreen::SetUp();
        if (HasFatalFailure()) return;
        const int port = managertest::StartStationRtsp(rtsp_);
        ASSERT_GT(port, 0);
        const std::string added = admin_->Command(
            0,
            R"({"list":[{"name":"Gate","type":1795,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"door-pass",)"
            R"("web_user":"admin","web_password":"door-pass","rtspport":)" +
                std::to_string(port) + R"(,"webport":)" + std::to_string(port) + R"(,"https":0}]})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;

        display_ = std::make_unique<uitest::XvfbDisplay>();
        if (GetParam().windowManager) {
            ASSERT_TRUE(display_->Start(home_ / "fb", 1920, 1080));
            ASSERT_TRUE(display_->StartWindowManager());
        } else {
            ASSERT_TRUE(display_->Start(home_ / "fb", 1366, 768));
        }
        EnableCommands();
        WriteAutoLogin();
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
        if (GetParam().english) {
            fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
            std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
                << "[Selected Language]\r\nLanguage ID=1033\r\n";
        }
        client_ = StartLoggedIn();
        ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    }

    // The station goes with the test: when the desktops run in one process
    // they share the suite's server, and the next one adds a Gate of its own
    // (the client would list both and open the first, whose source is gone).
    void TearDown() override {
        if (const std::string id = DeviceIdOf("Gate"); !id.empty() && admin_) {
            EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + id + "}"), "res"), "ok");
        }
        ManagerOnScreen::TearDown();
    }

    static bool Rect(const std::string& answer, RECT* r) {
        int l = 0, t = 0, rr = 0, b = 0;
        if (std::sscanf(answer.c_str(), "%d %d %d %d", &l, &t, &rr, &b) != 4) return false;
        *r = RECT{l, t, rr, b};
        return true;
    }
    void Click(int x, int y, int count = 1) {
        EXPECT_TRUE(ClickTaken(x, y, count)) << "the client never took in the click at " << x << "," << y;
    }
    // The pointer brought from (fromX, fromY) to a point in a few steps and
    // left there, as a hand does (over the live picture to its bar).
    static void RestAt(int x, int y, int fromX, int fromY) {
        for (int step = 1; step <= 4; ++step) {
            Xdo("mousemove --sync " + std::to_string(fromX + (x - fromX) * step / 4) + " " +
                std::to_string(fromY + (y - fromY) * step / 4));
            std::this_thread::sleep_for(50ms);
        }
    }
    // The tip the hook reads: its words and place; false when none shows.
    bool ShownTip(Tip* tip) {
        const std::string answer = Command("frame-tip");
        std::smatch m;
        static const std::regex re(R"re(^"(.*)" (-?\d+ -?\d+ -?\d+ -?\d+)$)re");
        if (!std::regex_match(answer, m, re)) return false;
        tip->text = m[1];
        return Rect(m[2], &tip->rect);
    }
    // The client's shown X window exactly there, 0 for none. The search walks
    // the whole window tree, and xdotool ends at the first window destroyed
    // under it (a window manager's frame, another program's window) with no
    // answer: found this way only while waiting for the tip to appear.
    unsigned long MappedAt(const RECT& r) {
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        for (std::string id; ids >> id;) {
            const std::string geometry = Xdo("getwindowgeometry " + id);
            if (geometry.find("Position: " + std::to_string(r.left) + "," + std::to_string(r.top)) !=
                    std::string::npos &&
                geometry.find("Geometry: " + std::to_string(r.right - r.left) + "x" +
                              std::to_string(r.bottom - r.top)) != std::string::npos)
                return std::stoul(id);
        }
        return 0;
    }
    // Whether X window `id` is mapped (and viewable) exactly at `r`: asked of
    // that window alone, which no other window's coming and going disturbs.
    static bool WindowAt(unsigned long id, const RECT& r) {
        const std::string info =
            uitest::XvfbDisplay::Run("timeout 20 /usr/bin/xwininfo -id " + std::to_string(id) + " 2>/dev/null");
        auto field = [&](const std::string& name) {
            const size_t at = info.find(name + ":");
            return at == std::string::npos
                       ? std::string()
                       : info.substr(at + name.size() + 1, info.find('\n', at) - at - name.size() - 1);
        };
        auto number = [&](const std::string& name) {
            const std::string v = field(name);
            return v.empty() ? -1 : std::atoi(v.c_str());
        };
        return field("Map State").find("IsViewable") != std::string::npos &&
               number("Absolute upper-left X") == r.left && number("Absolute upper-left Y") == r.top &&
               number("Width") == r.right - r.left && number("Height") == r.bottom - r.top;
    }
    // The screen as it is now, kept beside the other screens: with live video
    // playing it never settles, and the tip would be gone before it did.
    void ShotNow(const std::string& name) {
        uitest::Screen s;
        ASSERT_TRUE(display_->Read(&s));
        const fs::path dir = fs::path(kdx_test::BinDir()).parent_path() / "screens";
        std::error_code ec;
        fs::create_directories(dir, ec);
        const std::string run =
            std::string(GetParam().windowManager ? "openbox" : "bare") + (GetParam().english ? "-english" : "-chinese");
        uitest::SaveScreenPng(s, dir / ("TipsPerson." + run + "." + name + ".png"));
    }
    // The client's shown X windows and their places, for a failure's message.
    std::string Windows() {
        std::string out;
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        for (std::string id; ids >> id;) out += Xdo("getwindowgeometry " + id);
        return out;
    }
    // The pointer comes from `away` and rests at (x, y): a tip with `text`
    // shows, stays on the screen for `rest` (read again and again), and goes
    // once the pointer moves back to `away`.
    void TipStaysThenGoes(const std::string& what, int x, int y, const std::string& text, int awayX, int awayY,
                          std::chrono::milliseconds rest = 2000ms) {
        Xdo("mousemove --sync " + std::to_string(awayX) + " " + std::to_string(awayY));
        std::this_thread::sleep_for(100ms);
        RestAt(x, y, awayX, awayY);
        Tip tip;
        ASSERT_TRUE(servertest::WaitFor([&] { return ShownTip(&tip); }, 20s)) << what << ": no tip";
        // The rest is counted from the tip's showing: the tip ends by itself
        // some seconds later, and time the test spends on its own (a
        // screenshot on a loaded machine) must not push its reads past that.
        const auto shown = std::chrono::steady_clock::now();
        EXPECT_EQ(tip.text, text) << what;
        unsigned long window = 0;
        ASSERT_TRUE(servertest::WaitFor([&] { return (window = MappedAt(tip.rect)) != 0; }, 3s))
            << what << ": not on the screen at " << tip.rect.left << "," << tip.rect.top << " "
            << tip.rect.right - tip.rect.left << "x" << tip.rect.bottom - tip.rect.top << "; the client's windows:\n"
            << Windows();
        lastTip_ = tip;
        const auto until = shown + rest;
        int reads = 0;
        do {
            Tip again;
            ASSERT_TRUE(ShownTip(&again)) << what << ": the tip went while the pointer rested (read " << reads << ")";
            ASSERT_TRUE(WindowAt(window, again.rect))
                << what << ": the tip left the screen while the pointer rested; its X window:\n"
                << uitest::XvfbDisplay::Run("/usr/bin/xwininfo -id " + std::to_string(window) + " 2>&1");
            ++reads;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        ShotNow(what + "-tip");
        RestAt(awayX, awayY, x, y);
        EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-tip") == "none"; }, 20s)) << what << ": stays";
        EXPECT_TRUE(servertest::WaitFor([&] { return !WindowAt(window, tip.rect); }, 10s))
            << what << ": still on the screen";
    }

    // The station's live picture in a tile, by a double click on its tree item.
    void PlayTheStation() {
        RECT item{};
        ASSERT_TRUE(servertest::WaitFor([&] { return Rect(Command("tree-item-rect Gate"), &item); }, 60s));
        Click((item.left + item.right) / 2, (item.top + item.bottom) / 2, 2);
        std::string state;
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return (state = Command("live-state 10")).find("viewing 1 stream 0 state 1 ") != std::string::npos; },
            60s))
            << state << Log();
    }

    pid_t client_ = -1;
    sockwire_test::Process rtsp_;
    Tip lastTip_;  // the last tip TipStaysThenGoes saw, where it showed
};

TEST_P(TipsPerson, PlayerButtonAndToolBarTipsStayWhileThePointerRests) {
    const bool english = GetParam().english;
    PlayTheStation();
    if (HasFatalFailure()) return;

    // The snapshot button's tip, its words from the language table.
    RECT button{};
    ASSERT_TRUE(Rect(Command("live-button-rect snapshot"), &button));
    const int bx = (button.left + button.right) / 2, by = (button.top + button.bottom) / 2;
    TipStaysThenGoes("snapshot", bx, by, english ? "Snapshot" : "抓拍", bx, by - 120);
    // Another button of the same bar afterwards: its own tip again, at the
    // pointer (not where the snapshot's was, nor in its size).
    ASSERT_TRUE(Rect(Command("live-button-rect door"), &button));
    const int dx = (button.left + button.right) / 2, dy = (button.top + button.bottom) / 2;
    TipStaysThenGoes("door", dx, dy, english ? "Open door remotely" : "远程开门", dx, dy - 120);
    EXPECT_EQ(lastTip_.rect.left, dx) << "the door button's tip is not at the pointer";

    // The personnel page's tool bar: its first item (add).
    RECT item{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Rect(Command(english ? "tree-item-rect Personnel" : "tree-item-rect 人员"), &item); }, 30s));
    Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    RECT search{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Rect(Command("control-rect " + std::to_string(kSearchType)), &search); }, 30s));
    TipStaysThenGoes("personnel-add", search.left + 75, search.top - 21, english ? "Add person" : "添加人员",
                     search.left + 75, search.top + 200);
    EXPECT_TRUE(Stop(client_));
}

// The talk test on two of the desktops (each language once).
class TalkPerson : public TipsPerson {};

TEST_P(TalkPerson, TalkTheStationRefusesSaysSoAndTheTileKeepsPlaying) {
    PlayTheStation();
    if (HasFatalFailure()) return;
    RECT talk{};
    ASSERT_TRUE(Rect(Command("live-button-rect talk"), &talk));
    Click((talk.left + talk.right) / 2, (talk.top + talk.bottom) / 2);
    std::string box, state;
    ASSERT_TRUE(servertest::WaitFor([&] { return (box = Command("box-text")) != "no box"; }, 60s))
        << "talk failed without a word: " << Command("live-state 10") << Log();
    const bool english = GetParam().english;
    EXPECT_EQ(box,
              english ? "text Talk did not start: the device did not accept it" : "text 对讲未能开启：设备未接受对讲");
    // Talk is off again, with the sound it brought along, while the picture plays on.
    state = Command("live-state 10");
    EXPECT_NE(state.find("viewing 1 stream 0 state 1 audio 0 talk 0 "), std::string::npos) << state;
    EXPECT_NE(state.find("buttons 00"), std::string::npos) << state;
    EXPECT_TRUE(WaitLog("Talk with Gate did not start: the device did not accept it")) << Log();
    ShotNow("talk-refused");
    Key("Return");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("box-text") == "no box"; }, 30s));
    EXPECT_NE((state = Command("live-state 10")).find("viewing 1 stream 0 state 1 audio 0 talk 0 "), std::string::npos)
        << state;
    EXPECT_TRUE(Stop(client_));
}

INSTANTIATE_TEST_SUITE_P(Desktops, TalkPerson, ::testing::Values(Desktop{false, false}, Desktop{true, true}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.windowManager ? "Openbox" : "BareX") +
                                    (info.param.english ? "English" : "Chinese");
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, TipsPerson,
                         ::testing::Values(Desktop{false, false}, Desktop{true, false}, Desktop{true, true},
                                           Desktop{false, true}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.windowManager ? "Openbox" : "BareX") +
                                    (info.param.english ? "English" : "Chinese");
                         });

}  // namespace
