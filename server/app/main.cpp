// KDXServer: the server program.
#include "common/OwnerOnly.h"
#include "platform/gdi/font_setup.h"
#include "server/app/CrashHandler.h"
#include "server/app/ServerApp.h"
#if KDX_SERVER_HAS_SDL
#include "platform/ui/sdl_display_loader.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: what fontconfig keeps for the life of the process is no
// leak of ours, and must not turn an orderly exit into a failed one.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#endif

int main() {
    // Before any file: what the server makes is its owner's alone.
    kdx::MakeFilesOwnerOnly();
    // First, while this is the only thread: every later thread inherits the
    // blocked SIGTERM and SIGINT, which the signal thread then takes.
    StartSignalThread();
    InstallCrashHandler();
#if KDX_SERVER_HAS_SDL
    // With a display the start-up window shows; without one (or with
    // KDX_DISPLAY=null) everything runs the same on the null display. It
    // comes before the font read: its start may fork (sdl_display_loader.h).
    const bool shown = kdx::ui::LoadSdlDisplay();
#endif
    // The start-up window's font is the first text use; its configuration is
    // read meanwhile (the lock, settings, log and databases come first).
    kdx::gdi::StartFontSetUp();
    int status;
    {
        CEntranceGuardServerApp app;
#if KDX_SERVER_HAS_SDL
        app.hasDisplay = shown;
#endif
        status = AfxWinMain();
    }
#if KDX_SERVER_HAS_SDL
    if (shown) kdx::ui::ShutdownLoadedSdlDisplay();
#endif
    StopSignalThread();
    return status;
}
