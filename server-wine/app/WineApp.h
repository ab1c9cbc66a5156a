#pragma once
// CEntranceGuardServerApp of the older build: one instance per instance
// name, the language library, the start-up log, the two SQLite files, then
// the main window over the runtime. (KDXServer has its own application class
// of this name; the two never meet in one program.)
#include <memory>

#include "server/app/ServerProgramBase.h"
#include "server-wine/app/WineSettings.h"

namespace kdx::wine {
class WineRuntime;
}

class CEntranceGuardServerApp : public CServerAppBase {
public:
    CEntranceGuardServerApp();
    ~CEntranceGuardServerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    WineSettings settings;
    std::unique_ptr<kdx::wine::WineRuntime> runtime;

private:
    bool logStarted_ = false;
};
