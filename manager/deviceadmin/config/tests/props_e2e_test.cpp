// The device log page, the alarm linkage page and the configuration export
// dialog through the built KDXManager, against a KDXServer and a kdx-doorsim
// station started by the test: the records the server pulled from the
// station listed, matched to a person, filtered, and exported as CSV read
// back by python's csv module; the alarm settings saved into config.ini and
// shown again by the next client; the configuration file written by the
// dialog, read back, and imported again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/deviceadmin/config/KdxCfgFile.h"
#include "manager/shell/tests/manager_program.h"
#include "platform/base/paths.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

constexpr uint64_t kRecord = 704;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): each
// removes the devices and persons it added, and reads device ids and counts
// as the server has them. They share the kept client, which the alarm
// linkage test ends (last, as its settings are read back by the next start).
class PropsProgram : public managertest::ManagerProgram {
protected:
    // Answers the message box the last step raised, once its text is logged.
    std::string CloseBox(const std::string& text) {
        EXPECT_TRUE(WaitLog("Message box: " + text, 60s)) << Log();
        return Command("prop-msgbox");
    }
    // Presses the query button and waits for its own result line.
    std::string Query() {
        const size_t before = Count("Device log: ");
        EXPECT_EQ(Command("prop-log-query"), "pressed");
        servertest::WaitFor([&] { return Count("Device log: ") > before; }, 60s);
        return Command("prop-log-rows");
    }
    std::string Devices() { return admin_->Command(5, "{}"); }
    // The export dialog proposes its file in the folder of [Export] Path.
    void BeforeKeptStart() override {
        fs::create_directories(home_ / "exports");
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
            << "[Export]\r\nPath=" << (home_ / "exports").string() << "\r\n";
    }
    int DeviceCount() { return std::stoi(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbDevice")); }
};

TEST_F(PropsProgram, DeviceLogPageListsTheStationsRecordsMatchedFilteredAndExported) {
    e2e::DoorSim sim;
    std::string addr;
    for (int attempt = 0; attempt < 5 && !sim.StationPorts("A").mctp; ++attempt) {
        addr = e2e::RandomLoopback();
        if (!sim.Start({"--station", "name=A,addr=" + addr + ",fixed=1,logs=5"})) sim.Stop();
    }
    const auto ports = sim.StationPorts("A");
    ASSERT_GT(ports.mctp, 0);
    const int devices = DeviceCount();
    const std::string added = admin_->Command(
        0, R"({"list":[)" + e2e::DeviceItem("Gate A", addr.c_str(), ports.mctp, ports.http, "1234") + "]}");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    const std::string id = DeviceIdOf("Gate A");
    // The person behind card 1000 (the station writes it with leading zeros).
    ASSERT_EQ(TestOperator::Member(admin_->Command(36, R"({"oper":"add","id":9001,"name":"Lee, Ann","cardNum":"1000",)"
                                                       R"("userid":"u9001","virtualnum":101})"),
                                   "res"),
              "ok");
    // The server's first pull comes with the device.
    const fs::path day = server_.Home() / "KDXLog" / id / "20240101_1.log2";
    ASSERT_TRUE(servertest::WaitFor([&] { return e2e::FileSize(day) == 5 * kRecord; }, 60s)) << server_.Log();

    // Three more records on the next day, fetched by the page's own pull.
    EXPECT_EQ(sim.Command("logs A 20240102 1 3"), "ok 3");

    KeptClient();
    const fs::path exports = home_ / "exports";
    ASSERT_TRUE(WaitLog("Device list: " + std::to_string(devices + 1) + " devices")) << Log();
    EXPECT_EQ(Command("page 11"), "shown 0");
    ASSERT_TRUE(WaitLog("Device log: 0 rows")) << "the page queries today when shown";

    EXPECT_EQ(Command("prop-log-dates 20240101 20240102"), "set");
    EXPECT_TRUE(servertest::WaitFor([&] { return Query() == "8"; }, 60s)) << server_.Log();
    // Sorted by time; the numbers keep the fetch order. Only card 1000 has a person.
    EXPECT_EQ(Command("prop-log-row 0"), "1 | Gate A | 2024-01-01 00:00:01 | (门 1) |  |  | ");
    EXPECT_EQ(Command("prop-log-row 5"), "6 | Gate A | 2024-01-02 08:00:00 | (门 1) | Lee, Ann | 101 | ");

    // The time of day on every day, the room and the type.
    EXPECT_EQ(Command("prop-log-dates 20240101 20240102 000002 080001"), "set");
    EXPECT_EQ(Query(), "6");
    EXPECT_EQ(Command("prop-log-dates 20240101 20240102 000000 235959"), "set");
    EXPECT_EQ(Command("prop-log-room 101"), "room '101'");
    EXPECT_EQ(Command("prop-log-room 101x"), "room '101'");
    EXPECT_EQ(Command("prop-log-room 1000000001"), "room '101'");
    EXPECT_EQ(Query(), "1");
    EXPECT_EQ(Command("prop-log-type 4"), "rows 0 columns 4") << "the person columns leave for code 4";
    EXPECT_EQ(Command("prop-log-type 1"), "rows 1 columns 7");
    EXPECT_EQ(Command("prop-log-room"), "room ''");
    EXPECT_EQ(Command("prop-log-device " + id), "rows 8");

    // The list as CSV through the device log's export dialog (Start), read
    // back by python's csv module.
    EXPECT_EQ(Command("prop-log-export"), "pressed");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("acct-dialog") == "dialog: Export"; }, 30s))
        << Command("acct-dialog");
    Command("acct-press 1");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("acct-dialog") == "box: 导出成功"; }, 30s))
        << Command("acct-dialog");
    Command("acct-press 1");
    fs::path csv;
    for (const auto& entry : fs::directory_iterator(exports)) csv = entry.path();
    ASSERT_FALSE(csv.empty()) << "nothing written in " << exports;
    EXPECT_EQ(csv.extension(), ".csv");
    const std::string read = Shell(
        "python3 -c \"import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8')))"
        "\nprint(len(rows), len(rows[0]), rows[6][4], rows[6][5], sep='/')\" '" +
        csv.string() + "'");
    EXPECT_EQ(read, "9/8/Lee, Ann/101\n") << "seven titles, each followed by a comma";

    // A reversed range asks nothing and says so.
    EXPECT_EQ(Command("prop-log-dates 20240102 20240101"), "set");
    EXPECT_EQ(Command("prop-log-query"), "pressed");
    EXPECT_EQ(CloseBox("日期设置有错"), "closed 日期设置有错");
    EXPECT_EQ(Command("prop-log-dates 20240101 20240101 090000 080000"), "set");
    EXPECT_EQ(Command("prop-log-query"), "pressed");
    EXPECT_EQ(CloseBox("时间设置有误"), "closed 时间设置有误");
    EXPECT_EQ(Command("prop-log-rows"), "8") << "the list keeps the last result";

    EXPECT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + id + "}"), "res"), "ok");
    EXPECT_EQ(TestOperator::Member(admin_->Command(31, R"({"uuid_list":"9001"})"), "res"), "ok");
}

TEST_F(PropsProgram, ConfigurationDialogExportsTheServersSectionsAndImportsThemBack) {
    const std::string added =
        admin_->Command(0, R"({"list":[)" + e2e::DeviceItem("Gate, north", "127.0.0.1", 10554, 10080, "4321") + "]}");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    KeptClient();

    EXPECT_EQ(Command("prop-cfg-open 0"), "opening");
    std::string items;
    ASSERT_TRUE(servertest::WaitFor([&] { return (items = Command("prop-cfg-items")) != "no dialog"; }, 30s));
    EXPECT_EQ(items, "管理员 0x1 on; 设备 0x2 on; 日志报表 0x300 on; 人员,考勤管理 0x4 on | import");

    // A name without ".cfg" gets it.
    EXPECT_EQ(Command("prop-cfg-export"), "pressed");
    ASSERT_TRUE(
        servertest::WaitFor([&] { return Command("prop-filedlg " + (home_ / "site").string()) == "chosen"; }, 30s));
    EXPECT_EQ(CloseBox("导出成功"), "closed 导出成功");
    const fs::path file = home_ / "site.cfg";
    ASSERT_TRUE(fs::exists(file)) << Log();
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<uint8_t> content;
    ASSERT_EQ(CfgContentFromFile(bytes, &content), CfgReadError::None);
    CfgContent parsed;
    ASSERT_TRUE(ParseCfgContent(content, &parsed));
    std::vector<uint32_t> types;
    for (const auto& s : parsed.sections) types.push_back(s.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 2, 4, 0x108, 0x100}));
    const std::string text(content.begin(), content.end());
    EXPECT_NE(text.find("Gate, north"), std::string::npos);
    EXPECT_EQ(text.find("webpass"), std::string::npos) << "no device secret in the file";

    // The device goes; the import of the devices only brings it back, and
    // the client asks for its restart.
    ASSERT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + DeviceIdOf("Gate, north") + "}"), "res"), "ok");
    ASSERT_EQ(Devices().find("Gate, north"), std::string::npos);
    EXPECT_EQ(Command("prop-cfg-uncheck 0x1 0x300 0x4"), "selection 0x2");
    EXPECT_EQ(Command("prop-cfg-import"), "pressed");
    ASSERT_TRUE(servertest::WaitFor([&] { return Command("prop-filedlg " + file.string()) == "chosen"; }, 30s));
    EXPECT_EQ(CloseBox("导入成功,重启软件后生效"), "closed 导入成功,重启软件后生效");
    // This home has no restart helper: the client says it cannot restart
    // itself and stays.
    std::string told;
    EXPECT_TRUE(servertest::WaitFor([&] { return (told = Command("prop-msgbox")) != "none"; }, 60s));
    EXPECT_EQ(told.rfind("closed 客户端无法自行重新启动", 0), 0u) << told;
    EXPECT_TRUE(WaitLog("Restart after the import: the helper program did not start")) << Log();
    EXPECT_NE(Devices().find("Gate, north"), std::string::npos);
    EXPECT_EQ(TestOperator::Member(admin_->Command(2, R"({"id":)" + DeviceIdOf("Gate, north") + "}"), "res"), "ok");
}

TEST_F(PropsProgram, AlarmLinkageSettingsAreCheckedSavedAndShownAgain) {
    pid_t pid = KeptClient();
    EXPECT_EQ(Command("page 31"), "shown 0");
    EXPECT_EQ(Command("prop-alarm-show").substr(0, 9), "30 0 0 0 ");

    EXPECT_EQ(Command("prop-alarm-set 60 1 1"), "set");
    EXPECT_EQ(Command("prop-alarm-save"), "pressed");
    EXPECT_EQ(CloseBox("路径不能为空"), "closed 路径不能为空");

    const fs::path folder = home_ / "alarm_rec";
    const std::string win = kdx::WideToUtf8(kdx::UnmapPath(folder.string()));
    EXPECT_EQ(Command("prop-alarm-set 10 1 1 " + win + "\\\\\\"), "set");
    EXPECT_EQ(Command("prop-alarm-save"), "pressed");
    EXPECT_EQ(CloseBox("修改配置成功"), "closed 修改配置成功");
    EXPECT_TRUE(fs::is_directory(folder));
    const std::string ini = ConfigText();
    EXPECT_NE(ini.find("AlarmRecPath=" + win + "\\\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AlarmDuration=10"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AlarmRecord=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AlarmTamblinWindow=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AlarmSound=0"), std::string::npos) << ini;
    EXPECT_TRUE(Stop(pid));

    // The next client reads them back into the frame's settings.
    pid = StartLoggedIn();
    EXPECT_EQ(Command("page 31"), "shown 0");
    EXPECT_EQ(Command("prop-alarm-show"), "10 1 1 0 " + win + "\\");
    EXPECT_TRUE(Stop(pid));
}

}  // namespace
