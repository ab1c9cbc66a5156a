// The live view's forced door opening against the door-station simulator:
// the pane's message builds the text for the chosen door and the station
// keeps it; stations that are not online are never contacted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "manager/devices/CEGDevice.h"
#include "manager/devices/liveview/CVideoPane.h"
#include "manager/devices/liveview/DoorCommands.h"
#include "manager/shell/FrameMessages.h"
#include "manager/controls/tests/controls_test_support.h"
#include "netclient/NQNetClient.h"
#include "platform/base/tests/test_util.h"
#include "socket/tests/TestSupport.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

CWinApp theApp(L"LiveViewDoorTest");

// An empty result covers a failed request, so a caller that polls sees a failure as "not there
// yet" and tries again. The zeroed buffer bounds the reply, and the string ends at its first NUL.
std::string StationText(int port) {
    char back[1024] = {};
    if (NQNET_ClientKDXKeepDoorOpen("127.0.0.1", port, back, sizeof back, 1) != 0) return {};
    return back;
}

TEST(LiveViewDoor, ForcedOpeningAndItsEndReachTheStation) {
    ::TempDir home;
    // The environment and the Data folder are in place before the simulator and the pane exist.
    // The variable is process-wide, so it is removed again at the end.
    setenv("KDX_HOME", home.str().c_str(), 1);
    fs::create_directories(home.path / "Data");
    e2e::DoorSim sim;
    ASSERT_TRUE(sim.Start({"--station", "name=A,tls=0,password=door-pass"}));
    // The port is read from the member tls although the station runs with tls=0; 0 would mean that
    // no port was found.
    const int port = sim.StationPorts("A").tls;
    ASSERT_GT(port, 0);

    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(400, 300));
    CVideoPane pane;
    pane.m_configPath = (home.path / "config.ini").wstring();
    ASSERT_TRUE(pane.Create(CVideoPane::kTemplateId, &parent));
    std::vector<std::wstring> told;
    // The callbacks hold references to told and modes, which are declared after the pane and so
    // die before it. The window is therefore destroyed while both still exist.
    pane.m_tell = [&](const std::wstring& t) { told.push_back(t); };
    std::vector<int> modes;
    pane.m_chooseDoor = [&](int mode, int doors, int* door, int* hold) {
        // Packs both arguments into one number: mode 2 with two doors gives 22, mode 3 gives 32.
        modes.push_back(mode * 10 + doors);
        *door = 1;
        *hold = 30;
        return true;
    };

    CEGDevice d;
    d.SetHost(L"127.0.0.1");
    d.SetRtspPort(uint32_t(port));
    d.SetLinkStatus(12);
    // The device travels as a raw pointer in WPARAM, so d must outlive the handling.
    pane.SendMessage(WM_PANE_OPEN_DOOR_NOW, reinterpret_cast<WPARAM>(&d), 1);
    std::string kept;
    // Polls for up to 300 rounds of 10 ms, about 3 s plus the requests. Running out is no failure
    // here; the checks below then print the last text.
    for (int i = 0; i < 300 && kept.find("P15456") == std::string::npos; ++i, std::this_thread::sleep_for(10ms))
        kept = StationText(port);
    EXPECT_NE(kept.find("<Module_Forced_Opening>"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<P15455>1</P15455>"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<P15456>30</P15456>"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<Open_Door_End_Time2>"), std::string::npos) << kept;
    ASSERT_EQ(told.size(), 1u);

    pane.SendMessage(WM_PANE_CLOSE_DOOR_NOW, reinterpret_cast<WPARAM>(&d), 1);
    // Waits for the whole element with its 0, because kept still holds the opening's text and the
    // bare tag would match at once. The chooser answers door 1 again, so this field does not
    // simply repeat the door.
    for (int i = 0; i < 300 && kept.find("<P15455>0</P15455>") == std::string::npos;
         ++i, std::this_thread::sleep_for(10ms))
        kept = StationText(port);
    EXPECT_NE(kept.find("<P15455>0</P15455>"), std::string::npos) << kept;
    EXPECT_EQ(modes, (std::vector<int>{22, 32}));  // both offer two doors

    // Link 0 is enough for the server's opening but not for the station's:
    // nothing is sent, and a closed port is reported as a failure.
    told.clear();
    d.SetLinkStatus(0);
    pane.SendMessage(WM_PANE_OPEN_DOOR_NOW, reinterpret_cast<WPARAM>(&d), 1);
    EXPECT_EQ(told.size(), 1u);
    CEGDevice closed;
    closed.SetHost(L"127.0.0.1");
    // Link status 12 is the one that let the first opening through, so this attempt gets past the
    // link check and fails at the port.
    closed.SetRtspPort(uint32_t(sockwire_test::FreePort()));
    closed.SetLinkStatus(12);
    const auto before = told.size();
    pane.SendMessage(WM_PANE_OPEN_DOOR_NOW, reinterpret_cast<WPARAM>(&closed), 1);
    ASSERT_EQ(told.size(), before + 1);
    pane.DestroyWindow();
    unsetenv("KDX_HOME");
}

TEST(LiveViewDoor, RemoteOpeningWithoutALinkClearsTheBusyFlag) {
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(400, 300));
    ::TempDir home;
    CVideoPane pane;
    pane.m_configPath = (home.path / "config.ini").wstring();
    ASSERT_TRUE(pane.Create(CVideoPane::kTemplateId, &parent));
    std::vector<std::wstring> told;
    pane.m_tell = [&](const std::wstring& t) { told.push_back(t); };
    // Nothing in this test changes the link status, so a wait for the link runs to its end; a poll
    // of 1 ms keeps that short.
    pane.m_linkPollMs = 1;
    int offered = 0;
    // The comma expression stores the door count and then returns true; the door and hold outputs
    // stay as the caller set them.
    pane.m_chooseDoor = [&](int, int doors, int*, int*) { return offered = doors, true; };
    CEGDevice d;
    // The high byte is the model: 0x0603 >> 8 is 6.
    d.SetType(0x0603);  // model 6: one door
    d.SetLinkStatus(11);
    // DoorBusy() gives access to a shared flag. It is set by hand here, so the 0 seen later must
    // come from the message's handling.
    liveview::DoorBusy() = 1;
    pane.SendMessage(WM_PANE_OPEN_DOOR, reinterpret_cast<WPARAM>(&d));
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(liveview::DoorBusy(), 0);
    // Cancelling the choice also frees the door button.
    pane.m_chooseDoor = [](int, int, int*, int*) { return false; };
    liveview::DoorBusy() = 1;
    pane.SendMessage(WM_PANE_OPEN_DOOR, reinterpret_cast<WPARAM>(&d));
    EXPECT_EQ(liveview::DoorBusy(), 0);
    // The count is still 1 from the first attempt: a cancelled choice frees the flag without a
    // message.
    EXPECT_EQ(told.size(), 1u);
    pane.DestroyWindow();
}

}  // namespace
