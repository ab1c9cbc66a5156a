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
// A station on the devices' own UDP stream (transport 2) plays its A-law
// tone at the tone's frequency.
#include <arpa/inet.h>
#include <cairo.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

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

// A suite shares one server (ManagerProgram::SetUpTestSuite): each test's
// station is a device of its own, removed at the tear-down, and is found by
// the id the server gave it.
class LiveProgram : public ManagerProgram {
protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        talkOut_ = home_ / "talk.alaw";
        std::vector<std::string> args = {sockwire_test::Python(),
                                         kdx_test::SourceDir() + "/manager/devices/tests/station_rtsp.py", "--talk-out",
                                         talkOut_.string()};
        args.insert(args.end(), stationArgs_.begin(), stationArgs_.end());
        ASSERT_TRUE(station_.Start(args));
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
        id_ = DeviceIdOf("Gate");
    }
    void TearDown() override {
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIOFILEIN");
        ManagerProgram::TearDown();
        if (!DeviceIdOf("Gate").empty()) {
            EXPECT_EQ(e2e::TestOperator::Member(admin_->Command(2, R"({"id":)" + id_ + "}"), "res"), "ok");
        }
    }

    // Polls live-state until it matches.
    bool WaitState(const std::string& pattern, std::string* last, std::chrono::seconds limit = 60s) {
        const std::regex re(pattern);
        return servertest::WaitFor(
            [&] {
                *last = Command("live-state " + id_);
                return std::regex_search(*last, re);
            },
            limit);
    }

    // Starts the client logged in and views the station in the first player.
    pid_t StartViewing() {
        EnableCommands();
        const pid_t pid = StartLoggedIn();
        EXPECT_TRUE(WaitLog("Device list: 1 devices")) << Log();
        EXPECT_EQ(Command("live-show " + id_), "position 0");
        std::string state;
        EXPECT_TRUE(WaitState("viewing 1 stream 0 state 1 ", &state)) << state << Log();
        return pid;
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
    std::vector<std::string> stationArgs_;  // more options of the station script
    int port_ = 0;
    fs::path talkOut_;
    std::string id_;  // the station's device id
};

TEST_F(LiveProgram, StationPlaysSwitchesStreamsSnapsRecordsListensAndKeepsTheLayout) {
    EnableCommands();
    pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();

    // The tree's double click: the first free player of the stored four.
    EXPECT_EQ(Command("live-show " + id_), "position 0");
    std::string state;
    ASSERT_TRUE(WaitState("viewing 1 stream 0 state 1 .*windows 4", &state)) << state << Log();
    std::string why;
    EXPECT_TRUE(WaitBars(&why)) << why;
    // Shown already: a second request changes nothing.
    EXPECT_EQ(Command("live-show " + id_), "position 0");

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
    const std::string removed = admin_->Command(2, R"({"id":)" + id_ + "}");
    ASSERT_EQ(e2e::TestOperator::Member(removed, "res"), "ok") << removed;
    ASSERT_TRUE(WaitLog("Device " + id_ + " left the list")) << Log();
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

// A station whose H.264 has B-frames (sent in decoding order, so their
// times step back): the record button's recording holds every picture.
class LiveProgramBFrames : public LiveProgram {
protected:
    void SetUp() override {
        stationArgs_ = {"--bframes", "3"};
        LiveProgram::SetUp();
    }
};

TEST_F(LiveProgramBFrames, RecordingKeepsEveryPicture) {
    const pid_t pid = StartViewing();
    if (HasFailure()) return;
    std::string state;
    const std::string started = Command("live-record");
    EXPECT_EQ(started.rfind("recording 1 ", 0), 0u) << started;
    std::this_thread::sleep_for(4s);
    // Still recording: no time jump ended it.
    EXPECT_TRUE(WaitState("recording 1 ", &state, 1s)) << state;
    EXPECT_EQ(Command("live-record").rfind("recording 0", 0), 0u);
    fs::path rec;
    ASSERT_TRUE(servertest::WaitFor([&] { return !(rec = FindOne(home_ / "rec", ".h264")).empty(); }, 20s));
    std::this_thread::sleep_for(300ms);
    // About 4 s at 25 pictures a second from the first key frame on (two
    // pictures when the first B-frame ended the recording).
    const std::string probe = runCapture(
        "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + rec.string() + "'");
    EXPECT_GE(std::atoi(probe.c_str()), 50) << probe;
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
    const pid_t pid = StartViewing();
    if (HasFailure()) return;
    std::string state;
    EXPECT_TRUE(std::regex_search(Command("live-button audio"), std::regex("audio 1 .*buttons 10")));
    EXPECT_FALSE(HoldsOpen(pid, home_ / "mic.raw")) << "capturing before talk";

    // Talk on: the microphone's tone reaches the station's back channel.
    EXPECT_TRUE(std::regex_search(Command("live-button talk"), std::regex("talk 1 .*buttons 11")));
    EXPECT_TRUE(servertest::WaitFor([&] { return fs::exists(talkOut_) && fs::file_size(talkOut_) > 16000; }, 40s))
        << (fs::exists(talkOut_) ? fs::file_size(talkOut_) : 0) << " bytes; " << station_.Output()
        << Bytes(home_ / "Log" / "net_client.log");
    EXPECT_TRUE(HoldsOpen(pid, home_ / "mic.raw")) << "talk without the wave capture";
    // A talk the station took is not said to have failed, and stays on.
    EXPECT_EQ(Command("box-text"), "no box");
    EXPECT_TRUE(std::regex_search(Command("live-state " + id_), std::regex("talk 1 .*buttons 11")))
        << Command("live-state " + id_);
    EXPECT_EQ(Log().find("did not start"), std::string::npos) << Log();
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

// ---- the devices' own UDP stream ----------------------------------------------------

// A station that sends its stream as the devices' datagrams (a 68-byte
// big-endian header, then the payload) from 127.0.0.1 to the client's port
// equal to its own: an H.264 clip in NAL units (parameter sets and IDR
// pictures marked as stream starts) at 25 pictures a second and a 440 Hz
// G.711 A-law tone in 20 ms payloads, over and over until stopped.
class UdpStation {
public:
    UdpStation(int port, const fs::path& dir) : port_(port) {
        const fs::path clip = dir / "udp.h264", tone = dir / "udp.alaw";
        ok_ = nctest::Ffmpeg(
                  "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 "
                  "-bf 0 -g 25 -x264-params repeat-headers=1 -bsf:v h264_metadata=aud=insert " +
                  clip.string()) &&
              nctest::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:d=2 -ac 1 -f alaw " + tone.string());
        const std::vector<uint8_t> es = nctest::ReadBytes(clip);
        pictures_ = nctest::AccessUnits(es, false);
        tone_ = nctest::ReadBytes(tone);
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~UdpStation() {
        Stop();
        close(fd_);
    }
    bool Ready() const { return ok_ && !pictures_.empty() && tone_.size() >= 160 && fd_ >= 0; }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Send(uint8_t media, uint8_t type, uint8_t position, const uint8_t* payload, size_t n) {
        std::vector<uint8_t> d(68, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        put32(4, 1);  // stream id
        put32(12, ++seq_);
        d[16] = media;
        d[17] = 96;  // H.264
        d[18] = type;
        d[19] = position;
        d[21] = 1;
        d[22] = 1;  // G.711 A-law
        put32(24, uint32_t(n));
        put32(28, 320);
        put32(32, 240);
        put32(36, 25);
        put32(40, 512);
        d.insert(d.end(), payload, payload + n);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One picture: its NAL units without start codes, up to 1000 bytes a datagram.
    void SendPicture(const std::vector<uint8_t>& au) {
        const std::vector<size_t> starts = nctest::NalStarts(au);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t begin = starts[k] + (au[starts[k] + 2] == 0 ? 4 : 3);
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : au.size();
            const int nal = au[begin] & 31;
            const uint8_t type = (nal == 7 || nal == 8 || nal == 5) ? 7 : 1;
            for (size_t at = begin; at < end; at += 1000) {
                const bool first = at == begin, last = at + 1000 >= end;
                Send(0, type,
                     first && last ? 0
                     : first       ? 1
                     : last        ? 3
                                   : 2,
                     au.data() + at, std::min<size_t>(1000, end - at));
            }
        }
    }
    void Run() {
        size_t picture = 0, sound = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            SendPicture(pictures_[picture]);
            picture = (picture + 1) % pictures_.size();
            for (int i = 0; i < 2; ++i) {
                Send(1, 1, 0, tone_.data() + sound, 160);
                sound = sound + 320 <= tone_.size() ? sound + 160 : 0;
            }
            next += 40ms;
            std::this_thread::sleep_until(next);
        }
    }

    int port_;
    int fd_ = -1;
    bool ok_ = false;
    uint32_t seq_ = 0;
    std::vector<std::vector<uint8_t>> pictures_;
    std::vector<uint8_t> tone_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class UdpStationProgram : public ManagerProgram {
protected:
    void TearDown() override {
        unsetenv("SDL_DISKAUDIOFILE");
        ManagerProgram::TearDown();
    }
};

// The station's protocol set to the devices' UDP stream in the server's list:
// the client's player receives it, and the audio button plays the station's
// 440 Hz tone at 440 Hz (the tone decoded once, by the player).
TEST_F(UdpStationProgram, StationSoundPlaysAtItsFrequency) {
    const int port = nctest::FreeUdpPort();
    UdpStation station(port, home_);
    ASSERT_TRUE(station.Ready());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (home_ / "speaker.raw").c_str(), 1);
    WriteAutoLogin();
    std::ofstream(home_ / "Data" / "config.ini", std::ios::app) << "[UpdateChannel]\r\nSleepTime=1\r\n";
    const std::string fields = R"("name":"Gate","type":)" + std::to_string(kStationType) +
                               R"(,"addr":"127.0.0.1","rtsp_user":"admin","rtsp_password":"door-pass",)"
                               R"("web_user":"admin","web_password":"door-pass","rtspport":)" +
                               std::to_string(port) + R"(,"webport":)" + std::to_string(port) + R"(,"https":0)";
    const std::string added = admin_->Command(0, R"({"list":[{)" + fields + "}]}");
    ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
    const std::string changed = admin_->Command(1, R"({"id":10,"protocol":2,)" + fields + "}");
    ASSERT_EQ(e2e::TestOperator::Member(changed, "res"), "ok") << changed;

    EnableCommands();
    const pid_t pid = StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    station.Start();
    EXPECT_EQ(Command("live-show 10"), "position 0");
    const std::regex streaming("viewing 1 stream 0 state 1 ");
    std::string state;
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            state = Command("live-state 10");
            return std::regex_search(state, streaming);
        },
        60s))
        << state << Log();

    EXPECT_TRUE(std::regex_search(Command("live-button audio"), std::regex("audio 1 ")));
    const fs::path speaker = home_ / "speaker.raw";
    const size_t before = fs::exists(speaker) ? fs::file_size(speaker) : 0;
    ASSERT_TRUE(
        servertest::WaitFor([&] { return fs::exists(speaker) && fs::file_size(speaker) > before + 48000; }, 30s))
        << Bytes(home_ / "Log" / "net_client.log");
    station.Stop();
    const std::string all = Bytes(speaker);
    const nctest::PlayedTone tone =
        nctest::ToneOf(nctest::Samples(std::vector<uint8_t>(all.begin() + long(before), all.end())));
    EXPECT_GE(tone.samples, 8000u);
    EXPECT_NEAR(tone.frequency, 440, 25);
    EXPECT_TRUE(Stop(pid));
}

}  // namespace
