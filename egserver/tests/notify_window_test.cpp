// Notifications reach a real window of the window core: a curl request's
// session is announced with WM_USER+511, and the window stops it again when
// the connection ends (WM_USER+512), as the server's main window does; also
// when the session ends the connection after a last request, whose notices
// wake the window only once the session is done with.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/NQEGServer.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"
#include "platform/base/kernel.h"
#include "platform/ui/winuser.h"

namespace {
using namespace std::chrono_literals;

std::mutex gLock;
std::vector<std::pair<UINT, WPARAM>> gSeen;

LRESULT HostWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == NQEG_WM_CLIENT_READY || msg == NQEG_WM_CLIENT_CLOSED) {
        if (msg == NQEG_WM_CLIENT_CLOSED) NQEGStopClient(reinterpret_cast<CClient*>(w), -1);
        std::lock_guard<std::mutex> lk(gLock);
        gSeen.emplace_back(msg, w);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

int Cookie(int, void* data, int code, int* out) {
    if (code == NQEG_DATA_COOKIE_CHECK) *out = std::strcmp(static_cast<const char*>(data), "GOOD") == 0;
    return 0;
}

TEST(NotifyWindow, SessionNoticesArriveAtTheHostWindow) {
    char tmpl[] = "/tmp/kdx-egs-win-XXXXXX";
    const std::string home = ::mkdtemp(tmpl);
    std::filesystem::create_directories(home + "/Data");
    RunProgram({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", home + "/Data/server.key", "-out",
                home + "/Data/server.crt"});
    ::setenv("KDX_HOME", home.c_str(), 1);

    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> uiThread{0};
    std::thread ui([&] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = HostWndProc;
        wc.lpszClassName = L"EgsTestHost";
        RegisterClassExW(&wc);
        uiThread = GetCurrentThreadId();
        window = CreateWindowExW(0, L"EgsTestHost", L"host", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        DestroyWindow(window);
    });
    while (!window.load()) std::this_thread::sleep_for(1ms);

    ASSERT_EQ(NQEGLibSetup(), 1);
    NQEGSetDataCallback(&Cookie);
    NQEGServerConfig cfg{};
    std::strcpy(cfg.bindAddress, "127.0.0.1");
    cfg.notifyWindow = window.load();
    int rc = -1;
    for (int i = 0; i < 20 && rc != 0; ++i) {
        cfg.listenPort = testhost::FreePort();
        rc = NQEGServerRun(&cfg);
    }
    ASSERT_EQ(rc, 0);
    // The client closes after its reply; or its request says it is the
    // last, and the session ends the connection itself.
    for (const char* connection : {"Connection: keep-alive", "Connection: close"}) {
        SCOPED_TRACE(connection);
        {
            std::lock_guard<std::mutex> lk(gLock);
            gSeen.clear();
        }
        std::string reply = RunProgram(
            {kCurl, "-sS", "--max-time", "30", "--cacert", home + "/Data/server.crt", "-H", "Cookie: usercookie=GOOD",
             "-H", connection,
             "https://127.0.0.1:" + std::to_string(cfg.listenPort) + "/manager?action=getadminright&time=1"});
        EXPECT_EQ(reply, "");
        bool both = false;
        for (int i = 0; i < 3000 && !both; ++i) {
            std::this_thread::sleep_for(10ms);
            std::lock_guard<std::mutex> lk(gLock);
            both = gSeen.size() >= 2;
        }
        ASSERT_TRUE(both);
        {
            std::lock_guard<std::mutex> lk(gLock);
            EXPECT_EQ(gSeen[0].first, NQEG_WM_CLIENT_READY);
            EXPECT_EQ(gSeen[1].first, NQEG_WM_CLIENT_CLOSED);
            EXPECT_EQ(gSeen[0].second, gSeen[1].second);
        }
        int count = -1;
        for (int i = 0; i < 3000 && count != 0; ++i) {
            NQEGGetClientCount(&count);
            if (count) std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(count, 0);  // the window stopped the session
    }
    PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    ui.join();
    EXPECT_EQ(NQEGServerStop(), 0);
    NQEGLibClose();
    std::filesystem::remove_all(home);
}

}  // namespace
