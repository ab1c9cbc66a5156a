// The upload receivers' main: KDXRecordServer and KDXRecordServer-wine are
// built from it, each with its own ThisReceiverProgram.
#include "common/ExitSignals.h"
#include "common/OwnerOnly.h"
#include "recordserver/RecordServerApp.h"
#if KDX_RECORDSERVER_HAS_SDL
#include "platform/ui/sdl_display.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: what fontconfig keeps for the life of the process is no
// leak of ours, and must not turn an orderly exit into a failed one.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main() {
    // Before any file: what the receiver makes is its owner's alone.
    kdx::MakeFilesOwnerOnly();
    // First, while this is the only thread: every later thread inherits the
    // blocked SIGTERM and SIGINT, which the signal thread then takes.
    kdx::StartExitSignals();
#if KDX_RECORDSERVER_HAS_SDL
    // With a display the window shows; without one (or with KDX_DISPLAY=null)
    // everything runs the same on the null display.
    const bool shown = kdx::ui::InstallSdlDisplay();
#endif
    int status;
    {
        CKDXRecordServerApp app(ThisReceiverProgram());
#if KDX_RECORDSERVER_HAS_SDL
        app.hasDisplay = shown;
#endif
        status = AfxWinMain();
    }
#if KDX_RECORDSERVER_HAS_SDL
    if (shown) kdx::ui::ShutdownSdlDisplay();
#endif
    kdx::StopExitSignals();
    return status;
}
