#pragma once
// CEntranceGuardServerApp: the server's application object. It lets one
// instance run per instance name, prepares the process-wide services (log,
// language), has the runtime prepare the listener's certificate and the
// databases, and runs the main window over the runtime.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/app/ServerProgramBase.h"
#include "server/app/ExitSignals.h"
#include "server/app/ServerSettings.h"

class CRectangleTipCtrl;
class ServerRuntime;

class CEntranceGuardServerApp : public CServerAppBase {
public:
    CEntranceGuardServerApp();
    ~CEntranceGuardServerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    ServerSettings settings;
    // The server's services (listen settings, device map and its lock,
    // sessions, library); made by InitInstance, ended by ExitInstance.
    std::unique_ptr<ServerRuntime> runtime;
    // A display is shown (sdl); without one the program is headless.
    bool hasDisplay = false;
    // Blinks around a control with a bad value (the configuration dialog).
    std::unique_ptr<CRectangleTipCtrl> tipCtrl;
    uint32_t TargetSchemaVersion = 0;

private:
    bool logStarted_ = false;
};

CEntranceGuardServerApp& TheServerApp();

// The file version a.b.c.d packed as the schema upgrade's target: the four
// parts as the four bytes of the word for parts below 256.
uint32_t PackFileVersion(uint32_t ms, uint32_t ls);
