// The site monitor: the frame program of the MFC layer. With a screen it
// shows on the sdl display (else it runs on the null display); with
// --announce it prints, once shown, where its parts are on the screen, for a
// probe that drives it.
#include <cstdio>
#include <cstring>

#include "platform/ui/sdl_display.h"
#include "tools/mfcframe/FrameApp.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's system libraries (D-Bus, the X11 driver loaded at run time) keep
// allocations the leak checker cannot name; the headless tests check ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

class CAnnouncingApp : public mfcframe::CFrameApp {
public:
    bool announce = false;
    BOOL InitInstance() override {
        if (!CFrameApp::InitInstance()) return FALSE;
        if (announce) Announce();
        return TRUE;
    }

private:
    // Screen points of the parts a probe clicks or reads, and their colours.
    void Announce() {
        auto* frame = dynamic_cast<mfcframe::CMainFrame*>(m_pMainWnd);
        if (!frame) return;
        CAutoHideBar* strip = frame->GetAutoHideBar(CBRS_ALIGN_RIGHT);
        CPoint tab = strip->TabRect(0).CenterPoint();
        strip->ClientToScreen(&tab);
        CRect view;
        frame->GetActiveView()->GetWindowRect(&view);
        std::printf("ready alarms-tab %ld %ld view %ld %ld %ld %ld caption %06x\n", static_cast<long>(tab.x),
                    static_cast<long>(tab.y), static_cast<long>(view.left), static_cast<long>(view.top),
                    static_cast<long>(view.right), static_cast<long>(view.bottom),
                    static_cast<unsigned>(::GetSysColor(COLOR_ACTIVECAPTION)));
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool shown = kdx::ui::InstallSdlDisplay();
    int status;
    {
        CAnnouncingApp app;
        for (int i = 1; i < argc; ++i) app.announce = app.announce || std::strcmp(argv[i], "--announce") == 0;
        status = AfxWinMain();
    }
    if (shown) kdx::ui::ShutdownSdlDisplay();
    return status;
}
