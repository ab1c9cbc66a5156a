// The device panes through the built KDXManager: the add-device dialog with
// its refusals and a station added to the server and shown in the tree and
// the configuration pane; a device group made with a member; the server's
// search finding a door-station simulator's station and adding it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "manager/shell/tests/manager_program.h"

namespace {

using namespace std::chrono_literals;
using managertest::ManagerProgram;

std::string RandomLoopback(int last) {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(last);
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): each
// removes the devices and groups it made and reads their ids as the server
// gives them. They share the kept client too, but for the search, whose
// server restarts.
class DevicePanesE2E : public ManagerProgram {
protected:
    // Repeats a command until its answer satisfies pred; the last answer.
    template <class Pred>
    std::string Until(const std::string& line, Pred pred, std::chrono::seconds limit = 90s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string answer;
        do {
            answer = Command(line);
            if (pred(answer)) return answer;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < end);
        return answer;
    }
    static auto Has(const std::string& text) {
        return [text](const std::string& a) { return a.find(text) != std::string::npos; };
    }
    // The message box in front, answered with OK.
    std::string MessageBoxText() {
        return Until("dev-msgbox", [](const std::string& a) { return a != "none"; });
    }
    std::string Devices() { return e2e::TestOperator::Inner(admin_->Command(5, "{}")); }

    // A device-list refresh every 3 s instead of every minute.
    void BeforeKeptStart() override {
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=5\r\n";
    }
    void StartClient() {
        EnableCommands();
        WriteAutoLogin();
        BeforeKeptStart();
        pid_ = StartLoggedIn();
    }
    // Removes every device and waits until the client let it go, then ends
    // the client unless it is kept (the frame keeps the objects of the
    // devices still listed).
    void RemoveAndStop() {
        std::vector<std::string> ids;
        const std::string list = Devices();
        for (size_t at = list.find("\"id\":"); at != std::string::npos; at = list.find("\"id\":", at + 1))
            ids.push_back(std::to_string(std::atoi(list.c_str() + at + 5)));
        for (const std::string& id : ids) {
            EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, "{\"id\":" + id + "}"), "res"), "ok");
            EXPECT_TRUE(WaitLog("Device " + id + " left the list"));
        }
        if (!usesKept_) {
            EXPECT_TRUE(Stop(pid_));
        }
    }
    // Opens the add dialog and waits until it shows.
    void OpenAddDialog() {
        ASSERT_EQ(Command("dev-add-open"), "posted");
        ASSERT_EQ(Until("dev-add-shown", Has("open")), "open");
    }
    // OK with a refused field: the message box text, the dialog still open.
    std::string Refusal() {
        EXPECT_EQ(Command("dev-add-ok"), "pressed");
        const std::string text = MessageBoxText();
        EXPECT_EQ(Command("dev-add-shown"), "open");
        return text;
    }
    pid_t pid_ = -1;
};

TEST_F(DevicePanesE2E, AddDeviceDialogRefusesBadFieldsThenAddsTheStation) {
    pid_ = KeptClient();
    ASSERT_EQ(Command("page 4"), "shown 0");
    EXPECT_EQ(Command("dev-config-list"), "0: ");
    OpenAddDialog();
    // The proposal and the factory login of the settings.
    EXPECT_EQ(Command("dev-add-get name"), "Device 1 enabled");
    EXPECT_EQ(Command("dev-add-get user"), "admin enabled");
    EXPECT_EQ(Command("dev-add-get webport"), "443 enabled");

    // The rules in their order, each refused in a message box.
    struct Case {
        std::string field, bad, good, shown;
    };
    const Case cases[] = {
        {"name", "Door/1", "Door1", "/"},
        {"user", "ad.min", "admin", "."},
        {"webuser", "web!", "admin", "!"},
        {"rtsp", "80", "554", "554 - 65535"},
        {"rtsp", "65536", "65535", "554 - 65535"},
        {"pin1", "123456789", "12345678", "8"},
        {"pin1", "12a4", "1234", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + "=" + c.bad);
        ASSERT_EQ(Command("dev-add-set " + c.field + " " + c.bad), "set");
        EXPECT_NE(Refusal().find(c.shown), std::string::npos);
        ASSERT_EQ(Command("dev-add-set " + c.field + " " + c.good), "set");
    }
    // Models without video keep the RTSP port fixed; the web mode sets the port.
    ASSERT_EQ(Command("dev-add-set model KDX5150"), "set");
    EXPECT_EQ(Command("dev-add-get rtsp"), "65535 disabled");
    ASSERT_EQ(Command("dev-add-set model KDX5370"), "set");
    EXPECT_EQ(Command("dev-add-get rtsp"), "65535 enabled");
    ASSERT_EQ(Command("dev-add-set web HTTP"), "set");
    EXPECT_EQ(Command("dev-add-get webport"), "80 enabled");
    ASSERT_EQ(Command("dev-add-set web HTTPS"), "set");
    EXPECT_EQ(Command("dev-add-get webport"), "443 enabled");
    // Secrets are shown masked.
    ASSERT_EQ(Command("dev-add-set password s3cret"), "set");
    EXPECT_EQ(Command("dev-add-get password"), "****** enabled");
    ASSERT_EQ(Command("dev-add-set ip 127.0.0.99"), "set");
    ASSERT_EQ(Command("dev-add-set webpassword web_1"), "set");

    ASSERT_EQ(Command("dev-add-ok"), "pressed");
    EXPECT_EQ(Until("dev-add-shown", Has("closed")), "closed");
    // The server holds it as a KDX5370 door station.
    const std::string devices = Devices();
    EXPECT_NE(devices.find("\"Door1\""), std::string::npos) << devices;
    EXPECT_NE(devices.find("127.0.0.99"), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"type\":1539"), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"rtspport\":65535"), std::string::npos) << devices;
    EXPECT_EQ(Until("dev-config-list", Has("Door1")), "1: Door1");
    const std::string id = DeviceIdOf("Door1");
    EXPECT_TRUE(WaitLog("Device list: 1 devices"));
    // The password typed reaches the log only in the test hook's own echo.
    EXPECT_EQ(Count("s3cret"), Count("Test command dev-add-set password s3cret"));

    // The name is now taken.
    OpenAddDialog();
    ASSERT_EQ(Command("dev-add-set name Door1"), "set");
    EXPECT_NE(Refusal().find("此设备名称已存在"), std::string::npos);
    ASSERT_EQ(Command("dev-add-cancel"), "pressed");
    EXPECT_EQ(Until("dev-add-shown", Has("closed")), "closed");

    // The device tree's configuration command opens the pane on the station.
    ASSERT_EQ(Command("page 6"), "shown 0");
    EXPECT_EQ(Until("dev-tree-click Door1", Has("clicked")), "clicked");
    // The click is queued input: the command finds its item once it was handled.
    std::string shown;
    for (int i = 0; i < 60 && shown.find("Door1") == std::string::npos; ++i) {
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(Command("dev-tree-command 32884"), "posted");
        shown = Command("dev-config-shown");
    }
    EXPECT_EQ(shown, "Door1 127.0.0.99");
    const std::string png = (home_ / "config.png").string();
    EXPECT_EQ(Command("dump " + png), "written");
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // Deleted again through the pane, after the confirmation.
    ASSERT_EQ(Command("dev-config-delete"), "posted");
    EXPECT_NE(MessageBoxText().find("删除"), std::string::npos);
    EXPECT_EQ(Until("dev-config-shown", Has("hidden")), "hidden");
    EXPECT_TRUE(servertest::WaitFor([&] { return Devices().find("Door1") == std::string::npos; }, 30s));
    EXPECT_TRUE(WaitLog("Device " + id + " left the list"));
}

TEST_F(DevicePanesE2E, GroupMadeWithAMemberAndItsNameChecked) {
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"StationA","type":515,"addr":"127.0.0.98","rtsp_user":"admin","rtsp_password":"",)"
           R"("web_user":"admin","web_password":"","rtspport":554,"webport":443,"https":1},)"
           R"({"name":"StationB","type":515,"addr":"127.0.0.97","rtsp_user":"admin","rtsp_password":"",)"
           R"("web_user":"admin","web_password":"","rtspport":554,"webport":443,"https":1}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    pid_ = KeptClient();
    ASSERT_TRUE(WaitLog("Device list: 2 devices"));
    ASSERT_EQ(Command("page 32"), "shown 0");
    EXPECT_EQ(Command("dev-group-list"), "0: ");

    // A name over 127 bytes is refused with the length.
    ASSERT_EQ(Command("dev-group-tool 1"), "posted");
    ASSERT_EQ(Until("dev-group-set " + std::string(128, 'g'), Has("set")), "set");
    ASSERT_EQ(Command("dev-group-ok"), "pressed");
    EXPECT_NE(MessageBoxText().find("127"), std::string::npos);

    ASSERT_EQ(Command("dev-group-set Lobby"), "set");
    EXPECT_EQ(Command("dev-group-check StationA"), "checked 1");
    ASSERT_EQ(Command("dev-group-ok"), "pressed");
    EXPECT_EQ(Until("dev-group-list", Has("Lobby")), "1: 1 Lobby");
    // The server lists the station in the group.
    const std::string devices = Devices();
    const size_t station = devices.find("\"StationA\"");
    ASSERT_NE(station, std::string::npos) << devices;
    const std::string group = DeviceIdOf("Lobby");
    EXPECT_NE(devices.find("\"device_group\":\"" + group + ";\""), std::string::npos) << devices;
    EXPECT_EQ(Until("dev-group-click 0", Has("clicked")), "clicked");
    EXPECT_EQ(Until("dev-group-members", Has("StationA")), "1: StationA");
    EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(9, R"({"id":)" + group + "}"), "res"), "ok");
    RemoveAndStop();
}

TEST_F(DevicePanesE2E, ServerSearchFindsTheSimulatorStationAndAddsIt) {
    // The client starts after the server's restart.
    EndKeptClient();
    // The server's search probes the simulator's own loopback address.
    const std::string station = RandomLoopback(2), probe = RandomLoopback(4);
    e2e::DoorSim sim;
    ASSERT_TRUE(
        sim.Start({"--station", "name=Gate,mctp=0,http=0,addr=" + station + ",model=KDX5200,mac=02:00:00:00:17:03",
                   "--search", probe}));
    ASSERT_EQ(server_.Stop(), 0);
    std::ofstream(server_.Home() / "Data" / "config.ini", std::ios::app) << "SearchProbeAddress=" << probe << "\r\n";
    ASSERT_TRUE(server_.Start()) << server_.Log();
    admin_ = std::make_unique<e2e::TestOperator>(server_.Port(), server_.CaFile());
    ASSERT_FALSE(admin_->Login("admin", managertest::kAdminPassword).empty());

    StartClient();
    ASSERT_EQ(Command("page 3"), "shown 0");
    const std::string rows = Until("dev-search-rows", Has(station), 90s);
    // Model, name, address and MAC of the station's answer.
    EXPECT_NE(rows.find("KDX5200"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Gate " + station), std::string::npos) << rows;
    EXPECT_NE(rows.find("02:00:00:00:17:03"), std::string::npos) << rows;
    ASSERT_EQ(Command("dev-search-check 0"), "checked");
    ASSERT_EQ(Command("dev-search-add"), "posted");
    EXPECT_TRUE(servertest::WaitFor([&] { return Devices().find("Gate_00-17-03") != std::string::npos; }, 30s))
        << Devices();
    EXPECT_NE(Devices().find("\"type\":515"), std::string::npos);
    EXPECT_TRUE(WaitLog("Search: 1 devices added"));
    RemoveAndStop();
    sim.Stop();
}

}  // namespace
