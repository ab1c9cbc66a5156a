// The built KDXManager's frame against a started KDXServer: an alarm of a
// kdx-doorsim station (its web side) whose video is GStreamer's RTSP server
// reaches the program, which opens an alarm pop-up playing the station,
// writes the alarm recording and rings the bell into SDL's disk audio file;
// the operation log page lists the server's log rows; the local preview
// settings are saved; the idle lock after the configured minute asks for a
// new login, as does the server's restart; a signal saves the frame's state.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "manager/shell/tests/manager_program.h"
#include "platform/base/tests/test_util.h"
#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace std::chrono_literals;
using managertest::fs::path;

// A 16-bit mono 8 kHz WAV of a 440 Hz tone, one second.
void WriteBell(const path& file) {
    const int rate = 8000, samples = rate;
    std::string data;
    for (int i = 0; i < samples; ++i) {
        const int16_t v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream(file, std::ios::binary)
        << "RIFF" << u32(36 + data.size()) << "WAVEfmt " << u32(16) << u16(1) << u16(1) << u32(rate) << u32(rate * 2)
        << u16(2) << u16(16) << "data" << u32(data.size()) << data;
}

// Whether a raw signed 16-bit file has samples away from silence.
bool HasSound(const path& file) {
    std::ifstream in(file, std::ios::binary);
    int16_t v = 0;
    while (in.read(reinterpret_cast<char*>(&v), 2))
        if (std::abs(v) > 1000) return true;
    return false;
}

// The RGB pixels of a PNG through ffmpeg.
std::string RgbOf(const path& png, int* width, int* height) {
    std::istringstream size(
        runCapture("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + png.string()));
    char comma = 0;
    size >> *width >> comma >> *height;
    return runCapture("ffmpeg -v error -i " + png.string() + " -f rawvideo -pix_fmt rgb24 -");
}

path FindOne(const path& root, const std::string& ext) {
    std::error_code ec;
    for (const auto& e : managertest::fs::recursive_directory_iterator(root, ec))
        if (e.path().extension() == ext && e.file_size() > 0) return e.path();
    return {};
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): each
// test's device is its own, found by the id the server gave it and removed
// at the end.
class ManagerFrameProgram : public managertest::ManagerProgram {
protected:
    void TearDown() override {
        ManagerProgram::TearDown();
        ASSERT_TRUE(AdminSession()) << server_.Log();
        for (const char* name : {"Gate", "Far gate"}) {
            const std::string id = DeviceIdOf(name);
            if (!id.empty()) {
                EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + id + "}"), "res"), "ok");
            }
        }
    }
    void AppendConfig(const std::string& text) { std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << text; }
    std::string Config() const { return ConfigText(); }
};

TEST_F(ManagerFrameProgram, StationAlarmPopsUpRecordsAndRings) {
    sockwire_test::Process rtsp;
    ASSERT_TRUE(
        rtsp.Start({sockwire_test::Python(), kdx_test::SourceDir() + "/manager/devices/tests/station_rtsp.py"}));
    std::string line;
    ASSERT_TRUE(rtsp.WaitFor("READY ", 20000, &line)) << rtsp.Output();
    const int rtspPort = std::atoi(line.substr(line.find("READY ") + 6).c_str());
    // The station's web side on 127.0.0.1, where the RTSP server listens too.
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=H,addr=127.0.0.1,webuser=admin,webpassword=webpass"}));
    const int http = sim.StationPorts("H").http;
    ASSERT_GT(http, 0);
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"Gate","type":1795,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"door-pass",)"
           R"("web_user":"admin","web_password":"webpass","rtspport":)" +
               std::to_string(rtspPort) + R"(,"webport":)" + std::to_string(http) + R"(,"https":0}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    const std::string id = DeviceIdOf("Gate");

    managertest::fs::create_directories(home_ / "Sound");
    WriteBell(home_ / "Sound" / "Bell.wav");
    const path audio = home_ / "audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    WriteAutoLogin();
    AppendConfig("[LocalCfg]\r\nAlarmRecord=1\r\nAlarmTamblinWindow=1\r\nAlarmDuration=4\r\nAlarmRecPath=" +
                 (home_ / "alarms").string() + "/\r\n");
    EnableCommands();
    const pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    ASSERT_TRUE(WaitLog("Device event: device " + id + ", wParam 0x0100000C")) << Log() << server_.Log();

    // Station event type 2 is the server's alarm type 1 (kind 6: tamper).
    ASSERT_EQ(sim.Command(R"(ws H {"avsRsp":"kdxEventReport","avs_data":{"type":"2"}})"), "ok 1");
    ASSERT_TRUE(WaitLog("Alarm pop-up 0 shows device " + id)) << Log();
    ASSERT_TRUE(WaitLog("Alarm record of device " + id + " (kind 6, 4 s): started")) << Log();
    EXPECT_EQ(Command("frame-alarm-pops").substr(0, id.size() + 21), id + ":shown:playing:Gate 0");

    // The same alarm again within five seconds is dropped: no second pop-up or recording.
    ASSERT_EQ(sim.Command(R"(ws H {"avsRsp":"kdxEventReport","avs_data":{"type":"2"}})"), "ok 1");
    ASSERT_TRUE(WaitLog("Device event: device " + id + ", wParam 0x00010000, lParam 0"));

    // The pop-up shows the SMPTE bars: white-ish left bar, blue-ish right one in the top band.
    const path png = home_ / "pop.png";
    bool bars = false;
    for (int attempt = 0; attempt < 40 && !bars; ++attempt) {
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(Command("frame-alarm-pop-dump 0 " + png.string()), "written");
        int w = 0, h = 0;
        const std::string rgb = RgbOf(png, &w, &h);
        if (w <= 0 || h <= 0 || rgb.size() < size_t(w) * h * 3) continue;
        auto px = [&](int x, int y) {
            const size_t at = (size_t(y) * w + x) * 3;
            return std::array<int, 3>{uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
        };
        // Column 1 of 7 (grey-white), column 3 (cyan: little red), column 6 (blue: little green).
        const auto white = px(w / 14, h / 3), cyan = px(5 * w / 14, h / 3), blue = px(13 * w / 14, h / 3);
        bars = white[0] > 150 && white[1] > 150 && white[2] > 150 && cyan[0] < 80 && cyan[1] > 150 && blue[1] < 80 &&
               blue[2] > 150;
    }
    EXPECT_TRUE(bars) << "the pop-up shows no colour bars: " << png;

    // The recording: an H.264 file with frames.
    path avi;
    ASSERT_TRUE(servertest::WaitFor([&] { return !(avi = FindOne(home_ / "alarms", ".avi")).empty(); }, 30s)) << Log();
    // Written for the alarm duration (4 s) and a second more.
    std::string codec;
    int frames = 0;
    servertest::WaitFor(
        [&] {
            std::istringstream probe(
                runCapture("ffprobe -v error -count_frames -select_streams v -show_entries "
                           "stream=codec_name,nb_read_frames -of csv=p=0 '" +
                           avi.string() + "'"));
            codec.clear();
            frames = 0;
            std::getline(probe, codec, ',');
            probe >> frames;
            return codec == "h264" && frames > 0;
        },
        30s);
    EXPECT_EQ(codec, "h264") << avi;
    EXPECT_GT(frames, 0);
    EXPECT_NE(avi.filename().string().find("TAMPER"), std::string::npos) << avi;

    // The bell rings into the disk driver's file until the pop-up is dismissed.
    EXPECT_TRUE(servertest::WaitFor([&] { return HasSound(audio); }, 30s)) << Log();
    EXPECT_EQ(Command("frame-alarm-sound"), "playing Bell.wav");
    EXPECT_EQ(Command("frame-alarm-pop-close 0"), "closed");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-alarm-sound") == "playing "; }, 10s));
    EXPECT_EQ(Count("Alarm pop-up"), 1u);
    EXPECT_TRUE(Stop(pid));
}

TEST_F(ManagerFrameProgram, OperationLogLocalPreviewIdleLockReloginAndStateAtTheEnd) {
    const std::string added = admin_->Command(
        0,
        R"({"list":[{"name":"Far gate","type":1795,"addr":"127.0.0.1","web_password":"w","rtspport":9,"webport":9}]})");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    WriteAutoLogin();
    AppendConfig("[Login]\r\nLock=1\r\n");
    EnableCommands();
    const pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();

    // Page 10: today's operation log, in time order, oper1's login among the rows.
    EXPECT_EQ(Command("page 10"), "shown 0");
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
    EXPECT_EQ(Command(std::string("frame-oplog-query ") + today + " " + today), "posted");
    ASSERT_TRUE(servertest::WaitFor([&] { return std::atoi(Command("frame-oplog-rows").c_str()) >= 2; }, 20s));
    const int rows = std::atoi(Command("frame-oplog-rows").c_str());
    bool login = false;
    std::string previous;
    for (int i = 0; i < rows; ++i) {
        const std::string row = Command("frame-oplog-rows " + std::to_string(i));
        login = login || (row.find("| oper1 | 登录") != std::string::npos);
        const std::string when = row.substr(row.find(" | ") + 3, 19);
        EXPECT_LE(previous, when) << row;
        previous = when;
    }
    EXPECT_TRUE(login);
    // A range that ends before it starts, and a day whose window closes before it opens.
    EXPECT_EQ(Command("frame-oplog-query 20250102 20250101"), "posted");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-box") == "日期设置有错"; }, 20s));
    EXPECT_EQ(Command(std::string("frame-oplog-query ") + today + " " + today + " 080000 075900"), "posted");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-box") == "时间设置有误"; }, 20s));

    // Page 7: the local preview settings saved into the block and the file.
    EXPECT_EQ(Command("page 7"), "shown 0");
    const path snaps = home_ / "snaps";
    EXPECT_EQ(Command("frame-localcfg-save 9 " + snaps.string()), "posted");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-box") == "修改配置成功"; }, 20s));
    EXPECT_EQ(Command("frame-localcfg"), "limit 9 folder " + snaps.string());
    EXPECT_TRUE(managertest::fs::is_directory(snaps));
    EXPECT_NE(Config().find("PriStreamGridLimit=9"), std::string::npos) << Config();
    EXPECT_EQ(Command("frame-localcfg-save 4"), "posted");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-box") == "无效的路径名"; }, 20s));
    EXPECT_EQ(Command("frame-localcfg"), "limit 9 folder " + snaps.string()) << "a refused save changes nothing";

    // The idle lock: one minute of 6-second ticks, the ticks shortened.
    EXPECT_NE(Command("frame-state").find(" lock 1 relogging 0 visible 1"), std::string::npos);
    EXPECT_EQ(Command("frame-idle-tick 50"), "tick 50");
    ASSERT_TRUE(WaitLog("Idle lock after 66000 ms without the mouse", 30s)) << Log();
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-box") == "操作超时，需要重新登录"; }, 20s));
    ASSERT_TRUE(WaitLog("Re-login requested")) << Log();
    // What the own-account page holds when the re-login asks: emptied, its four fields.
    EXPECT_EQ(Command("acct-own-fields a1 b2 c3"), "oper1|a1|b2|c3");
    EXPECT_TRUE(servertest::WaitFor([&] { return Command("frame-click 1003") == "clicked"; }, 20s));
    ASSERT_TRUE(WaitLog("Re-login done")) << Log();
    EXPECT_EQ(Command("acct-own-fields"), "|||");
    // (one answer read once: the idle time it starts with changes between two)
    const std::string state = Command("frame-state");
    EXPECT_EQ(state.substr(state.find("relogging")), "relogging 0 visible 1") << state;
    EXPECT_EQ(Command("frame-idle-tick 6000"), "tick 6000");

    // The server restarts: the subscription's lost link asks for a new login,
    // saying why (the link was lost, or the new server knows no such session).
    ASSERT_EQ(server_.Stop(), 0);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    ASSERT_TRUE(servertest::WaitFor([&] { return Count("Re-login requested") == 2; }, 60s)) << Log();
    std::string why;
    ASSERT_TRUE(servertest::WaitFor([&] { return (why = Command("frame-box")) != "no box"; }, 30s)) << Log();
    EXPECT_FALSE(why.empty()) << "the box says why";
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            Command("frame-click 1003");
            return Count("Re-login done") == 2;
        },
        60s))
        << Log();
    // The re-login emptied the device map; the next refresh fills it again.
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            const std::string log = Log();
            return log.find("Device list: 1 devices", log.rfind("Re-login done")) != std::string::npos;
        },
        120s))
        << Log();

    // A signal ends the client in order with the frame's state in config.ini.
    EXPECT_TRUE(Stop(pid));
    const std::string config = Config();
    EXPECT_NE(config.find("Layout0="), std::string::npos) << config;
    EXPECT_NE(config.find("[Device 1]"), std::string::npos) << config;
    EXPECT_NE(config.find("ID=" + DeviceIdOf("Far gate")), std::string::npos) << config;
    EXPECT_NE(config.find("device tree=1"), std::string::npos) << config;
    EXPECT_NE(Log().find("System Exit"), std::string::npos);
}

}  // namespace
