// The live-view pane against GStreamer's RTSP server standing in for a door
// station: a dropped device plays in its player on the stream the grid size
// asks for, the snapshot is a JPEG in the dated folder, and a manual
// recording writes a file named by device, address, date and reason (the
// media library's record file beside the name it is given).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/CPopPlayer.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/tests/live_test_files.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/controls/tests/controls_test_support.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

CWinApp theApp(L"LiveViewLiveTest");

// The variable exists to run its initializer before main, so the settings are there before any
// test can open audio. SDL's disk driver then discards the sound and reads silence, and no sound
// card is needed.
const bool audioOnDisk = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    return true;
}();

using livetest::FindOne;

TEST(LiveViewLive, DroppedStationPlaysSnapsAndRecords) {
    sockwire_test::Process rtsp;
    ASSERT_TRUE(
        rtsp.Start({sockwire_test::Python(), kdx_test::SourceDir() + "/manager/devices/tests/station_rtsp.py"}));
    std::string line;
    ASSERT_TRUE(rtsp.WaitFor("READY ", 20000, &line)) << rtsp.Output();
    // Skips the six characters of "READY ", so "READY 8554" gives 8554.
    const int port = std::atoi(line.substr(line.find("READY ") + 6).c_str());
    // The library is started before any device plays, with the devices' status callback, and is
    // cleaned up only after the block below has destroyed the pane, the device and the pop-up.
    ASSERT_EQ(NQNET_Startup(0, 0, &CIDevice::OnDeviceStatus, 0), 1);
    NQNET_SetWaitTime(5, -1, 10);

    ::TempDir dir;
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(640, 480));
    // The global handle must not outlive the parent window, so it is cleared before the test
    // returns.
    g_hMainFrameWnd = parent.m_hWnd;
    {
        CVideoPane pane;
        pane.m_configPath = (dir.path / "config.ini").wstring();
        // The recording folder ends in a slash, while the snapshot folder does not.
        pane.m_recordFolder = (dir.path / "rec").wstring() + L"/";
        pane.m_snapshotFolder = (dir.path / "snap").wstring();
        ASSERT_TRUE(pane.Create(CVideoPane::kTemplateId, &parent));
        pane.MoveWindow(0, 0, 640, 480);
        pane.ShowWindow(SW_SHOW);
        pane.SendMessage(WM_COMMAND, 32921);  // four windows

        CEGDevice d;
        d.SetType(0x703);
        d.SetID(121);
        // The slash in the name would lead out of the folder if it were used as it stands; the
        // file names below must start with ".._gate" instead.
        d.SetName(L"../gate");
        d.SetHost(L"127.0.0.1");
        d.SetRtspPort(uint32_t(port));
        d.SetUser(L"admin");
        d.SetPassword(L"door-pass");
        pane.SendMessage(WM_PANE_DROP_DEVICE, reinterpret_cast<WPARAM>(&d), reinterpret_cast<LPARAM>(pane.PlayerAt(0)));
        // The current stream is asked for anew on each round, and messages are handled while
        // waiting, for up to 30 s.
        ASSERT_TRUE(uitest::PumpUntil([&] { return d.GetClientState(d.GetCurrentStream()) == 1; }, 30000));
        EXPECT_EQ(d.GetPlayStreamMode(), 0) << "four windows within the limit: the main stream";

        pane.SendMessage(WM_PANE_SNAPSHOT, reinterpret_cast<WPARAM>(&d));
        fs::path jpeg;
        // The condition also stores the path it finds. The file may show up before it is
        // completely written, hence the short pause before it is probed.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !(jpeg = FindOne(dir.path / "snap", ".jpg")).empty(); }));
        std::this_thread::sleep_for(200ms);
        // Two levels up must be the snapshot folder, so exactly one dated folder lies between.
        EXPECT_EQ(jpeg.parent_path().parent_path(), dir.path / "snap");
        EXPECT_EQ(jpeg.filename().string().rfind(".._gate_", 0), 0u) << jpeg;
        std::istringstream probe(
            runCapture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + jpeg.string()));
        std::string codec;
        // Reading one line drops ffprobe's newline; mjpeg is its codec name for a JPEG.
        std::getline(probe, codec);
        EXPECT_EQ(codec, "mjpeg");

        pane.SendMessage(WM_PANE_TOGGLE_RECORD, reinterpret_cast<WPARAM>(&d));
        EXPECT_EQ(d.IsRecording(), 1);
        // A condition that is never true makes this a 1.5 s recording time during which window
        // messages are still handled, unlike a plain sleep.
        uitest::PumpUntil([] { return false; }, 1500);
        pane.SendMessage(WM_PANE_TOGGLE_RECORD, reinterpret_cast<WPARAM>(&d));
        EXPECT_EQ(d.IsRecording(), 0);
        fs::path rec;
        // The result is not checked here, because the assertion below also lists the files and the
        // expected path.
        uitest::PumpUntil([&] { return !(rec = FindOne(dir.path / "rec", ".h264")).empty(); }, 5000);
        ASSERT_FALSE(rec.empty()) << runCapture("find " + dir.str()) << kdx::WideToUtf8(d.RecordPath());
        EXPECT_EQ(rec.filename().string().rfind(".._gate(127.0.0.1_" + std::to_string(port) + ")_0__", 0), 0u) << rec;

        // Nine windows: the shown device goes to the sub stream.
        pane.SendMessage(WM_COMMAND, 32927);
        // The mode changes within the command, but the sub stream still has to connect, so its
        // state is waited for.
        EXPECT_EQ(d.GetPlayStreamMode(), 1);
        EXPECT_TRUE(uitest::PumpUntil([&] { return d.GetClientState(1) == 1; }, 30000));
        pane.StopLiveView(&d, 1);
        d.StopAll();
        pane.DestroyWindow();

        // The alarm pop-up opens a session of its own to the same station.
        CPopPlayer pop;
        ASSERT_TRUE(pop.Create(CPopPlayer::kTemplateId, nullptr));
        {
            // The map holds a plain pointer to d, so the entry has to be erased before d goes out
            // of scope. Both changes are made under the map's lock.
            std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
            TheDeviceMap()[121] = &d;
        }
        pop.ShowWindow(SW_SHOW);
        pop.StartPlay(999);  // not in the map: nothing starts
        EXPECT_EQ(pop.Session(), nullptr);
        pop.StartPlay(121);
        // This shows only that a session was opened, not that a picture has arrived.
        EXPECT_NE(pop.Session(), nullptr);
        EXPECT_EQ(pop.DeviceId(), 121u);
        CRect r;
        pop.GetWindowRect(&r);
        EXPECT_EQ(r.Width(), 600);
        CWnd* video = pop.GetDlgItem(CPopPlayer::kVideoId);
        ASSERT_NE(video, nullptr);
        CRect vr;
        video->GetClientRect(&vr);
        CRect pr;
        pop.GetClientRect(&pr);
        EXPECT_EQ(vr.Size(), pr.Size());
        int closed = 0;
        pop.m_onClosed = [&] { ++closed; };
        uitest::PumpUntil([] { return false; }, 1000);
        // Closing ends the session, clears the device id, hides the window and calls m_onClosed
        // once. The window itself remains until DestroyWindow below.
        pop.SendMessage(WM_CLOSE);
        EXPECT_EQ(pop.Session(), nullptr);
        EXPECT_EQ(pop.DeviceId(), 0u);
        EXPECT_FALSE(pop.IsWindowVisible());
        EXPECT_EQ(closed, 1);
        {
            std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
            TheDeviceMap().erase(121);
        }
        pop.DestroyWindow();
    }
    g_hMainFrameWnd = nullptr;
    NQNET_Cleanup();
}

}  // namespace
