// The event subscription thread against `openssl s_server` as the server's
// event port: what it sends, the events it posts to the main window, the
// re-login it asks for (with its reason) when the cookie is refused or the
// link is lost, and the end of an old session's subscription at a new login.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "platform/base/tests/test_util.h"
#include "platform/ui/tests/headless.h"
#include "tests/support/TestChild.h"

namespace {

class TestProxy : public CEntranceGuardServer {
public:
    TestProxy(int port, const std::string& cookie) {
        server_.Host = L"127.0.0.1";
        server_.TransSvrPort = static_cast<uint32_t>(port);
        cookie_ = cookie;
    }
    void NewSession(const std::string& cookie) { cookie_ = cookie; }
};

// A listener on 127.0.0.1:port in the kernel's table ("0100007F:<port hex>"
// in state 0A).
bool Listening(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X 00000000:0000 0A", port);
    return readAll("/proc/net/tcp").find(local) != std::string::npos;
}

// One s_server connection whose standard input is what the "server" says.
struct EventPeer {
    TempDir dir;
    int port = FreePort();
    pid_t pid = -1;
    int input = -1;

    std::string cert() const { return (dir.path / "cert.pem").string(); }
    std::string received() const { return readAll(dir.path / "out.txt"); }

    bool Start() {
        const std::string key = (dir.path / "key.pem").string();
        runCapture(
            "/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert() + "' 2>/dev/null");
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string accept = "127.0.0.1:" + std::to_string(port);
        pid = kdx_test::StartChild("/usr/bin/openssl",
                                   {"/usr/bin/openssl", "s_server", "-quiet", "-naccept", "1", "-accept", accept,
                                    "-cert", cert(), "-key", key},
                                   kdx_test::ChildFiles()
                                       .Dup2(fds[0], 0)
                                       .Close(fds[1])
                                       .Open(1, (dir.path / "out.txt").string(), O_WRONLY | O_CREAT | O_TRUNC)
                                       .Dup2(1, 2));
        const bool ok = pid > 0;
        close(fds[0]);
        input = fds[1];
        if (!ok) return false;
        // Probing would use up the one accepted connection: the port table tells.
        for (int i = 0; i < 200; ++i) {
            if (Listening(port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Say(const std::string& text) const { (void)!write(input, text.data(), text.size()); }
    void Stop() {
        if (input >= 0) close(input);
        input = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~EventPeer() { Stop(); }
};

struct Frame {
    HWND hwnd = uitest::Painted::Create(WS_POPUP, 0, 0, 10, 10);
    Frame() {
        uitest::Painted::Reset();
        g_hMainFrameWnd = hwnd;
    }
    ~Frame() {
        g_hMainFrameWnd = nullptr;
        DestroyWindow(hwnd);
    }
    bool Relogins() const {
        for (const auto& e : uitest::Painted::EntriesOf(hwnd, WM_COMMAND))
            if (e.wParam == ID_RELOGIN) return true;
        return false;
    }
};

TEST(EventSubscription, EventsArePostedAndALostLinkAsksForANewLogin) {
    EventPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.received();
    SetServerCAFileForEvents(peer.cert());
    Frame frame;
    TestProxy proxy(peer.port, "COOKIE20CHARACTERS01");
    peer.Say(
        "Response=OK\r\n\r\n{\"device\":20,\"type\":\"alarm\",\"alarm_type\":3,\"alarm_value\":1}\r\n\r\n"
        "not json\r\n\r\n{\"device\":30,\"type\":\"link\"}\r\n\r\n");
    ASSERT_TRUE(proxy.StartEventSubscription());
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return !uitest::Painted::EntriesOf(frame.hwnd, DeviceEventMessage(30)).empty(); }, 30000))
        << peer.received();
    const auto alarm = uitest::Painted::EntriesOf(frame.hwnd, DeviceEventMessage(20));
    ASSERT_EQ(alarm.size(), 1u);
    EXPECT_EQ(alarm[0].wParam, 0x00030001u);
    EXPECT_EQ(uitest::Painted::EntriesOf(frame.hwnd, DeviceEventMessage(30))[0].wParam, 0x0100000Au);
    // s_server may send its answer before it writes down what it received.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            return peer.received().find("event_notify_subscribe?cookie=COOKIE20CHARACTERS01\r\n\r\n") !=
                   std::string::npos;
        },
        30000))
        << peer.received();
    EXPECT_FALSE(frame.Relogins());

    // The server goes away: after one more attempt the subscription ends
    // with the reason the main window shows, and asks for a new login.
    peer.Stop();
    EXPECT_TRUE(uitest::PumpUntil([&] { return frame.Relogins(); }, 60000));
    EXPECT_EQ(proxy.TakeSessionEnd(), CEntranceGuardServer::kSessionLinkLost);
    EXPECT_EQ(proxy.TakeSessionEnd(), CEntranceGuardServer::kSessionLive) << "taken once";
    proxy.StopEventSubscription();
    EXPECT_FALSE(proxy.SubscriptionRunning());
    SetServerCAFileForEvents("");
}

TEST(EventSubscription, ANewSessionEndsTheSubscriptionOfTheOldOne) {
    EventPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.received();
    SetServerCAFileForEvents(peer.cert());
    Frame frame;
    TestProxy proxy(peer.port, "FIRSTSESSIONCOOKIE01");
    peer.Say("Response=OK\r\n\r\n");
    proxy.StartEventSubscription();
    // the same session asks again: the running subscription is kept
    proxy.StartEventSubscription();
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return peer.received().find("subscribe?cookie=FIRSTSESSIONCOOKIE01") != std::string::npos; }, 30000));
    // a new login: the old subscription unsubscribes with its own cookie
    // before the new one starts (which finds no server here)
    proxy.NewSession("SECONDSESSIONCOOKIE2");
    proxy.StartEventSubscription();
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return peer.received().find("desubscribe?cookie=FIRSTSESSIONCOOKIE01") != std::string::npos; }, 30000))
        << peer.received();
    EXPECT_EQ(peer.received().find("SECONDSESSIONCOOKIE2"), std::string::npos);
    proxy.StopEventSubscription();
    SetServerCAFileForEvents("");
}

TEST(EventSubscription, ARefusedCookieAsksForANewLogin) {
    EventPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.received();
    SetServerCAFileForEvents(peer.cert());
    Frame frame;
    TestProxy proxy(peer.port, "STALE");
    peer.Say("Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    proxy.StartEventSubscription();
    EXPECT_TRUE(uitest::PumpUntil([&] { return frame.Relogins(); }, 30000)) << peer.received();
    EXPECT_EQ(proxy.TakeSessionEnd(), CEntranceGuardServer::kSessionEnded);
    // The dead cookie is not tried again: the thread has ended already.
    const auto start = std::chrono::steady_clock::now();
    proxy.StopEventSubscription();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    SetServerCAFileForEvents("");
}

TEST(EventSubscription, WithoutAPinOrCaFileNothingIsSent) {
    EventPeer peer;
    ASSERT_TRUE(peer.Start());
    Frame frame;
    TestProxy proxy(peer.port, "COOKIE");
    proxy.StartEventSubscription();
    EXPECT_TRUE(uitest::PumpUntil([&] { return frame.Relogins(); }, 30000));
    proxy.StopEventSubscription();
    EXPECT_EQ(peer.received().find("event_notify"), std::string::npos) << peer.received();
}

}  // namespace
