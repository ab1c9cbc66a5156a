// The common-controls gallery program. With --snapshot FILE it paints the
// gallery on the null display, writes it as PNG and ends. Otherwise it
// shows it on the sdl display when there is a screen and runs until closed;
// for the probe under Xvfb it prints "ready <left> <top> <right> <bottom>"
// (the dialog's screen rectangle), "tab1 <x> <y>" (the second tab's middle),
// each line of the gallery's log as it comes, and "painted" after it wrote
// what it drew to the --expect FILE (first at the start, then after each
// log line).
#include <cstdio>
#include <string>

#include "platform/ui/sdl_display.h"
#include "platform/ui/window_surface.h"
#include "tools/gallery/controls_gallery.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string snapshot, expect;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
        if (std::string(argv[i]) == "--expect") expect = argv[i + 1];
    }
    const bool shown = snapshot.empty() && kdx::ui::InstallSdlDisplay();
    gallery::Log log;
    HWND dlg = gallery::CreateControlsGallery(nullptr, &log, true);
    if (!dlg) {
        std::fprintf(stderr, "the gallery's dialog could not be made\n");
        kdx::ui::ShutdownSdlDisplay();
        return 2;
    }
    UpdateWindow(dlg);
    kdx::ui::PaintPending();
    if (!snapshot.empty()) {
        const int code = kdx::ui::WriteWindowPng(dlg, snapshot) ? 0 : 1;
        DestroyWindow(dlg);
        return code;
    }
    auto painted = [&] {
        kdx::ui::PaintPending();
        if (!expect.empty() && kdx::ui::WriteWindowPng(dlg, expect)) Say("painted");
    };
    RECT wr;
    GetWindowRect(dlg, &wr);
    Say("ready " + std::to_string(wr.left) + " " + std::to_string(wr.top) + " " + std::to_string(wr.right) + " " +
        std::to_string(wr.bottom) + (shown ? " sdl" : " null"));
    RECT tab{};
    HWND tabs = GetDlgItem(dlg, IDC_TAB);
    SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
    POINT mid{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    ClientToScreen(tabs, &mid);
    Say("tab1 " + std::to_string(mid.x) + " " + std::to_string(mid.y));
    painted();
    size_t said = 0;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (!IsWindow(dlg) || !IsDialogMessageW(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (log.size() > said && IsWindow(dlg)) {
            while (said < log.size()) Say(log[said++]);
            painted();
        }
    }
    kdx::ui::ShutdownSdlDisplay();
    return 0;
}
