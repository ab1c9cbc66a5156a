// KDXServer-wine: the older server build on SQLite files, headless.
#include "server-wine/app/WineApp.h"
#include "server/app/CrashHandler.h"
#include "server/app/ExitSignals.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: what fontconfig keeps for the life of the process is no
// leak of ours, and must not turn an orderly exit into a failed one.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main() {
    // First, while this is the only thread: every later thread inherits the
    // blocked SIGTERM and SIGINT, which the signal thread then takes.
    StartSignalThread();
    InstallCrashHandler();
    int status;
    {
        CEntranceGuardServerApp app;
        status = AfxWinMain();
    }
    StopSignalThread();
    return status;
}
