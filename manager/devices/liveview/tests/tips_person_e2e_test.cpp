// Tool tips as a person meets them: the built KDXManager on an X server of its
// own (Xvfb, no window manager) with a station's live picture in a tile, the
// pointer moved with xdotool and left still over a player button and over a
// page's tool bar item. The tip must stay on the screen (an X window mapped
// where the hook says, with the button's words) while the pointer rests, and
// go when it moves away. The test hook only reads (where a button is, the tip
// shown); screenshots in <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

class TipsPerson : public managertest::ManagerOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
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
        ASSERT_TRUE(display_->Start(home_ / "fb", 1366, 768));
        EnableCommands();
        WriteAutoLogin();
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
        client_ = StartLoggedIn();
        ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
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
    // The pointer brought to a point in two small steps and left there, as a hand does.
    static void RestAt(int x, int y) {
        Xdo("mousemove --sync " + std::to_string(x - 3) + " " + std::to_string(y));
        std::this_thread::sleep_for(50ms);
        Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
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
    // Whether the X server shows one of the client's windows exactly there.
    bool MappedAt(const RECT& r) {
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        for (std::string id; ids >> id;) {
            const std::string geometry = Xdo("getwindowgeometry " + id);
            if (geometry.find("Position: " + std::to_string(r.left) + "," + std::to_string(r.top)) !=
                    std::string::npos &&
                geometry.find("Geometry: " + std::to_string(r.right - r.left) + "x" +
                              std::to_string(r.bottom - r.top)) != std::string::npos)
                return true;
        }
        return false;
    }
    // The screen as it is now, kept beside the other screens: with live video
    // playing it never settles, and the tip would be gone before it did.
    void ShotNow(const std::string& name) {
        uitest::Screen s;
        ASSERT_TRUE(display_->Read(&s));
        const fs::path dir = fs::path(kdx_test::BinDir()).parent_path() / "screens";
        std::error_code ec;
        fs::create_directories(dir, ec);
        uitest::SaveScreenPng(s, dir / ("TipsPerson." + name + ".png"));
    }
    // The client's shown X windows and their places, for a failure's message.
    std::string Windows() {
        std::string out;
        std::stringstream ids(Xdo("search --onlyvisible --pid " + std::to_string(client_)));
        for (std::string id; ids >> id;) out += Xdo("getwindowgeometry " + id);
        return out;
    }
    // The pointer rests at (x, y): a tip with `text` shows, stays on the
    // screen for `rest` (read again and again), and goes once the pointer
    // moves to `away`.
    void TipStaysThenGoes(const std::string& what, int x, int y, const std::string& text, int awayX, int awayY,
                          std::chrono::milliseconds rest = 2000ms) {
        RestAt(x, y);
        Tip tip;
        ASSERT_TRUE(servertest::WaitFor([&] { return ShownTip(&tip); }, 20s)) << what << ": no tip";
        EXPECT_EQ(tip.text, text) << what;
        EXPECT_TRUE(servertest::WaitFor([&] { return MappedAt(tip.rect); }, 3s))
            << what << ": not on the screen at " << tip.rect.left << "," << tip.rect.top << " "
            << tip.rect.right - tip.rect.left << "x" << tip.rect.bottom - tip.rect.top << "; the client's windows:\n"
            << Windows();
        ShotNow(what + "-tip");
        const auto until = std::chrono::steady_clock::now() + rest;
        int reads = 0;
        while (std::chrono::steady_clock::now() < until) {
            Tip again;
            ASSERT_TRUE(ShownTip(&again)) << what << ": the tip went while the pointer rested (read " << reads << ")";
            ASSERT_TRUE(MappedAt(again.rect)) << what << ": the tip left the screen while the pointer rested";
            ++reads;
            std::this_thread::sleep_for(100ms);
        }
        RestAt(awayX, awayY);
        EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-tip") == "none"; }, 20s)) << what << ": stays";
        EXPECT_TRUE(servertest::WaitFor([&] { return !MappedAt(tip.rect); }, 10s)) << what << ": still on the screen";
    }

    pid_t client_ = -1;
    sockwire_test::Process rtsp_;
};

TEST_F(TipsPerson, PlayerButtonAndToolBarTipsStayWhileThePointerRests) {
    // The station's live picture in a tile, by a double click on its tree item.
    RECT item{};
    ASSERT_TRUE(servertest::WaitFor([&] { return Rect(Command("tree-item-rect Gate"), &item); }, 60s));
    Click((item.left + item.right) / 2, (item.top + item.bottom) / 2, 2);
    std::string state;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return (state = Command("live-state 10")).find("viewing 1") != std::string::npos; }, 60s))
        << state << Log();

    // The snapshot button's tip, its words from the language table.
    RECT button{};
    ASSERT_TRUE(Rect(Command("live-button-rect snapshot"), &button));
    const int bx = (button.left + button.right) / 2, by = (button.top + button.bottom) / 2;
    TipStaysThenGoes("snapshot", bx, by, "抓拍", bx, by - 120);

    // The personnel page's tool bar: its first item (add).
    ASSERT_TRUE(servertest::WaitFor([&] { return Rect(Command("tree-item-rect 人员"), &item); }, 30s));
    Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    RECT search{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Rect(Command("control-rect " + std::to_string(kSearchType)), &search); }, 30s));
    TipStaysThenGoes("personnel-add", search.left + 75, search.top - 21, "添加人员", search.left + 75,
                     search.top + 200);
    EXPECT_TRUE(Stop(client_));
}

}  // namespace
