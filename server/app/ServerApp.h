#pragma once
// CEntranceGuardServerApp: the server's application object. It lets one
// instance run per instance name, prepares the process-wide services (log,
// language, databases, the listener's certificate) and runs the main window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mfc/afxwin.h"
#include "server/app/NetworkConfig.h"
#include "server/app/ServerSettings.h"

class CRectangleTipCtrl;

class CEntranceGuardServerApp : public CWinApp {
public:
    CEntranceGuardServerApp();
    ~CEntranceGuardServerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    ServerSettings settings;
    ListenSettings listen;  // ListenIP, ListenPort, TransPerChannel in force
    // Guards the main window's device map; recursive, as the system's
    // critical section was.
    std::recursive_mutex deviceMapLock;
    // A display is shown (sdl); without one the program is headless.
    bool hasDisplay = false;
    // Blinks around a control with a bad value (the configuration dialog).
    std::unique_ptr<CRectangleTipCtrl> tipCtrl;
    uint32_t TargetSchemaVersion = 0;
    uint32_t StoredSchemaVersion = 0;

private:
    HANDLE instanceMutex_ = nullptr;
    bool logStarted_ = false;
};

CEntranceGuardServerApp& TheServerApp();

// The file version a.b.c.d packed as the schema upgrade's target: the four
// parts as the four bytes of the word for parts below 256.
uint32_t PackFileVersion(uint32_t ms, uint32_t ls);

// SIGTERM and SIGINT run the exit sequence: the signal thread posts
// WM_EXIT_REQUESTED to the main window (or, before it exists, leaves a flag
// that the window finds when it is made).
void StartSignalThread();
void StopSignalThread();
void SetExitWindow(HWND hwnd);
bool ExitRequested();
