#pragma once
// Pieces of the tray-icon tests: child processes with line-based pipes, a
// private dbus-daemon, the Python notification area (sni_watcher.py), a
// test icon, and a window that records its callback messages.
//
// Sections: child processes / the bus / the watcher / icon and window
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/shell/shellapi.h"
#include "platform/ui/winuser.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestChild.h"

namespace traytest {

constexpr int kLineTimeoutMs = 20000;

// A temporary folder, removed with its content.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/kdx-shell-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Windows of this test process register in a runtime folder of their own, and
// no bus of the user is ever found through it.
inline const TempDir& RuntimeDir() {
    static TempDir* dir = [] {
        auto* d = new TempDir;
        setenv("XDG_RUNTIME_DIR", d->path.c_str(), 1);
        return d;
    }();
    return *dir;
}

// ---- child processes ----------------------------------------------------------------------
// A program started with pipes on its stdin and stdout; stopped and reaped
// when the object goes.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        if (!argv.empty())
            pid_ = kdx_test::StartChild(argv[0], argv, kdx_test::ChildFiles().Dup2(in[0], 0).Dup2(out[1], 1));
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    void Send(const std::string& line) {
        std::string s = line + "\n";
        if (toChild_ >= 0) (void)!write(toChild_, s.data(), s.size());
    }

    // The next line, or "" when none came within the time.
    std::string ReadLine(int timeoutMs = kLineTimeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fromChild_ < 0) return {};
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads lines until one starts with `prefix`; the others are kept in Seen().
    std::string WaitFor(const std::string& prefix, int timeoutMs = kLineTimeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            std::string line = ReadLine(static_cast<int>(std::max<int64_t>(1, left.count())));
            if (line.rfind(prefix, 0) == 0) return line;
            if (!line.empty()) seen_.push_back(line);
        }
        return {};
    }
    const std::vector<std::string>& Seen() const { return seen_; }

    void Stop() {
        if (toChild_ >= 0) close(toChild_);
        toChild_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
        if (fromChild_ >= 0) close(fromChild_);
        fromChild_ = -1;
    }

    // Waits for the child to end by itself (after a command that ends it).
    void Reap() {
        if (toChild_ >= 0) close(toChild_);
        toChild_ = -1;
        if (pid_ > 0) {
            int st;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buf_;
    std::vector<std::string> seen_;
};

// ---- the bus -----------------------------------------------------------------------------------
inline bool HaveDbusDaemon() { return access("/usr/bin/dbus-daemon", X_OK) == 0; }

// A private session bus: Debian's dbus-daemon on a socket in a temporary
// folder; DBUS_SESSION_BUS_ADDRESS points at it while it runs.
class SessionBus {
public:
    SessionBus() {
        std::ofstream(dir_.path / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n"
               "  <listen>unix:path="
            << (dir_.path / "bus").string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n</busconfig>\n";
        daemon_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork",
                                                                   "--config-file=" + (dir_.path / "bus.conf").string(),
                                                                   "--print-address=1"});
        address_ = daemon_->ReadLine();
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~SessionBus() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.reset();
    }
    const std::string& Address() const { return address_; }

private:
    TempDir dir_;
    std::unique_ptr<Child> daemon_;
    std::string address_;
};

// ---- the watcher -------------------------------------------------------------------------------
inline std::string WatcherScript() { return kdx_test::TestDir() + "/sni_watcher.py"; }

// The notification area: sni_watcher.py with the given options.
class Watcher : public Child {
public:
    explicit Watcher(std::vector<std::string> options = {"--own"}) : Child(Argv(options)) {
        ready_ = !WaitFor("ready").empty();
    }
    bool Ready() const { return ready_; }
    // Releases the watcher's name and ends, so that the bus no longer has it.
    void Quit() {
        Send("quit");
        WaitFor("bye");
        Reap();
    }

private:
    static std::vector<std::string> Argv(std::vector<std::string> options) {
        options.insert(options.begin(), {"/usr/bin/python3", WatcherScript()});
        return options;
    }
    bool ready_ = false;
};

// ---- icon and window --------------------------------------------------------------------------------
// A 16 x 16 icon from a 32-bit BMP: red = 16 x, green = 16 y, blue 0x80;
// column 0 transparent, row 15 half transparent, the rest opaque.
inline uint8_t TestAlpha(int x, int y) { return x == 0 ? 0 : y == 15 ? 128 : 255; }

inline HICON MakeTestIcon(const std::filesystem::path& dir) {
    const int w = 16, h = 16;
    std::vector<uint8_t> f(14 + 40 + w * h * 4, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);  // bottom-up
    f[26] = 1;
    f[28] = 32;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + ((h - 1 - y) * w + x) * 4];
            p[0] = 0x80;
            p[1] = static_cast<uint8_t>(16 * y);
            p[2] = static_cast<uint8_t>(16 * x);
            p[3] = TestAlpha(x, y);
        }
    const auto path = dir / "icon.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
    return static_cast<HICON>(LoadImageW(nullptr, path.wstring().c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

// A hidden window that keeps every message at or above WM_USER.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class TrayWindow {
public:
    TrayWindow() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = L"KdxShellTrayTest";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        hwnd_ = CreateWindowExW(0, L"KdxShellTrayTest", L"tray test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TrayWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    HWND hwnd() const { return hwnd_; }
    std::vector<Received>& Log() { return log_; }

    // Pumps this thread's queue until pred() holds or the time is up.
    template <class Pred>
    bool PumpUntil(Pred pred, int limitMs = kLineTimeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const UINT_PTR tick = SetTimer(nullptr, 0, 20, nullptr);  // wakes the wait to look at the clock
        while (!pred() && std::chrono::steady_clock::now() < end) {
            MSG m;
            if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
            DispatchMessageW(&m);
        }
        KillTimer(nullptr, tick);
        return pred();
    }
    // The messages numbered `msg` received so far.
    std::vector<Received> Of(UINT msg) const {
        std::vector<Received> out;
        for (const auto& r : log_)
            if (r.msg == msg) out.push_back(r);
        return out;
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m >= WM_USER)
            if (auto* self = reinterpret_cast<TrayWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA)))
                self->log_.push_back({m, w, l});
        return DefWindowProcW(h, m, w, l);
    }
    HWND hwnd_ = nullptr;
    std::vector<Received> log_;
};

inline NOTIFYICONDATAW IconData(HWND hwnd, UINT id, const wchar_t* tip, HICON icon, UINT callback = WM_USER + 200) {
    NOTIFYICONDATAW d{};
    d.cbSize = NOTIFYICONDATAW_V3_SIZE;  // what the system's programs pass
    d.hWnd = hwnd;
    d.uID = id;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = callback;
    d.hIcon = icon;
    if (tip) std::wcsncpy(d.szTip, tip, 127);
    return d;
}

}  // namespace traytest
