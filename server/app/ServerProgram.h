#pragma once
// What both server programs (KDXServer and the older build KDXServer-wine)
// run alike around their own runtimes: the one-instance claim, the listener
// with the settings in force, the library notifications both answer the same
// way, and the table of periodic tasks their main windows' timers run. Each
// program configures these with its own names, log and texts.
//
// Threading: everything here runs on the main thread.
//
// Sections: one instance / listener / library notifications / periodic tasks
#include <functional>
#include <span>
#include <string>

#include "platform/base/wintypes.h"
#include "server/app/NetworkConfig.h"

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
