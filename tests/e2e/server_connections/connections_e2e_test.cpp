// The built server's listener under load from outside: thousands of
// connections that never log in, from many source addresses, beside an
// operator who logs in and is served; the bound per source address; the idle
// limit of connections without a login; the TLS 1.2 suites offered; and a
// thread count that does not follow the number of requests or connections.
// The connections are made by this test with OpenSSL and plain sockets
// (a few threads), the operator is the server-commands suite's client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "tests/e2e/server_commands/RawTls.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace {
using namespace std::chrono_literals;
using e2e::ClosedByServer;
using e2e::ConnectFrom;
using e2e::ServerProgram;
using e2e::TestOperator;
using e2e::TlsLink;

// The server closes connections it refuses or finds idle; a write to one must
// fail with EPIPE, not end the test with SIGPIPE.
const bool kPipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

constexpr char kUnknownAction[] = "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nHost: x\r\n\r\n";

std::string ConfigRequest(int cmd, const std::string& cookie, const std::string& data) {
    const std::string body =
        "{\"cmd\":" + std::to_string(cmd) + ",\"cookie\":\"" + cookie + "\",\"data\":\"" + data + "\"}";
    return "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nHost: 127.0.0.1\r\n\r\n" + body;
}

int ServerThreads(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The lines of the server's daily log that hold both texts, once one of them
// has been written (the log has its own writer thread) or 30 s have passed.
int LogLinesWith(const ServerProgram& server, const std::string& a, const std::string& b) {
    for (const auto until = std::chrono::steady_clock::now() + 30s;; std::this_thread::sleep_for(100ms)) {
        std::istringstream log(server.Log());
        int n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++n;
        if (n > 0 || std::chrono::steady_clock::now() > until) return n;
    }
}

std::string Source(int a, int b) { return "127.0." + std::to_string(a) + "." + std::to_string(b); }

class Connections : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ctx_ = e2e::ClientContextForMany(); }
    static void TearDownTestSuite() { SSL_CTX_free(ctx_); }

    // A server with its bounds: connections per source address and the idle
    // limit of connections without a login. A test about neither keeps the
    // limit far above what a login's two exchanges take on a loaded machine
    // (kNotIdle): with the server's own 10 s, a server starved of the CPU
    // that long may find a login's connection idle before it has served it.
    static constexpr int kNotIdle = 300;
    static std::unique_ptr<ServerProgram> StartServer(int perAddress, int idleSeconds, int iterations = 4096) {
        auto server = std::make_unique<ServerProgram>();
        if (!server->Prepare({"VerifierIterations=" + std::to_string(iterations), "LogPullSeconds=3600",
                              "ConnectionsPerAddress=" + std::to_string(perAddress),
                              "IdleWithoutLoginSeconds=" + std::to_string(idleSeconds)}) ||
            !server->Start())
            return nullptr;
        return server;
    }

    static inline SSL_CTX* ctx_ = nullptr;
};

TEST_F(Connections, FloodsWithoutLoginLeaveOperatorsServed) {
    auto server = StartServer(64, kNotIdle);
    ASSERT_TRUE(server);
    const int port = server->Port();
    TestOperator admin(port, server->CaFile());
    ASSERT_FALSE(admin.Login("admin", "quorv").empty());
    ASSERT_EQ(TestOperator::Member(
                  admin.Command(35, R"({"oper":"add","user_name":"clerk","password":"pw clerk","right":8})"), "res"),
              "ok");
    const int threadsAtRest = ServerThreads(server->Pid());

    // 2,000 TLS connections that each asked one thing without a cookie and
    // stay open, then 2,000 idle TCP connections (closed after 10 s without
    // a handshake), 20 + 20 from each of 100 source addresses (below the
    // bound of 64 per address).
    constexpr int kSources = 100, kEach = 20;
    std::vector<std::unique_ptr<TlsLink>> kept(kSources * kEach);
    std::vector<int> failures(8, 0);
    std::vector<std::thread> makers;
    for (int t = 0; t < 8; ++t)
        makers.emplace_back([&, t] {
            for (size_t i = size_t(t); i < kept.size(); i += 8) {
                auto link = std::make_unique<TlsLink>();
                if (!link->Open(ctx_, Source(2, int(i) / kEach + 1), port) ||
                    link->Ask(kUnknownAction).rfind("HTTP/1.0 405", 0) != 0)
                    ++failures[size_t(t)];
                kept[i] = std::move(link);
            }
        });
    for (auto& m : makers) m.join();
    int failed = 0;
    for (int f : failures) failed += f;
    ASSERT_EQ(failed, 0) << "kept-alive connections that were not answered";
    std::vector<int> idle;
    for (int s = 0; s < kSources; ++s)
        for (int i = 0; i < kEach; ++i) {
            const int fd = ConnectFrom(Source(1, s + 1), port);
            ASSERT_GE(fd, 0) << "idle connection " << s * kEach + i;
            idle.push_back(fd);
        }

    // Nothing of the flood has been let go, and it costs no thread apiece.
    const int threadsInFlood = ServerThreads(server->Pid());
    EXPECT_LT(threadsInFlood, threadsAtRest + 80) << "at rest " << threadsAtRest;
    for (size_t i = 0; i < kept.size(); i += 97) EXPECT_FALSE(ClosedByServer(kept[i]->Fd(), 0ms)) << i;

    // Beside it: a new login (the figure to keep is 0.1 s; the bound holds
    // on a machine loaded many times over), and the logged-in operator's
    // command.
    TestOperator late(port, server->CaFile());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(late.Login("clerk", "pw clerk").empty());
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("ratio login_beside_4000_connections_s %.3f goal 0.1\n", std::chrono::duration<double>(took).count());
    EXPECT_LT(took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_NE(admin.Command(34, "{}").find("admin"), std::string::npos);

    // The kept-alive connections are still served, in order, one by one.
    for (size_t i = 0; i < kept.size(); i += 50)
        EXPECT_EQ(kept[i]->Ask(kUnknownAction).rfind("HTTP/1.0 405", 0), 0u) << i;
    // The idle ones' closes do not write a line apiece to the daily log: a
    // few a second, then how many were left out.
    for (int fd : idle) ::close(fd);
    EXPECT_GT(LogLinesWith(*server, "more connections closed before their first request", ""), 0);
    EXPECT_LT(LogLinesWith(*server, "closed before its first request: ", ""), 1000);
}

TEST_F(Connections, BoundPerAddressAndIdleLimitWithoutLogin) {
    constexpr int kBound = 8;
    auto server = StartServer(kBound, 3);
    ASSERT_TRUE(server);
    const int port = server->Port();
    TestOperator admin(port, server->CaFile());
    const std::string cookie = admin.Login("admin", "quorv");
    ASSERT_FALSE(cookie.empty());

    // One address fills its bound with logged-in connections (no idle limit).
    std::vector<std::unique_ptr<TlsLink>> operators;
    for (int i = 0; i < kBound; ++i) {
        operators.push_back(std::make_unique<TlsLink>());
        ASSERT_TRUE(operators.back()->Open(ctx_, "127.0.5.1", port)) << i;
        ASSERT_NE(operators.back()->Ask(ConfigRequest(34, cookie, "{}")).find("admin"), std::string::npos) << i;
    }
    // One more from there is closed without a word; another address is served.
    const int beyond = ConnectFrom("127.0.5.1", port);
    ASSERT_GE(beyond, 0);
    EXPECT_TRUE(ClosedByServer(beyond, 20s));
    ::close(beyond);
    TlsLink other;
    ASSERT_TRUE(other.Open(ctx_, "127.0.5.2", port));
    EXPECT_EQ(other.Ask(kUnknownAction).rfind("HTTP/1.0 405", 0), 0u);

    // Without a login: an idle connection and a kept-alive one that asked
    // once are both closed after the limit (3 s here).
    const int silent = ConnectFrom("127.0.5.3", port);
    ASSERT_GE(silent, 0);
    const auto silentSince = std::chrono::steady_clock::now();
    TlsLink asked;
    ASSERT_TRUE(asked.Open(ctx_, "127.0.5.3", port));
    ASSERT_EQ(asked.Ask(kUnknownAction).rfind("HTTP/1.0 405", 0), 0u);
    // Not before the limit: how long is left of it depends on how long the
    // handshake above took on a loaded machine.
    const auto early =
        2500ms - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - silentSince);
    if (early > 0ms) {
        EXPECT_FALSE(ClosedByServer(silent, early));
    }
    EXPECT_TRUE(ClosedByServer(silent, 60s));
    EXPECT_TRUE(ClosedByServer(asked.Fd(), 60s));
    ::close(silent);
    // The silent one's close is one line of the daily log, naming its step.
    EXPECT_EQ(LogLinesWith(*server, "connection from 127.0.5.3:", "too slow (in the handshake"), 1) << server->Log();
    // The logged-in connections, idle as long, are still there and served.
    for (auto& link : operators) {
        EXPECT_FALSE(ClosedByServer(link->Fd(), 0ms));
        EXPECT_NE(link->Ask(ConfigRequest(34, cookie, "{}")).find("admin"), std::string::npos);
    }
    // Once they are gone, the address may connect again.
    operators.clear();
    bool servedAgain = false;
    for (int attempt = 0; attempt < 600 && !servedAgain; ++attempt) {
        TlsLink again;
        servedAgain = again.Open(ctx_, "127.0.5.1", port) && again.Ask(kUnknownAction).rfind("HTTP/1.0 405", 0) == 0;
        if (!servedAgain) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(servedAgain);
}

TEST_F(Connections, Tls12OffersNoCbcSuites) {
    auto server = StartServer(64, kNotIdle);
    ASSERT_TRUE(server);
    const std::string connect =
        "timeout 30 openssl s_client -connect 127.0.0.1:" + std::to_string(server->Port()) + " -tls1_2 -cipher ";
    // The server's key is an EC key: its CBC suite with a SHA-1 MAC is refused,
    // the GCM suite works; so do the RSA names of the same kinds.
    EXPECT_NE(std::system((connect + "ECDHE-ECDSA-AES128-SHA </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((connect + "ECDHE-ECDSA-AES256-SHA384 </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((connect + "ECDHE-RSA-AES128-SHA </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system((connect + "ECDHE-ECDSA-AES128-GCM-SHA256 </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system((connect + "ECDHE-ECDSA-CHACHA20-POLY1305 </dev/null >/dev/null 2>&1").c_str()), 0);
}

// The first request's time counts only while the server waits for the
// client: a request that arrived while the server could not run (stopped
// here, as a loaded machine would hold it off its cores past the limit) is
// read and answered, not dropped as late.
TEST_F(Connections, FirstRequestHeldUpByABusyServerIsServed) {
    auto server = StartServer(64, 10);
    ASSERT_TRUE(server);
    TlsLink link;
    ASSERT_TRUE(link.Open(ctx_, "127.0.6.1", server->Port()));
    ASSERT_EQ(::kill(server->Pid(), SIGSTOP), 0);
    ASSERT_TRUE(link.Send(kUnknownAction));
    std::this_thread::sleep_for(11s);  // past the limit, with the client long done
    ASSERT_EQ(::kill(server->Pid(), SIGCONT), 0);
    const std::string reply = link.Reply();
    EXPECT_EQ(reply.rfind("HTTP/1.0 405", 0), 0u) << "reply: " << reply << "\n" << server->Log();
}

TEST_F(Connections, ThreadCountStaysAcrossSequentialRequests) {
    auto server = StartServer(64, kNotIdle);
    ASSERT_TRUE(server);
    TestOperator admin(server->Port(), server->CaFile());
    ASSERT_FALSE(admin.Login("admin", "quorv").empty());
    for (int i = 0; i < 20; ++i) ASSERT_NE(admin.Command(34, "{}").find("admin"), std::string::npos) << server->Log();
    const int before = ServerThreads(server->Pid());
    for (int i = 0; i < 300; ++i) ASSERT_NE(admin.Command(34, "{}").find("admin"), std::string::npos) << i;
    const int after = ServerThreads(server->Pid());
    EXPECT_LE(after, before + 2) << "before " << before;
}

// An account write derives its verifiers (200,000 rounds here, twice for a
// changed password) without the request lock: other operators' requests,
// started after it, are answered before it is.
TEST_F(Connections, AccountWriteDoesNotHoldUpOtherRequests) {
    auto server = StartServer(64, kNotIdle, 200000);
    ASSERT_TRUE(server);
    TestOperator admin(server->Port(), server->CaFile());
    ASSERT_FALSE(admin.Login("admin", "quorv").empty()) << server->Log();
    ASSERT_EQ(TestOperator::Member(
                  admin.Command(35, R"({"oper":"add","user_name":"slow","password":"first pw","right":8})"), "res"),
              "ok");
    std::string list = admin.Command(34, "{}");
    const size_t at = list.find("slow");
    ASSERT_NE(at, std::string::npos) << list;
    std::string id;
    {
        // The account's id, from the list's item that names it.
        const size_t idAt = list.rfind("id", at);
        ASSERT_NE(idAt, std::string::npos);
        for (size_t p = idAt; p < at && id.empty(); ++p)
            while (p < at && std::isdigit(static_cast<unsigned char>(list[p]))) id.push_back(list[p++]);
    }
    ASSERT_FALSE(id.empty()) << list;

    TestOperator reader(server->Port(), server->CaFile());
    reader.SetCookie(admin.Cookie());
    std::atomic<bool> writeDone{false};
    std::string written;
    std::thread writer([&] {
        written = admin.Command(
            35, R"({"oper":"modify","id":)" + id + R"(,"user_name":"slow","password":"second pw","right":8})");
        writeDone = true;
    });
    std::this_thread::sleep_for(50ms);
    int answeredBefore = 0, asked = 0;
    while (asked < 200 && !writeDone) {
        const std::string reply = reader.Command(34, "{}");
        ++asked;
        EXPECT_NE(reply.find("admin"), std::string::npos) << reply;
        if (!writeDone) ++answeredBefore;
    }
    writer.join();
    EXPECT_EQ(TestOperator::Member(written, "res"), "ok") << written;
    EXPECT_GE(answeredBefore, 1) << "of " << asked;
}

}  // namespace
