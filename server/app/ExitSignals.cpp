/*
 * Ties the exit signals of the common code to the main window: once SetExitWindow has given a
 * window, the exit target posts WM_EXIT_REQUESTED to it; null clears the target.
 */
#include "server/app/ExitSignals.h"

#include "common/ExitSignals.h"
#include "log/log.h"
#include "platform/ui/winuser.h"
#include "server/app/ServerMessages.h"

void StartSignalThread() {
    kdx::StartExitSignals([](int sig) { WriteLog("Signal %d: exit requested", sig); });
}

void StopSignalThread() { kdx::StopExitSignals(); }

void SetExitWindow(HWND hwnd) {
    if (hwnd)
        kdx::SetExitTarget([hwnd] { PostMessageW(hwnd, WM_EXIT_REQUESTED, 0, 0); });
    else
        kdx::SetExitTarget({});
}

bool ExitRequested() { return kdx::ExitSignalled(); }
