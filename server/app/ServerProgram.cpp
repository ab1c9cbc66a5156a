/*
 * Lets one instance per name run, drives the device-link listener and takes the first start-up
 * steps. StartDiskAndLibrary has to come before RuntimeCore::StartListener, which refuses until
 * libraryUp_ is set and then passes the notification window to ListenerControl. Source and client
 * events are answered by HandleSourceAndClientMessage with the listener's own settings.
 */
#include "server/app/ServerProgram.h"

#include <cstdio>

#include "egserver/NQEGServer.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/ui/winuser.h"
#include "server/app/ServerMessages.h"

// ---- one instance ------------------------------------------------------------------

HANDLE ClaimSingleInstance(const std::wstring& instanceName, const std::wstring& windowText) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, instanceName.c_str());
    // CreateMutexW also returns a handle when the name exists, so only the last error tells the
    // two apart; read it before another call changes it.
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
    // Keeping this handle would hold the name in use after the first instance has ended.
    if (mutex) CloseHandle(mutex);
    HWND running = FindWindowW(nullptr, windowText.c_str());
    // Posted, not sent, so a busy first instance cannot block this one.
    if (running) PostMessageW(running, WM_SHOW_TRAY_ICON, 0, 0);
    std::fprintf(stderr, "%s is already running%s\n", kdx::WideToUtf8(instanceName).c_str(),
                 running ? "; asked it to show itself" : "");
    return nullptr;
}

// ---- listener ------------------------------------------------------------------------

bool ListenerControl::Start(HWND notifyWindow) {
    if (running_) return true;
    std::string where;
    const int result = RunListener(listen_, notifyWindow, &where);
    // The low 16 bits, used for the reports below only: 70000 would show as 4464.
    const int port = listen_.port & 0xFFFF;
    if (result != NQEG_OK) {
        if (reports_.failed) reports_.failed(result, where, port);
        return false;
    }
    // Set only after success, so a failed start can be tried again.
    running_ = true;
    char line[256];
    std::snprintf(line, sizeof line, "Listening on %s port %d (TLS)", where.c_str(), port);
    if (reports_.log) reports_.log(line);
    std::fprintf(stderr, "%s listening on %s port %d (TLS)\n", reports_.program, where.c_str(), port);
    return true;
}

void ListenerControl::Stop() {
    if (!running_) return;
    NQEGServerStop();
    running_ = false;
    if (reports_.log) reports_.log("Listener stopped");
}

// ---- library notifications -------------------------------------------------------------

bool HandleSourceAndClientMessage(UINT message, WPARAM wParam, LPARAM lParam, const ListenSettings& listen) {
    switch (message) {
    case WM_SOURCE_OPENED: NQEGSetSourceLimitedConn(static_cast<int>(wParam), listen.transPerChannel); return true;
    case WM_SOURCE_CLOSED: NQEGStopSource(static_cast<int>(wParam)); return true;
    case NQEG_WM_CLIENT_CLOSED:
        NQEGStopClient(reinterpret_cast<CClient*>(wParam), static_cast<int>(lParam));
        return true;
    // False leaves the message to the caller.
    default: return false;
    }
}

// ---- runtime core ------------------------------------------------------------------------

bool RuntimeCore::StartListener() {
    return libraryUp_ && listener_.Start(notify_ ? notify_->NotificationWindow() : nullptr);
}

void RuntimeCore::Progress(int percent) {
    if (notify_) notify_->StartupProgress(percent);
}

void RuntimeCore::StartDiskAndLibrary() {
    Progress(10);
    diskWatch_.Choose(RecordDiskWatch::SystemEligibleDrives());
    std::string line = "No record disk found";
    // RecordDisk gives 0 when there is none, which keeps the text above.
    if (wchar_t disk = diskWatch_.RecordDisk())
        line = "Record disk " + kdx::DriveMountPoint(disk);  // the file system's own name, not a drive letter
    if (log_) log_(line);
    Progress(20);
    NQEGLibSetup();
    // ServerRuntime::Stop closes the library only when this is set.
    libraryUp_ = true;
    Progress(30);
}
