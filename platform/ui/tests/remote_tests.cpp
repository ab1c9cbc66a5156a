// Windows of other processes: finding by title, posting across processes,
// showing, registered messages, and the registrations of processes that end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

#include <atomic>
#include <thread>

#include "platform/base/paths.h"
#include "platform/ui/tests/test_support.h"
#include "platform/ui/window_list_hold.h"

using uitest::Peer;
using uitest::Recorder;

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A small recording window with that title.
HWND RecorderWindow(const std::string& title) {
    return CreateWindowExW(0, L"UiTestRecorder", Wide(title).c_str(), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
}

// A recording window of ours and an echoing peer process that answers each
// WM_APP + 1 posted to its window with WM_APP + 2 to ours; target is null
// when the peer did not come up.
struct EchoPair {
    std::string mine;
    HWND window;
    Peer echo;
    HWND target = nullptr;
    explicit EchoPair(const std::string& prefix)
        : mine(prefix + std::to_string(getpid())), window(RecorderWindow(mine)), echo({"echo", mine + "-echo", mine}) {
        if (window && echo.ReadLine() == "ready") target = FindWindowW(nullptr, Wide(mine + "-echo").c_str());
    }
    ~EchoPair() {
        if (window) DestroyWindow(window);
    }
};

std::string RegistrationFile(pid_t pid, const char* ext) {
    return kdx::RuntimeDir() + "/ui/" + std::to_string(pid) + ext;
}

TEST(RemoteWindows, SecondProcessFindsTheWindowByTitleAndPosts) {
    Recorder::Register();
    const std::string title = "KDXServer-" + std::to_string(getpid());
    HWND h = RecorderWindow(title);
    ASSERT_TRUE(h);
    struct Got {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Got> got;
    Recorder::Hook() = [&](HWND, UINT m, WPARAM w, LPARAM l, bool*) -> LRESULT {
        if (m >= WM_USER) got.push_back({m, w, l});
        return 0;
    };
    // The numbers travel unchanged, whatever their width and sign.
    const struct {
        const char* w;
        const char* l;
        WPARAM wantW;
        LPARAM wantL;
    } cases[] = {{"0", "0", 0, 0},
                 {"18446744073709551615", "-2", ~WPARAM(0), -2},
                 {"4294967296", "9223372036854775807", WPARAM(1) << 32, INT64_MAX}};
    for (const auto& c : cases) {
        got.clear();
        Peer poster({"post", title, "1225", c.w, c.l});
        EXPECT_EQ(poster.Wait(), 0);
        ASSERT_TRUE(uitest::PumpUntil([&] { return !got.empty(); }));
        EXPECT_EQ(got[0].msg, 1225u);
        EXPECT_EQ(got[0].w, c.wantW);
        EXPECT_EQ(got[0].l, c.wantL);
    }
    Peer missing({"post", title + "-none", "1225", "0", "0"});
    EXPECT_EQ(missing.Wait(), 2);
    Recorder::Reset();
    DestroyWindow(h);
    Peer late({"post", title, "1225", "0", "0"});
    EXPECT_EQ(late.Wait(), 2);  // a destroyed window is no longer listed
}

// Under a hold the list other processes read keeps what it had; the windows
// made, renamed or destroyed under it are seen once the last hold ends.
TEST(RemoteWindows, WindowsMadeUnderAListHoldAreFoundWhenItEnds) {
    Recorder::Register();
    const std::string title = "KDXHeld-" + std::to_string(getpid());
    const std::string gone = title + "-gone";
    HWND before = CreateWindowExW(0, L"UiTestRecorder", Wide(gone).c_str(), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(before);
    std::atomic<int> posted{0};
    Recorder::Hook() = [&](HWND, UINT m, WPARAM, LPARAM, bool*) -> LRESULT {
        if (m == 1226) ++posted;
        return 0;
    };
    HWND h = nullptr;
    {
        kdx::ui::WindowListHold outer;
        {
            kdx::ui::WindowListHold inner;
            h = CreateWindowExW(0, L"UiTestRecorder", L"first", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                nullptr);
            ASSERT_TRUE(h);
            SetWindowTextW(h, Wide(title).c_str());
            DestroyWindow(before);
        }
        // The inner hold ended, the outer one holds still.
        Peer notYet({"post", title, "1226", "0", "0"});
        EXPECT_EQ(notYet.Wait(), 2);
        Peer stillListed({"post", gone, "1226", "0", "0"});
        EXPECT_EQ(stillListed.Wait(), 0);  // the destroyed window's post is dropped
    }
    Peer found({"post", title, "1226", "0", "0"});
    EXPECT_EQ(found.Wait(), 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return posted.load() == 1; }));
    Peer destroyed({"post", gone, "1226", "0", "0"});
    EXPECT_EQ(destroyed.Wait(), 2);
    Recorder::Reset();
    DestroyWindow(h);
}

TEST(RemoteWindows, PeerWindowAnswersAndItsRegistrationGoesWhenKilled) {
    const std::string title = "KDXServerGuardian-" + std::to_string(getpid());
    Peer host({"host", title});
    ASSERT_EQ(host.ReadLine(), "ready");
    HWND h = FindWindowW(nullptr, Wide(title).c_str());
    ASSERT_TRUE(h);
    EXPECT_EQ(FindWindowW(L"kdxuipeer", nullptr), h);
    EXPECT_TRUE(IsWindow(h));
    wchar_t buf[128];
    EXPECT_EQ(GetWindowTextW(h, buf, 128), static_cast<int>(title.size()));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(host.pid()));

    ASSERT_TRUE(PostMessageW(h, 3524, 2, 0));
    EXPECT_EQ(host.ReadLine(), "got 3524 2 0");
    EXPECT_FALSE(PostMessageW(h, WM_SETTEXT, 0, 0));  // pointers cannot cross
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(uitest::PumpUntil([&] { return IsWindowVisible(h) != FALSE; }));

    ASSERT_TRUE(Exists(RegistrationFile(host.pid(), ".win")));
    const pid_t gone = host.pid();
    kill(gone, SIGKILL);
    host.Wait();
    EXPECT_EQ(FindWindowW(nullptr, Wide(title).c_str()), nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageW(h, 3524, 2, 0));
    for (const char* ext : {".win", ".sock", ".lock"}) EXPECT_FALSE(Exists(RegistrationFile(gone, ext))) << ext;
}

// A poster keeps what it learnt of a peer (its window list, a socket connected
// to it) between posts; a window the peer replaced, and then the killed peer,
// are refused all the same, with nothing looked up in between.
TEST(RemoteWindows, PostsFollowThePeersChangesWithoutAnotherLookUp) {
    const std::string title = "KDXServerWatch-" + std::to_string(getpid());
    Peer host({"host", title});
    ASSERT_EQ(host.ReadLine(), "ready");
    HWND first = FindWindowW(nullptr, Wide(title).c_str());
    ASSERT_TRUE(first);
    ASSERT_TRUE(PostMessageW(first, 3600, 1, 0));
    EXPECT_EQ(host.ReadLine(), "got 3600 1 0");
    ASSERT_TRUE(PostMessageW(first, WM_APP + 4, 0, 0));
    ASSERT_EQ(host.ReadLine(), "replaced");
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(first, 3600, 2, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    HWND second = FindWindowW(nullptr, Wide(title).c_str());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    ASSERT_TRUE(PostMessageW(second, 3600, 3, 0));
    EXPECT_EQ(host.ReadLine(), "got 3600 3 0");
    kill(host.pid(), SIGKILL);
    host.Wait();
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(second, 3600, 4, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// An echoing process answers every post; with many in flight, the datagrams
// of each side are taken by whichever of its threads is free, and the answers
// still come back in the order the posts went.
TEST(RemoteWindows, PostsBetweenProcessesKeepTheirOrder) {
    Recorder::Register();
    std::vector<WPARAM> got;
    Recorder::Hook() = [&](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
        if (m == WM_APP + 2) got.push_back(w);
        return 0;
    };
    EchoPair pair("KDXOrder-");
    ASSERT_TRUE(pair.target);
    HWND target = pair.target;
    constexpr WPARAM kCount = 3000;
    WPARAM sent = 0;
    while (sent < kCount) {
        if (sent - got.size() < 64) {
            if (PostMessageW(target, WM_APP + 1, sent + 1, 0)) {
                ++sent;
                continue;
            }
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
        }
        // Enough in flight, or the peer's socket is full: an answer first.
        const size_t before = got.size();
        ASSERT_TRUE(uitest::PumpUntil([&] { return got.size() > before; }));
    }
    ASSERT_TRUE(uitest::PumpUntil([&] { return got.size() == kCount; }));
    std::vector<WPARAM> want(kCount);
    for (WPARAM i = 0; i < kCount; ++i) want[i] = i + 1;
    EXPECT_EQ(got, want);
    Recorder::Reset();
}

// The window thread does not look at its queue while the peer answers: its
// socket holds a few answers, and the peer gets past the rest only when the
// process's receiving thread, asked by the peer, empties the socket. The
// peer reports WM_APP + 5 after every answer has left it.
TEST(RemoteWindows, ReceivingThreadEmptiesTheSocketOfABusyProcess) {
    Recorder::Register();
    EchoPair pair("KDXBusy-");
    ASSERT_TRUE(pair.target);
    constexpr WPARAM kCount = 300;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    WPARAM sent = 0;
    while (sent <= kCount && std::chrono::steady_clock::now() < end) {
        if (PostMessageW(pair.target, sent < kCount ? WM_APP + 1 : WM_APP + 5, sent + 1, 0))
            ++sent;
        else
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    }
    ASSERT_EQ(sent, kCount + 1);
    ASSERT_EQ(pair.echo.ReadLine(std::chrono::seconds(20)), "got 32773 301 0");
    std::vector<WPARAM> got;
    for (MSG m; got.size() < kCount && PeekMessageW(&m, pair.window, WM_APP + 2, WM_APP + 2, PM_REMOVE);)
        got.push_back(m.wParam);
    std::vector<WPARAM> want(kCount);
    for (WPARAM i = 0; i < kCount; ++i) want[i] = i + 1;
    EXPECT_EQ(got, want);
}

// A thread that only peeks still sees what another process posts: the look
// at its queue takes the datagram off the socket.
TEST(RemoteWindows, PeekingThreadGetsPostsFromAnotherProcess) {
    Recorder::Register();
    const std::string title = "KDXPeek-" + std::to_string(getpid());
    HWND h = RecorderWindow(title);
    ASSERT_TRUE(h);
    Peer poster({"post", title, "1226", "5", "6"});
    ASSERT_EQ(poster.Wait(), 0);
    MSG m{};
    EXPECT_TRUE(PeekMessageW(&m, h, 1226, 1226, PM_REMOVE));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 6);
    DestroyWindow(h);
}

TEST(RemoteWindows, ProcessThatEndsNormallyRemovesItsRegistration) {
    const std::string title = "NQTamblin-" + std::to_string(getpid());
    Peer host({"host", title});
    ASSERT_EQ(host.ReadLine(), "ready");
    HWND h = FindWindowW(nullptr, Wide(title).c_str());
    ASSERT_TRUE(h);
    ASSERT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    const pid_t pid = host.pid();
    EXPECT_EQ(host.Wait(), 0);
    for (const char* ext : {".win", ".sock", ".lock"}) EXPECT_FALSE(Exists(RegistrationFile(pid, ext))) << ext;
}

TEST(RemoteWindows, RegisteredMessagesAgreeAcrossProcesses) {
    const UINT mine = RegisterWindowMessageW(L"TaskbarCreated");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(L"taskbarcreated"), mine);
    EXPECT_NE(RegisterWindowMessageW(L"CMenuBar::MB_SET_MENU_NULL"), mine);
    Peer other({"regmsg", "TaskbarCreated"});
    EXPECT_EQ(other.ReadLine(), std::to_string(mine));
}

// Datagrams are built here byte by byte, as another program would.
std::string Datagram(uint32_t magic, uint16_t kind, uint32_t tag, uint32_t window, uint32_t msg, uint64_t w,
                     int64_t l) {
    std::string d(40, '\0');
    const uint16_t version = 1;
    std::memcpy(&d[0], &magic, 4);
    std::memcpy(&d[4], &version, 2);
    std::memcpy(&d[6], &kind, 2);
    std::memcpy(&d[8], &tag, 4);
    std::memcpy(&d[12], &window, 4);
    std::memcpy(&d[16], &msg, 4);
    std::memcpy(&d[24], &w, 8);
    std::memcpy(&d[32], &l, 8);
    return d;
}

TEST(RemoteWindows, ReceiverIgnoresMalformedDatagramsAndKeepsWorking) {
    Recorder::Register();
    HWND h =
        CreateWindowExW(0, L"UiTestRecorder", L"receiver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    std::vector<std::pair<UINT, WPARAM>> got;
    Recorder::Hook() = [&](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
        if (m == WM_SETTEXT || m >= WM_USER) got.emplace_back(m, w);
        return 0;
    };
    std::ifstream list(RegistrationFile(getpid(), ".win"));
    std::string magicWord, version;
    uint32_t tag = 0;
    list >> magicWord >> version >> tag;
    ASSERT_EQ(magicWord, "KDXWIN");
    const uint32_t local = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
    const uint32_t kMagic = 0x5758444B;

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = RegistrationFile(getpid(), ".sock");
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const std::string valid = Datagram(kMagic, 1, tag, local, WM_USER + 77, 5, 0);
    const std::string junk[] = {
        valid.substr(0, 39),                                     // short
        valid + "x",                                             // long
        Datagram(kMagic + 1, 1, tag, local, WM_USER + 1, 1, 0),  // not ours
        Datagram(kMagic, 1, tag ^ 1, local, WM_USER + 2, 2, 0),  // an earlier run's handle
        Datagram(kMagic, 1, tag, local + 4, WM_USER + 3, 3, 0),  // no such window
        Datagram(kMagic, 9, tag, local, WM_USER + 4, 4, 0),      // unknown request
        Datagram(kMagic, 1, tag, local, WM_SETTEXT, 6, 0x1234),  // a pointer from outside
        valid,
    };
    for (const auto& d : junk)
        ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
                  static_cast<ssize_t>(d.size()));
    close(fd);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 77, 5}}));
    Recorder::Reset();
    DestroyWindow(h);
}

}  // namespace
