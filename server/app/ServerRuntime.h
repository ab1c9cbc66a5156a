#pragma once
// ServerRuntime: the server's services, apart from any window.
//
// It owns what the server runs: the start-up open of the database files and
// their upgrades, the listener's certificate and the device-secret box, the
// record disk, the device-link library (set-up, callbacks, listener run and
// stop, close), the listen settings in force, the life of the session list,
// the device map with its device objects, the LAN device search, the device
// work queue, the report thread with its schedule check, and the recent
// e-mail addresses. The pieces still to come plug in at the places named in
// ServerRuntime.cpp: the data callback (docs/server-program.md, "The
// runtime").
//
// It knows no window. The device-link library posts its notifications to
// the window that IServerNotify names; that window hands them back through
// OnLibraryMessage. Start-up progress goes out through IServerNotify too.
//
// Threading: Prepare, Start, BeginStop, Stop, the listener calls, the
// periodic tasks and OnLibraryMessage run on the main thread, one at a time.
// DeviceMapLock, RecordDisk, the device map and the search may be used from
// any thread (server/devices/DeviceMap.h states the map's locking rules); the
// map's lock is taken before the device work queue's own.
//
// Sections: notification interface / periodic tasks / the runtime.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/base/wintypes.h"
#include "server/app/DeviceWorkQueue.h"
#include "server/app/NetworkConfig.h"
#include "server/app/RecordDiskWatch.h"
#include "server/app/ServerProgram.h"
#include "server/app/ServerSettings.h"
#include "server/devices/DeviceMap.h"
#include "server/devices/LanSearch.h"

class BackupSchedule;
class ReportService;

// ---- periodic tasks -------------------------------------------------------------

class ServerRuntime;

using PeriodicTask = PeriodicTaskOf<ServerRuntime>;

// ---- the runtime -----------------------------------------------------------------

// The notification interface (IServerNotify), the listener, the record disk
// and the start and exit flags are RuntimeCore's (server/app/ServerProgram.h).
class ServerRuntime : public RuntimeCore {
public:
    ServerRuntime(const ServerSettings& settings, uint32_t targetSchemaVersion, IServerNotify* notify = nullptr);
    // Runs Stop when it has not run.
    ~ServerRuntime();
    ServerRuntime(const ServerRuntime&) = delete;
    ServerRuntime& operator=(const ServerRuntime&) = delete;

    // Before any window: the listener's certificate (a first start makes
    // one) and the database files, opened with recovery, with their tables.
    // The open reads each file's header only; the whole-file check and the
    // backup copy run after the start, on the backup thread. showMessage
    // gets the string ids of the open's messages, showText the notice of a
    // restore (the backup's time, later changes lost; logged already).
    // False when a database cannot be opened: the program ends.
    bool Prepare(const std::function<void(int stringId)>& showMessage,
                 const std::function<void(const std::string& text)>& showText = {});

    // The start-up sequence, in its fixed order: upgrades, record disk,
    // library set-up and callbacks, listen settings, listener, operators,
    // devices, device work, backup thread. Progress 10 to 90 goes to the
    // notification interface. Then the window arms PeriodicTasks and runs its own steps
    // (watchdog, configuration dialog), and last calls StartReportThread.
    void Start();
    void StartReportThread();

    // The exit, in two steps around what the window shows: BeginStop ends
    // the report thread and the device work; Stop ends the devices' log
    // pulls, deletes the devices, stops the listener, closes the library,
    // saves the recent e-mail addresses, ends the backup thread (after the
    // copy in progress) and clears the sessions. Each runs
    // once; Stop runs BeginStop first when it has not run.
    void BeginStop();
    void Stop();

    // The listen settings in force (StartListener, StopListener: RuntimeCore).
    // A start that fails (also for a port in use) leaves the listener stopped
    // and is logged and shown.
    ListenSettings& Listen() { return listener_.Settings(); }

    // What the main window's timers run, and their ids and periods.
    std::span<const PeriodicTask> PeriodicTasks() const;
    // Runs the task of a timer id; false when no task has that id.
    bool RunPeriodic(UINT_PTR timerId);
    void ExpireChallenges();
    // Timer 4: queues the due report schedules for the report thread.
    void CheckReportSchedules();
    // Timer 101 and the exit: RecentEmailAddr.dat (once the list was loaded).
    void SaveRecentEmailAddresses();

    // The notifications of the library and of the device code (1226, 1227,
    // 1524, 1526, NQEG_WM_CLIENT_CLOSED, NQEG_WM_EVENT_SUBSCRIBED,
    // NQEG_WM_EVENT_CLOSED). True when the message was one of them.
    bool OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The device map: id -> device object, with its lock (recursive, as
    // the system's critical section was). The device commands and the data
    // callback find their devices here; the search is the LAN device search
    // of the search commands.
    DeviceMap& Devices() { return devices_; }
    std::recursive_mutex& DeviceMapLock() { return devices_.Lock(); }
    DeviceSearch& Search() { return search_; }
    // Puts a device object into the map (false when its id is taken).
    bool AddDevice(std::shared_ptr<CIDevice> device);

    uint32_t StoredSchemaVersion() const { return storedSchemaVersion_; }

private:
    void RaiseOpenFileLimit();
    void RunUpgrades();
    void SetUpLibrary();
    // Plug-in points of the pieces still to come; each is called at its
    // place in Start or Stop (see ServerRuntime.cpp).
    void InstallDataAndMessageCallbacks();
    void LoadDevices();
    void LoadRecentEmailAddresses();
    void StopReportThread();
    void StartBackups();

    ServerSettings settings_;
    uint32_t targetSchemaVersion_;
    uint32_t storedSchemaVersion_ = 0;
    bool beginStopDone_ = false;
    DeviceMap devices_;
    DeviceSearch search_;
    DeviceWorkQueue deviceWork_;
    std::unique_ptr<ReportService> reports_;
    std::unique_ptr<BackupSchedule> backups_;
    bool recentEmailLoaded_ = false;
};
