// A dialog on the sdl display under a real X server: xdotool clicks into
// its edit, types and presses Enter; the program exits 0 when the dialog
// ended through its default button with the typed text. Run by
// controls_xvfb_tests on an Xvfb of its own.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/sdl_display.h"
#include "platform/ui/winuser_controls.h"
#include "tests/support/TestChild.h"

// SDL's system libraries (D-Bus, the X11 video driver loaded and unloaded at
// run time) keep allocations the leak checker cannot name; the headless
// tests check our own code for leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kForm = 100, kName = 1001, kGiveUp = 2;
std::atomic<int> editX{-1}, editY{-1};
std::wstring typed;

bool Run(std::vector<std::string> args) {
    const pid_t pid = kdx_test::StartChild(args.at(0), args);
    if (pid < 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM) {
    switch (m) {
    case WM_INITDIALOG: {
        RECT r;
        GetWindowRect(GetDlgItem(h, kName), &r);
        editX = (r.left + r.right) / 2;
        editY = (r.top + r.bottom) / 2;
        SetTimer(h, kGiveUp, 60000, nullptr);
        return TRUE;
    }
    case WM_TIMER:
        if (w == kGiveUp) EndDialog(h, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(w) == IDOK) {
            wchar_t buf[64] = {};
            GetDlgItemTextW(h, kName, buf, 64);
            typed = buf;
            EndDialog(h, IDOK);
        } else if (LOWORD(w) == IDCANCEL) {
            EndDialog(h, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int main() {
    if (!kdx::ui::InstallSdlDisplay()) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    std::thread driver([] {
        while (editX < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Waits until the X server shows the dialog's window.
        Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Form"});
        Run({"xdotool", "mousemove", "--sync", std::to_string(editX.load()), std::to_string(editY.load())});
        Run({"xdotool", "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Run({"xdotool", "type", "--delay", "40", "Gate"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Run({"xdotool", "key", "Return"});
    });
    const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kForm), nullptr, Proc, 0);
    driver.join();
    kdx::ui::ShutdownSdlDisplay();
    std::fprintf(stderr, "result %ld, typed \"%ls\"\n", static_cast<long>(result), typed.c_str());
    return result == IDOK && typed == L"Gate" ? 0 : 1;
}
