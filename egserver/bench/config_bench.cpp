// "config" command 34 (the account list) of the built KDXServer with a new
// TLS connection per request, from 16 and from 64 clients, against
// `openssl s_server -www` with the server's own certificate and key driven
// by the same load generator, in three paired runs each. The server under
// test (ours or s_server) runs on two cores and the load generator on two
// others (given fewer cores: see PickCores), so that the figures are the
// server's work per CPU rather than how many cores it could borrow. Prints
// each run with the server's CPU per request and the load generator's own,
// the server's thread count at rest and after the load, and the rows
// (medians of the runs; the lower of 16 and 64 clients for the rates):
//   ratio config_requests <our rate / s_server's rate> goal 2.0
//   ratio config_requests_per_cpu_of_minimal_server <our requests per CPU-second / the minimal server's> goal 0.95
//   ratio config_requests_per_cpu_resumed <our requests per CPU-second / s_server's, resumed> goal 1.0
//   ratio config_p99_16_clients <our p99 / s_server's p99> goal <20 ms / s_server's p99>
//   ratio config_p99_64_clients <our p99 / s_server's p99> goal <50 ms / s_server's p99>
// Beside them runs a minimal TLS server (one thread: accept, handshake, one
// read, a fixed reply, close) under the same load; its work per CPU against
// s_server's is printed as the ceiling of the per-CPU ratio on this TLS
// stack, and ours against its own is the full handshakes' per-CPU row.
// Each mode is measured twice over: full handshakes, and each client resuming
// the session of its previous connection (rows with "_resumed"), both
// servers alike.
// The load generator's clients each make their requests one after another,
// a new connection and a full (or resumed) handshake each, with one client
// context for all, the server's certificate pinned by its SHA-256; they are
// shared out over one event loop per core of the generator's.
// A run with a failed request prints no row and exits with 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sched.h>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "egserver/bench/ProcessCpu.h"
#include "platform/base/tests/test_util.h"
#include "tests/support/TestPaths.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int Dial(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// With each client resuming, the session it keeps: the newest one the
// server gave (a TLS 1.3 ticket arrives with the reply).
struct Resumption {
    SSL_SESSION* session = nullptr;
    int reused = 0;
    ~Resumption() {
        if (session) SSL_SESSION_free(session);
    }
};

// Where a request's time went: the TCP connect, the handshake as the client
// sees it (until its Finished is sent), and the request to the whole reply.
struct Phases {
    double connect = 0, handshake = 0, reply = 0;
};

// Whether the reply is whole by its Content-Length; one without it ends
// with the server's close.
bool ReplyComplete(const std::string& got) {
    const size_t end = got.find("\r\n\r\n");
    const size_t at = got.find("Content-Length: ");
    return end != std::string::npos && at != std::string::npos && at < end &&
           got.size() >= end + 4 + std::stoul(got.substr(at + 16));
}

// Connect, handshake, one request, the whole reply (by Content-Length or to
// the close), close, blocking: the reply, empty on failure. For the steps
// before the load.
std::string Exchange(SSL_CTX* ctx, int port, const std::string& request) {
    const int fd = Dial(port);
    if (fd < 0) return {};
    SSL* ssl = SSL_new(ctx);
    std::string got;
    if (SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1 &&
        SSL_write(ssl, request.data(), int(request.size())) == int(request.size())) {
        char buf[16384];
        while (!ReplyComplete(got)) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
    return got;
}

struct Load {
    double perSecond = 0, p50 = 0, p99 = 0;
    Phases phase50, phase99;  // each phase's own median and p99
    double serverCpuMsPerRequest = 0;
    double loadCpuMsPerRequest = 0;  // the load generator's own (this process's)
    int failures = 0;
    int resumed = 0;  // handshakes that resumed a session
};

// One client of the load: its connection under way, if any, and what it
// measured. A client makes its requests one after another, each on a new
// connection.
struct Client {
    enum class Step { Connect, Handshake, Write, Read } step = Step::Connect;
    int fd = -1;
    SSL* ssl = nullptr;
    Clock::time_point t0, t1, t2;
    size_t written = 0;
    std::string got;
    int left = 0;
    Resumption session;
    std::vector<double> times;
    std::vector<Phases> phases;
};

// The load generator's clients, shared out over as many threads as it has
// cores, each thread an event loop over non-blocking sockets: 64 blocking
// threads on two cores spent their CPU and their latency on the run queue.
class Generator {
public:
    Generator(SSL_CTX* ctx, int port, const std::string& request, const char* expect, bool resume)
        : ctx_(ctx), port_(port), request_(request), expect_(expect), resume_(resume) {}

    // Runs every client's requests; false when the thread's poll failed.
    bool Run(std::vector<Client>& clients) {
        const int ep = ::epoll_create1(EPOLL_CLOEXEC);
        if (ep < 0) return false;
        int busy = 0;
        for (Client& c : clients)
            if (c.left > 0 && Start(ep, c)) ++busy;
        epoll_event events[64];
        while (busy > 0) {
            const int n = ::epoll_wait(ep, events, 64, 30000);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {  // nothing for 30 s: every connection under way failed
                for (Client& c : clients)
                    if (c.fd >= 0 && !Finish(ep, c, false)) --busy;
                continue;
            }
            for (int i = 0; i < n; ++i)
                if (!Drive(ep, *static_cast<Client*>(events[i].data.ptr), events[i].events)) --busy;
        }
        ::close(ep);
        return true;
    }

    std::atomic<int> failures{0};

private:
    // A new connection for the client's next request; false when none could be made.
    bool Start(int ep, Client& c) {
        for (; c.left > 0; Record(c, false)) {
            c.t0 = Clock::now();
            c.got.clear();
            c.written = 0;
            c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (c.fd < 0) continue;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            epoll_event e{};
            e.events = EPOLLIN | EPOLLOUT | EPOLLET;
            e.data.ptr = &c;
            if ((::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) ||
                ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &e) != 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.step = Client::Step::Connect;
            return true;
        }
        return false;
    }

    // Takes the client's connection as far as it goes without waiting;
    // false once the client has made all its requests.
    bool Drive(int ep, Client& c, uint32_t events) {
        if (c.step == Client::Step::Connect) {
            if ((events & (EPOLLERR | EPOLLHUP)) != 0) return Finish(ep, c, false);
            if ((events & EPOLLOUT) == 0) return true;
            c.t1 = Clock::now();
            c.ssl = SSL_new(ctx_);
            if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1) return Finish(ep, c, false);
            if (resume_ && c.session.session) SSL_set_session(c.ssl, c.session.session);
            SSL_set_connect_state(c.ssl);
            c.step = Client::Step::Handshake;
        }
        if (c.step == Client::Step::Handshake) {
            const int r = SSL_do_handshake(c.ssl);
            if (r != 1) return Waiting(c.ssl, r) ? true : Finish(ep, c, false);
            c.t2 = Clock::now();
            c.step = Client::Step::Write;
        }
        if (c.step == Client::Step::Write) {
            while (c.written < request_.size()) {
                size_t n = 0;
                const int r = SSL_write_ex(c.ssl, request_.data() + c.written, request_.size() - c.written, &n);
                if (r != 1) return Waiting(c.ssl, r) ? true : Finish(ep, c, false);
                c.written += n;
            }
            c.step = Client::Step::Read;
        }
        char buf[16384];
        while (!ReplyComplete(c.got)) {
            const int n = SSL_read(c.ssl, buf, sizeof buf);
            if (n <= 0) {
                if (Waiting(c.ssl, n)) return true;
                break;  // the server's close ends the reply
            }
            c.got.append(buf, size_t(n));
        }
        return Finish(ep, c, true);
    }

    static bool Waiting(SSL* ssl, int r) {
        const int e = SSL_get_error(ssl, r);
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
    }

    // Ends the client's connection as the blocking client did (close notice,
    // close) and starts its next request; false once it has made them all.
    bool Finish(int ep, Client& c, bool replied) {
        if (c.ssl) {
            if (replied) {
                if (SSL_session_reused(c.ssl) == 1) {
                    ++c.session.reused;
                } else if (resume_) {
                    if (SSL_SESSION* fresh = SSL_get1_session(c.ssl); fresh && SSL_SESSION_is_resumable(fresh)) {
                        if (c.session.session) SSL_SESSION_free(c.session.session);
                        c.session.session = fresh;
                    } else if (fresh) {
                        SSL_SESSION_free(fresh);
                    }
                }
                SSL_shutdown(c.ssl);
            }
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
        Record(c, replied);
        return Start(ep, c);
    }

    void Record(Client& c, bool replied) {
        using Ms = std::chrono::duration<double, std::milli>;
        const auto end = Clock::now();
        if (replied)
            c.phases.push_back({Ms(c.t1 - c.t0).count(), Ms(c.t2 - c.t1).count(), Ms(end - c.t2).count()});
        else
            c.phases.push_back({});
        c.times.push_back(Ms(end - c.t0).count());
        --c.left;
        if (c.got.find(expect_) == std::string::npos && failures++ == 0) {
            std::string shown = c.got.substr(0, 400);
            for (char& ch : shown)
                if (ch == '\r' || ch == '\n') ch = '|';
            std::fprintf(stderr, "first failed reply (%zu bytes): %s\n", c.got.size(), shown.c_str());
        }
    }

    SSL_CTX* ctx_;
    int port_;
    const std::string& request_;
    const char* expect_;
    bool resume_;
};

// serverPid: the process whose CPU the run's requests are charged to.
// resume: each client offers the session of its previous connection.
// threads: the event loops the clients are shared out over.
Load RunLoad(SSL_CTX* ctx, int port, const std::string& request, const char* expect, int clients, int each, int threads,
             int serverPid = 0, bool resume = false) {
    std::vector<std::vector<Client>> groups(size_t(std::max(1, std::min(threads, clients))));
    for (int t = 0; t < clients; ++t) {
        auto& group = groups[size_t(t) % groups.size()];
        group.emplace_back().left = each;
    }
    for (auto& group : groups)
        for (Client& c : group) {
            c.times.reserve(size_t(each));
            c.phases.reserve(size_t(each));
        }
    Generator generator(ctx, port, request, expect, resume);
    std::atomic<int> broken{0};
    const double cpu0 = serverPid > 0 ? benchcpu::ProcessCpuMs(serverPid) : 0;
    const double loadCpu0 = benchcpu::SelfCpuMs();
    const auto start = Clock::now();
    std::vector<std::thread> loops;
    for (auto& group : groups)
        loops.emplace_back([&] {
            if (!generator.Run(group)) ++broken;
        });
    for (auto& t : loops) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = serverPid > 0 ? benchcpu::ProcessCpuMs(serverPid) - cpu0 : 0;
    Load r;
    r.loadCpuMsPerRequest = benchcpu::SelfCpuMs() - loadCpu0;
    std::vector<double> all;
    std::vector<Phases> allPhases;
    for (auto& group : groups)
        for (Client& c : group) {
            all.insert(all.end(), c.times.begin(), c.times.end());
            allPhases.insert(allPhases.end(), c.phases.begin(), c.phases.end());
            r.resumed += c.session.reused;
        }
    r.failures = generator.failures + broken * clients;
    if (all.empty()) {
        r.failures = std::max(r.failures, 1);
        return r;
    }
    std::sort(all.begin(), all.end());
    r.serverCpuMsPerRequest = cpu / double(all.size());
    r.loadCpuMsPerRequest /= double(all.size());
    r.perSecond = double(all.size()) / seconds;
    r.p50 = all[all.size() / 2];
    r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    for (double Phases::*member : {&Phases::connect, &Phases::handshake, &Phases::reply}) {
        std::vector<double> v;
        for (const Phases& p : allPhases) v.push_back(p.*member);
        std::sort(v.begin(), v.end());
        r.phase50.*member = v[v.size() / 2];
        r.phase99.*member = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    }
    return r;
}

// The server's cores and the load generator's, apart, from the cores this
// process was started on (`taskset` keeps it off cores other work needs):
// two each out of four or more, two and one out of three, one each out of
// two. Given one core, both share it.
struct Cores {
    cpu_set_t server, load;
    bool usable = false;
};

Cores PickCores() {
    Cores c;
    cpu_set_t mine;
    CPU_ZERO(&c.server);
    CPU_ZERO(&c.load);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < 2) return c;
    const int count = std::min(CPU_COUNT(&mine), 4), serverCores = count >= 3 ? 2 : 1;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, taken++ < serverCores ? &c.server : &c.load);
    c.usable = true;
    return c;
}

const Cores kCores = PickCores();

bool Pin(pid_t pid, const cpu_set_t& cores) {
    return kCores.usable && ::sched_setaffinity(pid, sizeof cores, &cores) == 0;
}

std::string CoreList(const cpu_set_t& set) {
    std::string out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) out += (out.empty() ? "" : ",") + std::to_string(cpu);
    return out;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    // The child inherits the server cores before it makes a thread; this
    // process, the load generator, goes back to its own.
    const bool pinned = Pin(0, kCores.server);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    if (pinned) Pin(0, kCores.load);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void End(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

bool WaitServing(int port, const std::string& request, const char* expect) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    bool ok = false;
    for (int i = 0; i < 1200 && !ok; ++i) {
        ok = Exchange(ctx, port, request).find(expect) != std::string::npos;
        if (!ok) std::this_thread::sleep_for(100ms);
    }
    SSL_CTX_free(ctx);
    return ok;
}

std::string ConfigRequest(int cmd, const std::string& cookie, const std::string& data) {
    ZBJson e(true);
    e.addNumber("cmd", cmd);
    e.addString("cookie", cookie);
    e.addString("data", data);
    const std::string body = e.writeBuffer();
    return "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" + body;
}

std::string Member(const std::string& reply, const char* key) {
    const size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    ZBJson j(false);
    if (!j.parse(reply.substr(end + 4).c_str())) return {};
    const char* v = j.getString(key, "");
    return v ? v : "";
}

// The master operator's two-step login: its cookie, empty when refused.
std::string Login(int port, const std::string& user, const std::string& password) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    const std::string first = Exchange(ctx, port, ConfigRequest(33, "", "{\"user\":\"" + user + "\"}"));
    std::vector<uint8_t> salt;
    kdx::crypto::ScramKeys keys;
    std::string cookie;
    if (kdx::crypto::Base64Decode(Member(first, "salt"), salt) &&
        kdx::crypto::DeriveScramKeys(password, salt.data(), salt.size(),
                                     uint32_t(std::stoul("0" + Member(first, "iterations"))), keys)) {
        const auto proof =
            kdx::crypto::ClientProof(keys, kdx::crypto::LoginAuthMessage(Member(first, "challenge_code"), user));
        cookie = Member(Exchange(ctx, port,
                                 ConfigRequest(33, "",
                                               "{\"user\":\"" + user + "\",\"auth_code\":\"" +
                                                   kdx::crypto::HexEncode(proof.data(), proof.size()) + "\"}")),
                        "cookie");
    }
    SSL_CTX_free(ctx);
    return cookie;
}

// The server's certificate, pinned by its SHA-256 as the operator client
// pins it: the load's handshakes fail on any other, and no chain is built
// for a self-signed certificate that no store holds.
bool PinOf(const fs::path& pem, unsigned char sha256[32]) {
    FILE* f = std::fopen(pem.c_str(), "r");
    if (!f) return false;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    unsigned int n = 0;
    const bool ok = cert && X509_digest(cert, EVP_sha256(), sha256, &n) == 1 && n == 32;
    X509_free(cert);
    return ok;
}

int CheckPin(X509_STORE_CTX* store, void* pin) {
    X509* cert = X509_STORE_CTX_get0_cert(store);
    unsigned char md[32];
    unsigned int n = 0;
    return cert && X509_digest(cert, EVP_sha256(), md, &n) == 1 && n == 32 && std::memcmp(md, pin, 32) == 0 ? 1 : 0;
}

int Threads(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The least a server on this TLS stack can do for such a request: one
// thread, a blocking accept, the handshake with one ticket, one read, a
// fixed reply, the close notice. Its work per CPU against s_server's is the
// ceiling of the per-CPU ratio for any server that speaks TLS through the
// same library, with nothing of its own to do. Runs until it is killed.
int ServeFloor(int port, const char* cert, const char* key) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, cert, SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key, SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "the floor server has no certificate or key\n");
        return 1;
    }
    SSL_CTX_set_num_tickets(ctx, 1);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 128) != 0) {
        std::fprintf(stderr, "the floor server cannot listen on %d\n", port);
        return 1;
    }
    const std::string reply = "HTTP/1.0 200 ok\r\nContent-Type: text/plain\r\n\r\n" + std::string(512, 'r');
    for (;;) {
        const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, s);
        char buf[4096];
        if (SSL_accept(ssl) == 1 && SSL_read(ssl, buf, sizeof buf) > 0 &&
            SSL_write(ssl, reply.data(), int(reply.size())) > 0)
            SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(s);
    }
}
}  // namespace

// kdx_config_bench [full|resumed]: one mode only; both without.
int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "floor-server") == 0) return ServeFloor(std::atoi(argv[2]), argv[3], argv[4]);
    const char* only = argc > 1 ? argv[1] : nullptr;
    if (only && std::strcmp(only, "full") != 0 && std::strcmp(only, "resumed") != 0) {
        std::fprintf(stderr, "usage: kdx_config_bench [full|resumed]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/kdx-config-bench-XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);
    fs::create_directories(home / "Data");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    fs::create_symlink(fs::path(kdx_test::BinDir()) / "KDXServer", home / "KDXServer");
    const int port = FreePort();
    std::ofstream(home / "Data" / "config.ini")
        << "[KDXServer]\r\nListenIP=127.0.0.1\r\nListenPort=" << port
        << "\r\nVerifierIterations=4096\r\nLogPullSeconds=3600\r\nConnectionsPerAddress=1024\r\n";
    ::setenv("KDX_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const pid_t server = Spawn({(home / "KDXServer").string()}, (home / "server.out").string());
    const std::string probe = ConfigRequest(33, "", "{\"user\":\"admin\"}");
    std::string cookie;
    // The factory password only lets the master operator change it, as a
    // new site's first operator does; the load runs under the new one.
    const auto changePassword = [&](const std::string& factoryCookie) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        Exchange(ctx, port,
                 ConfigRequest(35, factoryCookie,
                               R"({"oper":"modify","id":1,"user_name":"admin","password":"B3nch-pass","right":-1})"));
        SSL_CTX_free(ctx);
        return true;
    };
    if (server <= 0 || !WaitServing(port, probe, "challenge_code") ||
        (cookie = Login(port, "admin", "quorv")).empty() || !changePassword(cookie) ||
        (cookie = Login(port, "admin", "B3nch-pass")).empty()) {
        std::fprintf(stderr, "the server did not start or refused the login (see %s)\n", home.c_str());
        End(server);
        return 1;
    }
    const std::string ours = ConfigRequest(34, cookie, "{}");

    const int refPort = FreePort();
    const pid_t reference =
        Spawn({"/usr/bin/openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(refPort), "-cert",
               (home / "Data/server.crt").string(), "-key", (home / "Data/server.key").string(), "-www"},
              (home / "s_server.out").string());
    const std::string refRequest = "GET / HTTP/1.0\r\n\r\n";
    if (reference <= 0 || !WaitServing(refPort, refRequest, "HTTP/1.0 200")) {
        std::fprintf(stderr, "openssl s_server did not start\n");
        End(reference);
        End(server);
        return 1;
    }

    const int floorPort = FreePort();
    const pid_t floor = Spawn({fs::read_symlink("/proc/self/exe").string(), "floor-server", std::to_string(floorPort),
                               (home / "Data/server.crt").string(), (home / "Data/server.key").string()},
                              (home / "floor.out").string());
    if (floor <= 0 || !WaitServing(floorPort, refRequest, "HTTP/1.0 200")) {
        std::fprintf(stderr, "the floor server did not start\n");
        End(floor);
        End(reference);
        End(server);
        return 1;
    }

    // One client context for the whole load, as a client program keeps one.
    SSL_CTX* clientCtx = SSL_CTX_new(TLS_client_method());
    unsigned char pin[32];
    if (!PinOf(home / "Data/server.crt", pin)) {
        std::fprintf(stderr, "no certificate to pin in %s\n", home.c_str());
        SSL_CTX_free(clientCtx);
        End(floor);
        End(reference);
        End(server);
        return 1;
    }
    SSL_CTX_set_verify(clientCtx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(clientCtx, CheckPin, pin);
    // Whole segments per read: the generator's system calls, not the wire.
    SSL_CTX_set_read_ahead(clientCtx, 1);
    const int loops = kCores.usable ? CPU_COUNT(&kCores.load) : 2;
    // Warm-up: the request threads the load needs are made here, once.
    RunLoad(clientCtx, port, ours, "user_name", 64, 20, loops);
    const int threadsAtRest = Threads(server);
    if (kCores.usable)
        std::printf("server and s_server on cores %s, load generator on cores %s\n", CoreList(kCores.server).c_str(),
                    CoreList(kCores.load).c_str());
    else
        std::printf("not pinned: one core to run on, shared by the server and the load generator\n");
    struct Rows {
        double rate = 0, perCpu = 0, p99 = 0, refP99 = 0, floorPerCpu = 0, perCpuOfFloor = 0;
    };
    // Both servers are measured with full handshakes and, in runs of their
    // own, with each client resuming its previous session (both issue
    // tickets by default): the two figures side by side, never one mode of
    // ours against the other mode of the reference.
    std::vector<bool> modes;
    if (!only || std::strcmp(only, "full") == 0) modes.push_back(false);
    if (!only || std::strcmp(only, "resumed") == 0) modes.push_back(true);
    std::vector<std::pair<bool, std::vector<Rows>>> results;
    int failures = 0, connections = 0;
    for (const bool resume : modes) {
        const char* mode = resume ? "resumed" : "full";
        std::vector<Rows> rows;
        for (const int clients : {16, 64}) {
            const int each = clients == 16 ? 100 : 40;
            std::vector<double> ratios, perCpu, p99s, refP99s, floorPerCpu, perCpuOfFloor;
            for (int run = 1; run <= 3; ++run) {
                const Load a = RunLoad(clientCtx, port, ours, "user_name", clients, each, loops, server, resume);
                const Load b =
                    RunLoad(clientCtx, refPort, refRequest, "HTTP/1.0 200", clients, each, loops, reference, resume);
                const Load f =
                    RunLoad(clientCtx, floorPort, refRequest, "HTTP/1.0 200", clients, each, loops, floor, resume);
                connections += 2 * clients * each;
                failures += a.failures + b.failures + f.failures;
                floorPerCpu.push_back(f.serverCpuMsPerRequest > 0 ? b.serverCpuMsPerRequest / f.serverCpuMsPerRequest
                                                                  : 0);
                perCpuOfFloor.push_back(a.serverCpuMsPerRequest > 0 ? f.serverCpuMsPerRequest / a.serverCpuMsPerRequest
                                                                    : 0);
                ratios.push_back(a.perSecond / b.perSecond);
                perCpu.push_back(a.serverCpuMsPerRequest > 0 ? b.serverCpuMsPerRequest / a.serverCpuMsPerRequest : 0);
                p99s.push_back(a.p99);
                refP99s.push_back(b.p99);
                std::printf(
                    "%-7s %2d clients run %d: config %7.0f req/s p50 %6.1f ms p99 %6.1f ms cpu %.3f ms/req "
                    "resumed %d | s_server -www %7.0f req/s p50 %6.1f ms p99 %6.1f ms cpu %.3f ms/req "
                    "resumed %d | rate %.2f per-cpu %.2f | failures %d/%d\n",
                    mode, clients, run, a.perSecond, a.p50, a.p99, a.serverCpuMsPerRequest, a.resumed, b.perSecond,
                    b.p50, b.p99, b.serverCpuMsPerRequest, b.resumed, ratios.back(), perCpu.back(), a.failures,
                    b.failures);
                std::printf("        load generator cpu ms/req: ours %.3f | s_server %.3f\n", a.loadCpuMsPerRequest,
                            b.loadCpuMsPerRequest);
                std::printf("        floor server: cpu %.3f ms/req, per-cpu against s_server %.2f, failures %d\n",
                            f.serverCpuMsPerRequest, floorPerCpu.back(), f.failures);
                std::printf(
                    "        phases p50 / p99 ms: ours connect %.1f / %.1f handshake %.1f / %.1f reply %.1f / %.1f"
                    " | s_server connect %.1f / %.1f handshake %.1f / %.1f reply %.1f / %.1f\n",
                    a.phase50.connect, a.phase99.connect, a.phase50.handshake, a.phase99.handshake, a.phase50.reply,
                    a.phase99.reply, b.phase50.connect, b.phase99.connect, b.phase50.handshake, b.phase99.handshake,
                    b.phase50.reply, b.phase99.reply);
            }
            std::printf("p99 config_requests %s %d clients: %.1f ms (goal < %d ms), s_server -www %.1f ms\n", mode,
                        clients, Median(p99s), clients == 16 ? 20 : 50, Median(refP99s));
            rows.push_back({Median(ratios), Median(perCpu), Median(p99s), Median(refP99s), Median(floorPerCpu),
                            Median(perCpuOfFloor)});
        }
        results.emplace_back(resume, rows);
    }
    const int threadsAfter = Threads(server);
    std::printf("server threads: %d after warm-up, %d after %d more connections\n", threadsAtRest, threadsAfter,
                connections / 2);
    SSL_CTX_free(clientCtx);
    End(floor);
    End(reference);
    End(server);
    std::error_code ec;
    fs::remove_all(home, ec);
    if (failures) {
        std::fprintf(stderr, "failed requests: %d; no ratio\n", failures);
        return 1;
    }
    for (const auto& [resume, rows] : results)
        std::printf(
            "config floor%s: the minimal TLS server's work per CPU against s_server's: %.2f at 16 clients, "
            "%.2f at 64 (the ceiling of config_requests_per_cpu%s on this TLS stack)\n",
            resume ? " resumed" : "", rows[0].floorPerCpu, rows[1].floorPerCpu, resume ? "_resumed" : "");
    for (const auto& [resume, rows] : results) {
        const char* suffix = resume ? "_resumed" : "";
        std::printf("ratio config_requests%s %.2f goal 2.0\n", suffix, std::min(rows[0].rate, rows[1].rate));
        // Full handshakes: most of the work is the TLS library's, so the
        // goal is the minimal server's work per CPU; resumed ones leave more
        // to the server's own code, which must then keep up with s_server.
        if (resume)
            std::printf("ratio config_requests_per_cpu%s %.2f goal 1.0\n", suffix,
                        std::min(rows[0].perCpu, rows[1].perCpu));
        else
            std::printf("ratio config_requests_per_cpu_of_minimal_server %.2f goal 0.95\n",
                        std::min(rows[0].perCpuOfFloor, rows[1].perCpuOfFloor));
        std::printf("ratio config_p99_16_clients%s %.2f goal %.2f\n", suffix, rows[0].p99 / rows[0].refP99,
                    20.0 / rows[0].refP99);
        std::printf("ratio config_p99_64_clients%s %.2f goal %.2f\n", suffix, rows[1].p99 / rows[1].refP99,
                    50.0 / rows[1].refP99);
    }
    return 0;
}
