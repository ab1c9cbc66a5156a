// Event fan-out: events posted at an alarm rate (50 a second) to 100 and to
// 1,000 subscribed operator connections (TLS), through the library's event
// sessions, against a reference in the same process: a bare fan-out with the
// same certificate, one thread writing each event's bytes to every
// connection in turn. The subscribers run in a child process, so this
// process's CPU time is the server's (and the poster's). Latency is from the
// post to the arrival at each subscriber.
//
// Rows (ours over the reference; each goal is the target in ms or us over
// the reference's figure, so that a value under its goal meets the target):
//   ratio event_p99_100_subscribers <p99 / reference p99> goal <20 ms / reference p99>
//   ratio event_p99_1000_subscribers <p99 / reference p99> goal <50 ms / reference p99>
//   ratio event_cpu_per_delivery <us / reference us, the higher of both counts> goal <20 us / reference us>
// A run in which a subscriber missed an event prints no row and exits with 1.
//
//   kdx_event_fanout_bench [events per run, default 250]
//   kdx_event_fanout_bench <events> --only ours|bare <subscribers>
// The second form runs one side at one count and prints its line and no
// row: a run to profile (perf record -p, strace -c -p) without the other.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/bench/ProcessCpu.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// Sent without the array's closing NUL, hence the sizeof minus 1 at the writes.
constexpr char kSubscribe[] = "event_notify_subscribe?cookie=GOOD\r\n\r\n";
// Both sides use this: the reference sends it, and Subscribe requires a reply to begin with it.
constexpr char kOk[] = "Response=OK\r\n\r\n";
// One event every 20 ms. The subscribers also derive their deadline from it.
constexpr int kPerSecond = 50;

// The poster stamps events with this and the child process subtracts it. That works because the
// steady clock on Linux is one monotonic clock for all processes of the machine.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// From 127.0.0.<source>: operators sit at many machines, and the listener
// admits a bounded number of connections from each address.
int Dial(int port, int source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + uint32_t(source));
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // Without TCP_NODELAY, small writes could wait for earlier ones to be acknowledged, and that
    // delay would show up as latency.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- the subscribers (child process) -------------------------------------------------
struct Subscriber {
    int fd = -1;
    SSL* ssl = nullptr;
    // Bytes received but not yet parsed; between calls it holds at most the start of an event.
    std::string buf;
    int next = 0;  // the sequence number expected next
    // Counts parsed events apart from next, which jumps ahead over a gap: after events 0 and 2,
    // got is 2 and next is 3.
    int got = 0;
    bool misordered = false;
};

// Blocking: connect, handshake, subscribe, read the "OK".
bool Subscribe(SSL_CTX* ctx, int port, int source, Subscriber& s) {
    s.fd = Dial(port, source);
    if (s.fd < 0) return false;
    s.ssl = SSL_new(ctx);
    SSL_set_fd(s.ssl, s.fd);
    if (SSL_connect(s.ssl) != 1 || SSL_write(s.ssl, kSubscribe, int(sizeof kSubscribe - 1)) <= 0) return false;
    char chunk[256];
    while (s.buf.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(s.ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        s.buf.append(chunk, size_t(n));
    }
    const bool ok = s.buf.rfind(kOk, 0) == 0;
    // Only the reply is removed. Anything that came in the same read after it stays for Drain.
    s.buf.erase(0, s.buf.find("\r\n\r\n") + 4);
    return ok;
}

// Reads what has arrived; the latencies of the whole events found.
void Drain(Subscriber& s, std::vector<double>& latencies) {
    char chunk[16384];
    // Reads until SSL_read has no more to give. OpenSSL can hold decrypted bytes that epoll
    // doesn't see, so stopping early could leave an event waiting for the next one to arrive. The
    // socket must be non-blocking by now, or the last read would hang.
    for (;;) {
        const int n = SSL_read(s.ssl, chunk, sizeof chunk);
        if (n <= 0) break;
        s.buf.append(chunk, size_t(n));
    }
    // One arrival time for all events of this batch, taken after the reads.
    const int64_t now = NowNs();
    size_t pos = 0, end;
    while ((end = s.buf.find("\r\n\r\n", pos)) != std::string::npos) {
        int seq = -1;
        long long sent = 0;
        // A message that lacks either field is skipped and not counted, so it ends up as missing.
        if (std::sscanf(s.buf.c_str() + pos, "{\"seq\":%d,\"t\":%lld}", &seq, &sent) == 2) {
            if (seq != s.next) s.misordered = true;
            s.next = seq + 1;
            ++s.got;
            // Nanoseconds to milliseconds: 2500000 becomes 2.5.
            latencies.push_back(double(now - sent) / 1e6);
        }
        pos = end + 4;
    }
    s.buf.erase(0, pos);
}

// Talks to the parent through stdout: "ready" once all are subscribed, then the "delivered" line.
// Returns 0 for a full run, 2 when a subscription failed and 3 when events were missing or out of
// order.
int SubscribersMain(int port, int count, int events) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    std::vector<Subscriber> subs(static_cast<size_t>(count));
    // Connections go in turn, 100 to a source address: 0 to 99 use source 1, and 900 to 999 use
    // source 10.
    for (size_t i = 0; i < subs.size(); ++i)
        if (!Subscribe(ctx, port, 1 + int(i / 100), subs[i])) {
            std::printf("subscribe failed\n");
            return 2;
        }
    // Only now, since the handshake and the first reply are read with blocking calls, while Drain
    // needs reads that return at once.
    for (auto& s : subs) ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    std::printf("ready\n");
    // Output to a pipe is buffered, and the parent posts nothing until it has seen "ready".
    std::fflush(stdout);

    // Two reader threads, each with its half of the connections.
    constexpr int kReaders = 2;
    std::vector<double> all;
    std::mutex lock;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            const int ep = ::epoll_create1(EPOLL_CLOEXEC);
            int mine = 0;
            // Reader 0 takes the even indexes and reader 1 the odd ones, so no Subscriber is
            // touched by two threads and none needs a lock. With a single subscriber, reader 1 has
            // none and ends at once.
            for (size_t i = size_t(r); i < subs.size(); i += kReaders, ++mine) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u64 = i;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, subs[i].fd, &e);
            }
            std::vector<double> latencies;
            int complete = 0;
            // The time the posting takes plus 60 s: 250 events give 5 + 60 = 65 s.
            const auto deadline = Clock::now() + std::chrono::seconds(events / kPerSecond + 60);
            std::vector<epoll_event> ready(256);
            while (complete < mine && Clock::now() < deadline) {
                // The 200 ms limit lets the loop look at the deadline even when nothing arrives.
                const int n = ::epoll_wait(ep, ready.data(), int(ready.size()), 200);
                for (int k = 0; k < n; ++k) {
                    Subscriber& s = subs[ready[size_t(k)].data.u64];
                    // Compared before and after, so a subscriber adds to complete once, on the
                    // call that brings its last event.
                    const bool wasComplete = s.got >= events;
                    Drain(s, latencies);
                    if (!wasComplete && s.got >= events) ++complete;
                }
            }
            ::close(ep);
            std::lock_guard<std::mutex> lk(lock);
            all.insert(all.end(), latencies.begin(), latencies.end());
        });
    for (auto& t : readers) t.join();
    int missing = 0, misordered = 0;
    for (auto& s : subs) {
        missing += std::max(0, events - s.got);
        misordered += s.misordered;
        SSL_free(s.ssl);
        ::close(s.fd);
    }
    SSL_CTX_free(ctx);
    std::sort(all.begin(), all.end());
    // For 25000 latencies, p99 is index 0.99 * 24999, cut to 24749.
    const auto pct = [&](double p) { return all.empty() ? 0.0 : all[size_t(p * double(all.size() - 1))]; };
    // RunFanOut parses this line with sscanf, so the two formats must change together.
    std::printf("delivered %zu missing %d misordered %d p50 %.3f p99 %.3f max %.3f\n", all.size(), missing, misordered,
                pct(0.5), pct(0.99), all.empty() ? 0.0 : all.back());
    return missing == 0 && misordered == 0 ? 0 : 3;
}

// ---- the reference: a bare fan-out --------------------------------------------------------
class BareFanOut {
public:
    explicit BareFanOut(const testhost::Host& host) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, host.CaFile().c_str());
        SSL_CTX_use_PrivateKey_file(ctx_, (host.Home() + "/Data/server.key").c_str(), SSL_FILETYPE_PEM);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at 0 for the kernel to choose; getsockname then tells which one it was.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1024);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Accept uses the context and the listening socket from its first
        // step.
        acceptor_ = std::thread([this] { Accept(); });
    }
    // Shutting down the listening socket makes the blocked accept4 fail, and that ends Accept.
    ~BareFanOut() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The join comes before the frees, since the thread uses the context and the list until it
        // returns.
        acceptor_.join();
        for (auto& [fd, ssl] : subs_) {
            SSL_free(ssl);
            ::close(fd);
        }
        SSL_CTX_free(ctx_);
    }
    int Port() const { return port_; }
    void Post(const char* text) {
        std::string wire(text);
        wire += "\r\n\r\n";
        // Held for the whole round, so the list can't grow during it. The writes block, so each
        // connection waits for those before it.
        std::lock_guard<std::mutex> lk(lock_);
        for (auto& [fd, ssl] : subs_) SSL_write(ssl, wire.data(), int(wire.size()));
    }

private:
    void Accept() {
        for (;;) {
            // Handles one connection at a time, from handshake to reply, which suits subscribers
            // that connect in turn.
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            std::string request;
            char chunk[256];
            bool ok = SSL_accept(ssl) == 1;
            while (ok && request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, chunk, sizeof chunk);
                ok = n > 0;
                if (ok) request.append(chunk, size_t(n));
            }
            // The reply goes out before the connection joins the list. The other way round, Post
            // could send an event ahead of it, or write on the same SSL at the same moment.
            if (ok && SSL_write(ssl, kOk, int(sizeof kOk - 1)) > 0) {
                std::lock_guard<std::mutex> lk(lock_);
                subs_.emplace_back(fd, ssl);
            } else {
                SSL_free(ssl);
                ::close(fd);
            }
        }
    }
    SSL_CTX* ctx_ = nullptr;
    int listen_ = -1, port_ = 0;
    std::mutex lock_;
    std::vector<std::pair<int, SSL*>> subs_;
    std::thread acceptor_;
};

// ---- a run ---------------------------------------------------------------------------------
struct Run {
    bool ok = false;
    // The percentiles are in milliseconds, as the child printed them.
    double p50 = 0, p99 = 0, cpuUsPerDelivery = 0;
    double idleCpuMsPerS = 0;  // with every subscriber connected, before the first event
    std::string said;
};

template <typename PostFn>
Run RunFanOut(int port, int subscribers, int events, PostFn post) {
    // Starts this same program again; main sees --subscribers and runs SubscribersMain with the
    // three numbers.
    std::vector<std::string> argv = {"/proc/self/exe", "--subscribers", std::to_string(port),
                                     std::to_string(subscribers), std::to_string(events)};
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // If the link can't be read, argv[0] stays the /proc path.
    if (n > 0) argv[0] = std::string(self, size_t(n));
    Subprocess child(argv);
    Run r;
    // On failure the child's output is kept in said for the error message, and ok stays false.
    if (!child.ReadUntil([](const std::string& s) { return s.find("ready\n") != std::string::npos; }, 300s)) {
        child.Finish(10s);
        r.said = child.Output();
        return r;
    }
    std::this_thread::sleep_for(500ms);  // the last sessions settle
    const double idle0 = benchcpu::SelfCpuMs();
    std::this_thread::sleep_for(1s);
    // The window is one second long, so the difference in milliseconds is already a rate per
    // second.
    r.idleCpuMsPerS = benchcpu::SelfCpuMs() - idle0;
    // Taken after the connections and the idle window, so handshakes don't count towards the cost
    // of a delivery.
    const double cpu0 = benchcpu::SelfCpuMs();
    const auto start = Clock::now();
    for (int i = 0; i < events; ++i) {
        // Due times are counted from start, not from the last post, so one late post doesn't shift
        // the rest: event 50 is due at 1 s.
        std::this_thread::sleep_until(start + i * std::chrono::microseconds(1000000 / kPerSecond));
        char text[64];
        std::snprintf(text, sizeof text, "{\"seq\":%d,\"t\":%lld}", i, static_cast<long long>(NowNs()));
        post(text);
    }
    const int code = child.Finish(120s);
    // Read after the child has ended, so that work on the last events is included.
    const double cpu = benchcpu::SelfCpuMs() - cpu0;
    r.said = child.Output();
    size_t delivered = 0;
    // Stays -1 when there is no "delivered" line, so such a run can't pass as one with nothing
    // missing.
    int missing = -1;
    const size_t at = r.said.find("delivered ");
    if (at != std::string::npos)
        std::sscanf(r.said.c_str() + at, "delivered %zu missing %d misordered %*d p50 %lf p99 %lf", &delivered,
                    &missing, &r.p50, &r.p99);
    // All three must agree; 100 subscribers and 250 events need 25000 deliveries. Wrong order
    // shows only in the exit code, as the scan skips that number.
    r.ok = code == 0 && missing == 0 && delivered == size_t(subscribers) * size_t(events);
    // Milliseconds to microseconds, then shared out: 500 ms over 25000 deliveries is 20 us.
    r.cpuUsPerDelivery = delivered ? cpu * 1000.0 / double(delivered) : 0;
    return r;
}
}  // namespace

int main(int argc, char** argv) {
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Handled before the host is created, so the child never starts a server of its own.
    if (argc >= 5 && std::strcmp(argv[1], "--subscribers") == 0)
        return SubscribersMain(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    // Fewer than 10 events, or text that isn't a number, falls back to 250.
    const int events = argc > 1 && std::atoi(argv[1]) >= 10 ? std::atoi(argv[1]) : 250;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Each subscriber takes a descriptor in both processes. The child inherits the raised limit,
    // so this must come before the first run.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    testhost::Host& host = testhost::Host::Instance();
    bool ok = true;
    double worstCpu = 0, worstRefCpu = 0;
    struct Row {
        int subscribers;
        double p99, refP99;
    };
    std::vector<Row> rows;
    if (argc >= 5 && std::strcmp(argv[2], "--only") == 0) {
        // Anything other than "bare" runs the library's side.
        const bool bareSide = std::strcmp(argv[3], "bare") == 0;
        const int subscribers = std::max(1, std::atoi(argv[4]));
        Run r;
        if (bareSide) {
            BareFanOut bare(host);
            r = RunFanOut(bare.Port(), subscribers, events, [&](const char* t) { bare.Post(t); });
        } else {
            r = RunFanOut(host.Port(), subscribers, events, [](const char* t) { NQEGPostEventToClients(t); });
        }
        std::printf(
            "%s, %d subscribers, %d events at %d/s: p50 %.2f ms p99 %.2f ms, %.1f us CPU a delivery, idle %.1f "
            "ms CPU/s\n",
            bareSide ? "bare fan-out" : "ours", subscribers, events, kPerSecond, r.p50, r.p99, r.cpuUsPerDelivery,
            r.idleCpuMsPerS);
        testhost::Host::Shutdown();
        return r.ok ? 0 : 1;
    }
    for (const int subscribers : {100, 1000}) {
        const Run ours = RunFanOut(host.Port(), subscribers, events, [](const char* t) { NQEGPostEventToClients(t); });
        Run ref;
        {
            // Scoped so that its thread and connections are gone before the next count is
            // measured.
            BareFanOut bare(host);
            ref = RunFanOut(bare.Port(), subscribers, events, [&](const char* t) { bare.Post(t); });
        }
        std::printf(
            "%4d subscribers, %d events at %d/s: ours p50 %.2f ms p99 %.2f ms, %.1f us CPU a delivery, idle %.1f ms "
            "CPU/s | bare fan-out p50 %.2f ms p99 %.2f ms, %.1f us CPU a delivery, idle %.1f ms CPU/s\n",
            subscribers, events, kPerSecond, ours.p50, ours.p99, ours.cpuUsPerDelivery, ours.idleCpuMsPerS, ref.p50,
            ref.p99, ref.cpuUsPerDelivery, ref.idleCpuMsPerS);
        if (!ours.ok || !ref.ok) {
            std::fprintf(stderr, "%d subscribers: a run failed (ours: %s; reference: %s)\n", subscribers,
                         ours.said.c_str(), ref.said.c_str());
            // The loop goes on, so the other count is still printed, but no ratio row follows.
            ok = false;
        }
        rows.push_back({subscribers, ours.p99, ref.p99});
        // Keeps both figures from the count where ours cost more: 12 and 15 us against 10 and 11
        // give 15 over 11.
        if (ours.cpuUsPerDelivery > worstCpu) {
            worstCpu = ours.cpuUsPerDelivery;
            worstRefCpu = ref.cpuUsPerDelivery;
        }
    }
    testhost::Host::Shutdown();
    // Guards the divisions below. Both rows exist even after a failed run, since each count adds
    // one.
    if (!ok || worstRefCpu <= 0 || rows[0].refP99 <= 0 || rows[1].refP99 <= 0) {
        std::fprintf(stderr, "no ratio\n");
        return 1;
    }
    // With a reference p99 of 4 ms the goal is 20 / 4 = 5.00, and our 10 ms prints as 2.50, which
    // meets it.
    std::printf("ratio event_p99_100_subscribers %.2f goal %.2f\n", rows[0].p99 / rows[0].refP99,
                20.0 / rows[0].refP99);
    std::printf("ratio event_p99_1000_subscribers %.2f goal %.2f\n", rows[1].p99 / rows[1].refP99,
                50.0 / rows[1].refP99);
    std::printf("ratio event_cpu_per_delivery %.2f goal %.2f\n", worstCpu / worstRefCpu, 20.0 / worstRefCpu);
    return 0;
}
