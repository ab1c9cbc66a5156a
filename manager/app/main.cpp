// KDXManager: the operator client.
#include "common/ExitSignals.h"
#include "common/MemoryPolicy.h"
#include "log/log.h"
#include "manager/devices/CIDevice.h"
#include "manager/app/ClientApp.h"
#include "manager/app/ClientPages.h"
#include "manager/app/MainFrame.h"
#include "platform/gdi/font_setup.h"
#if KDX_MANAGER_HAS_SDL
#include "platform/ui/sdl_display_loader.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// What fontconfig and SDL's audio keep for the life of the process is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libSDL2-2.0.so\n"; }
#endif

int main() {
    // First, while this is the only thread: every later thread inherits the
    // blocked SIGTERM and SIGINT, which the signal thread takes and turns into
    // a close of the main window (or the end of the login).
    kdx::StartExitSignals([](int sig) { WriteLog("Signal %d: exit requested", sig); });
    kdx::MapLargeBlocks();
#if KDX_MANAGER_HAS_SDL
    // The display before the font read: its start may fork (sdl_display_loader.h).
    const bool shown = kdx::ui::LoadSdlDisplay();
#endif
    kdx::gdi::StartFontSetUp();
    // The program's pieces: the media library's device notifications go to
    // the device objects, the frame shows the client's pages.
    CEntranceGuardClientApp::deviceNotify = &CIDevice::OnDeviceStatus;
    CMainFrame::UsePageTable(ClientPages());
    int status;
    {
        CEntranceGuardClientApp app;
        status = AfxWinMain();
    }
#if KDX_MANAGER_HAS_SDL
    if (shown) kdx::ui::ShutdownLoadedSdlDisplay();
#endif
    kdx::StopExitSignals();
    return status;
}
