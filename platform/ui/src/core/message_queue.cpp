// One message queue per thread: posting, sending across threads, retrieval,
// dispatch and timers.
//
// Sections: thread queues / sent messages / retrieval / posting and sending /
//           dispatch / timers / messages from other processes
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <unordered_set>

#include "platform/ui/src/core/remote_windows.h"
#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/src/paint/paint_internal.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/post_wake_hold.h"

namespace kdx::ui {
namespace {

// The original's per-queue limit: a flood of posts fails instead of growing
// without bound.
constexpr size_t kMaxPosted = 10000;

void ThreadExit(const std::shared_ptr<ThreadQueue>& q);

struct QueueHolder {
    std::shared_ptr<ThreadQueue> q;
    ~QueueHolder() {
        if (q) ThreadExit(q);
    }
};
thread_local QueueHolder tlsQueue;
thread_local int tlsInSend = 0;

std::atomic<UINT_PTR> nextThreadTimerId{0x7FF0};
std::atomic<PaintSource> paintSource{nullptr};

void Complete(SentCall& c, LRESULT result, bool delivered) {
    if (!c.sender) return;
    std::lock_guard lk(c.sender->mu);
    c.result = result;
    c.delivered = delivered;
    c.done = true;
    c.sender->WakeLocked();
}

// ---- thread queues ------------------------------------------------------------------

// A thread that ends takes its windows with it, as on the original; no message
// reaches them any more because nobody is left to run their procedures.
void ThreadExit(const std::shared_ptr<ThreadQueue>& q) {
    auto& wm = WindowManager::Get();
    std::vector<WindowPtr> gone;
    {
        std::lock_guard lk(wm.mu);
        auto it = wm.queues.find(q->tid);
        if (it != wm.queues.end() && it->second.lock() == q) wm.queues.erase(it);
        std::vector<HWND> stack;
        for (auto& [h, w] : wm.windows)
            if (w->queue == q) stack.push_back(w->handle);
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            auto w = wm.FindLocked(h);
            if (!w) continue;
            for (HWND c : w->children) stack.push_back(c);
            w->stage = Window::Stage::Dead;
            wm.windows.erase(HandleValue(h));
            auto& sib = wm.SiblingsLocked(*w);
            sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
            if (wm.foreground == h) wm.foreground = nullptr;
            if (w->cls) --w->cls->windows;
            gone.push_back(w);
        }
    }
    std::deque<std::shared_ptr<SentCall>> pending;
    {
        std::lock_guard lk(q->mu);
        q->alive = false;
        pending.swap(q->sent);
        q->posted.clear();
        q->timers.clear();
    }
    for (auto& c : pending) Complete(*c, 0, false);
    for (auto& w : gone) {
        if (w->published) remote::Withdraw(w->handle);
        if (w->queue != q) DropWindowTimersAndMessages(*w->queue, w->handle);  // children of other threads
        if (w->IsTopLevel()) Display().TopLevelDestroyed(w->handle);
    }
}

bool InFilterRange(UINT m, UINT fmin, UINT fmax) {
    if (fmin == 0 && fmax == 0) return true;
    return m >= fmin && m <= fmax;
}

// The window named in a message filter and all its descendants.
std::unordered_set<uintptr_t> FilterSet(HWND filter) {
    std::unordered_set<uintptr_t> set;
    if (!filter || filter == reinterpret_cast<HWND>(-1)) return set;
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    std::vector<HWND> stack{filter};
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        set.insert(HandleValue(h));
        if (auto w = wm.FindLocked(h))
            for (HWND c : w->children) stack.push_back(c);
    }
    return set;
}

// ---- sent messages ----------------------------------------------------------------------
bool ProcessOneSent(ThreadQueue& q) {
    std::shared_ptr<SentCall> c;
    {
        std::lock_guard lk(q.mu);
        if (q.sent.empty()) return false;
        c = q.sent.front();
        q.sent.pop_front();
    }
    if (c->task) {
        c->task();
        return true;
    }
    if (c->abandoned) {
        Complete(*c, 0, false);
        return true;
    }
    auto w = WindowManager::Get().Find(c->hwnd);
    if (!w || w->queue.get() != &q) {
        Complete(*c, 0, false);
        return true;
    }
    ++tlsInSend;
    LRESULT r = CallProc(w, c->msg, c->wParam, c->lParam);
    --tlsInSend;
    Complete(*c, r, true);
    return true;
}

void ProcessSent(ThreadQueue& q) {
    while (ProcessOneSent(q)) {}
}

// ---- retrieval ----------------------------------------------------------------------------

// Looks for a message the filter accepts: sent messages are handled first, then
// posted messages in order, then the quit request, then due timers. Returns
// false when there is none; *seq and *nextDue tell the caller how to wait.
bool Retrieve(ThreadQueue& q, MSG* out, HWND filter, const std::unordered_set<uintptr_t>& filterSet, UINT fmin,
              UINT fmax, UINT flags, uint64_t* seq, Clock::time_point* nextDue) {
    ProcessSent(q);
    std::unique_lock lk(q.mu);
    *seq = q.seq;
    if (!q.sent.empty()) {
        ++*seq;  // do not sleep: more sent messages arrived
        return false;
    }
    const bool threadOnly = filter == reinterpret_cast<HWND>(-1);
    auto matchesWindow = [&](HWND h) {
        if (!filter) return true;
        if (threadOnly) return h == nullptr;
        return filterSet.count(HandleValue(h)) != 0;
    };
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matchesWindow(it->hwnd) || !InFilterRange(it->message, fmin, fmax)) continue;
        *out = *it;
        if (flags & PM_REMOVE) {
            q.posted.erase(it);
            q.lastMessageTime = out->time;
        }
        return true;
    }
    // Hardware input comes after posted messages, as on the original.
    if (!q.raw.empty() || !q.input.empty()) {
        lk.unlock();
        const bool found = NextInputMessage(
            q, [&](const MSG& m) { return matchesWindow(m.hwnd) && InFilterRange(m.message, fmin, fmax); },
            (flags & PM_REMOVE) != 0, out);
        lk.lock();
        if (found) {
            if (flags & PM_REMOVE) q.lastMessageTime = out->time;
            return true;
        }
        *seq = q.seq;
    }
    if (q.quit && InFilterRange(WM_QUIT, fmin, fmax)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
        if (flags & PM_REMOVE) q.quit = false;
        return true;
    }
    // WM_PAINT stays until the drawing layer sees the window painted, so it is
    // asked each time and nothing is removed here. An invalidation while the
    // lock is released bumps the sequence, so the caller does not sleep on it.
    if (PaintSource source = paintSource.load();
        source && filter != reinterpret_cast<HWND>(-1) && InFilterRange(WM_PAINT, fmin, fmax)) {
        lk.unlock();
        const HWND dirty = source(q.tid, filter);
        lk.lock();
        if (dirty) {
            *out = MSG{dirty, WM_PAINT, 0, 0, GetTickCount(), {}};
            return true;
        }
    }
    const auto now = Clock::now();
    *nextDue = Clock::time_point::max();
    if (q.hoverWindow) {
        if (now >= q.hoverDue) {
            lk.unlock();
            CheckHover(q, now);
            lk.lock();
            *seq = q.seq - 1;  // a hover message may be waiting: look again
            return false;
        }
        *nextDue = q.hoverDue;
    }
    Timer* ready = nullptr;
    for (auto& t : q.timers) {
        if (!t.signaled && now >= t.due) {
            // The next due time stays on the timer's own grid, so it never
            // drifts; periods the thread was too busy to see are dropped.
            t.signaled = true;
            const auto missed = (now - t.due) / t.interval + 1;
            t.due += missed * t.interval;
        }
        if (!t.signaled) *nextDue = std::min(*nextDue, t.due);
        if (t.signaled && !ready && matchesWindow(t.hwnd) && InFilterRange(WM_TIMER, fmin, fmax)) ready = &t;
    }
    if (ready) {
        *out = MSG{ready->hwnd, WM_TIMER, ready->id, reinterpret_cast<LPARAM>(ready->proc), GetTickCount(), {}};
        if (flags & PM_REMOVE) {
            ready->signaled = false;
            q.lastMessageTime = out->time;
        }
        return true;
    }
    return false;
}

bool SetUpSocketWait(QueueWaitFds& f) {
    f.epoll = epoll_create1(EPOLL_CLOEXEC);
    f.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (f.epoll >= 0 && f.wake >= 0) {
        // Edge-triggered: every write is one event, and the count is never
        // read back (2^64 wake-ups would be needed to fill it).
        epoll_event ev{EPOLLIN | EPOLLET, {.fd = f.wake}};
        if (epoll_ctl(f.epoll, EPOLL_CTL_ADD, f.wake, &ev) == 0 && remote::AddReader(f.epoll)) return true;
    }
    if (f.epoll >= 0) close(f.epoll);
    if (f.wake >= 0) close(f.wake);
    f.epoll = f.wake = -1;
    f.unavailable = true;
    return false;
}

// The wait of a thread with windows other processes post to (QueueWaitFds);
// false when it cannot wait that way.
bool WaitWithSocket(ThreadQueue& q, uint64_t seq, Clock::time_point nextDue) {
    QueueWaitFds& f = q.waitFds;
    if (f.unavailable || (f.epoll < 0 && !SetUpSocketWait(f))) return false;
    {
        std::lock_guard lk(q.mu);
        if (q.seq != seq || !q.sent.empty()) return true;
        q.socketWait = true;
    }
    timespec left{};
    if (nextDue != Clock::time_point::max()) {
        const auto ns =
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(nextDue - Clock::now()).count());
        left = timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    const bool forever = nextDue == Clock::time_point::max();
    epoll_event ev[2];
    int n = epoll_pwait2(f.epoll, ev, 2, forever ? nullptr : &left, nullptr);
    if (n < 0 && errno == ENOSYS) {
        // Kernels before 5.11: whole milliseconds, rounded up so that a
        // timer is never early.
        const int64_t ms = forever ? -1 : left.tv_sec * 1000 + (left.tv_nsec + 999999) / 1000000;
        n = epoll_wait(f.epoll, ev, 2, static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
    }
    {
        std::lock_guard lk(q.mu);
        q.socketWait = false;
    }
    bool readable = false;
    for (int i = 0; i < n; ++i) readable = readable || ev[i].data.fd != f.wake;
    if (readable) remote::Receive();
    return true;
}

// Waits for a change of the queue or the next timer.
void WaitForChange(ThreadQueue& q, uint64_t seq, Clock::time_point nextDue) {
    if (q.publishes.load(std::memory_order_relaxed) && WaitWithSocket(q, seq, nextDue)) return;
    std::unique_lock lk(q.mu);
    if (q.seq != seq || !q.sent.empty()) return;
    if (nextDue == Clock::time_point::max())
        q.cv.wait(lk, [&] { return q.seq != seq; });
    else
        q.cv.wait_until(lk, nextDue, [&] { return q.seq != seq; });
}

bool FilterWindowValid(HWND filter) {
    if (!filter || filter == reinterpret_cast<HWND>(-1)) return true;
    return WindowManager::Get().Find(filter) != nullptr;
}

bool SendInternal(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs, LRESULT* out) {
    *out = 0;
    if (IsRemoteHandle(h)) {
        SetLastError(remote::Exists(h) ? kErrorNotSupported : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto w = WindowManager::Get().FindOrFail(h);
    if (!w) return false;
    if (w->tid == GetCurrentThreadId()) {
        *out = CallProc(w, msg, wParam, lParam);
        return true;
    }
    auto me = CurrentQueue();
    auto call = std::make_shared<SentCall>();
    call->hwnd = h;
    call->msg = msg;
    call->wParam = wParam;
    call->lParam = lParam;
    call->sender = me;
    {
        std::lock_guard lk(w->queue->mu);
        if (!w->queue->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        w->queue->sent.push_back(call);
        w->queue->WakeLocked();
    }
    const bool infinite = timeoutMs == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    // While it waits, the sender handles messages sent to itself, so two threads
    // that send to each other at the same time do not deadlock.
    const bool serve = !(flags & SMTO_BLOCK);
    for (;;) {
        if (serve) ProcessSent(*me);
        std::unique_lock lk(me->mu);
        if (call->done) {
            *out = call->result;
            if (!call->delivered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return call->delivered;
        }
        if (serve && !me->sent.empty()) continue;
        if (!infinite && Clock::now() >= deadline) {
            call->abandoned = true;
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        auto ready = [&] { return call->done || (serve && !me->sent.empty()); };
        if (infinite)
            me->cv.wait(lk, ready);
        else
            me->cv.wait_until(lk, deadline, ready);
    }
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!tlsQueue.q) {
        auto q = std::make_shared<ThreadQueue>();
        q->tid = GetCurrentThreadId();
        auto& wm = WindowManager::Get();
        std::lock_guard lk(wm.mu);
        wm.queues[q->tid] = q;
        tlsQueue.q = q;
    }
    return tlsQueue.q;
}

void SetPaintSource(PaintSource source) { paintSource = source; }

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    if (threadId == GetCurrentThreadId()) return CurrentQueue();
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto it = wm.queues.find(threadId);
    return it == wm.queues.end() ? nullptr : it->second.lock();
}

void WakeThread(DWORD threadId) {
    auto q = QueueOfThread(threadId);
    if (!q) return;
    std::lock_guard lk(q->mu);
    q->WakeLocked();
}

QueueWaitFds::~QueueWaitFds() {
    if (epoll >= 0) close(epoll);
    if (wake >= 0) close(wake);
}

void QueueWaitFds::Wake() const {
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the thread woken.
    if (write(wake, &one, sizeof one) < 0) return;
}

namespace {
// The queues this thread posted to under its holds, to wake when they end.
thread_local int tlsPostWakeHolds = 0;
thread_local std::vector<std::shared_ptr<ThreadQueue>> tlsHeldWakes;

void WakeAfterPost(ThreadQueue& q, bool socketWait) {
    if (socketWait)
        q.waitFds.Wake();
    else
        q.cv.notify_all();
}

// True when the wake is left to this thread's hold.
bool HoldWake(const std::shared_ptr<ThreadQueue>* owner) {
    if (tlsPostWakeHolds == 0 || !owner) return false;
    for (const auto& q : tlsHeldWakes)
        if (q == *owner) return true;
    try {
        tlsHeldWakes.push_back(*owner);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
}  // namespace

void HoldPostWakes(bool on) {
    if (on) {
        ++tlsPostWakeHolds;
        return;
    }
    if (tlsPostWakeHolds == 0 || --tlsPostWakeHolds > 0) return;
    for (const auto& q : tlsHeldWakes) {
        bool socketWait = false;
        {
            // The way the thread waits now, not when the message was posted.
            std::lock_guard lk(q->mu);
            socketWait = q->socketWait;
        }
        WakeAfterPost(*q, socketWait);
    }
    tlsHeldWakes.clear();
}

bool PostToQueue(ThreadQueue& q, const MSG& msg, const std::shared_ptr<ThreadQueue>* owner) {
    bool socketWait = false;
    {
        std::lock_guard lk(q.mu);
        if (!q.alive) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return false;
        }
        if (q.posted.size() >= kMaxPosted) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        q.posted.push_back(msg);
        ++q.seq;
        socketWait = q.socketWait;
    }
    // Woken once the lock is given up: woken under it, the queue's thread
    // would at once wait again, for the lock (posts come from other threads
    // many times a second: the server's sessions post two per request).
    if (!HoldWake(owner)) WakeAfterPost(q, socketWait);
    return true;
}

bool QueueTask(ThreadQueue& q, std::function<void()> task) {
    auto call = std::make_shared<SentCall>();
    call->task = std::move(task);
    std::lock_guard lk(q.mu);
    if (!q.alive) return false;
    q.sent.push_back(std::move(call));
    q.WakeLocked();
    return true;
}

void DropWindowTimersAndMessages(ThreadQueue& q, HWND h) {
    std::lock_guard lk(q.mu);
    std::erase_if(q.timers, [h](const Timer& t) { return t.hwnd == h; });
    std::erase_if(q.posted, [h](const MSG& m) { return m.hwnd == h; });
}

bool IsSyncOnlyMessage(UINT msg) {
    switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETMINMAXINFO:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_COPYDATA:
    case WM_NOTIFY:
    case WM_HELP:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_NCCALCSIZE:
    case WM_GETDLGCODE: return true;
    default: return false;
    }
}

LRESULT Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendInternal(h, msg, wParam, lParam, 0, INFINITE, &r);
    return r;
}

// ---- messages from other processes -------------------------------------------------------
void DeliverFromPeer(uint32_t window, uint16_t kind, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& wm = WindowManager::Get();
    WindowPtr w;
    {
        std::lock_guard lk(wm.mu);
        w = wm.FindLocked(MakeHandle(window));
        if (!w || !w->IsTopLevel() || !w->published) return;  // only listed windows take messages from outside
    }
    const HWND h = w->handle;
    switch (kind) {
    case remote::kPost:
        if (IsSyncOnlyMessage(msg)) return;
        PostToQueue(*w->queue, MSG{h, msg, wParam, lParam, GetTickCount(), {}});
        break;
    case remote::kShow: {
        const int cmd = static_cast<int>(msg);
        QueueTask(*w->queue, [h, cmd] { ShowWindow(h, cmd); });
        break;
    }
    case remote::kForeground: QueueTask(*w->queue, [h] { SetForegroundWindow(h); }); break;
    default: break;
    }
}

}  // namespace kdx::ui

using namespace kdx::ui;

// ---- retrieval (public) ----------------------------------------------------------------------
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    auto q = CurrentQueue();
    const auto set = FilterSet(hwnd);
    uint64_t seq = 0;
    Clock::time_point due;
    if (Retrieve(*q, msg, hwnd, set, filterMin, filterMax, removeFlags, &seq, &due)) return TRUE;
    // Posts from other processes wait in the socket until a window thread
    // looks: a thread that only peeks looks here.
    if (!q->publishes.load(std::memory_order_relaxed)) return FALSE;
    remote::Receive();
    return Retrieve(*q, msg, hwnd, set, filterMin, filterMax, removeFlags, &seq, &due) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    if (!FilterWindowValid(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto q = CurrentQueue();
    const auto set = FilterSet(hwnd);
    for (;;) {
        uint64_t seq = 0;
        Clock::time_point due;
        if (Retrieve(*q, msg, hwnd, set, filterMin, filterMax, PM_REMOVE, &seq, &due))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForChange(*q, seq, due);
    }
}

BOOL WaitMessage() {
    auto q = CurrentQueue();
    ProcessSent(*q);
    MSG m;
    uint64_t seq = 0;
    Clock::time_point due;
    if (Retrieve(*q, &m, nullptr, {}, 0, 0, PM_NOREMOVE, &seq, &due)) return TRUE;
    WaitForChange(*q, seq, due);
    return TRUE;
}

// ---- posting and sending -------------------------------------------------------------------
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsSyncOnlyMessage(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    if (IsRemoteHandle(hwnd)) return remote::Post(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    auto w = WindowManager::Get().FindOrFail(hwnd);
    if (!w) return FALSE;
    return PostToQueue(*w->queue, MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}}, &w->queue) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsSyncOnlyMessage(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    auto q = QueueOfThread(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostToQueue(*q, MSG{nullptr, msg, wParam, lParam, GetTickCount(), {}}, &q) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    auto q = CurrentQueue();
    std::lock_guard lk(q->mu);
    q->quit = true;
    q->quitCode = exitCode;
    q->WakeLocked();
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendInternal(hwnd, msg, wParam, lParam, 0, INFINITE, &r);
    return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
    LRESULT r = 0;
    const bool ok = SendInternal(hwnd, msg, wParam, lParam, flags, timeoutMs, &r);
    if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
    return ok ? TRUE : FALSE;
}

BOOL InSendMessage() { return tlsInSend > 0 ? TRUE : FALSE; }

DWORD GetMessageTime() {
    auto q = CurrentQueue();
    std::lock_guard lk(q->mu);
    return q->lastMessageTime;
}

// ---- dispatch ---------------------------------------------------------------------------------
LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure this thread registered for that timer is called: a
        // posted WM_TIMER must not make us jump to an address it names.
        TIMERPROC proc = nullptr;
        auto q = CurrentQueue();
        {
            std::lock_guard lk(q->mu);
            for (auto& t : q->timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto w = WindowManager::Get().FindOrFail(msg->hwnd);
    if (!w) return 0;
    if (w->tid != GetCurrentThreadId()) return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

// ---- timers -------------------------------------------------------------------------------------
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    auto q = CurrentQueue();
    if (hwnd) {
        auto w = WindowManager::Get().FindOrFail(hwnd);
        if (!w) return 0;
        if (w->queue != q) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(elapseMs));
    std::lock_guard lk(q->mu);
    auto existing = std::find_if(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id != 0); });
    if (existing == q->timers.end()) {
        if (!hwnd) id = nextThreadTimerId.fetch_add(1);
        q->timers.push_back(Timer{hwnd, id, interval, proc, {}, false});
        existing = q->timers.end() - 1;
    }
    existing->interval = interval;
    existing->proc = proc;
    existing->due = Clock::now() + interval;
    existing->signaled = false;
    q->WakeLocked();
    if (hwnd) return id ? id : 1;
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto q = CurrentQueue();
    std::lock_guard lk(q->mu);
    auto it =
        std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}
