// Message throughput: posted-message round trips between two threads, and
// between two processes (one way and pipelined).
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "platform/ui/tests/test_support.h"

namespace {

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
    for (auto _ : state) {
        PostMessageW(echo, WM_APP + 1, ++n, reinterpret_cast<LPARAM>(mine));
        AwaitReply(mine, n);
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

}  // namespace

BENCHMARK_MAIN();
