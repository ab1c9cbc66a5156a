// Stations as a person meets them: the built KDXManager on an X server of its
// own (Xvfb, no window manager), driven only with synthesized clicks and keys
// (xdotool); the test hook only reads (where a control or item is, what a
// tree item or player shows). Real peers: KDXServer, kdx-doorsim for the
// stations' web side and GStreamer's RTSP server (station_rtsp.py) for their
// video.
//
// A station added in the add-device dialog (its own web user typed there) is
// logged in to as the management account "kdxmgr" with the typed web
// password and shows online in the tree by its icon; its live picture
// plays on a double click and stops from the player's bar, after which the
// player is white and empty, as the one beside it; a station whose password is wrong shows the
// refused icon and the server log says why; a ticked device group in the
// synchronisation reaches its station and no other. The configuration page
// opened from the function tree shows no station, whichever was shown last.
//
// The README's try-it path, followed literally (ReadmePerson): its simulator
// and RTSP source lines run as they stand, each station added in the
// add-device dialog with the values of the README's table, typed as a person
// types them; the stations show online, their access records are pulled, the
// first one plays its test picture and a person's card reaches both, each
// with its row in the synchronisation's results.
//
// Each step leaves a screenshot in <build>/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/devices/tests/station_rtsp.h"
#include "manager/shell/tests/manager_screen.h"
#include "socket/tests/TestSupport.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Controls a person uses: the device configuration page's add button, the
// add-device dialog's fields, the personnel page's search type (below its
// tool bar), the synchronisation's groups option, station tree and Execute.
constexpr int kAddButton = 1075, kName = 1078, kModel = 1071, kModeHost = 1154, kHost = 1025, kIp = 1074, kUser = 1087,
              kPassword = 1119, kRtspPort = 1103, kWebMode = 1177, kWebPort = 1105, kWebUser = 1088,
              kWebPassword = 1120, kOk = 1, kSearchType = 1385, kPersonList = 20008, kGroupsOption = 1584,
              kSyncTree = 1069, kExecute = 1017;
constexpr char kStationPassword[] = "door-pass";
// The tree's pictures: a model-7 station online, refused.
constexpr char kOnlineImage[] = "image 6", kRefusedImage[] = "image 20";

bool Green(int r, int g, int b) { return g > 130 && r < 110 && b < 120; }
bool Red(int r, int g, int b) { return r > 170 && g < 90 && b < 90; }
bool NotWhite(int r, int g, int b) { return r < 250 || g < 250 || b < 250; }

// The hands and eyes of the station suites: clicks, keys and the screen.
class StationsOnScreen : public managertest::ManagerOnScreen {
protected:
    // ---- hands ----
    void Keys(const std::string& keys) { Key(keys); }
    void Click(int x, int y, int count = 1) {
        EXPECT_TRUE(ClickTaken(x, y, count)) << "the client never took in the click at " << x << "," << y;
    }
    bool ClickRect(const std::string& answer, int count = 1) {
        RECT r{};
        if (!HookRect(answer, &r)) return false;
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, count);
        return true;
    }
    // Waits until the control is shown, then clicks into it.
    bool ClickControl(int id) {
        RECT r{};
        if (!servertest::WaitFor([&] { return HookRect(Command("control-rect " + std::to_string(id)), &r); }, 30s))
            return false;
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    }
    // Clicks into an edit, empties it and types the text.
    void Fill(int id, const std::string& text) {
        ASSERT_TRUE(ClickControl(id)) << "control " << id;
        Keys("End " + Repeat("BackSpace", 24));
        Type(text);
    }
    static std::string Repeat(const std::string& key, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += key + " ";
        return out;
    }
    // A numbered screenshot; `settle` false while video plays (it never settles).
    void Step(const std::string& name, bool settle = true) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d-", ++step_);
        Shot(n + name, settle);
    }
    // Every message box that opens within `wait` is pictured and answered with Return.
    std::vector<std::string> AnswerBoxes(const std::string& what, std::chrono::seconds wait = 5s) {
        std::vector<std::string> texts;
        while (servertest::WaitFor([&] { return Command("box-text") != "no box"; }, wait)) {
            texts.push_back(Command("box-text"));
            Step(what + "-box");
            Keys("Return");
            servertest::WaitFor([&] { return Command("box-text") == "no box"; }, 20s);
            wait = 3s;
        }
        return texts;
    }

    // ---- eyes ----
    // Whether the screen shows a pixel of the colour within the rectangle.
    bool SeesColour(const RECT& r, bool (*match)(int red, int green, int blue)) {
        uitest::Screen screen;
        if (!display_->Read(&screen)) return false;
        for (int y = std::max(0, int(r.top)); y < std::min(int(r.bottom), screen.height); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(int(r.right), screen.width); ++x) {
                const uint32_t p = screen.At(x, y);
                if (match(int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF)) return true;
            }
        return false;
    }
    // The picture left of a tree item's text.
    RECT IconOf(const std::string& item) {
        RECT text{};
        if (!HookRect(Command("tree-item-rect " + item), &text)) return RECT{};
        return RECT{text.left - 28, text.top, text.left - 1, text.bottom};
    }
    // Waits until the hook reads `image` for the device's tree item.
    bool WaitTreeImage(const std::string& item, const std::string& image) {
        std::string last;
        const bool ok = servertest::WaitFor([&] { return (last = Command("tree-item-image " + item)) == image; }, 90s);
        EXPECT_TRUE(ok) << item << ": " << last << "\n" << Log();
        return ok;
    }
    // A double click on the device's tree item plays it: the player views it
    // and shows videotestsrc's bars (a green one left of the middle, a red
    // one right of it). The player's picture rectangle.
    RECT PlaysOnADoubleClick(const std::string& name, const std::string& id) {
        RECT picture{};
        EXPECT_TRUE(ClickRect(Command("tree-item-rect " + name), 2));
        std::string state;
        EXPECT_TRUE(servertest::WaitFor(
            [&] {
                return std::regex_search(state = Command("live-state " + id),
                                         std::regex("viewing 1 stream . state 1 "));
            },
            60s))
            << state << Log();
        EXPECT_TRUE(HookRect(Command("live-picture-rect"), &picture));
        const int barY = picture.top + (picture.bottom - picture.top) / 3, w = picture.right - picture.left;
        EXPECT_TRUE(servertest::WaitFor(
            [&] {
                return SeesColour(RECT{picture.left + w * 7 / 14 - 2, barY, picture.left + w * 7 / 14 + 2, barY + 2},
                                  Green) &&
                       SeesColour(RECT{picture.left + w * 11 / 14 - 2, barY, picture.left + w * 11 / 14 + 2, barY + 2},
                                  Red);
            },
            30s))
            << "no colour bars in the player";
        return picture;
    }
    // The server's device list (the list is a JSON text inside the reply: its quotes escaped).
    std::string Devices() { return admin_->Command(5, ""); }

    pid_t client_ = -1;
    int step_ = 0;
    // Taken before stations start on 127.0.0.2 or 127.0.0.3; declared before
    // every peer so that it is released after they have all ended.
    std::unique_ptr<e2e::FixedAddressLock> fixedAddresses_;
    sockwire_test::Process rtsp_;
    int rtspPort_ = 0;
};

class StationsPerson : public StationsOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ManagerOnScreen::SetUp();
        if (HasFatalFailure()) return;
        rtspPort_ = managertest::StartStationRtsp(rtsp_);
        ASSERT_GT(rtspPort_, 0);
        // Gate's web account is one of its own; Back keeps the simulator's (on
        // an address of its own: the server takes one station per address).
        fixedAddresses_ = std::make_unique<e2e::FixedAddressLock>();
        ASSERT_TRUE(fixedAddresses_->Held());
        ASSERT_TRUE(sim_.Start({"--station", "name=Gate,webuser=guard,webpassword=" + std::string(kStationPassword),
                                "--station", "name=Back,addr=127.0.0.2"}));
        ASSERT_GT(sim_.StationPorts("Gate").http, 0);

        // The client on 1366x768 without a window manager; the device list
        // refreshed about every second rather than every minute.
        display_ = std::make_unique<uitest::XvfbDisplay>();
        ASSERT_TRUE(display_->Start(home_ / "fb", 1366, 768));
        EnableCommands();
        WriteAutoLogin();
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
        client_ = StartLoggedIn();
        ASSERT_TRUE(WaitLog("Device list: 0 devices")) << Log();
    }

    e2e::DoorSim sim_;
};

TEST_F(StationsPerson, AddedStationOnlineLiveStoppedRefusedAndItsGroupSynchronised) {
    Step("frame");
    // ---- the device configuration page from the function tree, its add button ----
    ASSERT_TRUE(ClickRect(Command("tree-item-rect 配置"))) << Log();
    ASSERT_TRUE(ClickControl(kAddButton)) << "the configuration page's add button";
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("dev-add-get name").rfind("no dialog", 0) != 0; }, 30s));
    Step("add-dialog");

    // ---- the station typed in ----
    Fill(kName, "Gate");
    ASSERT_TRUE(ClickControl(kModel));
    Keys(Repeat("Down", 6) + "Return");  // KDX5350: model 7, an HTTP station
    ASSERT_TRUE(ClickControl(kModeHost));
    Fill(kHost, "127.0.0.1");
    Fill(kUser, "admin");
    Fill(kPassword, kStationPassword);
    Fill(kRtspPort, std::to_string(rtspPort_));
    ASSERT_TRUE(ClickControl(kWebMode));
    Keys("Up Return");  // HTTP
    Fill(kWebPort, std::to_string(sim_.StationPorts("Gate").http));
    Fill(kWebUser, "guard");
    Fill(kWebPassword, kStationPassword);
    EXPECT_EQ(Command("dev-add-get model"), "KDX5350 enabled");
    EXPECT_EQ(Command("dev-add-get web"), "HTTP enabled");
    EXPECT_EQ(Command("dev-add-get webuser"), "guard enabled");
    Step("add-dialog-typed");
    ASSERT_TRUE(ClickControl(kOk));
    AnswerBoxes("added");

    // The server keeps the typed web user, and logs in as the stations'
    // management account with the typed web password.
    ASSERT_TRUE(
        servertest::WaitFor([&] { return Devices().find(R"(\"web_user\":\"guard\")") != std::string::npos; }, 30s))
        << Devices();
    EXPECT_TRUE(
        servertest::WaitFor([&] { return server_.Log().find("logged in as \"kdxmgr\"") != std::string::npos; }, 60s))
        << server_.Log();
    EXPECT_EQ(server_.Log().find(kStationPassword), std::string::npos) << "a password in the server log";

    // The station chosen in the page's own tree shows its settings; the page
    // opened again from the function tree starts with none.
    {
        int x = 0, y = 0;
        std::string at;
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return std::sscanf((at = Command("shown-tree-item 1069 Gate")).c_str(), "%d %d", &x, &y) == 2; },
            30s))
            << at;
        Click(x, y);
        EXPECT_TRUE(servertest::WaitFor([&] { return Command("dev-config-shown").rfind("Gate", 0) == 0; }, 30s))
            << Command("dev-config-shown");
        Step("configuration-of-gate");
        // Renamed there and saved: the function tree's item follows, and again
        // when the old name comes back.
        for (const char* name : {"Gate 2", "Gate"}) {
            Fill(kName, name);
            ASSERT_TRUE(ClickControl(kOk)) << "the page's Save";
            EXPECT_TRUE(servertest::WaitFor(
                [&] {
                    RECT item{};
                    return HookRect(Command(std::string("tree-item-rect ") + name), &item);
                },
                30s))
                << "no " << name << " in the function tree";
        }
        Step("configuration-renamed");
        ASSERT_TRUE(ClickRect(Command("tree-item-rect 配置")));
        EXPECT_TRUE(servertest::WaitFor([&] { return Command("dev-config-shown") == "hidden"; }, 30s))
            << Command("dev-config-shown");
        Step("configuration-again");
    }

    // ---- online, by its icon ----
    ASSERT_TRUE(WaitTreeImage("Gate", kOnlineImage));
    Step("station-online");
    EXPECT_TRUE(SeesColour(IconOf("Gate"), Green)) << "no green online mark beside Gate";

    // ---- its live picture on a double click, then stopped from the player's bar ----
    const RECT picture = PlaysOnADoubleClick("Gate", "10");
    if (HasFailure()) return;
    Step("live", false);

    ASSERT_TRUE(ClickRect(Command("live-button-rect stop")));
    EXPECT_TRUE(
        servertest::WaitFor([&] { return Command("live-state 10").find("viewing 0") != std::string::npos; }, 30s))
        << Command("live-state 10");
    // The stopped player is empty: its picture white, with no text; so is
    // the player beside it, which never showed anything.
    const int cx = (picture.left + picture.right) / 2, cy = (picture.top + picture.bottom) / 2;
    EXPECT_TRUE(servertest::WaitFor(
        [&] {
            return !SeesColour(RECT{cx - 60, cy - 10, cx + 60, cy + 10}, NotWhite);
        },
        20s))
        << "the stopped player still shows something";
    Settled();
    EXPECT_FALSE(SeesColour(RECT{cx - 60, cy - 10, cx + 60, cy + 10}, NotWhite)) << "a text in the stopped player";
    const int w2 = picture.right - picture.left + 2;  // the next player to the right, its frame included
    EXPECT_FALSE(SeesColour(RECT{cx + w2 - 60, cy - 10, cx + w2 + 60, cy + 10}, NotWhite))
        << "a text in the empty player";
    Step("stopped");

    // ---- a station whose password is wrong: the refused icon, and why in the server log ----
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"Back","type":1795,"addr":"127.0.0.2","rtsp_user":"admin","rtsp_password":"x",)"
           R"("web_user":"admin","web_password":"wrong","rtspport":)" +
               std::to_string(rtspPort_) + R"(,"webport":)" + std::to_string(sim_.StationPorts("Back").http) +
               R"(,"https":0}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    ASSERT_TRUE(WaitTreeImage("Back", kRefusedImage));
    Step("station-refused");
    EXPECT_TRUE(SeesColour(IconOf("Back"), Red)) << "no red refused mark beside Back";
    EXPECT_FALSE(SeesColour(IconOf("Back"), Green));
    EXPECT_NE(server_.Log().find("login as \"kdxmgr\" failed (-401): the station refused the account or its password"),
              std::string::npos)
        << server_.Log();

    // ---- a device group holding Gate, synchronised from the personnel page ----
    const std::string devices = Devices();
    // The list travels as a JSON text inside the reply: its quotes escaped.
    const std::regex gateId(R"re(\\"name\\":\\"Gate\\"[^}]*\\"id\\":(\d+))re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(devices, m, gateId)) << devices;
    const std::string group =
        admin_->Command(7, R"({"id":0,"name":"Lobby","type":9,"list":[{"id":)" + m[1].str() + "}]}");
    ASSERT_EQ(e2e::TestOperator::Member(group, "res"), "ok") << group;
    ASSERT_TRUE(WaitLog("Device list: 3 devices")) << Log();

    ASSERT_TRUE(ClickRect(Command("tree-item-rect 人员")));
    RECT search{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return HookRect(Command("control-rect " + std::to_string(kSearchType)), &search); }, 30s));
    // The tool bar's fourth item ("同步到设备"), 150 pixels apart above the search row.
    Click(search.left + 75 + 3 * 150, search.top - 21);
    ASSERT_TRUE(ClickControl(kGroupsOption)) << "the synchronisation's choices";
    Step("sync-choices");
    ASSERT_TRUE(ClickControl(kOk));
    std::string box;
    int bx = 0, by = 0;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return std::sscanf((box = Command("check-tree-box 1069 Lobby")).c_str(), "%d %d", &bx, &by) == 2; }, 30s))
        << box;
    Click(bx, by);
    Step("sync-group-ticked");
    ASSERT_TRUE(ClickControl(kExecute));
    std::string results;
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            results = Command("person-results");
            return results.find("idle") != std::string::npos && results.rfind("0 ", 0) != 0;
        },
        90s))
        << results;
    Step("sync-results");
    EXPECT_NE(results.find("; Gate"), std::string::npos) << results;
    EXPECT_EQ(results.find("; Back"), std::string::npos) << "a station outside the group: " << results;
    EXPECT_EQ(AnswerBoxes("sync-finished").size(), 1u) << "the end of the synchronisation is told";
    EXPECT_TRUE(Stop(client_));
}

// ---- the README's try-it path, followed literally ----

// What README.md's "Trying it without hardware" says: its two command lines
// (continued lines joined) split into words, the add-device dialog's values
// by the label of its table's row (the label before its English gloss), the
// function tree's page and what the RTSP source prints.
struct TryIt {
    std::vector<std::string> simulator, rtsp;
    std::map<std::string, std::string> field;
    std::string page, ready;
};

TryIt ReadTryIt() {
    const std::string readme = readAll(kdx_test::SourceDir() + "/README.md");
    const size_t from = readme.find("## Trying it without hardware");
    const std::string part = readme.substr(from, readme.find("\n## ", from + 1) - from);
    TryIt t;
    std::stringstream lines(part);
    std::string command;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0) {
            command += line.substr(4);
            if (!command.empty() && command.back() == '\\') {
                command.pop_back();
                continue;
            }
            std::vector<std::string> words;
            std::stringstream split(command);
            for (std::string w; split >> w;) words.push_back(w);
            (command.find("kdx-doorsim") != std::string::npos ? t.simulator : t.rtsp) = words;
            command.clear();
        } else if (line.rfind("| ", 0) == 0 && line.find('`') != std::string::npos) {
            const size_t bar = line.find(" | ", 2), tick = line.find('`', bar);
            std::string label = line.substr(2, bar - 2);
            label = label.substr(0, label.find(" ("));
            t.field[label] = line.substr(tick + 1, line.find('`', tick + 1) - tick - 1);
        }
    }
    const size_t prints = part.find("It prints `");
    if (prints != std::string::npos) t.ready = part.substr(prints + 11, part.find('`', prints + 11) - prints - 11);
    const size_t tree = part.find("tree's ");
    if (tree != std::string::npos) t.page = part.substr(tree + 7, part.find(" (", tree) - tree - 7);
    return t;
}

// The README's stations, RTSP source and add-device values, a person with a
// card on the server; the client under openbox on 1920x1080, its device list
// refreshed about every second.
class ReadmePerson : public StationsOnScreen {
protected:
    void SetUp() override {
        if (!uitest::XvfbDisplay::Available() || !uitest::XvfbDisplay::WindowManagerAvailable())
            GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
        ManagerOnScreen::SetUp();
        if (HasFatalFailure()) return;
        t_ = ReadTryIt();
        ASSERT_GT(t_.simulator.size(), 2u) << "the README's simulator line";
        ASSERT_EQ(t_.simulator[0], "build/bin/kdx-doorsim");
        fixedAddresses_ = std::make_unique<e2e::FixedAddressLock>();
        ASSERT_TRUE(fixedAddresses_->Held());
        // The program of the build under test, with the README's arguments.
        ASSERT_TRUE(sim_.Start(std::vector<std::string>(t_.simulator.begin() + 1, t_.simulator.end())))
            << "the README's simulator line did not start";
        // --station name=N,addr=A,...: the stations by name.
        for (size_t i = 1; i + 1 < t_.simulator.size(); ++i) {
            if (t_.simulator[i] != "--station") continue;
            std::string name, addr;
            std::stringstream keys(t_.simulator[i + 1]);
            for (std::string kv; std::getline(keys, kv, ',');) {
                if (kv.rfind("name=", 0) == 0) name = kv.substr(5);
                if (kv.rfind("addr=", 0) == 0) addr = kv.substr(5);
            }
            stations_.emplace_back(name, addr);
        }
        ASSERT_EQ(stations_.size(), 2u);
        ASSERT_GE(t_.rtsp.size(), 2u) << "the README's RTSP line";
        ASSERT_TRUE(rtsp_.Start(t_.rtsp, false, kdx_test::SourceDir())) << "the README's RTSP line did not start";
        ASSERT_FALSE(t_.ready.empty());
        ASSERT_TRUE(rtsp_.WaitFor(t_.ready + "\n", 30000)) << rtsp_.Output();
        ASSERT_EQ(
            e2e::TestOperator::Member(
                admin_->Command(36, R"({"oper":"add","id":1,"name":"Ann Lee","cardNum":"12345678","userid":"u1"})"),
                "res"),
            "ok");

        // The client's language files, as a new user has them beside it.
        if (std::filesystem::exists(std::filesystem::path(kdx_test::BinDir()) / "language"))
            std::filesystem::create_symlink(std::filesystem::path(kdx_test::BinDir()) / "language", home_ / "language");
        display_ = std::make_unique<uitest::XvfbDisplay>();
        ASSERT_TRUE(display_->Start(home_ / "fb", 1920, 1080));
        ASSERT_TRUE(display_->StartWindowManager());
        EnableCommands();
        WriteAutoLogin();
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
        client_ = StartLoggedIn();
        ASSERT_TRUE(WaitLog("Device list: 0 devices")) << Log();
    }
    // The add-device dialog filled in from the README's table for one station.
    void AddStation(const std::string& name, const std::string& addr) {
        const std::string item = t_.page.substr(t_.page.rfind(' ') + 1);  // "设备 > 配置": its last item
        ASSERT_TRUE(ClickRect(Command("tree-item-rect " + item))) << t_.page;
        ASSERT_TRUE(ClickControl(kAddButton)) << "the page's add button";
        ASSERT_TRUE(servertest::WaitFor([&] { return Command("dev-add-get name").rfind("no dialog", 0) != 0; }, 30s));
        Fill(kName, name);
        // The model list by keys, from its first entry down to the README's.
        ASSERT_TRUE(ClickControl(kModel));
        Keys("Home Return");
        // One Down at a time, the next once the list has moved: a value read
        // before the client took the key in would send one Down too many.
        for (int i = 0; i < 12; ++i) {
            const std::string shown = Command("dev-add-get model");
            if (shown == t_.field["型号"] + " enabled") break;
            Keys("Down");
            servertest::WaitFor([&] { return Command("dev-add-get model") != shown; }, 20s);
        }
        ASSERT_EQ(Command("dev-add-get model"), t_.field["型号"] + " enabled");
        // The address control: its first field emptied, the dotted address typed.
        ASSERT_TRUE(ClickControl(kIp));
        Keys("Home Delete Delete Delete");
        Type(addr);
        EXPECT_EQ(Command("dev-add-get ip"), addr + " enabled");
        Fill(kUser, t_.field["用户名"]);
        Fill(kPassword, t_.field["密码"]);
        Fill(kRtspPort, t_.field["RTSP 端口"]);
        ASSERT_TRUE(ClickControl(kWebMode));
        Keys("Home Return");
        for (int i = 0; i < 3 && Command("dev-add-get web") != t_.field["Web"] + " enabled"; ++i) Keys("Down");
        ASSERT_EQ(Command("dev-add-get web"), t_.field["Web"] + " enabled");
        Fill(kWebPort, t_.field["Web 端口"]);
        Fill(kWebUser, t_.field["Web 用户名"]);
        Fill(kWebPassword, t_.field["Web 密码"]);
        Step("add-" + name);
        ASSERT_TRUE(ClickControl(kOk));
        AnswerBoxes("added-" + name);
        ASSERT_TRUE(servertest::WaitFor([&] { return !DeviceIdOf(name).empty(); }, 30s)) << Devices();
    }

    TryIt t_;
    e2e::DoorSim sim_;
    std::vector<std::pair<std::string, std::string>> stations_;  // name, address
};

TEST_F(ReadmePerson, TheReadmesStationsPlayArePulledAndTakeACard) {
    for (const auto& [name, addr] : stations_) {
        AddStation(name, addr);
        if (HasFatalFailure()) return;
    }
    // Online, logged in to as the management account.
    for (const auto& [name, addr] : stations_) ASSERT_TRUE(WaitTreeImage(name, kOnlineImage));
    EXPECT_NE(server_.Log().find("logged in as \"kdxmgr\""), std::string::npos) << server_.Log();
    Step("stations-online");

    // The access records each station holds were pulled.
    for (const auto& [name, addr] : stations_) {
        const std::filesystem::path day = server_.Home() / "KDXLog" / DeviceIdOf(name) / "20240101_0.log2";
        EXPECT_TRUE(servertest::WaitFor(
            [&] {
                std::error_code ec;
                return std::filesystem::file_size(day, ec) == 3 * 704;
            },
            60s))
            << day;
    }

    // The first station's live picture: a double click on it in the tree.
    PlaysOnADoubleClick(stations_[0].first, DeviceIdOf(stations_[0].first));
    if (HasFailure()) return;
    Step("live", false);

    // Its snapshot from the player's bar: a JPEG in the snapshot folder whose
    // picture is the stream's (videotestsrc's bars at 640x480).
    ASSERT_TRUE(ClickRect(Command("live-button-rect snapshot")));
    std::filesystem::path jpeg;
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(home_ / "Snapshot", ec))
                if (e.path().extension() == ".jpg" && e.file_size(ec) > 0) jpeg = e.path();
            return !jpeg.empty();
        },
        30s))
        << "no snapshot file\n"
        << Log();
    std::string rgb;
    ASSERT_EQ(sockwire_test::Run(
                  {"ffmpeg", "-v", "error", "-i", jpeg.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &rgb),
              0);
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u) << jpeg;
    auto pixel = [&](int x, int y) {
        const size_t at = (size_t(y) * 640 + size_t(x)) * 3;
        return std::array<int, 3>{uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
    };
    const auto green = pixel(640 * 7 / 14, 480 / 3), red = pixel(640 * 11 / 14, 480 / 3);
    EXPECT_TRUE(Green(green[0], green[1], green[2]) && Red(red[0], red[1], red[2]))
        << "the snapshot is not the stream's picture: " << green[0] << "," << green[1] << "," << green[2] << " / "
        << red[0] << "," << red[1] << "," << red[2];

    // A station whose stream cannot start (its model asks for a path the
    // source does not serve): the player leaves "connecting" for the state
    // of a failed attempt, and the library's log says why.
    sockwire_test::Process missing;
    ASSERT_TRUE(missing.Start({t_.rtsp[0], t_.rtsp[1], "--address", "127.0.0.5"}, false, kdx_test::SourceDir()));
    std::string ready;
    ASSERT_TRUE(missing.WaitFor("READY ", 30000, &ready)) << missing.Output();
    const std::string port = ready.substr(ready.find("READY ") + 6);
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"D","type":515,"addr":"127.0.0.5","rtsp_user":"admin","rtsp_password":"door-pass",)"
           R"("web_user":"admin","web_password":"webpass","rtspport":)" +
               std::to_string(std::atoi(port.c_str())) + R"(,"webport":80,"https":0}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("tree-item-rect D").rfind("no", 0) != 0; }, 60s));
    ASSERT_TRUE(ClickRect(Command("tree-item-rect D"), 2));
    const std::string d = DeviceIdOf("D");
    std::string state;
    EXPECT_TRUE(servertest::WaitFor(
        [&] { return std::regex_search(state = Command("live-state " + d), std::regex("viewing 1 .* state 3 ")); },
        60s))
        << state;
    const std::string why =
        "RTSP start failed: rtsp://127.0.0.5:" + std::to_string(std::atoi(port.c_str())) + "/0: RTSP/1.0 404 Not Found";
    EXPECT_TRUE(WaitLog(why)) << Log();
    EXPECT_EQ(Count(why), 1u) << "said once, not at every attempt";
    Step("failed-start", false);

    // The person's card to every station, from the personnel page.
    ASSERT_TRUE(ClickRect(Command("tree-item-rect 人员")));
    RECT search{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return HookRect(Command("control-rect " + std::to_string(kSearchType)), &search); }, 30s));
    // The person's tick box, at the start of the list's first row.
    RECT list{};
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return HookRect(Command("control-rect " + std::to_string(kPersonList)), &list); }, 30s));
    Click(list.left + 7, list.top + 26);
    Click(search.left + 75 + 3 * 150, search.top - 21);
    ASSERT_TRUE(ClickControl(kOk));
    for (const auto& [name, addr] : stations_) {
        std::string box;
        int bx = 0, by = 0;
        ASSERT_TRUE(servertest::WaitFor(
            [&] { return std::sscanf((box = Command("check-tree-box 1069 " + name)).c_str(), "%d %d", &bx, &by) == 2; },
            30s))
            << name << ": " << box;
        Click(bx, by);
    }
    ASSERT_TRUE(ClickControl(kExecute));
    std::string results;
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            results = Command("person-results");
            return results.find("idle") != std::string::npos &&
                   results.find("; " + stations_[1].first + ": ") != std::string::npos;
        },
        120s))
        << results;
    Step("sync-results");
    const auto rowOf = [&](const std::string& name) {
        const size_t at = results.find("; " + name + ": ");
        return at == std::string::npos
                   ? std::string()
                   : results.substr(at + 4 + name.size(), results.find(';', at + 2) - at - 4 - name.size());
    };
    // Each station's row: synchronised (public text 100097, from the language file).
    EXPECT_EQ(rowOf(stations_[0].first), "同步成功") << results;
    EXPECT_EQ(rowOf(stations_[1].first), "同步成功") << results;
    EXPECT_EQ(AnswerBoxes("sync-finished").size(), 1u);
    for (const auto& [name, addr] : stations_)
        EXPECT_NE(sim_.Command("httpcards " + name).find("12345678"), std::string::npos) << name;
    EXPECT_TRUE(Stop(client_));
}

}  // namespace
