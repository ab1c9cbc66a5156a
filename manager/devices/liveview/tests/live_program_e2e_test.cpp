// The live view through the built KDXManager: a door station added on the
// KDXServer reaches the client's device list, the tree's show-live request
// plays it in the first free player (station_rtsp.py --talk-out: GStreamer's
// ONVIF RTSP server with the station's two streams and an audio back
// channel), and the dumped window shows the colour bars in the player's rectangle. The grid size switches
// main and sub stream by the grid limit; the bar's snapshot writes a JPEG of
// the main stream's size, the record button an H.264 recording, the audio
// button plays the station's sound into SDL's disk driver and the talk
// button sends the microphone (SDL's disk input) over the back channel. The
// layout is kept in config.ini at close and comes back at the next start.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "manager/devices/liveview/tests/live_test_files.h"
#include "manager/shell/tests/manager_program.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "platform/base/tests/test_util.h"
#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using managertest::ManagerProgram;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint32_t kStationType = 0x703;  // a model-7 door station (kind 3)

// The seven bars of the upper two thirds of videotestsrc's SMPTE picture.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kBars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};

struct Picture {
    int x = 0, y = 0, w = 0, h = 0;
};

Picture ParseWhere(const std::string& answer) {
    Picture p;
    std::istringstream(answer) >> p.x >> p.y >> p.w >> p.h;
    return p;
}

// Whether the PNG shows the bars inside the picture rectangle; `why` says
// what was seen where it differs.
bool ShowsBars(const fs::path& png, const Picture& at, std::string* why) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        *why = "unreadable png";
        return false;
    }
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    bool ok = at.w > 14 && at.h > 6;
    for (int i = 0; ok && i < 7; ++i) {
        const int x = at.x + at.w * (2 * i + 1) / 14, y = at.y + at.h / 3;
        if (x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) {
            ok = false;
            break;
        }
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        if (std::abs(r - kBars[i].r) > 48 || std::abs(g - kBars[i].g) > 48 || std::abs(b - kBars[i].b) > 48) {
            ok = false;
            *why = "bar " + std::to_string(i) + " at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                   std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
        }
    }
    cairo_surface_destroy(s);
    return ok;
}

using livetest::FindOne;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 16-bit samples that are not all (nearly) silent.
bool HasSound(const std::string& raw) {
    size_t loud = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
        if (std::abs(v) > 1000) ++loud;
    }
    return loud > raw.size() / 20;
}

class LiveProgram : public ManagerProgram {
protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        talkOut_ = home_ / "talk.alaw";
        ASSERT_TRUE(
            station_.Start({sockwire_test::Python(), kdx_test::SourceDir() + "/manager/devices/tests/station_rtsp.py",
                            "--talk-out", talkOut_.string()}));
        std::string line;
        ASSERT_TRUE(station_.WaitFor("READY ", 20000, &line)) << station_.Output();
        port_ = std::atoi(line.substr(line.find("READY ") + 6).c_str());

        // The microphone: a 440 Hz tone at 8 kHz for a minute; the speaker: a file.
        {
            std::ofstream mic(home_ / "mic.raw", std::ios::binary);
            for (int i = 0; i < 8000 * 60; ++i) {
                const int16_t v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 8000.0));
                mic.write(reinterpret_cast<const char*>(&v), 2);
            }
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (home_ / "speaker.raw").c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", (home_ / "mic.raw").c_str(), 1);

        WriteAutoLogin();
        std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
            << "[UpdateChannel]\r\nSleepTime=1\r\n[LocalCfg]\r\nPriStreamGridLimit=4\r\nSnapshotPath="
            << (home_ / "snap").string() << "\r\nAlarmRecPath=" << (home_ / "rec").string() << "/\r\n";
        const std::string added = admin_->Command(
            0, R"({"list":[{"name":"Gate","type":)" + std::to_string(kStationType) +
                   R"(,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"door-pass",)"
                   R"("web_user":"admin","web_password":"door-pass","rtspport":)" +
                   std::to_string(port_) + R"(,"webport":)" + std::to_string(port_) + R"(,"https":0}]})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    }
    void TearDown() override {
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIOFILEIN");
        ManagerProgram::TearDown();
    }

    // Polls live-state until it matches.
    bool WaitState(const std::string& pattern, std::string* last, std::chrono::seconds limit = 60s) {
        const std::regex re(pattern);
        return servertest::WaitFor(
            [&] {
                *last = Command("live-state 10");
                return std::regex_search(*last, re);
            },
            limit);
    }

    // Dumps the window holding the pane until the picture shows the bars.
    bool WaitBars(std::string* why) {
        const fs::path png = home_ / "live.png";
        return servertest::WaitFor(
            [&] {
                const Picture at = ParseWhere(Command("live-where"));
                return Command("live-dump " + png.string()) == "written" && ShowsBars(png, at, why);
            },
            30s);
    }

    sockwire_test::Process station_;
    int port_ = 0;
    fs::path talkOut_;
};

TEST_F(LiveProgram, StationPlaysSwitchesStreamsSnapsRecordsListensAndKeepsTheLayout) {
    EnableCommands();
    pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();

    // The tree's double click: the first free player of the stored four.
    EXPECT_EQ(Command("live-show 10"), "position 0");
    std::string state;
    ASSERT_TRUE(WaitState("viewing 1 stream 0 state 1 .*windows 4", &state)) << state << Log();
    std::string why;
    EXPECT_TRUE(WaitBars(&why)) << why;
    // Shown already: a second request changes nothing.
    EXPECT_EQ(Command("live-show 10"), "position 0");

    // Full screen puts the pane into the pop-up window over the screen (the
    // picture moves within its top window: no tree beside it) and back.
    const std::string inFrame = Command("live-where");
    EXPECT_EQ(Command("live-fullscreen"), "full 1");
    EXPECT_TRUE(WaitBars(&why)) << "full screen: " << why;
    EXPECT_NE(Command("live-where"), inFrame);
    EXPECT_EQ(Command("live-fullscreen"), "full 0");
    EXPECT_TRUE(WaitBars(&why)) << "back in the tab: " << why;
    EXPECT_EQ(Command("live-where"), inFrame);

    // Nine windows are over the grid limit: the sub stream; one window: the main stream again.
    EXPECT_EQ(Command("live-layout 9"), "windows 9");
    EXPECT_TRUE(WaitState("viewing 1 stream 1 state 1 ", &state)) << state;
    EXPECT_TRUE(WaitBars(&why)) << why;
    EXPECT_EQ(Command("live-layout 1"), "windows 1");
    EXPECT_TRUE(WaitState("viewing 1 stream 0 state 1 ", &state)) << state;
    // The stream menu asks for the sub stream whatever the grid.
    EXPECT_EQ(Command("live-stream 1"), "stream 1");
    EXPECT_TRUE(WaitState("viewing 1 stream 1 state 1 ", &state)) << state;
    EXPECT_EQ(Command("live-stream 0"), "stream 0");
    ASSERT_TRUE(WaitState("viewing 1 stream 0 state 1 ", &state)) << state;

    // The context menu of a playing station: start video gone, its stream and grid size checked.
    const std::string menu = Command("live-menu");
    EXPECT_NE(menu.find("[33067c 33068 33069]"), std::string::npos) << menu;
    EXPECT_NE(menu.find("32919c"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("33025"), std::string::npos) << menu;

    // Snapshot from the bar: a JPEG of the main stream's size in the dated folder.
    EXPECT_EQ(Command("live-button snapshot").rfind("folder " + (home_ / "snap").string() + "/", 0), 0u);
    fs::path jpeg;
    ASSERT_TRUE(servertest::WaitFor([&] { return !(jpeg = FindOne(home_ / "snap", ".jpg")).empty(); }, 20s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(
        runCapture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + jpeg.string() + "'"),
        "mjpeg,640,480\n");

    // Recording: started and stopped by the record button's action.
    const std::string started = Command("live-record");
    EXPECT_EQ(started.rfind("recording 1 " + (home_ / "rec").string() + "/", 0), 0u) << started;
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Command("live-record").rfind("recording 0", 0), 0u);
    fs::path rec;
    ASSERT_TRUE(servertest::WaitFor([&] { return !(rec = FindOne(home_ / "rec", ".h264")).empty(); }, 20s))
        << runCapture("find " + home_.string());
    // The device list gives every station channel 1.
    EXPECT_EQ(rec.filename().string().rfind("Gate(127.0.0.1_" + std::to_string(port_) + ")_1__", 0), 0u) << rec;
    const std::string probe =
        runCapture("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 '" +
                   rec.string() + "'");
    EXPECT_EQ(probe.rfind("h264,", 0), 0u) << probe;
    EXPECT_GT(std::atoi(probe.substr(probe.find(',') + 1).c_str()), 0) << probe;

    // Audio on: the station's tone reaches the speaker file.
    EXPECT_TRUE(std::regex_search(Command("live-button audio"), std::regex("audio 1 .*buttons 10")));
    const size_t before = fs::exists(home_ / "speaker.raw") ? fs::file_size(home_ / "speaker.raw") : 0;
    EXPECT_TRUE(servertest::WaitFor(
        [&] {
            const std::string all = Bytes(home_ / "speaker.raw");
            return all.size() > before + 16000 && HasSound(all.substr(before));
        },
        30s));

    // Sound off again (talk has its own test).
    EXPECT_TRUE(std::regex_search(Command("live-button audio"), std::regex("audio 0 ")));
    EXPECT_TRUE(WaitState("audio 0 talk 0 .*buttons 00", &state)) << state;

    // The station leaves the server's list: its view stops and the player forgets it.
    EXPECT_EQ(Command("live-layout 9"), "windows 9");
    const std::string removed = admin_->Command(2, R"({"id":10})");
    ASSERT_EQ(e2e::TestOperator::Member(removed, "res"), "ok") << removed;
    ASSERT_TRUE(WaitLog("Device 10 left the list")) << Log();
    const std::string emptied = Command("live-menu");
    EXPECT_NE(emptied.find("32907g"), std::string::npos) << emptied;
    EXPECT_EQ(emptied.find("33025"), std::string::npos) << emptied;

    // The station's password stays out of the client's and the media library's logs.
    EXPECT_EQ(Log().find("door-pass"), std::string::npos);
    EXPECT_EQ(Bytes(home_ / "Log" / "net_client.log").find("door-pass"), std::string::npos);

    // The layout is kept at close and restored at the next start.
    EXPECT_TRUE(Stop(pid));
    EXPECT_NE(ConfigText().find("Layout0=9"), std::string::npos) << ConfigText();
    pid = StartLoggedIn();
    EXPECT_NE(Command("live-menu").find("32927c"), std::string::npos);
    EXPECT_TRUE(Stop(pid));
}

// Whether the process holds the file open (SDL's disk driver keeps the
// microphone's file open exactly while a capture device is open).
bool HoldsOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == file) return true;
    return false;
}

// The dominant frequency of 8 kHz samples from their zero crossings.
double Frequency(const std::vector<int16_t>& pcm) {
    size_t crossings = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++crossings;
    return pcm.empty() ? 0 : crossings / 2.0 / (pcm.size() / 8000.0);
}

// Talk from the player's button: the wave capture (SDL's disk input) feeds
// the back channel, the station decodes the microphone's tone, and talk off
// closes the capture and stops the stream.
TEST_F(LiveProgram, TalkSendsTheMicrophoneOverTheBackChannel) {
    EnableCommands();
    const pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    EXPECT_EQ(Command("live-show 10"), "position 0");
    std::string state;
    ASSERT_TRUE(WaitState("viewing 1 stream 0 state 1 ", &state)) << state << Log();
    EXPECT_TRUE(std::regex_search(Command("live-button audio"), std::regex("audio 1 .*buttons 10")));
    EXPECT_FALSE(HoldsOpen(pid, home_ / "mic.raw")) << "capturing before talk";

    // Talk on: the microphone's tone reaches the station's back channel.
    EXPECT_TRUE(std::regex_search(Command("live-button talk"), std::regex("talk 1 .*buttons 11")));
    EXPECT_TRUE(servertest::WaitFor([&] { return fs::exists(talkOut_) && fs::file_size(talkOut_) > 16000; }, 40s))
        << (fs::exists(talkOut_) ? fs::file_size(talkOut_) : 0) << " bytes; " << station_.Output()
        << Bytes(home_ / "Log" / "net_client.log");
    EXPECT_TRUE(HoldsOpen(pid, home_ / "mic.raw")) << "talk without the wave capture";
    const fs::path pcm = home_ / "talk.pcm";
    ASSERT_TRUE(
        nctest::Ffmpeg("-f alaw -ar 8000 -ac 1 -i '" + talkOut_.string() + "' -f s16le '" + pcm.string() + "'"));
    const std::vector<int16_t> tone = nctest::Samples(nctest::ReadBytes(pcm));
    EXPECT_TRUE(HasSound(Bytes(pcm)));
    EXPECT_NEAR(Frequency(tone), 440, 25);

    // Talk off takes the sound it brought along with it, closes the capture
    // and ends the stream to the station.
    EXPECT_TRUE(std::regex_search(Command("live-button talk"), std::regex("talk 0 ")));
    EXPECT_TRUE(WaitState("audio 0 talk 0 .*buttons 00", &state)) << state;
    EXPECT_TRUE(servertest::WaitFor([&] { return !HoldsOpen(pid, home_ / "mic.raw"); }, 5s)) << "still capturing";
    std::this_thread::sleep_for(1s);
    const auto sent = fs::file_size(talkOut_);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(fs::file_size(talkOut_), sent) << "still talking";
    EXPECT_EQ(Bytes(home_ / "Log" / "net_client.log").find("door-pass"), std::string::npos);
    EXPECT_TRUE(Stop(pid));
}

}  // namespace
