// The device object against real peers: a door station's two RTSP streams
// from GStreamer's RTSP server (station_rtsp.py) shown in a headless window
// through the loaded media library, with the stream switched, a snapshot,
// audio and talk, a recording and an alarm recording checked with ffprobe,
// and the library's notifications arriving at the main window as
// WM_DEVICE_EVENT; a relayed device whose session goes to the server's
// address (a listener standing in for the relay records what arrives); the
// keep-door-open command taken by the kdx-doorsim program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "manager/devices/CEGDevice.h"
#include "log/LogQueue.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/headless.h"
#include "socket/tests/TestSupport.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/support/TestPaths.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool audioOnDisk = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    return true;
}();

constexpr uint32_t kId = 120;
constexpr COLORREF kPaint = RGB(250, 5, 250);

// GStreamer's RTSP server with the station's main (640x480) and sub
// (320x240) stream paths.
class StationPeer {
public:
    StationPeer() {
        if (!proc_.Start({sockwire_test::Python(), kdx_test::TestDir() + "/station_rtsp.py"})) return;
        std::string line;
        if (proc_.WaitFor("READY ", 20000, &line)) port_ = std::atoi(line.substr(line.find("READY ") + 6).c_str());
    }
    int Port() const { return port_; }
    std::string Output() { return proc_.Output(); }

private:
    sockwire_test::Process proc_;
    int port_ = 0;
};

std::map<std::string, std::string> Probe(const std::string& args) {
    std::map<std::string, std::string> out;
    std::istringstream in(runCapture("ffprobe -v error " + args + " -of default=noprint_wrappers=1"));
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// The video of a media record file as an elementary stream (the maker
// word, a 28-byte stream block, 12-byte record heads with the payload
// length in bits 12-31, the index trailer); empty when the file is not one.
std::string RecordedVideo(const fs::path& file, int* frames, bool* trailer) {
    const std::vector<uint8_t> b = nctest::ReadBytes(file);
    *frames = 0;
    *trailer = false;
    if (b.size() < 39 || std::memcmp(b.data(), "Velmoracine", 11) != 0) return {};
    std::string video;
    size_t at = 39;
    while (at + 12 <= b.size()) {
        if (std::memcmp(b.data() + at, "BEGININDEX", 10) == 0) {
            *trailer = std::memcmp(b.data() + b.size() - 8, "ENDINDEX", 8) == 0;
            break;
        }
        uint32_t word;
        std::memcpy(&word, b.data() + at, 4);
        const size_t length = word >> 12;
        if (at + 12 + length > b.size()) break;
        if ((word & 3) == 0) {
            video.append(reinterpret_cast<const char*>(b.data() + at + 12), length);
            ++*frames;
        }
        at += 12 + length;
    }
    return video;
}

class DeviceLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new StationPeer();
        ASSERT_EQ(NQNET_Startup(0, 0, &CIDevice::OnDeviceStatus, 0), 1);
        NQNET_SetWaitTime(5, -1, 10);
    }
    static void TearDownTestSuite() {
        NQNET_Cleanup();
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_GT(peer_->Port(), 0) << peer_->Output();
        main_ = uitest::Painted::Create(WS_POPUP, 0, 0, 10, 10);
        view_ = uitest::Painted::Create(WS_POPUP | WS_VISIBLE, 20, 20, 320, 240, nullptr, kPaint);
        uitest::Pump();
        uitest::Painted::Reset();
        g_hMainFrameWnd = main_;
    }
    void TearDown() override {
        g_hMainFrameWnd = nullptr;
        DestroyWindow(view_);
        DestroyWindow(main_);
    }

    // A door station of the model with the two stream paths.
    std::unique_ptr<CEGDevice> Station() const {
        auto d = std::make_unique<CEGDevice>();
        d->SetType(0x703);
        d->SetID(kId);
        d->SetName(L"gate");
        d->SetHost(L"127.0.0.1");
        d->SetRtspPort(uint32_t(peer_->Port()));
        d->SetUser(L"admin");
        d->SetPassword(L"door-pass");
        return d;
    }
    std::vector<uitest::Painted::Entry> Events() const {
        return uitest::Painted::EntriesOf(main_, WM_DEVICE_EVENT + kId);
    }
    // Pumps until the main window got notification (cls, detail) of stream.
    bool WaitEvent(uint32_t cls, uint32_t detail, int stream, int limitMs = 30000) const {
        return uitest::PumpUntil(
            [&] {
                for (const auto& e : Events())
                    if (e.wParam == WPARAM((cls << 16) | detail) && e.lParam == stream) return true;
                return false;
            },
            limitMs);
    }
    std::vector<LPARAM> ViewStates(const CIDevice* d) const {
        std::vector<LPARAM> out;
        for (const auto& e : uitest::Painted::EntriesOf(main_, WM_DEVICE_VIEW_STATE))
            if (e.wParam == WPARAM(d)) out.push_back(e.lParam);
        return out;
    }
    // Pixels of the view window still showing its own paint.
    int PaintLeft() const {
        int n = 0;
        for (int y = 20; y < 240; y += 40)
            for (int x = 20; x < 320; x += 40) n += uitest::ColorOf(uitest::PixelAt(view_, x, y)) == kPaint;
        return n;
    }

    static inline StationPeer* peer_ = nullptr;
    HWND main_ = nullptr;
    HWND view_ = nullptr;
    ::TempDir dir_;
};

TEST_F(DeviceLive, ViewSwitchesStreamsTakesSnapshotsAndTogglesAudioAndTalk) {
    auto d = Station();
    ASSERT_NE(d->StartViewOnStream(view_, 1), nullptr);
    ASSERT_TRUE(WaitEvent(0x100, 0, 1)) << "the sub stream plays";
    EXPECT_EQ(ViewStates(d.get()), (std::vector<LPARAM>{kViewStarted}));
    EXPECT_EQ(d->GetClientState(1), 1);
    EXPECT_EQ(d->GetClientState(0), 0);
    EXPECT_EQ(d->GetPlayStreamMode(), 1);
    EXPECT_EQ(d->IsViewing(), 1);
    EXPECT_EQ(d->IsViewWindowOn(), 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return PaintLeft() < 3; })) << "pictures drawn into the window";
    ClientStreamInfo info{};
    ASSERT_EQ(d->GetClientParam(&info), 1);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.videoCodec, 96);

    const fs::path snap = dir_.path / "snap" / "sub.jpg";
    ASSERT_EQ(d->Snapshot(snap.wstring().c_str(), 0), 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return fs::exists(snap) && fs::file_size(snap) > 0; }));
    std::this_thread::sleep_for(200ms);
    const std::vector<uint8_t> jpeg = nctest::ReadBytes(snap);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto p = Probe("-show_entries stream=codec_name,width,height " + snap.string());
    EXPECT_EQ(p["codec_name"], "mjpeg");
    EXPECT_EQ(p["width"], "320");
    EXPECT_EQ(p["height"], "240");
    // The same folder in the system's own form ("C:\\...\\x.jpg"), as the
    // client's default snapshot folder names it: the picture is on this file system.
    const fs::path windowsNamed = dir_.path / "Snap2" / "sub.jpg";
    ASSERT_EQ(d->Snapshot(kdx::UnmapPath(windowsNamed.string()).c_str(), 0), 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return fs::exists(windowsNamed) && fs::file_size(windowsNamed) > 0; }))
        << kdx::WideToUtf8(kdx::UnmapPath(windowsNamed.string()));

    EXPECT_EQ(d->SetAudio(1), 1);
    EXPECT_EQ(d->IsAudioOn(), 1);
    EXPECT_EQ(d->SetAudio(0), 1);
    EXPECT_EQ(d->IsAudioOn(), 0);
    EXPECT_EQ(d->SetTalk(1), 1);
    EXPECT_EQ(d->IsTalkOn(), 1);
    EXPECT_EQ(d->SetTalk(0), 1);
    EXPECT_EQ(d->IsTalkOn(), 0);
    EXPECT_EQ(d->MoveView(nullptr), 1);
    EXPECT_EQ(d->IsViewWindowOn(), 0);
    EXPECT_EQ(d->MoveView(view_), 1);
    EXPECT_EQ(d->IsViewWindowOn(), 1);

    // The switch to the main stream: the sub stream's session ends.
    EXPECT_EQ(d->StopView(), 1);
    EXPECT_EQ(d->Session(1).handle, nullptr);
    EXPECT_EQ(d->IsViewing(), 0);
    uitest::Painted::SetColor(view_, kPaint);
    InvalidateRect(view_, nullptr, TRUE);
    uitest::Pump();
    ASSERT_NE(d->StartViewOnStream(view_, 0), nullptr);
    ASSERT_TRUE(WaitEvent(0x100, 0, 0)) << "the main stream plays";
    EXPECT_EQ(ViewStates(d.get()), (std::vector<LPARAM>{kViewStarted, kViewStopped, kViewStarted}));
    EXPECT_EQ(d->GetPlayStreamMode(), 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return d->GetClientParam(&info) == 1 && info.width == 640; }));
    EXPECT_EQ(info.height, 480);
    EXPECT_TRUE(uitest::PumpUntil([&] { return PaintLeft() < 3; }));
    uitest::SavePng(view_, "device_view_main");

    // A second stream left connected beside the view: the object's end stops
    // both, so no notification reaches the freed object.
    ASSERT_EQ(d->Connect(1), 1);
    const NQNET_HANDLE first = d->Session(1).handle;
    EXPECT_EQ(d->Connect(1), 1);
    EXPECT_EQ(d->Session(1).handle, first) << "no second session for a connected stream";
    ASSERT_TRUE(WaitEvent(0x100, 0, 1));
    d.reset();
    uitest::Pump();  // what the stops themselves posted
    const size_t after = Events().size();
    std::this_thread::sleep_for(1500ms);
    uitest::Pump();
    EXPECT_EQ(Events().size(), after);
}

TEST_F(DeviceLive, RecordingsOfTheMainStream) {
    const fs::path logs = dir_.path / "Log";
    ASSERT_TRUE(StartLogWriter(&g_logQueue, logs.string()));
    auto d = Station();
    d->SetRecStreamMode(0);
    ASSERT_NE(d->StartView(view_, 1), nullptr);  // the recording stream, shown
    ASSERT_TRUE(WaitEvent(0x100, 0, 0));
    const fs::path base = dir_.path / "rec" / "gate";
    ASSERT_EQ(d->StartRecord(base.wstring().c_str(), 0), 1);
    ASSERT_TRUE(WaitEvent(0x101, 0, 0)) << "the file began";
    EXPECT_EQ(d->StartRecord((dir_.path / "other").wstring().c_str(), 0), 1) << "already recording";
    // The view stops; the recording goes on over the same connection.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(d->StopView(), 1);
    EXPECT_EQ(d->IsViewing(), 0);
    EXPECT_EQ(d->IsRecording(), 1);
    EXPECT_NE(d->Session(0).handle, nullptr);
    std::this_thread::sleep_for(1500ms);
    // Not shown and without the keep-connection flag: the stop disconnects.
    EXPECT_EQ(d->StopRecord(), 1);
    EXPECT_EQ(d->Session(0).handle, nullptr);
    EXPECT_EQ(ViewStates(d.get()), (std::vector<LPARAM>{kViewStarted, kViewStopped, kRecordStopped}));
    EXPECT_FALSE(fs::exists(dir_.path / "other.h264"));

    int frames = 0;
    bool trailer = false;
    const std::string video = RecordedVideo(base.string() + ".h264", &frames, &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_GE(frames, 50);
    const fs::path es = dir_.path / "video.h264";
    ASSERT_TRUE(nctest::WriteBytes(es, video.data(), video.size()));
    auto v = Probe("-count_frames -show_entries stream=codec_name,width,height,nb_read_frames " + es.string());
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(std::atoi(v["nb_read_frames"].c_str()), frames);

    // With the keep-connection flag the stop ends only the recorder.
    d->SetKeepConnection(1);
    ASSERT_EQ(d->StartRecord((dir_.path / "kept").wstring().c_str(), 0), 1);
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(d->StopRecord(), 1);
    EXPECT_EQ(d->IsRecording(), 0);
    EXPECT_NE(d->Session(0).handle, nullptr);
    EXPECT_EQ(d->Disconnect(0), 1);

    // The client log names the device, never its password.
    StopLogWriter(&g_logQueue);
    std::string log;
    for (const auto& f : fs::directory_iterator(logs)) {
        const std::vector<uint8_t> b = nctest::ReadBytes(f.path());
        log.append(b.begin(), b.end());
    }
    EXPECT_NE(log.find("Recording!"), std::string::npos) << log;
    EXPECT_NE(log.find("DisConnect  device:gate"), std::string::npos) << log;
    EXPECT_EQ(log.find("door-pass"), std::string::npos) << log;
}

TEST_F(DeviceLive, ViewAndRecordingOnSeparateStreams) {
    auto d = Station();
    d->SetRecStreamMode(0);
    const fs::path base = dir_.path / "rec" / "apart";
    ASSERT_EQ(d->StartRecord(base.wstring().c_str(), 0), 1);
    EXPECT_NE(d->Session(0).handle, nullptr);
    EXPECT_EQ(d->IsViewing(), 0);
    ASSERT_NE(d->StartView(view_, 0), nullptr);  // the sub stream beside the recording
    ASSERT_TRUE(WaitEvent(0x100, 0, 1));
    EXPECT_EQ(d->GetPlayStreamMode(), 1);
    EXPECT_EQ(d->IsRecording(), 1);
    // Restoring the view after the recording began: the sub stream is
    // connected afresh and drawn, the recording's session untouched.
    const NQNET_HANDLE recording = d->Session(0).handle;
    ASSERT_EQ(d->RestoreView(view_), 1);
    EXPECT_NE(d->Session(1).handle, nullptr);
    EXPECT_EQ(d->Session(0).handle, recording);
    EXPECT_EQ(d->IsViewWindowOn(), 1);
    // Stopping the view ends its own session only.
    EXPECT_EQ(d->StopView(), 1);
    EXPECT_EQ(d->Session(1).handle, nullptr);
    EXPECT_EQ(d->Session(0).handle, recording);
    EXPECT_EQ(d->IsRecording(), 1);
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(d->StopRecord(), 1);
    EXPECT_EQ(d->Session(0).handle, nullptr);
    EXPECT_EQ(ViewStates(d.get()), (std::vector<LPARAM>{kViewStarted, kViewStarted, kViewStopped, kRecordStopped}));
    int frames = 0;
    bool trailer = false;
    RecordedVideo(base.string() + ".h264", &frames, &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_GT(frames, 0);
}

TEST_F(DeviceLive, AlarmRecordingOnItsOwnSession) {
    auto d = Station();
    const fs::path avi = dir_.path / "alarm" / "gate.avi";
    ASSERT_EQ(d->StartAlarmRecord(avi.wstring().c_str(), 2), 1);
    EXPECT_NE(d->AlarmRecordHandle(), nullptr);
    EXPECT_EQ(d->Session(0).handle, nullptr) << "not one of the stream sessions";
    // Started (2) and, seconds + 1 later, ended by the library (3); the
    // alarm session's notifications carry stream 0.
    ASSERT_TRUE(WaitEvent(0x101, 2, 0));
    ASSERT_TRUE(WaitEvent(0x101, 3, 0, 15000));
    EXPECT_EQ(d->StopAlarmRecord(), 1);
    EXPECT_EQ(d->AlarmRecordHandle(), nullptr);
    EXPECT_EQ(d->StopAlarmRecord(), 0);
    auto v = Probe("-count_packets -select_streams v -show_entries stream=codec_name,width,height,nb_read_packets " +
                   avi.string());
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "480");
    EXPECT_GE(std::atoi(v["nb_read_packets"].c_str()), 50);
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i " + avi.string() + " -f null - 2>&1"), "");
}

// ---- the server's relay --------------------------------------------------------------------

TEST(DeviceRelay, RelayedSessionAsksTheServerForItsChannel) {
    ASSERT_EQ(NQNET_Startup(0, 0, &CIDevice::OnDeviceStatus, 0), 1);
    // The library opens the stream's connection first and asks for the
    // channel on a second one before it sends the DESCRIBE on the first.
    std::mutex lock;
    std::vector<std::string> arrived;
    int held = -1;
    nctest::TcpPeer relay([&](int fd) {
        std::string got = nctest::TcpPeer::ReadUntil(fd, "\n", 500);
        if (got.empty()) {
            held = dup(fd);
            return;
        }
        if (got.rfind("SYSTEM", 0) == 0) {
            got += nctest::TcpPeer::ReadUntil(fd, "END\n", 2000);
            nctest::TcpPeer::Send(fd, "SYSTEM OK\nchannel:124\n");
        }
        std::string describe;
        if (held >= 0) {
            describe = nctest::TcpPeer::ReadUntil(held, "\r\n\r\n", 5000);
            close(held);
            held = -1;
        }
        std::lock_guard<std::mutex> g(lock);
        arrived.push_back(got);
        if (!describe.empty()) arrived.push_back(describe);
    });
    CEntranceGuardServer server;
    server.Server().Host = L"127.0.0.1";
    server.Server().TransSvrPort = uint32_t(relay.Port());
    g_pEntranceGuardServer = &server;
    {
        CEGDevice d;
        d.SetType(0x703);
        d.SetID(kId);
        d.SetHost(L"127.0.0.9");  // the station itself is never asked
        d.SetUser(L"admin");
        d.SetPassword(L"door-pass");
        d.SetTransType(1);
        ASSERT_EQ(d.Connect(1), 1);
        ASSERT_TRUE(nctest::WaitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return arrived.size() >= 2;
        }));
        d.Disconnect(1);
    }
    g_pEntranceGuardServer = nullptr;
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(arrived[0], "SYSTEM QUERY KEY\nchannel:124\nEND\n");
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(relay.Port()) + "/velmoracine/sub_stream";
    EXPECT_EQ(arrived[1].rfind("DESCRIBE " + url + " RTSP/1.0\r\n", 0), 0u) << arrived[1];
    EXPECT_EQ(arrived[1].find("Authorization"), std::string::npos) << "no station account goes to the relay";
    NQNET_Cleanup();
}

// ---- keep-door-open -------------------------------------------------------------------------

TEST(DeviceDoor, KeepDoorOpenReachesTheSimulatedStation) {
    ::TempDir home;
    setenv("KDX_HOME", home.str().c_str(), 1);
    fs::create_directories(home.path / "Data");
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=A,tls=0,password=door-pass"}));
    const int port = sim.StationPorts("A").tls;
    ASSERT_GT(port, 0);
    CEGDevice d;
    d.SetHost(L"127.0.0.1");
    d.SetRtspPort(uint32_t(port));
    char text[] = "<door><keep>1</keep><mode>schedule</mode></door>";
    EXPECT_EQ(d.KeepDoorOpen(text, sizeof text, 0), 0);
    char back[128] = {};
    for (int i = 0; i < 300 && std::string(back) != text; ++i) {
        ASSERT_EQ(NQNET_ClientKDXKeepDoorOpen("127.0.0.1", port, back, sizeof back, 1), 0);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_STREQ(back, text);

    // Nothing listening, and a host too long to send: failures.
    CEGDevice closed;
    closed.SetHost(L"127.0.0.1");
    closed.SetRtspPort(uint32_t(sockwire_test::FreePort()));
    EXPECT_LT(closed.KeepDoorOpen(text, sizeof text, 0), 0);
    const std::wstring longHost(255, L'h');
    closed.SetHost(longHost.c_str());
    EXPECT_LT(closed.KeepDoorOpen(text, sizeof text, 0), 0);
    unsetenv("KDX_HOME");
}

}  // namespace
