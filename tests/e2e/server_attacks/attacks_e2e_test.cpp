// The built server under an attacker's probe, one class of attack a test:
// requests smuggled in another's body, texts read as less than they hold,
// slow senders, slow readers, step-1 floods, names told apart by their answers or their
// time, and the modes of the server's files; beside them the figures an
// operator relies on (a login in good time beside thousands of hostile
// connections and floods, parallel logins, memory that stays). Each test
// sends the probe's variants and one of its own.
//
// One server for the suite, started under umask 000 over folders an older
// version left open to all; the last test restarts it with another
// iteration count. The attackers are raw TLS connections from loopback
// addresses of their own (RawTls.h), the operators the server-commands
// suite's client from 127.0.0.1.
//
// Sections: fixture / file modes / smuggling / lenient texts / slow senders /
//           slow readers / step-1 floods / time of a wrong proof / figures /
//           iteration counts
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/RawTls.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::TestOperator;
using e2e::TlsLink;
constexpr auto Envelope = &TestOperator::Envelope;
constexpr auto StepOneData = &TestOperator::StepOneData;
constexpr auto StepTwoData = &TestOperator::StepTwoData;

// The server closes refused connections; a write to one must fail, not end
// the test with SIGPIPE.
const bool kPipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

std::string Res(const std::string& json) { return TestOperator::Member(json, "res"); }
double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A "config" request with the cookie in its head, as the operator client
// sends it.
std::string ConfigRequest(const std::string& body, const std::string& headCookie = {}) {
    return "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nHost: 127.0.0.1\r\nCookie: UserType=admin; usercookie=" + headCookie + "\r\n\r\n" + body;
}

std::string Body(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// Stops and joins a test's threads however the test ends (an assertion
// that fails returns early).
struct Joined {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joined() {
        stop = true;
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- fixture -------------------------------------------------------------------------------------
class AttackProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ctx_ = e2e::ClientContextForMany();

        server_ = std::make_unique<e2e::ServerProgram>();
        ASSERT_TRUE(server_->Prepare({"VerifierIterations=4096", "LogPullSeconds=3600"}));
        // Folders and files an older version, or a careless umask, left open
        // to everybody, and a link out of Data/ to a file that is not the
        // server's.
        const fs::path home = server_->Home();
        fs::create_directories(home / "Data" / "old");
        std::ofstream(home / "Data" / "old" / "kept.txt") << "older data";
        std::ofstream(home / "outside.txt") << "not the server's";
        fs::create_symlink("../outside.txt", home / "Data" / "link-out");
        fs::create_directories(home / "ServerLog");
        std::ofstream(home / "ServerLog" / "2001-01-01.log") << "an older log";
        for (const fs::path& p : {home / "Data", home / "Data" / "old", home / "ServerLog"})
            fs::permissions(p, fs::perms::all);
        for (const fs::path& p :
             {home / "Data" / "config.ini", home / "Data" / "old" / "kept.txt", home / "ServerLog" / "2001-01-01.log"})
            fs::permissions(p,
                            fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
        fs::permissions(home / "outside.txt", fs::perms(0644));

        const mode_t mask = ::umask(0);
        const bool started = server_->Start();
        ::umask(mask);
        ASSERT_TRUE(started) << server_->Log();
        admin_ = std::make_unique<TestOperator>(server_->Port(), server_->CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
        // The operator whose logins are timed (a login ends the account's
        // older session, so not the master's).
        ASSERT_FALSE(Account("clerk", 0x2).empty());
    }
    static void TearDownTestSuite() {
        if (server_) server_->keep = ::testing::UnitTest::GetInstance()->failed_test_count() > 0;
        admin_.reset();
        server_.reset();
        SSL_CTX_free(ctx_);
    }
    void SetUp() override {
        if (!server_ || !admin_ || admin_->Cookie().empty()) GTEST_SKIP() << "no server";
    }

    // An account with the given rights; its cookie (empty when refused).
    static std::string Account(const std::string& name, int rights) {
        const std::string add = R"({"oper":"add","user_name":")" + name + R"(","password":"pw )" + name +
                                R"(","right":)" + std::to_string(rights) + "}";
        if (Res(admin_->Command(35, add)) != "ok") return {};
        TestOperator op(server_->Port(), server_->CaFile());
        return op.Login(name, "pw " + name);
    }
    // The account list's names (command 34's inner JSON).
    static std::string Accounts() { return TestOperator::Inner(admin_->Command(34, "{}")); }
    // A correct login from 127.0.0.1: its time, or a negative time when it
    // was refused.
    static double TimedLogin(const std::string& user, const std::string& password) {
        const auto start = Clock::now();
        TestOperator op(server_->Port(), server_->CaFile());
        const bool ok = !op.Login(user, password).empty();
        return ok ? SecondsSince(start) : -1;
    }

    // Correct logins from 127.0.0.1 and the master's command, each answered
    // within the suite's loose bound; the slowest login printed as figure.
    static void LoginsAndTheMastersCommandInTime(const char* figure) {
        std::vector<double> logins;
        for (int i = 0; i < 5; ++i) logins.push_back(TimedLogin("clerk", "pw clerk"));
        const auto commandStart = Clock::now();
        EXPECT_NE(Accounts().find("\"admin\""), std::string::npos);
        const double command = SecondsSince(commandStart);
        for (double t : logins) {
            EXPECT_GT(t, 0.0) << "refused";
            EXPECT_LT(t, 10.0);
        }
        EXPECT_LT(command, 10.0);
        std::printf("ratio %s %.3f goal 1\n", figure, *std::max_element(logins.begin(), logins.end()));
    }

    static inline std::unique_ptr<e2e::ServerProgram> server_;
    static inline std::unique_ptr<TestOperator> admin_;
    static inline SSL_CTX* ctx_ = nullptr;
};

// ---- file modes ----------------------------------------------------------------------------------
// Started under umask 000 over wide folders: everything of the server is its
// owner's, what it made and what it found; a link is not followed out.
TEST_F(AttackProbe, FilesAndFoldersAreTheOwnersWhateverTheUmask) {
    const fs::path home = server_->Home();
    size_t seen = 0;
    for (const char* top : {"Data", "ServerLog", "KDXLog", "RecordServerLog"}) {
        std::error_code ec;
        if (!fs::exists(home / top, ec)) continue;
        std::vector<fs::path> paths{home / top};
        for (auto it = fs::recursive_directory_iterator(home / top, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            paths.push_back(it->path());
        for (const fs::path& p : paths) {
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            if (S_ISLNK(st.st_mode)) continue;
            ++seen;
            EXPECT_EQ(st.st_mode & 077, 0u) << p << " has mode " << std::oct << (st.st_mode & 07777);
        }
    }
    EXPECT_GE(seen, 8u) << "the databases, the key, the certificate, the logs";
    struct stat outside {};
    ASSERT_EQ(::stat((home / "outside.txt").c_str(), &outside), 0);
    EXPECT_EQ(outside.st_mode & 0777, 0644u) << "the link out of Data/ is not followed";
}

// ---- smuggling --------------------------------------------------------------------------------------
// A request hidden in another's body (an account added with the master
// operator's cookie) never runs, whichever framing header is bent: the outer
// request is refused whole (400, 431 for an over-long head) and the
// connection closes without reading on.
TEST_F(AttackProbe, SmuggledRequestsNeverRun) {
    const std::string cookie = admin_->Cookie();
    struct Variant {
        const char* what;
        std::string (*outer)(const std::string& hidden);
        const char* status;
    };
    const Variant variants[] = {
        {"chunked, framed by a Content-Length the body overruns",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                    "Content-Length: 5\r\n\r\n0\r\n\r\n" +
                    h;
         },
         "HTTP/1.0 400 "},
        {"a blank before the colon",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nHost: x\r\nContent-Length : " +
                    std::to_string(h.size()) + "\r\n\r\n" + h;
         },
         "HTTP/1.0 400 "},
        {"a Content-Length line ended by a bare LF",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\nX-Pad: " +
                    std::to_string(h.size()) + "\r\n\r\n" + h;
         },
         "HTTP/1.0 400 "},
        {"a head of bare LFs",
         [](const std::string& h) { return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\nHost: x\n\n" + h; },
         "HTTP/1.0 400 "},
        {"obs-fold",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nX-A: a\r\n Content-Length: " +
                    std::to_string(h.size()) + "\r\n\r\n" + h;
         },
         "HTTP/1.0 400 "},
        {"a length with a sign",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nContent-Length: +" + std::to_string(h.size()) +
                    "\r\n\r\n" + h;
         },
         "HTTP/1.0 400 "},
        {"chunked alone",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                    h;
         },
         "HTTP/1.0 400 "},
        {"a bare CR inside a header line",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nX-A: a\rContent-Length: " +
                    std::to_string(h.size()) + "\r\n\r\n" + h;
         },
         "HTTP/1.0 400 "},
        {"an over-long head",
         [](const std::string& h) {
             return "GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\nX-Long: " + std::string(40000, 'a') +
                    "\r\n\r\n" + h;
         },
         "HTTP/1.0 431 "},
    };
    int n = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        const std::string name = "smuggled" + std::to_string(n++);
        const std::string hidden = ConfigRequest(
            Envelope(35, cookie, R"({"oper":"add","user_name":")" + name + R"(","password":"pw hidden","right":-1})"),
            cookie);
        TlsLink link;
        ASSERT_TRUE(link.Open(ctx_, "127.0.3.1", server_->Port()));
        ASSERT_TRUE(link.Send(v.outer(hidden)));
        const std::string reply = link.Reply();
        EXPECT_EQ(reply.rfind(v.status, 0), 0u) << reply.substr(0, 80);
        EXPECT_TRUE(e2e::ClosedByServer(link.Fd(), 20s));
    }
    const std::string list = Accounts();
    EXPECT_NE(list.find("\"admin\""), std::string::npos) << list;
    EXPECT_EQ(list.find("smuggled"), std::string::npos) << list;
}

// ---- lenient texts ------------------------------------------------------------------------------------
// Texts that would be read as less than they hold: a cookie, a name or a
// command cut at a NUL, JSON with more after it. Each is refused, never
// taken for its shorter self.
TEST_F(AttackProbe, TextsAreReadWholeOrRefused) {
    const std::string cookie = admin_->Cookie();
    TlsLink link;
    ASSERT_TRUE(link.Open(ctx_, "127.0.4.1", server_->Port()));
    // A typed action's cookie followed by a NUL and junk.
    std::string typed =
        "GET /manager?action=getmaxpersonnum&time=1 HTTP/1.1\r\nHost: x\r\nCookie: usercookie=" + cookie +
        std::string(1, '\0') + "zz\r\n\r\n";
    const std::string typedReply = link.Ask(typed);
    EXPECT_EQ(typedReply.find("maxpersonnum="), std::string::npos) << typedReply;

    // The envelope's cookie with an escaped NUL and junk.
    const std::string escaped = "{\"cmd\":34,\"cookie\":\"" + cookie + "\\u0000zz\",\"data\":\"{}\"}";
    TlsLink second;
    ASSERT_TRUE(second.Open(ctx_, "127.0.4.1", server_->Port()));
    const std::string reply = Body(second.Ask(ConfigRequest(escaped)));
    EXPECT_EQ(reply.find("admin"), std::string::npos) << reply;

    // The login name "admin\u0000zz" and junk after the login's JSON.
    TestOperator probe(server_->Port(), server_->CaFile());
    for (const std::string& data :
         {std::string("{\"user\":\"admin\\u0000zz\"}"), std::string(R"({"user":"admin"} junk)"),
          std::string(R"({"user":"admin"}{"user":"root"})")}) {
        const std::string first = probe.Command(33, data);
        EXPECT_EQ(Res(first), "bad request") << data << ": " << first;
        EXPECT_EQ(TestOperator::Member(first, "challenge_code"), "") << data;
    }
    // A whole second envelope after the first, and a raw NUL inside the
    // body with junk after it.
    const std::string one = Envelope(34, cookie, "{}");
    for (const std::string& body : {one + Envelope(35, cookie, "{}"), one + std::string(1, '\0') + "junk"}) {
        TlsLink l;
        ASSERT_TRUE(l.Open(ctx_, "127.0.4.1", server_->Port()));
        const std::string r = Body(l.Ask(ConfigRequest(body, cookie)));
        EXPECT_EQ(r.find("admin"), std::string::npos) << r;
    }
    // The same texts whole are served.
    EXPECT_NE(Accounts().find("\"admin\""), std::string::npos);
}

// ---- slow senders ------------------------------------------------------------------------------------------
// Bodies and heads trickled from one address on many connections hold no
// request thread: a body announced above a login's size without an accepted
// cookie is refused before it is read (413; the probe's 60 such connections,
// each replaced as it closes); with a cookie (rights 0 here) a few bodies of
// the session are read at once (the rest 503) and each is cut when it falls
// below the minimum rate (408); a head trickled on a kept connection (the
// suite's own variant) is cut after its time (408). Meanwhile correct
// logins from another address go through in good time and the master's
// command is answered.
TEST_F(AttackProbe, SlowSendersHoldNoRequestThread) {
    const std::string viewer = Account("slowviewer", 0);
    ASSERT_FALSE(viewer.empty());
    const int port = server_->Port();
    struct Slow {
        std::unique_ptr<TlsLink> link;
        std::string got;  // every reply, of every connection it had
        bool closed = true;
        Clock::time_point sent;
    };
    struct Group {
        std::string source, first, trickle;
        bool replace = false;      // a closed connection is opened anew
        bool answerFirst = false;  // the first request is a whole one, answered
        std::vector<Slow> slow;
    };
    const std::string bigHead = "GET /manager?action=config&time=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n";
    const std::string pad(50, 'x');
    Group groups[] = {
        {"127.0.20.1", bigHead + "\r\n" + pad, pad, true, false, std::vector<Slow>(60)},
        {"127.0.21.1", bigHead + "Cookie: usercookie=" + viewer + "\r\n\r\n" + pad, pad, false, false,
         std::vector<Slow>(80)},
        {"127.0.22.1", "GET /manager?action=nosuchaction&ti", "x", false, true, std::vector<Slow>(60)},
    };
    std::atomic<bool> replacing{true}, stop{false};
    std::atomic<int> opened{0};
    // Each group's connections are opened a few at a time and kept
    // trickling (every 3 s from each one's own start) by a thread of its own.
    auto serve = [&](Group& g) {
        const auto openOne = [&](Slow& s) {
            s.link = std::make_unique<TlsLink>();
            s.sent = Clock::now();
            s.closed =
                !s.link->Open(ctx_, g.source, port) ||
                (g.answerFirst &&
                 s.link->Ask("GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\n\r\n").rfind("HTTP/1.0 405", 0) !=
                     0) ||
                !s.link->Send(g.first);
        };
        size_t next = 0;
        while (!stop) {
            for (int k = 0; k < 4 && next < g.slow.size(); ++k, ++next, ++opened) openOne(g.slow[next]);
            int reopened = 0;
            for (size_t i = 0; i < next; ++i) {
                Slow& s = g.slow[i];
                if (s.closed) {
                    if (g.replace && replacing && reopened++ == 0) openOne(s);
                    continue;
                }
                bool closed = false;
                s.got += s.link->ReadFor(0, &closed);
                if (!closed && Clock::now() - s.sent >= 3s) {
                    closed = !s.link->Send(g.trickle);
                    s.sent = Clock::now();
                }
                s.closed = closed;
            }
            std::this_thread::sleep_for(50ms);
        }
    };
    std::vector<std::thread> threads;
    for (Group& g : groups) threads.emplace_back([&] { serve(g); });
    const Joined joined{stop, threads};
    const auto allOpened = [&] { return opened.load() == 200; };
    ASSERT_TRUE(servertest::WaitFor(allOpened, 120s)) << opened.load() << " connections made";

    // Correct logins from another address, and the master's command.
    LoginsAndTheMastersCommandInTime("slow_senders_login_s");

    // No more replacements: every slow connection is let go within its time.
    replacing = false;
    const auto allClosed = [&] {
        for (const Group& g : groups)
            for (const Slow& s : g.slow)
                if (!s.closed) return false;
        return true;
    };
    EXPECT_TRUE(servertest::WaitFor(allClosed, 60s));
    stop = true;
    for (auto& t : threads) t.join();
    const auto replies = [](const std::string& got, const char* status) {
        size_t n = 0;
        for (size_t at = got.find("HTTP/1.0 "); at != std::string::npos; at = got.find("HTTP/1.0 ", at + 1))
            n += got.compare(at, std::strlen(status), status) == 0 ? 1 : 0;
        return n;
    };
    for (const Slow& s : groups[0].slow) {
        EXPECT_GE(replies(s.got, "HTTP/1.0 413 "), 1u);
        EXPECT_EQ(replies(s.got, "HTTP/1.0 "), replies(s.got, "HTTP/1.0 413 ")) << s.got.substr(0, 40);
    }
    size_t busy = 0, timedOut = 0;
    for (const Slow& s : groups[1].slow) {
        busy += replies(s.got, "HTTP/1.0 503 ");
        timedOut += replies(s.got, "HTTP/1.0 408 ");
    }
    EXPECT_EQ(busy + timedOut, groups[1].slow.size());
    EXPECT_LE(timedOut, 4u) << "a session reads few bodies at a time";
    EXPECT_GE(timedOut, 1u);
    for (const Slow& s : groups[2].slow) EXPECT_EQ(replies(s.got, "HTTP/1.0 408 "), 1u) << s.got.substr(0, 40);
}

// ---- slow readers ---------------------------------------------------------------------------------------------
// Clients that ask for large replies and then read them far below the
// minimum rate (32 KB every 2 s, enough to keep a writer from stalling) or
// not at all, from sockets that buffer little: 60 connections of one
// operator from one address, each asking for a head portrait of 3 MB; 10 of
// another operator's that never read; and, the suite's own variant, 6 of a
// third operator's that ask for the portrait three times in one go and take
// the first 2 MB at once before they slow down (a fast start banks no
// waiting). Only a few replies of an address or a session wait for their
// reader at once (the other connections end at their first wait), and those
// are given up on within the grace instead of being written for minutes.
// Meanwhile correct logins from another address go through in good time
// and the master's command is answered.
TEST_F(AttackProbe, SlowReadersHoldNoRequestThread) {
    // A person's head portrait of 3 MB (the most a portrait may have is 4).
    const std::string portrait(3u << 20, 'p');
    fs::create_directories(server_->Home() / "Headportrait");
    std::ofstream(server_->Home() / "Headportrait" / "77.jpg", std::ios::binary) << portrait;
    const auto download = [](const std::string& cookie) {
        return "GET /manager?action=downloadheadportrait&personnum=77&time=1 HTTP/1.1\r\nHost: x\r\nCookie: "
               "usercookie=" +
               cookie + "\r\n\r\n";
    };
    const std::string reader = Account("slowreader", 0x2), idle = Account("idlereader", 0x2),
                      burst = Account("burstreader", 0x2);
    ASSERT_FALSE(reader.empty());
    ASSERT_FALSE(idle.empty());
    ASSERT_FALSE(burst.empty());
    {
        TlsLink fast;
        ASSERT_TRUE(fast.Open(ctx_, "127.0.0.1", server_->Port()));
        ASSERT_EQ(Body(fast.Ask(download(reader))).size(), portrait.size()) << "a reader that keeps up gets it all";
    }

    struct Slow {
        std::unique_ptr<TlsLink> link;
        size_t got = 0;
        bool closed = false;
        double closedAfter = 0;
    };
    struct Group {
        std::string source, request;
        size_t burst;  // what the client reads at once first
        size_t chunk;  // then what it reads every 2 s (0: nothing)
        std::vector<Slow> slow;
    };
    Group groups[] = {
        {"127.0.23.1", download(reader), 0, 32768, std::vector<Slow>(60)},
        {"127.0.24.1", download(idle), 0, 0, std::vector<Slow>(10)},
        {"127.0.25.1", download(burst) + download(burst) + download(burst), 2u << 20, 32768, std::vector<Slow>(6)},
    };
    const int port = server_->Port();
    for (Group& g : groups)
        for (Slow& s : g.slow) {
            s.link = std::make_unique<TlsLink>();
            ASSERT_TRUE(s.link->Open(ctx_, g.source, port, true));
        }
    // The requests go from threads of their own: a pipeline the server does
    // not take yet blocks its sender. The reads are beneath the TLS layer,
    // on the sockets themselves.
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Group& g : groups)
        for (Slow& s : g.slow)
            threads.emplace_back([&] {
                s.link->Send(g.request);
                ++sent;
            });
    const auto start = Clock::now();
    std::atomic<int> open{0};
    for (const Group& g : groups) open += int(g.slow.size());
    threads.emplace_back([&] {
        auto lastRead = Clock::now();
        while (!stop && open > 0) {
            const bool readNow = Clock::now() - lastRead >= 2s;
            if (readNow) lastRead = Clock::now();
            for (Group& g : groups)
                for (Slow& s : g.slow) {
                    if (s.closed) continue;
                    pollfd p{s.link->Fd(), short(POLLIN | POLLRDHUP), 0};
                    bool closed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP));
                    const bool bursting = s.got < g.burst;
                    for (bool more = !closed && (bursting || (readNow && g.chunk > 0)); more;) {
                        char buf[32768];
                        const ssize_t n = ::recv(s.link->Fd(), buf, bursting ? sizeof buf : g.chunk, MSG_DONTWAIT);
                        if (n > 0) s.got += size_t(n);
                        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                        more = bursting && n > 0 && s.got < g.burst;
                    }
                    if (closed) {
                        s.closed = true;
                        s.closedAfter = SecondsSince(start);
                        --open;
                    }
                }
            std::this_thread::sleep_for(50ms);
        }
    });
    const Joined joined{stop, threads};
    const int total = open.load();
    ASSERT_TRUE(servertest::WaitFor([&] { return sent.load() == total; }, 60s)) << sent.load() << " sent";
    // The attack in place: every reader that reads has had the start of its
    // reply (more than the session tickets), or has been let go.
    const auto inPlace = [&] {
        for (const Group& g : groups)
            for (const Slow& s : g.slow)
                if (g.chunk > 0 && !s.closed && s.got < 4096) return false;
        return true;
    };
    ASSERT_TRUE(servertest::WaitFor(inPlace, 60s));

    LoginsAndTheMastersCommandInTime("slow_readers_login_s");

    // At 16 KB/s what is left of a portrait would take minutes: every
    // connection is let go well before.
    EXPECT_TRUE(servertest::WaitFor([&] { return open.load() == 0; }, 60s)) << open.load() << " still open";
    stop = true;
    for (auto& t : threads) t.join();
    double last = 0;
    for (const Group& g : groups)
        for (const Slow& s : g.slow) last = std::max(last, s.closedAfter);
    for (const Slow& s : groups[0].slow) EXPECT_LT(s.got, portrait.size());
    for (const Slow& s : groups[2].slow) EXPECT_LT(s.got, 3 * portrait.size());
    std::printf("slow readers: the last of %d connections let go after %.1f s\n", total, last);
}

// ---- step-1 floods ------------------------------------------------------------------------------------------
// Step 1 for an operator's name flooded from 70 other addresses (and, the
// suite's own variant, floods of other names and of wrong proofs beside it)
// takes no challenge away: every login of the operator succeeds, also with a
// slow derivation between its steps, and logins of one account at once all
// succeed.
TEST_F(AttackProbe, StepOneFloodsLockNobodyOut) {
    ASSERT_FALSE(Account("floodee", 0x2).empty());
    const int port = server_->Port();
    std::atomic<bool> stop{false};
    std::atomic<int> floods{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 80; ++i)
        flooders.emplace_back([&, i] {
            TlsLink link;
            const std::string source = (i < 70 ? "127.0.30." : "127.0.31.") + std::to_string(i + 1);
            if (!link.Open(ctx_, source, port)) return;
            int n = 0;
            while (!stop) {
                const std::string user = i < 70 ? "floodee" : "name" + std::to_string(i) + "x" + std::to_string(n);
                const std::string first = Body(link.Ask(ConfigRequest(Envelope(33, "", StepOneData(user)))));
                if (Res(first) != "ok") break;
                // The own variant's wrong proofs for the operator's name.
                if (i >= 70) link.Ask(ConfigRequest(Envelope(33, "", StepTwoData("floodee", "wrong", first))));
                ++floods;
                ++n;
            }
        });
    const Joined joined{stop, flooders};
    ASSERT_TRUE(servertest::WaitFor([&] { return floods.load() > 500; }, 120s));

    // The operator's logins, each with 300 ms between its steps as a slow
    // machine's derivation takes; step 2 on a new connection, as the client
    // sends it.
    int ok = 0;
    for (int i = 0; i < 10; ++i) {
        TestOperator op(port, server_->CaFile());
        const std::string first = op.Command(33, StepOneData("floodee"));
        std::this_thread::sleep_for(300ms);
        TestOperator second(port, server_->CaFile());
        ok += Res(second.Command(33, StepTwoData("floodee", "pw floodee", first))) == "ok";
    }
    EXPECT_EQ(ok, 10) << "while " << floods.load() << " step-1 requests flooded";
    // Eight logins of the account at once.
    std::atomic<int> together{0};
    std::vector<std::thread> logins;
    for (int i = 0; i < 8; ++i) logins.emplace_back([&] { together += TimedLogin("floodee", "pw floodee") > 0; });
    for (auto& t : logins) t.join();
    EXPECT_EQ(together.load(), 8);
    stop = true;
    for (auto& t : flooders) t.join();
    std::printf("step-1 requests flooded: %d\n", floods.load());
}

// ---- time of a wrong proof ------------------------------------------------------------------------------------
// A wrong proof takes as long for a name no account has as for the
// operator's: pairs interleaved, each from an address of its own few (below
// the throttle), step 1 of both names before each pair; the median
// difference stays within a fifth of the time (it was more than four fifths
// when an unknown name was answered without the work).
TEST_F(AttackProbe, WrongProofsTakeTheSameTimeForEveryName) {
    ASSERT_FALSE(Account("timed", 0x2).empty());
    const int port = server_->Port();
    // The account's step 1 from many addresses first, as a flood would leave it.
    {
        TlsLink link;
        ASSERT_TRUE(link.Open(ctx_, "127.0.39.1", port));
        for (int i = 0; i < 64; ++i) link.Ask(ConfigRequest(Envelope(33, "", StepOneData("timed"))));
    }
    constexpr int kPairs = 400, kPairsPerAddress = 4;
    std::vector<double> known, differences;
    for (int a = 0; a < kPairs / kPairsPerAddress; ++a) {
        TlsLink link;
        ASSERT_TRUE(link.Open(ctx_, "127.0.40." + std::to_string(a + 1), port));
        // One unknown name an address: both names' challenges there grow alike.
        const std::string unknown = "nobody" + std::to_string(a);
        for (int p = 0; p < kPairsPerAddress; ++p) {
            const std::string firstKnown = Body(link.Ask(ConfigRequest(Envelope(33, "", StepOneData("timed")))));
            const std::string firstUnknown = Body(link.Ask(ConfigRequest(Envelope(33, "", StepOneData(unknown)))));
            const std::string wrongKnown = ConfigRequest(Envelope(33, "", StepTwoData("timed", "wrong", firstKnown)));
            const std::string wrongUnknown =
                ConfigRequest(Envelope(33, "", StepTwoData(unknown, "wrong", firstUnknown)));
            double t[2];
            for (int k = 0; k < 2; ++k) {
                // The order turns from pair to pair.
                const bool knownNow = (k == 0) == (p % 2 == 0);
                const auto start = Clock::now();
                const std::string r = Body(link.Ask(knownNow ? wrongKnown : wrongUnknown));
                t[knownNow ? 0 : 1] = SecondsSince(start);
                ASSERT_EQ(Res(r), "invalid pin") << r;
            }
            known.push_back(t[0]);
            differences.push_back(t[0] - t[1]);
        }
    }
    const double median = Median(known), difference = Median(differences);
    std::printf("wrong proof: median %.3f ms, known minus unknown %.3f ms\n", median * 1000, difference * 1000);
    std::printf("ratio wrong_proof_known_over_unknown %.3f goal 1\n", median / (median - difference));
    EXPECT_LT(std::abs(difference), median / 5);
}

// ---- figures ------------------------------------------------------------------------------------------------
// The figures an operator relies on, scaled to a test (the probe's
// thousands and minutes take a sanitizer build too long): correct logins in
// good time beside 300 slowloris connections, 1,000 half-open handshakes and
// a wrong-proof flood from another address; parallel logins of several
// accounts all succeed; the server's memory does not run away under the
// mixed load. The bounds hold on a machine loaded many times over; the
// figures are printed.
TEST_F(AttackProbe, FiguresStandBesideTheFloods) {
    const int port = server_->Port();
    for (int a = 0; a < 8; ++a) ASSERT_FALSE(Account("par" + std::to_string(a), 0x2).empty());
    const long before = e2e::StatusMiB(server_->Pid(), "VmRSS:");
    // Slowloris: a handshake, then a head that never ends (opened four at a
    // time); then half-open handshakes: a TLS record header and nothing more.
    std::vector<std::unique_ptr<TlsLink>> slowloris(300);
    std::vector<std::thread> openers;
    for (int t = 0; t < 4; ++t)
        openers.emplace_back([&, t] {
            for (size_t i = size_t(t); i < slowloris.size(); i += 4) {
                auto link = std::make_unique<TlsLink>();
                if (link->Open(ctx_, "127.0.51." + std::to_string(i / 100 + 1), port) &&
                    link->Send("GET /manager?action=config&time=1 HTTP/1.1\r\nX-a: "))
                    slowloris[i] = std::move(link);
            }
        });
    for (auto& t : openers) t.join();
    std::vector<int> halfOpen;
    for (int i = 0; i < 1000; ++i) {
        const int fd = e2e::ConnectFrom("127.0.50." + std::to_string(i / 200 + 1), port);
        if (fd < 0) continue;
        ::send(fd, "\x16\x03\x01\x02\x00", 5, MSG_NOSIGNAL);
        halfOpen.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> floods;
    floods.emplace_back([&] {
        // The guesser.
        TlsLink link;
        if (!link.Open(ctx_, "127.0.52.1", port)) return;
        while (!stop) {
            const std::string first = Body(link.Ask(ConfigRequest(Envelope(33, "", StepOneData("admin")))));
            if (Res(link.Ask(ConfigRequest(Envelope(33, "", StepTwoData("admin", "guess", first))))).empty()) break;
        }
    });
    floods.emplace_back([&] {
        // The slowloris trickle.
        while (!stop) {
            for (auto& l : slowloris)
                if (l) l->Send("b");
            std::this_thread::sleep_for(1s);
        }
    });
    const Joined joined{stop, floods};

    std::vector<double> logins;
    for (int i = 0; i < 10; ++i) logins.push_back(TimedLogin("clerk", "pw clerk"));
    for (double t : logins) {
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, 10.0);
    }
    std::printf("ratio login_beside_floods_s %.3f goal 0.1\n", Median(logins));

    // Parallel logins: 40 of 8 accounts, 16 at a time (two of each account).
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                if (t * 5 + i < 40) {
                    const std::string name = "par" + std::to_string(t % 8);
                    ok += TimedLogin(name, "pw " + name) > 0;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 40);
    stop = true;
    for (auto& t : floods) t.join();
    for (int fd : halfOpen) ::close(fd);
    slowloris.clear();
    const long after = e2e::StatusMiB(server_->Pid(), "VmRSS:");
    std::printf("server RSS %ld MiB before the floods, %ld MiB after\n", before, after);
    // Loose: a sanitizer build keeps freed memory in its quarantine a while.
    EXPECT_LT(after - before, 400);
}

// ---- iteration counts -------------------------------------------------------------------------------------
// After the iteration setting changed and the server restarted, step 1
// shows an unknown name a count the accounts hold, as often as they hold
// it, the same for the name each time: first only the older count (every
// account has it), then, with an account of the new count, either.
TEST_F(AttackProbe, UnknownNamesShowTheCountsTheAccountsHold) {
    ASSERT_EQ(server_->Stop(), 0);
    {
        std::ofstream ini(server_->Home() / "Data" / "config.ini");
        ini << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << server_->Port()
            << "\r\nVerifierIterations=5000\r\nLogPullSeconds=3600\r\n";
    }
    ASSERT_TRUE(server_->Start()) << server_->Log();
    TlsLink probe;
    ASSERT_TRUE(probe.Open(ctx_, "127.0.60.1", server_->Port()));
    const auto count = [&](const std::string& user) {
        return TestOperator::Number(Body(probe.Ask(ConfigRequest(Envelope(33, "", StepOneData(user))))), "iterations",
                                    -1);
    };
    EXPECT_EQ(count("admin"), 4096);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(count("unknown" + std::to_string(i)), 4096) << i;

    // Some accounts of the new count beside the older ones.
    ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(Account("newcount" + std::to_string(i), 0x2).empty());
    EXPECT_EQ(count("newcount0"), 5000);
    int newer = 0;
    for (int i = 0; i < 100; ++i) {
        const int c = count("unknown" + std::to_string(i));
        EXPECT_TRUE(c == 4096 || c == 5000) << c;
        EXPECT_EQ(count("unknown" + std::to_string(i)), c) << "the same for a name each time";
        newer += c == 5000;
    }
    EXPECT_GT(newer, 0);
    EXPECT_LT(newer, 50) << "as often as the accounts hold it";
}

}  // namespace
