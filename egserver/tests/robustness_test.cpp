// Bad input against the listener while a well-behaved client is served.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

namespace {
using namespace std::chrono_literals;
using testhost::Host;

const std::string kCmd = "{\"cmd\":5,\"cookie\":\"GOOD\"}";

std::string GoodConfigReply() { return "{\"cmd\":1,\"res\":0,\"echo\":" + std::to_string(kCmd.size()) + "}"; }

TEST(Robustness, RequestInOneByteWrites) {
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(Host::Instance().Port()));
    const std::string req = testhost::ActionRequest("config", "GOOD", kCmd);
    for (char ch : req) ASSERT_TRUE(c.Send(std::string(1, ch)));
    std::string reply;
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s)) << reply;
    EXPECT_EQ(testhost::ReplyBody(reply), GoodConfigReply());
}

// A logged-in connection stays open between requests, unless the client said
// this request is its last; then the server ends it after the whole reply.
TEST(Robustness, ConnectionCloseEndsTheConnectionAfterTheReply) {
    testhost::TlsClient kept;
    ASSERT_TRUE(kept.Connect(Host::Instance().Port()));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(kept.Send(testhost::ActionRequest("config", "GOOD", kCmd)));
        std::string reply;
        ASSERT_TRUE(kept.ReadUntil(reply, testhost::ReplyComplete, 30s)) << reply;
        EXPECT_EQ(testhost::ReplyBody(reply), GoodConfigReply());
    }

    testhost::TlsClient last;
    ASSERT_TRUE(last.Connect(Host::Instance().Port()));
    std::string req = testhost::ActionRequest("config", "GOOD", kCmd);
    req.insert(req.find("\r\n") + 2, "Connection: close\r\n");
    ASSERT_TRUE(last.Send(req));
    std::string reply;
    ASSERT_TRUE(last.ReadUntil(reply, testhost::ReplyComplete, 30s)) << reply;
    EXPECT_EQ(testhost::ReplyBody(reply), GoodConfigReply());
    EXPECT_TRUE(last.WaitClosed(30s));
    EXPECT_FALSE(kept.WaitClosed(0ms));
}

// The reply to a last request is held back until the close notice and the
// FIN can join it: the client still gets the whole reply, a clean TLS end
// and a session it can resume, as a kept connection does. The host's
// command sees the client's address either way.
TEST(Robustness, ClosingAndKeptConnectionsEndCleanlyAndResume) {
    SSL_SESSION* session = nullptr;
    for (const bool closing : {true, false, true}) {
        SCOPED_TRACE(closing ? "Connection: close" : "kept");
        testhost::TlsClient c;
        c.Offer(session);
        ASSERT_TRUE(c.Connect(Host::Instance().Port()));
        EXPECT_EQ(c.Resumed(), session != nullptr);
        std::string req = testhost::ActionRequest("config", "GOOD", kCmd);
        if (closing) req.insert(req.find("\r\n") + 2, "Connection: close\r\n");
        ASSERT_TRUE(c.Send(req));
        std::string reply;
        ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s)) << reply;
        EXPECT_EQ(testhost::ReplyBody(reply), GoodConfigReply());
        EXPECT_EQ(Host::Instance().LastCommandPeer(), 0x7F000001u);
        if (closing) {
            EXPECT_TRUE(c.WaitCloseNotice(30s));
        }
        if (session) SSL_SESSION_free(session);
        session = c.ResumableSession();
        ASSERT_NE(session, nullptr);
    }
    SSL_SESSION_free(session);
}

TEST(Robustness, OversizedRequestsGetHttpErrors) {
    struct Case {
        std::string request;
        std::string status;
    } cases[] = {
        {"GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n" + std::string(65536, 'x'),
         "HTTP/1.0 413 "},
        {"GET /manager?action=config&time=1 HTTP/1.1\r\nX-Long: " + std::string(100 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.0 431 "},
        {"GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", "HTTP/1.0 400 "},
    };
    for (const auto& k : cases) {
        testhost::TlsClient c;
        ASSERT_TRUE(c.Connect(Host::Instance().Port()));
        c.Send(k.request);
        std::string reply;
        c.ReadUntil(
            reply, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, 30s);
        EXPECT_EQ(reply.rfind(k.status, 0), 0u) << reply.substr(0, 80);
        EXPECT_TRUE(c.WaitClosed(30s));
    }
}

TEST(Robustness, ConfigBodyOfExactlyOneMegabyteIsAccepted) {
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(Host::Instance().Port()));
    std::string body = kCmd;
    body.resize(1048576, ' ');
    ASSERT_TRUE(c.Send(testhost::ActionRequest("config", "GOOD", body)));
    std::string reply;
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 60s));
    EXPECT_EQ(testhost::ReplyBody(reply), "{\"cmd\":1,\"res\":0,\"echo\":1048576}");
}

TEST(Robustness, ConfigLengthSpellings) {
    struct Case {
        const char* header;
        std::string body;
    } cases[] = {
        {"Content-Length", GoodConfigReply()},
        {"Content-length", GoodConfigReply()},
        {"content-length", "Response=Failed\r\n\r\n"},  // framed, but not a spelling the action reads
    };
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(Host::Instance().Port()));
    for (const auto& k : cases) {
        ASSERT_TRUE(c.Send("GET /manager?action=config&time=1 HTTP/1.1\r\n" + std::string(k.header) + ": " +
                           std::to_string(kCmd.size()) + "\r\n\r\n" + kCmd));
        std::string reply;
        ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s));
        EXPECT_EQ(testhost::ReplyBody(reply), k.body) << k.header;
    }
}

// Every kind of bad client at once (silent, truncated TLS record, trickling,
// stalled body, 1-byte writes, 2 MB request, 100 KB header line, unknown
// action), next to a well-behaved curl client: the good one is answered
// normally, each bad one gets its error or is dropped after its limit.
TEST(Robustness, MisbehavingClientsDoNotDelayOthers) {
    Host& h = Host::Instance();
    const int port = h.Port();
    testhost::TlsClient silent, truncated, trickle, stalled;
    ASSERT_TRUE(silent.ConnectTcp(port));
    ASSERT_TRUE(truncated.ConnectTcp(port));
    ASSERT_TRUE(truncated.SendRawTcp(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)));
    ASSERT_TRUE(trickle.Connect(port));
    ASSERT_TRUE(trickle.Send("GET /man"));
    ASSERT_TRUE(stalled.Connect(port));
    // Header and half of the body, then nothing: the body read must not hold
    // the request lock.
    std::string half = testhost::ActionRequest("config", "GOOD", kCmd);
    ASSERT_TRUE(stalled.Send(half.substr(0, half.size() - kCmd.size() / 2)));

    // Clients that get an answer, each on its own thread.
    struct Busy {
        std::string request;
        size_t chunk;  // bytes per write
        std::string expectStart;
        std::string reply;
    };
    std::vector<Busy> busy = {
        {testhost::ActionRequest("config", "GOOD", kCmd), 1, "HTTP/1.0 200 OK", {}},
        {"GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n" + std::string(2097152, 'x'),
         65536,
         "HTTP/1.0 413 ",
         {}},
        {"GET /manager?action=config&time=1 HTTP/1.1\r\nX-Long: " + std::string(100 * 1024, 'a') + "\r\n\r\n",
         16384,
         "HTTP/1.0 431 ",
         {}},
        {testhost::ActionRequest("nosuchaction"), 4096, "HTTP/1.0 405 Method Not Allowed", {}},
    };
    std::vector<std::thread> threads;
    for (auto& b : busy) {
        threads.emplace_back([&b, port] {
            testhost::TlsClient c;
            if (!c.Connect(port)) return;
            for (size_t i = 0; i < b.request.size(); i += b.chunk)
                if (!c.Send(b.request.substr(i, b.chunk))) break;
            c.ReadUntil(
                b.reply, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, 60s);
        });
    }
    std::string good = RunProgram(
        {kCurl, "-sS", "--max-time", "30", "--cacert", h.CaFile(), "-H", "Cookie: usertype=1; usercookie=GOOD", "-X",
         "GET", "--data-binary", kCmd, "https://127.0.0.1:" + std::to_string(port) + "/manager?action=config&time=1"},
        {}, 60s);
    EXPECT_EQ(good, GoodConfigReply());
    // The good client was answered while the silent one still waited.
    EXPECT_FALSE(silent.WaitClosed(0ms));
    for (auto& t : threads) t.join();
    for (const auto& b : busy) EXPECT_EQ(b.reply.rfind(b.expectStart, 0), 0u) << b.reply.substr(0, 60);

    // Each slow one is dropped after its limit.
    EXPECT_TRUE(silent.WaitClosed(60s));
    EXPECT_TRUE(truncated.WaitClosed(60s));
    EXPECT_TRUE(trickle.WaitClosed(60s));
    std::string stalledReply;
    stalled.ReadUntil(
        stalledReply, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, 60s);
    EXPECT_EQ(stalledReply.rfind("HTTP/1.0 408 ", 0), 0u) << stalledReply;
}

TEST(Robustness, PlainModeRequestsAreClosedWithoutReply) {
    for (std::string first : {"CMD:ALIVE MCTP/1.0 CS\n@abc@1\nEND\n", "SYSTEM QUERY KEY\nchannel:10\nEND\n",
                              "DESCRIBE rtsp://x/ RTSP/1.0\r\n\r\n", "OPTIONS * RTSP/1.0\r\n\r\n"}) {
        testhost::TlsClient c;
        ASSERT_TRUE(c.Connect(Host::Instance().Port()));
        ASSERT_TRUE(c.Send(first));
        std::string reply;
        c.ReadUntil(
            reply, [](const std::string&) { return false; }, 30s);
        EXPECT_EQ(reply, "") << first;
    }
}

}  // namespace
