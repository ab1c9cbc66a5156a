// The receivers against peers: the device-link library's event push in this
// process (its TLS listener), openssl s_server as a server that goes away and
// comes back, a scripted recorder and a scripted door station.
//
// Sections: helpers / server events / recorder alarms / device events
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"
#include "netclient/NQNetClient.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/core/PeerAlphabets.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/events/EventReceivers.h"

using namespace std::chrono_literals;
using testhost::Host;

// This program holds the text-protocol codec twice on purpose: in the client
// library's objects and in the device-link library it runs as the peer.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {
// ---- helpers ---------------------------------------------------------------------------

using nctest::WaitUntil;

// What the library's callbacks delivered, kept until the test looks at it. Callbacks may come on a
// receiver's thread while the test polls, so lock guards both vectors. Events() and Notes() take
// it themselves and must not be called with it held, since std::mutex is not recursive.
struct Received {
    std::mutex lock;
    std::vector<std::pair<std::string, uintptr_t>> events;
    std::vector<std::tuple<NQNET_HANDLE, uint32_t, uint32_t, uintptr_t>> notes;
    size_t Events() {
        std::lock_guard<std::mutex> lk(lock);
        return events.size();
    }
    size_t Notes() {
        std::lock_guard<std::mutex> lk(lock);
        return notes.size();
    }
} g_got;

// The text is copied into a std::string, terminator bytes included, so nothing here depends on the
// pointer after the call returns.
void OnEvent(const char* text, uintptr_t user) {
    std::lock_guard<std::mutex> lk(g_got.lock);
    g_got.events.emplace_back(text, user);
}
void OnNote(NQNET_HANDLE h, uint32_t c, uint32_t d, uintptr_t u) {
    std::lock_guard<std::mutex> lk(g_got.lock);
    g_got.notes.emplace_back(h, c, d, u);
}

// Every test here starts with both callbacks installed and empty records. g_got, the callbacks and
// the wait times belong to the whole process, so whatever one test leaves behind would reach the
// next.
class Receivers : public ::testing::Test {
protected:
    void SetUp() override {
        Host::Instance();                   // the listener, and KDX_HOME for the pins
        netclient::SetWaitTimes(5, -1, 1);  // reconnect after half a second (server events)
        NQNET_EGServerSetEventNotifyCallback(&OnEvent);
        netclient::ResetClientNotifyCallback();
        netclient::SetClientNotifyCallback(&OnNote);
        std::lock_guard<std::mutex> lk(g_got.lock);
        g_got.events.clear();
        g_got.notes.clear();
    }
    void TearDown() override {
        netclient::ResetClientNotifyCallback();
        // Also undoes the shorter wait that the recorder test sets for itself.
        netclient::SetWaitTimes(5, -1, 10);
    }
};

// Counts the close notices the shared host holds so far. The host outlives a single test, so
// callers take this count first and wait for a number relative to it.
size_t Closed() {
    size_t n = 0;
    for (const auto& x : Host::Instance().Notices()) n += x.message == NQEG_WM_EVENT_CLOSED;
    return n;
}
}  // namespace

// ---- server events -----------------------------------------------------------------------

TEST_F(Receivers, ServerEventsArriveWholeWithTheUserValueAndTheSubscriptionEndsWithStop) {
    Host& h = Host::Instance();
    // Makes the next connection a first contact: a pin left from before would be compared, not
    // learnt.
    netclient::ForgetServerPin("127.0.0.1", h.Port());
    // The user value needs more than 32 bits on purpose: cut to 32 bits it would come back as 0x77
    // and fail the comparison below.
    NQNET_HANDLE r = NQNET_EGServerStartEventReceiver("127.0.0.1", h.Port(), "GOOD", 0xBEEF00000077ull);
    ASSERT_NE(r, nullptr);
    // State 0 is the subscribed state. The events are posted only after it is reached, so that the
    // listener has a subscriber to send them to.
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(r) == 0; })) << NQNET_GetKDXHeartBeatState(r);
    // the certificate met first is pinned
    const std::string pin = netclient::ServerPin("127.0.0.1", h.Port());
    // openssl prints a label, an equals sign and colon-separated capitals, while the pin is plain
    // lower-case hex. The loop below turns "=AB:CD" into "abcd" and drops the line end as well.
    const std::string fingerprint =
        RunProgram({kOpenssl, "x509", "-in", h.CaFile(), "-noout", "-fingerprint", "-sha256"});
    std::string hex;
    for (char c : fingerprint.substr(fingerprint.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::tolower(c));
    EXPECT_EQ(pin, hex);

    // The middle text holds 6000 filler characters, so it must be put together again if it arrives
    // in pieces. The short text after it shows that the receiver found the next boundary.
    const std::vector<std::string> texts = {
        "{\"type\":\"link\",\"id\":1}", "{\"type\":\"import_progress\",\"refused\":\"" + std::string(6000, 'r') + "\"}",
        "{\"type\":\"alarm\",\"id\":3}"};
    for (const auto& t : texts) ASSERT_EQ(NQEGPostEventToClients(t.c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return g_got.Events() >= 3; }));
    {
        std::lock_guard<std::mutex> lk(g_got.lock);
        for (size_t i = 0; i < 3; ++i) {
            // The blank line that ends an event on the wire is handed to the callback as part of
            // the text.
            EXPECT_EQ(g_got.events[i].first, texts[i] + "\r\n\r\n");
            EXPECT_EQ(g_got.events[i].second, 0xBEEF00000077ull);
        }
    }
    // Taken before the stop: taken afterwards, it could already include the notice waited for, and
    // the wait would then be for one that does not come.
    const size_t closed = Closed();
    EXPECT_EQ(NQNET_EGServerStopEventReceiver(r), 1);
    EXPECT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closed + 1, 30s));
    // A null handle is tolerated: the stop answers 0 and the state reads 2, which differs from
    // both subscribed (0) and down (10).
    EXPECT_EQ(NQNET_EGServerStopEventReceiver(nullptr), 0);
    EXPECT_EQ(NQNET_GetKDXHeartBeatState(nullptr), 2);
}

TEST_F(Receivers, RefusalsKeepTheSubscriptionDown) {
    Host& h = Host::Instance();
    // a cookie the server does not know: refused, asked again and again
    NQNET_HANDLE bad = NQNET_EGServerStartEventReceiver("127.0.0.1", h.Port(), "WRONG", 0);
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(bad) == 10; }));
    const size_t closed = Closed();
    EXPECT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closed + 2, 30s));  // two more attempts
    EXPECT_NE(NQNET_GetKDXHeartBeatState(bad), 0);
    NQNET_EGServerStopEventReceiver(bad);

    // a server presenting another certificate than the pinned one
    ASSERT_TRUE(netclient::SetServerPin("127.0.0.1", h.Port(), std::string(64, 'a')));
    // The pin just set has the right form, 64 hex digits, but is not the listener's fingerprint.
    // The notice count is taken before the start so that any request getting through would show.
    const size_t subscribed = h.Notices().size();
    NQNET_HANDLE pinned = NQNET_EGServerStartEventReceiver("127.0.0.1", h.Port(), "GOOD", 0);
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(pinned) == 10; }));
    // With half a second between attempts this leaves room for about three more, so the checks
    // below cover the retries and not just the first connection.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(NQNET_GetKDXHeartBeatState(pinned), 10);
    EXPECT_EQ(h.Notices().size(), subscribed);  // no request ever reached the listener
    NQNET_EGServerStopEventReceiver(pinned);
    // The false pin must go, or later connections to this host and port would be refused too.
    netclient::ForgetServerPin("127.0.0.1", h.Port());

    // a host that does not resolve ends the receiver
    auto* lost = new CKDXEventReceiver("no-such-host.invalid", 5000, "GOOD", 0);
    // Start succeeds even for this name. The failure shows only afterwards, as the thread ending
    // by itself instead of trying again, and the object is deleted once it has ended.
    ASSERT_EQ(lost->Start(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !lost->IsRunning(); }));
    EXPECT_EQ(lost->HeartBeat(), 10);
    delete lost;
    // cookies that would add lines to the request are not sent
    EXPECT_EQ(NQNET_EGServerStartEventReceiver("127.0.0.1", h.Port(), "GOOD\r\n\r\nx", 0), nullptr);
}

TEST_F(Receivers, AServerThatGoesAwayAndComesBackIsSubscribedAgain) {
    // openssl s_server stands for the server: what is written to it goes to the receiver.
    const Host& h = Host::Instance();
    // Both server processes use this one port and the same certificate, so the receiver finds the
    // second at the old address and the pin learnt from the first still matches.
    const int port = FreePort();
    const std::vector<std::string> server = {kOpenssl,
                                             "s_server",
                                             "-quiet",
                                             "-accept",
                                             std::to_string(port),
                                             "-cert",
                                             h.CaFile(),
                                             "-key",
                                             h.Home() + "/Data/server.key"};
    netclient::ForgetServerPin("127.0.0.1", port);
    auto first = std::make_unique<Subprocess>(server);
    // With -quiet the server prints no line to wait for when it starts listening, hence the fixed
    // pause.
    std::this_thread::sleep_for(300ms);
    NQNET_HANDLE r = NQNET_EGServerStartEventReceiver("127.0.0.1", port, "c00k1e", 5);
    ASSERT_TRUE(first->ReadUntil(
        [](const std::string& o) {
            return o.find("event_notify_subscribe?cookie=c00k1e\r\n\r\n") != std::string::npos;
        },
        30s))
        << first->Output();
    // The answer and the first event go out in one write: bytes behind the answer's blank line
    // must be kept and read as an event, not dropped with the answer.
    ASSERT_TRUE(first->Write("Response=OK\r\n\r\n{\"n\":1}\r\n\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(r) == 0 && g_got.Events() == 1; }));

    first.reset();  // the server goes away
    // State 10 has to be seen before the second server starts. Otherwise the state 0 checked later
    // could be left over from the first connection.
    ASSERT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(r) == 10; }));
    auto second = std::make_unique<Subprocess>(server);
    ASSERT_TRUE(second->ReadUntil(
        [](const std::string& o) { return o.find("event_notify_subscribe") != std::string::npos; }, 30s));
    ASSERT_TRUE(second->Write("Response=OK\r\n\r\n{\"n\":2}\r\n\r\n"));
    EXPECT_TRUE(WaitUntil([&] { return NQNET_GetKDXHeartBeatState(r) == 0 && g_got.Events() == 2; }));
    // a stop says goodbye to the server
    std::thread stopper([&] { NQNET_EGServerStopEventReceiver(r); });
    EXPECT_TRUE(second->ReadUntil(
        [](const std::string& o) {
            return o.find("event_notify_desubscribe?cookie=c00k1e\r\n\r\n") != std::string::npos;
        },
        30s));
    second->Write("Response=OK\r\n\r\n");
    stopper.join();
}

// ---- recorder alarms ---------------------------------------------------------------------------

TEST_F(Receivers, RecorderAlarmsAfterTheHandshake) {
    netclient::SetWaitTimes(5, -1, 0);  // a refused login is asked again at once
    std::atomic<int> logins{0};
    std::string firstHello;
    // The script runs once for each connection: the first login is refused, and the second gets
    // the alarm records.
    nctest::TcpPeer recorder([&](int fd) {
        const std::string hello = nctest::TcpPeer::ReadUntil(fd, "&end");
        if (logins++ == 0) {
            firstHello = hello;
            nctest::TcpPeer::Send(fd, "no");  // refused: the receiver asks again
            return;
        }
        nctest::TcpPeer::Send(fd, "ok");
        // Two complete records in one send: each must raise its own note.
        nctest::TcpPeer::Send(fd, "key=2&value=1:0:8:0::0&endkey=2&value=1:0:8:0::0&end");
        // This record must raise nothing. Exactly three notes are expected, and the key=2 records
        // account for them.
        nctest::TcpPeer::Send(fd, "key=1&value=1:0:8:0::0&end");
        // The cut falls inside the number 16. A receiver that parsed before seeing "&end" would
        // read 1 here; the pause makes the two halves likely to arrive as separate reads.
        nctest::TcpPeer::Send(fd, "key=2&value=3:0:1");
        std::this_thread::sleep_for(100ms);
        nctest::TcpPeer::Send(fd, "6:0::0&end");
        // This text does not come. The read just holds the connection open, so that the receiver
        // does not log in again in the middle of the checks.
        nctest::TcpPeer::ReadUntil(fd, "never", 3000);
    });
    NQNET_HANDLE r = NQNET_ClientNVRConnectAlarm("127.0.0.1", recorder.Port(), "admin", "12345", 0x99);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return g_got.Notes() >= 3; }));
    NQNET_ClientNVRDisConnectAlarm(r);
    const std::string creds = netclient::EncodeCredentials("admin:12345", 11);
    EXPECT_EQ(firstHello, "nq_transmit&" + creds + "&end");
    EXPECT_NE(creds, netclient::Base64EncodeText("admin:12345", 11));  // the recorders' own alphabet
    std::lock_guard<std::mutex> lk(g_got.lock);
    ASSERT_EQ(g_got.notes.size(), 3u);
    for (const auto& [h, c, d, u] : g_got.notes) {
        EXPECT_EQ(h, r);
        EXPECT_EQ(c, 0x102u);
        EXPECT_EQ(u, 0x99u);
    }
    // The value 1:0:8 arrives as 0x0104 and 3:0:16 as 0x0305. The high byte is the first number
    // and the low byte the position of the set bit counted from one: 8 is bit 3, giving 4, and 16
    // is bit 4, giving 5.
    EXPECT_EQ(std::get<2>(g_got.notes[0]), 0x0104u);
    EXPECT_EQ(std::get<2>(g_got.notes[1]), 0x0104u);
    EXPECT_EQ(std::get<2>(g_got.notes[2]), 0x0305u);  // one record cut across two reads
}

// ---- device events ------------------------------------------------------------------------------

TEST_F(Receivers, DeviceEventsSetTheRegionsAndRaiseTheirClasses) {
    std::atomic<int> logins{0};
    std::string login;
    nctest::TcpPeer device([&](int fd) {
        const std::string block = nctest::TcpPeer::ReadUntil(fd, "END\n");
        if (logins++ == 0) {
            nctest::TcpPeer::Send(fd, "CMD:ALIVE MCTP/1.0 SC\n@1@1@0\nEND\n");  // refused
            return;
        }
        login = block;
        nctest::TcpPeer::Send(fd, "CMD:ALIVE MCTP/1.0 SC\n@1@1@1\nEND\n");
        // Keeps the login answer apart from the events, so that Login does not meet both in one
        // read.
        std::this_thread::sleep_for(200ms);
        // Region 3 is reported as set and region 4 as not set, which makes the mask 1 << 3 = 8.
        // The block is cut inside its END line, so it may be handled only after the next send.
        nctest::TcpPeer::Send(fd, "CMD:MD MCTP/1.0 CS\n@0@1@3@10@10@50@50@0\n@0@0@4@0@0@1@1@0\nEN");
        std::this_thread::sleep_for(50ms);
        // Completes the motion block and brings two alarm blocks in the same send. The one with
        // two data lines raises nothing; the one with a single line raises class 21 with detail 2.
        nctest::TcpPeer::Send(fd, "D\nCMD:ALARM MCTP/1.0 CS\n@2@5\n@9@9\nEND\nCMD:ALARM MCTP/1.0 CS\n@3@2\nEND\n");
        nctest::TcpPeer::ReadUntil(fd, "never", 3000);
    });
    // The receiver keeps working on this session, so it is declared first and therefore destroyed
    // last. Its own address serves as the handle that the notes carry.
    ClientSession s;
    s.handle = &s;
    s.param.userValue = 42;
    s.param.channel = 3;
    std::snprintf(s.host, sizeof s.host, "127.0.0.1");
    s.port = device.Port();
    CEventReceiver r(&s, [] { return std::string("rtsp-4711"); });
    // Each call makes its own connection: the device answers the first with a final field of 0,
    // the second with 1, and Login returns the same numbers.
    EXPECT_EQ(r.Login(), 0);
    ASSERT_EQ(r.Login(), 1);
    EXPECT_EQ(login, "CMD:ALIVE MCTP/1.0 CS\n@rtsp-4711@3\nEND\n");
    ASSERT_EQ(r.Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return g_got.Notes() >= 2; }));
    r.Stop();
    r.CloseSocket();
    std::lock_guard<std::mutex> lk(g_got.lock);
    ASSERT_EQ(g_got.notes.size(), 2u);  // the four-line alarm block was dropped
    EXPECT_EQ(g_got.notes[0], std::make_tuple(NQNET_HANDLE(&s), 0u, 8u, uintptr_t(42)));
    EXPECT_EQ(g_got.notes[1], std::make_tuple(NQNET_HANDLE(&s), 21u, 2u, uintptr_t(42)));
    EXPECT_EQ(s.alarmMask, 8u);
    EXPECT_EQ(s.regions[3].right, 50);
    EXPECT_NE(s.regionTicks[3], 0u);

    // an RTSP session identifier that would add fields is not sent
    CEventReceiver odd(&s, [] { return std::string("x@1\nEND\n"); });
    EXPECT_EQ(odd.Login(), 0);
}
