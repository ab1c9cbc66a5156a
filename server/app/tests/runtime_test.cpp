// The server's runtime without a window: prepared in a fresh program folder,
// started, serving on 127.0.0.1, driven through its notifications and
// stopped in order.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/NQEGServer.h"
#include "server/app/tests/server_process.h"
#include "server/app/ServerMessages.h"
#include "server/app/ServerRuntime.h"
#include "server/db/AdoDatabase.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/db/tables/Devices.h"
#include "server/devices/EGDevice.h"
#include "server/devices/tests/FakeDevice.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servertest::PortOpen;

namespace {

// Drives a whole ServerRuntime inside the test process, with recorders in place of the window and
// fake devices that report what is done to them. Recorder keeps the progress and message ids the
// runtime sends, and Journal collects the device events on whichever thread they occur. The long
// test follows one life cycle in order: prepare, store a station, start, restart the listener,
// queue device work, stop, and then judge the journal. The short one shows that a runtime stopped
// before its start stays stopped.
struct Recorder : IServerNotify {
    HWND NotificationWindow() const override { return nullptr; }
    void StartupProgress(int percent) override { progress.push_back(percent); }
    void ShowMessage(int stringId) override { shown.push_back(stringId); }
    std::vector<int> progress;
    std::vector<int> shown;
};

// What happens to the devices, in order, from every thread.
struct Journal {
    // Guards lines, which the device worker appends to while the test reads.
    std::mutex m;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(std::move(line));
    }
    bool WaitFor(const std::string& line) {
        // Polls for up to ten seconds, and sleeps outside the inner block so that Add can take the
        // lock in between.
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            {
                std::lock_guard<std::mutex> g(m);
                for (const auto& l : lines)
                    if (l == line) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

// The device's callback keeps a reference to the journal, so the journal has to outlive every
// device made here.
std::shared_ptr<FakeDevice> Device(uint32_t id, Journal& journal) {
    return std::make_shared<FakeDevice>(id, [&journal](const std::string& what) { journal.Add(what); });
}

TEST(ServerRuntime, StartsInOrderServesAndStopsOnce) {
    TempDir home;
    // Set before the runtime is made, so that its files land in the temporary folder.
    setenv("KDX_HOME", home.str().c_str(), 1);
    ServerSettings settings;
    settings.firstListenIp = "127.0.0.1";
    settings.firstListenPort = FreePort();
    settings.verifierIterations = 4096;
    Recorder notify;
    Journal journal;
    {
        // The inner scope destroys the runtime before the journal is judged; the journal itself is
        // declared outside and outlives it.
        ServerRuntime runtime(settings, 0x01000869u, &notify);
        std::vector<int> shown;
        ASSERT_TRUE(runtime.Prepare([&](int id) { shown.push_back(id); }));
        EXPECT_TRUE(shown.empty());
        // Data and data are one folder, as on the original platform.
        for (const char* f : {"Data/server.crt", "Data/server.key", "Data/SystemData.db", "Data/ClientLog.db"})
            EXPECT_TRUE(fs::exists(home.path / f)) << f;

        // A stored station becomes a device object with the start.
        DeviceRow row;
        // Inserted after Prepare, which creates the database, and before Start, which builds
        // device objects from the stored rows.
        row.ID = 30;
        row.Type = 3;
        row.Host = L"127.0.0.1";
        row.RtspPort = row.HttpPort = 1;  // nothing answers there
        ASSERT_EQ(InsertDevice(row), 1);

        runtime.Start();
        EXPECT_TRUE(runtime.Started());
        ASSERT_NE(runtime.Devices().Find(30), nullptr);
        EXPECT_NE(dynamic_cast<EGDevice*>(runtime.Devices().Find(30).get()), nullptr);
        EXPECT_EQ(notify.progress, (std::vector<int>{10, 20, 30, 40, 60, 90}));
        ASSERT_TRUE(runtime.ListenerRunning());
        EXPECT_TRUE(PortOpen(settings.firstListenPort));
        EXPECT_EQ(CSessionList::Instance().Size(), 1u) << "the master operator";

        // The configuration dialog's restart: stopped now, started again later.
        runtime.StopListener();
        EXPECT_FALSE(PortOpen(settings.firstListenPort));
        EXPECT_TRUE(runtime.StartListener());
        EXPECT_TRUE(PortOpen(settings.firstListenPort));

        // A port taken by another program and a failed database operation are
        // shown to the operator (string 316, string 235).
        runtime.StopListener();
        {
            // A foreign socket holds the port on loopback, so StartListener must fail and report
            // 316; closing it frees the port for the start that follows.
            int taken = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(settings.firstListenPort));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            ASSERT_EQ(listen(taken, 1), 0);
            EXPECT_FALSE(runtime.StartListener());
            close(taken);
        }
        kdx::tables::ReportDbFailure();
        // Only the failed start and the database failure add messages; the ordinary stops and
        // starts before them showed none.
        EXPECT_EQ(notify.shown, (std::vector<int>{316, 235}));
        EXPECT_TRUE(runtime.StartListener());

        // The window's timers run the runtime's periodic tasks by id.
        for (const PeriodicTask& t : runtime.PeriodicTasks()) EXPECT_TRUE(runtime.RunPeriodic(t.timerId));
        // The start-up timer is not one of the periodic tasks, so its id is refused.
        EXPECT_FALSE(runtime.RunPeriodic(kTimerStartup));

        // Device work arrives as window messages and runs on the worker.
        EXPECT_TRUE(runtime.AddDevice(Device(10, journal)));
        EXPECT_TRUE(runtime.AddDevice(Device(20, journal)));
        EXPECT_FALSE(runtime.AddDevice(Device(20, journal))) << "one object per id";
        {
            std::lock_guard<std::mutex> g(journal.m);
            journal.lines.clear();  // the refused copy's end
        }
        EXPECT_TRUE(runtime.OnLibraryMessage(WM_DEVICE_LOGIN, 10, 0));
        EXPECT_TRUE(runtime.OnLibraryMessage(WM_DEVICE_PING, 20, 0));
        // True means the message was recognised, not that work was queued.
        EXPECT_TRUE(runtime.OnLibraryMessage(WM_DEVICE_PING, 99, 0)) << "an unknown device queues nothing";
        EXPECT_FALSE(runtime.OnLibraryMessage(WM_SHOW_TRAY_ICON, 0, 0)) << "the window's own message";
        EXPECT_TRUE(journal.WaitFor("login 10"));
        EXPECT_TRUE(journal.WaitFor("ping 20"));

        runtime.BeginStop();
        EXPECT_TRUE(runtime.ListenerRunning()) << "the first step leaves the listener to the second";
        runtime.Stop();
        EXPECT_EQ(runtime.Devices().Size(), 0u);
        EXPECT_FALSE(runtime.ListenerRunning());
        EXPECT_FALSE(PortOpen(settings.firstListenPort));
        EXPECT_EQ(CSessionList::Instance().Size(), 0u);
        runtime.Stop();  // once only
        runtime.StartListener();
        EXPECT_FALSE(runtime.ListenerRunning()) << "the library is closed";
    }
    std::vector<std::string> lines;
    // Device work is left out, as its place among the other entries is not fixed. Station 30 is no
    // FakeDevice and writes nothing here, so two entries each remain for 10 and 20.
    for (const auto& l : journal.lines)
        if (l.rfind("login", 0) != 0 && l.rfind("ping", 0) != 0) lines.push_back(l);
    // Every log pull stops before any device goes (the map's own order
    // decides which device goes first).
    ASSERT_EQ(lines.size(), 4u);
    // Each half is sorted by itself, which hides the device order but not a mixed one: stop pull
    // 10, delete 10, stop pull 20, delete 20 would leave a delete in the first half and fail.
    std::sort(lines.begin(), lines.begin() + 2);
    std::sort(lines.begin() + 2, lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"stop pull 10", "stop pull 20", "delete 10", "delete 20"}));
    // These databases are global and outlive the runtime, so they are closed by hand before later
    // tests.
    for (CAdoDatabase* db : {&SystemDataDb, &ClientLogDb, &LogIndexDb}) DbClose(*db);
    unsetenv("KDX_HOME");
}

TEST(ServerRuntime, AStopWithoutAStartOnlyClears) {
    Recorder notify;
    ServerRuntime runtime(ServerSettings{}, 0, &notify);
    EXPECT_FALSE(runtime.StartListener()) << "no library before the start";
    EXPECT_FALSE(runtime.RunPeriodic(kTimerStartup));
    runtime.Stop();
    EXPECT_TRUE(notify.progress.empty());
    // Stop is final even when nothing ran, so Started stays false after this call.
    runtime.Start();
    EXPECT_FALSE(runtime.Started()) << "a stopped runtime does not start again";
}

}  // namespace
