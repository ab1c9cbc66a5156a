// A second process for the cross-process tests and benchmarks.
//
//   ui_peer host <title>           makes a window with that title, prints "ready",
//                                  prints "got <msg> <wParam> <lParam>" for each
//                                  message at or above WM_USER, and quits on
//                                  WM_CLOSE or after 60 s; WM_APP+4 replaces the
//                                  window with a new one of that title and
//                                  prints "replaced"
//   ui_peer post <title> <msg> <wParam> <lParam>
//                                  finds the window and posts to it; exit code 0
//                                  when posted, 2 when not found, 3 when refused
//   ui_peer echo <title> <reply>   like host, but answers WM_APP+1 with WM_APP+2
//                                  (same wParam) to the window titled <reply>
//   ui_peer regmsg <name>          prints the number of a registered message
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/winuser.h"

namespace {

std::wstring Wide(const char* s) {
    std::wstring w;
    for (; *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
}

std::wstring g_reply;
HWND g_replyWindow = nullptr;
bool g_echo = false;
std::wstring g_title;
bool g_replacing = false;

HWND MakeWindow() {
    return CreateWindowExW(0, L"KdxUiPeer", g_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (g_echo && m == WM_APP + 1) {
        if (!g_replyWindow) g_replyWindow = FindWindowW(nullptr, g_reply.c_str());
        while (!PostMessageW(g_replyWindow, WM_APP + 2, w, l) && GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {}
        return 0;
    }
    if (m == WM_APP + 4) {
        g_replacing = true;
        DestroyWindow(h);
        g_replacing = false;
        HWND again = MakeWindow();
        SetTimer(again, 1, 60000, nullptr);
        std::printf(again ? "replaced\n" : "not replaced\n");
        std::fflush(stdout);
        return 0;
    }
    if (m >= WM_USER) {
        std::printf("got %u %llu %lld\n", m, static_cast<unsigned long long>(w), static_cast<long long>(l));
        std::fflush(stdout);
        return 0;
    }
    if (m == WM_DESTROY && !g_replacing) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

int Host(const char* title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"KdxUiPeer";
    RegisterClassExW(&wc);
    g_title = Wide(title);
    HWND h = MakeWindow();
    if (!h) return 1;
    SetTimer(h, 1, 60000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "host" && argc == 3) return Host(argv[2]);
    if (mode == "echo" && argc == 4) {
        g_echo = true;
        g_reply = Wide(argv[3]);
        return Host(argv[2]);
    }
    if (mode == "post" && argc == 6) {
        HWND h = FindWindowW(nullptr, Wide(argv[2]).c_str());
        if (!h) return 2;
        return PostMessageW(h, static_cast<UINT>(std::strtoul(argv[3], nullptr, 10)),
                            static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 10)),
                            static_cast<LPARAM>(std::strtoll(argv[5], nullptr, 10)))
                   ? 0
                   : 3;
    }
    if (mode == "regmsg" && argc == 3) {
        std::printf("%u\n", RegisterWindowMessageW(Wide(argv[2]).c_str()));
        return 0;
    }
    return 64;
}
