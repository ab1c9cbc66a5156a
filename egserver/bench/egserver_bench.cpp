// Throughput and latency of the listener, beside openssl s_server -www driven
// by the same load generator with the same certificate, and event fan-out to
// many subscribers.
//
// Sections: load generator / config requests / s_server baseline / event fan-out
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run whose requests failed or whose events were lost measured less work
// than it names: the program then exits with 1.
bool g_failed = false;

// ---- load generator ------------------------------------------------------------
struct LoadResult {
    // Connections per second of wall time over all threads, with failed ones counted in. The
    // fields below it are in milliseconds.
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double p90Ms = 0;
    double maxMs = 0;
    // Requests whose reply never got as far as the blank line after its headers.
    int failures = 0;
};

// clients threads, each doing requests connections: connect, handshake, one
// request, the whole reply (by Content-Length, or to the close).
LoadResult RunLoad(int port, const std::string& request, int clients, int requestsEach) {
    std::vector<double> latencies;
    std::mutex lock;
    // Atomic because every client thread adds to it; the latencies are instead gathered per thread
    // and merged once under the lock, so that threads don't contend while being timed.
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            // One context for each thread, reused by all its connections, so that building it
            // isn't part of any latency.
            SSL_CTX* ctx = testhost::TlsClient::MakeContext();
            for (int i = 0; i < requestsEach; ++i) {
                // The clock starts before the client exists, so a latency covers connect,
                // handshake, request and reply.
                const auto t0 = Clock::now();
                testhost::TlsClient c(ctx);
                std::string reply;
                bool ok = c.Connect(port) && c.Send(request) &&
                          c.ReadUntil(
                              reply,
                              [](const std::string& s) {
                                  // A reply without Content-Length never meets this test, even
                                  // when complete; the check on the headers below keeps it from
                                  // counting as a failure.
                                  return testhost::ReplyComplete(s) && s.find("Content-Length: ") != std::string::npos;
                              },
                              30s);
                // Not ok alone is no failure: a reply that ends at the close comes here with its
                // headers in hand. A connect that failed leaves reply empty and does count.
                if (!ok && reply.find("\r\n\r\n") == std::string::npos) ++failures;
                // Failed requests are timed as well, so the sample count stays clients times
                // requestsEach.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            SSL_CTX_free(ctx);
            std::lock_guard<std::mutex> lk(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    // The references captured by the threads point at locals of this function, so all must have
    // ended before the results are read.
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    LoadResult r;
    r.perSecond = double(latencies.size()) / seconds;
    // Percentiles are indexes into the sorted samples. With 16 clients of 50 requests there are
    // 800: p50 is index 400, p90 index 720 and p99 index 792. At least one sample is required, so
    // clients and requestsEach must be above zero.
    r.p50Ms = latencies[latencies.size() / 2];
    r.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    r.p90Ms = latencies[latencies.size() * 90 / 100];
    r.maxMs = latencies.back();
    r.failures = failures;
    return r;
}

void Report(benchmark::State& state, const LoadResult& r) {
    state.counters["req_per_s"] = r.perSecond;
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p90_ms"] = r.p90Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["max_ms"] = r.maxMs;
    state.counters["failures"] = r.failures;
    // A single failed request marks the benchmark as an error and, through g_failed, makes main
    // return 1.
    if (r.failures > 0) {
        g_failed = true;
        state.SkipWithError("requests failed");
    }
}

// Shared by both request benchmarks, so that their figures compare: 16 times 50 is 800 connections
// a run.
constexpr int kClients = 16;
constexpr int kRequestsEach = 50;

// ---- config requests -----------------------------------------------------------------
void BM_ConfigRequests16Clients(benchmark::State& state) {
    testhost::Host& h = testhost::Host::Instance();
    const std::string request =
        testhost::ActionRequest("config", "GOOD", "{\"cmd\":5,\"cookie\":\"GOOD\",\"data\":{}}");
    // One iteration is a whole load run; the useful figures are the counters Report sets, not the
    // time per iteration.
    for (auto _ : state) Report(state, RunLoad(h.Port(), request, kClients, kRequestsEach));
}

// ---- s_server baseline ----------------------------------------------------------------
void BM_OpensslServerWww16Clients(benchmark::State& state) {
    testhost::Host& h = testhost::Host::Instance();
    const int port = testhost::FreePort();
    // Takes the certificate and key from the test host's files, so both servers do the same
    // handshake work.
    Subprocess server({kOpenssl, "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                       h.CaFile(), "-key", h.Home() + "/Data/server.key", "-www"},
                      true);
    // Ready once it accepts a handshake.
    for (int i = 0; i < 100; ++i) {
        // A new client for each try, up to 100 tries 50 ms apart. If none gets through, the load
        // still runs and its failed requests are reported.
        testhost::TlsClient probe;
        if (probe.Connect(port)) break;
        std::this_thread::sleep_for(50ms);
    }
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    for (auto _ : state) Report(state, RunLoad(port, request, kClients, kRequestsEach));
}

// ---- event fan-out -----------------------------------------------------------------------
void BM_EventFanOut100Subscribers(benchmark::State& state) {
    testhost::Host& h = testhost::Host::Instance();
    constexpr int kSubscribers = 100;
    constexpr int kEvents = 1000;
    for (auto _ : state) {
        std::vector<std::unique_ptr<testhost::TlsClient>> subs;
        for (int i = 0; i < kSubscribers; ++i) {
            subs.push_back(std::make_unique<testhost::TlsClient>());
            subs.back()->Connect(h.Port());
            // Each subscriber waits for the end of its reply before the next one connects, so
            // subscribing is over before the first event is posted.
            subs.back()->Send("event_notify_subscribe?cookie=GOOD\r\n\r\n");
            std::string ok;
            subs.back()->ReadUntil(
                ok, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, 30s);
        }
        std::vector<double> latencies;
        std::mutex lock;
        std::atomic<int> lost{0}, reordered{0};
        std::vector<std::thread> readers;
        // Poster and readers both count milliseconds from this point, so arrival minus the sent
        // value is the latency.
        const auto epoch = Clock::now();
        for (auto& s : subs) {
            readers.emplace_back([&, c = s.get()] {
                std::string buf;
                std::vector<double> mine;
                int next = 0;
                // Start of the first unparsed event in buf. The buffer isn't trimmed, so searches
                // must begin here or they would find the ends of events already read.
                size_t pos = 0;
                // A reader gives up after 60 s in all, or sooner when one 5 s wait brings no whole
                // event.
                const auto deadline = Clock::now() + 60s;
                while (next < kEvents && Clock::now() < deadline) {
                    if (!c->ReadUntil(
                            buf, [&](const std::string& b) { return b.find("\r\n\r\n", pos) != std::string::npos; },
                            5s))
                        break;
                    // One read may bring several events, so all whole ones are taken before
                    // waiting again.
                    size_t end;
                    while ((end = buf.find("\r\n\r\n", pos)) != std::string::npos) {
                        const double now = std::chrono::duration<double, std::milli>(Clock::now() - epoch).count();
                        int seq = -1;
                        double sent = 0;
                        std::sscanf(buf.c_str() + pos, "{\"seq\":%d,\"t\":%lf}", &seq, &sent);
                        // A gap counts here as well: expecting 3 and reading 5 adds one, and 6 is
                        // expected next. An event that doesn't parse keeps seq at -1, so it also
                        // adds one.
                        if (seq != next) ++reordered;
                        next = seq + 1;
                        mine.push_back(now - sent);
                        pos = end + 4;
                    }
                }
                // The events after the last one read: a reader that stopped with next at 990 adds
                // 10.
                if (next < kEvents) lost += kEvents - next;
                std::lock_guard<std::mutex> lk(lock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        for (int i = 0; i < kEvents; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "{\"seq\":%d,\"t\":%.3f}", i,
                          std::chrono::duration<double, std::milli>(Clock::now() - epoch).count());
            NQEGPostEventToClients(text);
            if (i % 10 == 9) std::this_thread::sleep_for(1ms);  // a busy site, not one burst
        }
        for (auto& r : readers) r.join();
        std::sort(latencies.begin(), latencies.end());
        // A full run gives 100 times 1000, or 100000.
        state.counters["delivered"] = double(latencies.size());
        state.counters["lost"] = lost.load();
        state.counters["reordered"] = reordered.load();
        if (lost.load() > 0 || reordered.load() > 0) {
            g_failed = true;
            state.SkipWithError("events lost or out of order");
        }
        // Empty when no event arrived, and then there is no element to index.
        state.counters["p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    }
}

// Iterations(1) because each body is a complete run with its own threads; real time because the
// work happens outside the benchmark's thread.
BENCHMARK(BM_ConfigRequests16Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslServerWww16Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventFanOut100Subscribers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The benchmarks share one host, so it is shut down only after the last of them.
    testhost::Host::Shutdown();
    return g_failed ? 1 : 0;
}
