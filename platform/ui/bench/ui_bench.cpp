// Message throughput: posted-message round trips between two threads, and
// between two processes (one way and pipelined), each beside the same
// exchange of one-byte messages over a pair of pipes (between the threads)
// or a socket pair (between the processes): what a program without the
// window layer hands to the kernel for the same wake-ups. The rows compare
// this process's CPU time per message (the wall time of a wake-up is the
// shared machine's scheduler's):
//   ratio ui_post_round_trip_threads <ours / pipes> goal 1.5
//   ratio ui_post_round_trip_processes <ours / socket pair> goal 1.5
//   ratio ui_posts_to_another_process <ours / socket pair> goal 1.5
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <thread>
#include <vector>
#include <time.h>

#include "platform/ui/tests/test_support.h"

namespace {
// Each exchange's CPU time of this process and messages, over all its runs.
struct Cost {
    double cpu = 0;
    double messages = 0;
    double PerMessageUs() const { return messages > 0 ? cpu / messages * 1e6 : 0; }
};
std::map<std::string, Cost> g_costs;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts a benchmark's loop: made before it, ended after it.
struct Counted {
    Cost& cost;
    benchmark::State& state;
    double start = ProcessCpuSeconds();
    Counted(const char* name, benchmark::State& s) : cost(g_costs[name]), state(s) {}
    ~Counted() {
        cost.cpu += ProcessCpuSeconds() - start;
        cost.messages += double(state.iterations());
    }
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

LRESULT CALLBACK Echo(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP + 1) {
        PostMessageW(reinterpret_cast<HWND>(l), WM_APP + 2, w, 0);
        return 0;
    }
    if (m == WM_APP + 3) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow(LPCWSTR title, WNDPROC proc = DefWindowProcW) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = proc == DefWindowProcW ? L"BenchPlain" : L"BenchEcho";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// Waits for the reply with the given number, leaving nothing else queued.
void AwaitReply(HWND mine, WPARAM n) {
    MSG m;
    while (GetMessageW(&m, mine, WM_APP + 2, WM_APP + 2) > 0 && m.wParam != n) {}
}

void BM_PostRoundTripBetweenThreads(benchmark::State& state) {
    HWND mine = MakeWindow(L"bench-main");
    std::promise<HWND> theirs;
    std::thread other([&] {
        theirs.set_value(MakeWindow(L"bench-echo", Echo));
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    HWND echo = theirs.get_future().get();
    WPARAM n = 0;
    {
        Counted counted("threads", state);
        for (auto _ : state) {
            PostMessageW(echo, WM_APP + 1, ++n, reinterpret_cast<LPARAM>(mine));
            AwaitReply(mine, n);
        }
    }
    state.SetItemsProcessed(state.iterations());
    PostMessageW(echo, WM_APP + 3, 0, 0);
    other.join();
    DestroyWindow(mine);
}
BENCHMARK(BM_PostRoundTripBetweenThreads)->UseRealTime();

struct CrossProcess {
    std::string mineTitle = "bench-main-" + std::to_string(getpid());
    std::string peerTitle = "bench-peer-" + std::to_string(getpid());
    HWND mine = MakeWindow(Wide(mineTitle).c_str());
    uitest::Peer peer{{"echo", peerTitle, mineTitle}};
    HWND target = nullptr;
    CrossProcess() {
        if (peer.ReadLine() == "ready") target = FindWindowW(nullptr, Wide(peerTitle).c_str());
    }
    ~CrossProcess() { DestroyWindow(mine); }
};

void BM_PostRoundTripBetweenProcesses(benchmark::State& state) {
    CrossProcess cp;
    if (!cp.target) {
        state.SkipWithError("peer did not start");
        return;
    }
    WPARAM n = 0;
    Counted counted("processes", state);
    for (auto _ : state) {
        PostMessageW(cp.target, WM_APP + 1, ++n, 0);
        AwaitReply(cp.mine, n);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostRoundTripBetweenProcesses)->UseRealTime();

// Posts per second to another process with up to 64 posts in flight.
void BM_PostsToAnotherProcess(benchmark::State& state) {
    CrossProcess cp;
    if (!cp.target) {
        state.SkipWithError("peer did not start");
        return;
    }
    WPARAM sent = 0, answered = 0;
    MSG m;
    Counted counted("pipelined", state);
    for (auto _ : state) {
        while (sent - answered >= 64 && GetMessageW(&m, cp.mine, WM_APP + 2, WM_APP + 2) > 0) ++answered;
        while (!PostMessageW(cp.target, WM_APP + 1, sent + 1, 0))
            if (GetMessageW(&m, cp.mine, WM_APP + 2, WM_APP + 2) > 0) ++answered;
        ++sent;
    }
    while (answered < sent && GetMessageW(&m, cp.mine, WM_APP + 2, WM_APP + 2) > 0) ++answered;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostsToAnotherProcess)->UseRealTime();

// ---- the references: the kernel's pipes and sockets ------------------------------------------
void WriteByte(int fd, char c) {
    while (::write(fd, &c, 1) != 1) {}
}
char ReadByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

void BM_PipeRoundTripBetweenThreads(benchmark::State& state) {
    int there[2], back[2];
    if (::pipe(there) != 0 || ::pipe(back) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::thread other([&] {
        for (char c; (c = ReadByte(there[0])) != 'q';) WriteByte(back[1], c);
    });
    {
        Counted counted("pipes", state);
        for (auto _ : state) {
            WriteByte(there[1], 'm');
            ReadByte(back[0]);
        }
    }
    state.SetItemsProcessed(state.iterations());
    WriteByte(there[1], 'q');
    other.join();
    for (int fd : {there[0], there[1], back[0], back[1]}) ::close(fd);
}
BENCHMARK(BM_PipeRoundTripBetweenThreads)->UseRealTime();

// An echoing child process at the other end of a socket pair.
struct SocketPeer {
    int fd = -1;
    pid_t child = -1;
    SocketPeer() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
        child = ::fork();
        if (child == 0) {
            ::close(sv[0]);
            char buf[64];
            for (ssize_t n; (n = ::read(sv[1], buf, sizeof buf)) > 0;)
                if (::write(sv[1], buf, size_t(n)) != n) break;
            ::_exit(0);
        }
        ::close(sv[1]);
        fd = sv[0];
    }
    ~SocketPeer() {
        if (fd >= 0) ::close(fd);
        if (child > 0) ::waitpid(child, nullptr, 0);
    }
};

void BM_SocketRoundTripBetweenProcesses(benchmark::State& state) {
    SocketPeer peer;
    if (peer.child <= 0) {
        state.SkipWithError("no peer");
        return;
    }
    Counted counted("socket pair", state);
    for (auto _ : state) {
        WriteByte(peer.fd, 'm');
        ReadByte(peer.fd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketRoundTripBetweenProcesses)->UseRealTime();

// One-byte messages to another process with up to 64 in flight.
void BM_SocketMessagesToAnotherProcess(benchmark::State& state) {
    SocketPeer peer;
    if (peer.child <= 0) {
        state.SkipWithError("no peer");
        return;
    }
    uint64_t sent = 0, answered = 0;
    Counted counted("socket pipelined", state);
    for (auto _ : state) {
        if (sent - answered >= 64) {
            ReadByte(peer.fd);
            ++answered;
        }
        WriteByte(peer.fd, 'm');
        ++sent;
    }
    for (; answered < sent; ++answered) ReadByte(peer.fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketMessagesToAnotherProcess)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto us = [](const char* name) { return g_costs[name].PerMessageUs(); };
    std::printf(
        "CPU us a message: posted round trips between threads %.1f, pipes %.1f; between processes %.1f, "
        "socket pair %.1f; pipelined posts to another process %.2f, socket pair %.2f\n",
        us("threads"), us("pipes"), us("processes"), us("socket pair"), us("pipelined"), us("socket pipelined"));
    for (const char* name : {"threads", "pipes", "processes", "socket pair", "pipelined", "socket pipelined"})
        if (us(name) <= 0) {
            std::fprintf(stderr, "%s did not run: no ratio\n", name);
            return 1;
        }
    std::printf("ratio ui_post_round_trip_threads %.2f goal 1.5\n", us("threads") / us("pipes"));
    std::printf("ratio ui_post_round_trip_processes %.2f goal 1.5\n", us("processes") / us("socket pair"));
    std::printf("ratio ui_posts_to_another_process %.2f goal 1.5\n", us("pipelined") / us("socket pipelined"));
    return 0;
}
