// The tray icon where the desktop offers no notification area at all: no bus,
// a bus address that leads nowhere, a peer that never answers, and records
// the call cannot use. Each must fail quickly and leave the window alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>

#include "platform/shell/tests/tray_test_support.h"

using namespace traytest;

namespace {

// A socket that takes connections and never says a word, as a hung bus would.
class SilentPeer {
public:
    explicit SilentPeer(const std::filesystem::path& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SilentPeer() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

TEST(TrayWithoutBus, AddFailsWithinTheBound) {
    RuntimeDir();
    TempDir dir;
    SilentPeer silent(dir.path / "silent");
    ASSERT_TRUE(silent.Ok());
    HICON icon = MakeTestIcon(dir.path);
    ASSERT_NE(icon, nullptr);
    TrayWindow w;
    struct Case {
        const char* what;
        std::string address;  // empty: unset
    };
    const Case cases[] = {
        {"no address and no bus in the runtime folder", ""},
        {"a socket that does not exist", "unix:path=" + (dir.path / "missing").string()},
        {"an address GDBus cannot read", "nonsense:"},
        {"a peer that accepts and never answers", "unix:path=" + (dir.path / "silent").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.address.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address.c_str(), 1);
        NOTIFYICONDATAW d = IconData(w.hwnd(), 2000, L"KDXServer", icon);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
        // The add gives up after about two seconds; the margin is for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));
        EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
        EXPECT_TRUE(IsWindow(w.hwnd()));
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    DestroyIcon(icon);
}

TEST(TrayWithoutBus, RecordsTheCallCannotUseAreRefused) {
    RuntimeDir();
    TrayWindow w;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
    NOTIFYICONDATAW d = IconData(w.hwnd(), 1, L"tip", nullptr);
    d.cbSize = 12;  // does not reach the icon handle
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
    d.cbSize = sizeof d;
    EXPECT_FALSE(Shell_NotifyIconW(99, &d));
    d.hWnd = reinterpret_cast<HWND>(0x7777);  // no such window
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
}

}  // namespace
