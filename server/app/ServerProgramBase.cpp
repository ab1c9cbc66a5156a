/*
 * Routes the main window's commands and timers to the virtual methods each program fills in, and
 * holds the instance mutex for the application object's lifetime.
 */
#include "server/app/ServerProgramBase.h"

#include "platform/base/ipc.h"
#include "server/app/ServerMessages.h"
#include "server/app/ServerProgram.h"

// ---- application ---------------------------------------------------------------------

CServerAppBase::~CServerAppBase() {
    if (instanceMutex_) CloseHandle(instanceMutex_);
}

bool CServerAppBase::ClaimInstance(const std::wstring& instanceName, const std::wstring& windowText) {
    instanceMutex_ = ClaimSingleInstance(instanceName, windowText);
    return instanceMutex_ != nullptr;
}

// ---- main window --------------------------------------------------------------------

BOOL CServerWindowBase::OnCommand(WPARAM wParam, LPARAM) {
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_TRAY_EXIT: OnExitCommand(); return TRUE;
    case ID_TRAY_STORAGE: OnStorageService(); return TRUE;
    case kIdOk:
    // Swallowed here, so Enter or Escape does not end the dialog.
    case kIdCancel: return TRUE;
    default: return OnOwnCommand(id) ? TRUE : FALSE;
    }
}

void CServerWindowBase::OnTimer(UINT_PTR id) {
    switch (id) {
    case kTimerStartup: StartupSequence(); break;
    case kTimerRecordServer:
        // A window timer repeats until killed; this one must fire once.
        KillTimer(kTimerRecordServer);
        // Takes the tray command's route through OnCommand, after this handler has returned.
        PostMessage(WM_COMMAND, ID_TRAY_STORAGE, 0);
        break;
    default:
        // The program's own timers come first; an id nobody knows is ignored.
        if (!OnOwnTimer(id)) RunPeriodic(id);
        break;
    }
}
