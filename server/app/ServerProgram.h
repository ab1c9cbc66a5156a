#pragma once
// What both server programs (KDXServer and the older build KDXServer-wine)
// run alike: the one-instance claim, the listener with the settings in force,
// the library notifications both answer the same way, the table of periodic
// tasks their main windows' timers run, and RuntimeCore, the base of both
// runtimes (ServerRuntime, kdx::wine::WineRuntime). Each program configures
// these with its own names, log and texts.
//
// Threading: everything here runs on the main thread; RecordDisk may be read
// from any thread.
//
// Sections: one instance / listener / library notifications / periodic tasks /
// notification interface / runtime core
#include <functional>
#include <span>
#include <string>

#include "platform/base/wintypes.h"
#include "server/app/NetworkConfig.h"
#include "server/app/RecordDiskWatch.h"

// ---- one instance ------------------------------------------------------------------

// Holds the named mutex of the instance. When another instance holds it
// already, asks that one's window (found by windowText) to show itself, says
// so on stderr and returns null; the caller ends.
HANDLE ClaimSingleInstance(const std::wstring& instanceName, const std::wstring& windowText);

// ---- listener ------------------------------------------------------------------------

// The device-link library's listener on the settings in force. A start while
// it runs and a stop while it does not do nothing; a start that fails leaves
// it stopped (the next configuration change starts it again).
class ListenerControl {
public:
    struct Reports {
        const char* program = "";                     // names the stderr line of a start
        std::function<void(const std::string&)> log;  // the program's log
        // A start that failed: NQEGServerRun's result, the address as logged, the port.
        std::function<void(int result, const std::string& where, int port)> failed;
    };
    explicit ListenerControl(Reports reports) : reports_(std::move(reports)) {}

    ListenSettings& Settings() { return listen_; }
    const ListenSettings& Settings() const { return listen_; }
    // Notifications of the listener's sessions go to notifyWindow.
    bool Start(HWND notifyWindow);
    void Stop();
    bool Running() const { return running_; }

private:
    Reports reports_;
    ListenSettings listen_;
    bool running_ = false;
};

// ---- library notifications -------------------------------------------------------------

// A media source opened or closed, a client session closed: answered the
// same way by both programs. True when the message was one of them.
bool HandleSourceAndClientMessage(UINT message, WPARAM wParam, LPARAM lParam, const ListenSettings& listen);

// ---- periodic tasks ---------------------------------------------------------------------

// A task the main window's timer of that id runs every periodMs once the
// start-up is done.
template <class Runtime>
struct PeriodicTaskOf {
    UINT_PTR timerId;
    UINT periodMs;
    void (Runtime::*run)();
};

// Runs the task of a timer id while the runtime is active; false when no
// task has that id.
template <class Runtime>
bool RunPeriodicTask(std::span<const PeriodicTaskOf<Runtime>> tasks, Runtime& runtime, UINT_PTR timerId, bool active) {
    for (const PeriodicTaskOf<Runtime>& t : tasks) {
        if (t.timerId != timerId) continue;
        if (active) (runtime.*t.run)();
        return true;
    }
    return false;
}

// ---- notification interface -------------------------------------------------------------

// The main window as its runtime sees it.
class IServerNotify {
public:
    virtual ~IServerNotify() = default;
    // Where the device-link library posts its notifications (NQEG_WM_*, the
    // media source events); null: nobody receives them.
    virtual HWND NotificationWindow() const = 0;
    // How far the start-up has come, 0 to 100.
    virtual void StartupProgress(int percent) = 0;
    // One of the server's messages for the operator (a string id, logged
    // already): shown where there is a display. Called on any thread; it
    // must not wait for an answer.
    virtual void ShowMessage(int stringId) { (void)stringId; }
};

// ---- runtime core ------------------------------------------------------------------------

// The state and steps both runtimes share: the notification window, the
// device-link library's state, the listener, the record disk and its watch,
// and whether the start-up and the exit have run.
class RuntimeCore {
public:
    RuntimeCore(const RuntimeCore&) = delete;
    RuntimeCore& operator=(const RuntimeCore&) = delete;

    void SetNotify(IServerNotify* notify) { notify_ = notify; }
    bool Started() const { return started_; }

    // The listener with the settings in force; a start before the library is
    // set up does nothing.
    bool StartListener();
    void StopListener() { listener_.Stop(); }
    bool ListenerRunning() const { return listener_.Running(); }

    void CheckRecordDisk() { diskWatch_.Check(); }
    // The drive letter of the device record files; 0 when there is none.
    wchar_t RecordDisk() const { return diskWatch_.RecordDisk(); }

protected:
    // The listener's log is the runtime's log.
    RuntimeCore(IServerNotify* notify, ListenerControl::Reports listener, RecordDiskWatch::Hooks disk)
        : log_(listener.log), notify_(notify), listener_(std::move(listener)), diskWatch_(std::move(disk)) {}
    ~RuntimeCore() = default;

    // Start-up progress to the notification interface.
    void Progress(int percent);
    // The start-up's first steps, progress 10 to 30: the record disk chosen
    // (and logged), the device-link library set up.
    void StartDiskAndLibrary();
    // Between the start-up and the exit: the periodic tasks run.
    bool Active() const { return started_ && !stopped_; }

    std::function<void(const std::string&)> log_;
    IServerNotify* notify_;
    ListenerControl listener_;
    RecordDiskWatch diskWatch_;
    bool libraryUp_ = false;
    bool started_ = false;
    bool stopped_ = false;
};
