// Sections: last error / time / handle table / waits / events / critical sections /
//           interlocked / debugger output
#include "platform/base/kernel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"

// ---- last error ----------------------------------------------------------------
namespace {
// One value per thread, so a failure in one thread cannot overwrite the code another is about to
// read.
thread_local DWORD t_lastError = 0;
}
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Several errno values share one code, so the mapping cannot be reversed. Anything unlisted
// becomes ERROR_GEN_FAILURE, for example ENOTEMPTY from removing a folder that still has entries.
DWORD kdxErrnoToWin32(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_GEN_FAILURE;
    }
}

// ---- time ---------------------------------------------------------------------
ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    // The steady clock ignores changes to the wall clock, so differences between two readings stay
    // valid; the value is not a date.
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
// Wraps after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right interval: from
// 4294967290 to 10 is 16 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }
void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

static void fillSystemTime(SYSTEMTIME* st, bool local) {
    if (!st) return;
    timespec ts{};
    // Seconds and milliseconds come from this single reading, so they cannot straddle a second
    // boundary.
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    if (local)
        localtime_r(&ts.tv_sec, &tm);
    else
        gmtime_r(&ts.tv_sec, &tm);
    // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 becomes year 2025,
    // month 1.
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}
void GetLocalTime(SYSTEMTIME* st) { fillSystemTime(st, true); }
void GetSystemTime(SYSTEMTIME* st) { fillSystemTime(st, false); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
namespace {
// The id is asked of the kernel once per thread: a window thread's message
// loop asks for it several times a message. A forked child's one thread is
// a new thread with its parent's copy of the cache, which it forgets.
thread_local DWORD t_threadId = 0;
// The variable exists so that its initializer registers the handler at start-up; its value is not
// read.
const int kForgetThreadIdInChild = pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
}  // namespace
DWORD GetCurrentThreadId() {
    // Zero can stand for "not asked yet" because no thread has the id 0.
    if (t_threadId == 0) t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_threadId;
}

// ---- handle table ----------------------------------------------------------------
// Handles are never reused while the process lives, so a stale handle can
// never reach a newer object.
namespace {
// mu guards both the map and next. The map holds one reference per open handle, and others may
// hold more for a while.
struct HandleTable {
    std::mutex mu;
    std::unordered_map<uintptr_t, std::shared_ptr<kdx::KernelObject>> objects;
    uintptr_t next = 0x1000;
};
HandleTable& table() {
    static HandleTable* t = new HandleTable;  // never destroyed: handles may be closed during exit
    return *t;
}
// Separate from the table's lock, and shared by every wait, whatever objects it waits on.
std::mutex& waitMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& waitCv() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}
// Returns a reference, not a bare pointer, so the object survives a CloseHandle in another thread.
// An unknown handle gives null and leaves the last error for the caller to set.
std::shared_ptr<kdx::KernelObject> lookupShared(HANDLE h) {
    auto& t = table();
    std::lock_guard lk(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}
}  // namespace

namespace kdx {
// Takes ownership. Register each object once: a second call would create an independent owner and
// delete it twice.
HANDLE RegisterKernelObject(KernelObject* obj) {
    auto& t = table();
    std::lock_guard lk(t.mu);
    // Ids run 0x1000, 0x1004, 0x1008 and so on, so a null handle never matches an entry.
    uintptr_t id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::shared_ptr<KernelObject>(obj));
    return reinterpret_cast<HANDLE>(id);
}
// The temporary reference ends here, so the pointer is good only while the handle stays open. Code
// that may race with CloseHandle needs lookupShared().
KernelObject* LookupKernelObject(HANDLE h) { return lookupShared(h).get(); }
void NotifyWaiters() { waitCv().notify_all(); }
// A state change made between this and UnlockWaitState, then followed by NotifyWaiters, cannot
// slip in between a waiter's check and its sleep, so no wake-up is lost.
void LockWaitState() { waitMutex().lock(); }
void UnlockWaitState() { waitMutex().unlock(); }
}  // namespace kdx

BOOL CloseHandle(HANDLE h) {
    std::shared_ptr<kdx::KernelObject> victim;
    {
        auto& t = table();
        std::lock_guard lk(t.mu);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Only the table's reference is taken away. A wait in progress has its own, and the object
        // is destroyed when the last one goes.
        victim = std::move(it->second);
        t.objects.erase(it);
    }
    victim.reset();  // outside the table lock: destructors may close other handles
    return TRUE;
}

// ---- waits ---------------------------------------------------------------------
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // All handles are resolved before waiting, so one bad handle fails the whole call with nothing
    // consumed. These references keep the objects alive even if a handle is closed during the
    // wait.
    std::vector<std::shared_ptr<kdx::KernelObject>> objs;
    objs.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = lookupShared(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objs.push_back(std::move(o));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Held from the check through onWaitSatisfied(), which makes test and reset one step: two
    // waiters cannot both take the same auto-reset event.
    std::unique_lock lk(waitMutex());
    for (;;) {
        if (waitAll) {
            bool all = true;
            // Nothing is consumed until every object is signaled at the same moment. If A is set
            // and B is not, A stays set and other waiters may take it.
            for (auto& o : objs) all = all && o->isSignaled();
            if (all) {
                for (auto& o : objs) o->onWaitSatisfied();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest index wins. If objects 1 and 2 are both signaled, the result is
            // WAIT_OBJECT_0 + 1 and object 2 is left untouched.
            for (DWORD i = 0; i < count; ++i) {
                if (objs[i]->isSignaled()) {
                    objs[i]->onWaitSatisfied();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        // A zero timeout is a poll: one check, no sleep.
        if (ms == 0) return WAIT_TIMEOUT;
        if (ms == INFINITE) {
            waitCv().wait(lk);
        } else {
            // The state was checked just before, so a signal that arrives at the deadline still
            // counts. A wake-up meant for another waiter loops back to the same deadline and does
            // not extend the wait.
            if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
            waitCv().wait_until(lk, deadline);
        }
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

// ---- events ----------------------------------------------------------------------
namespace {
// The flag is a plain bool with no lock of its own; it relies on the wait mutex for protection.
class Event : public kdx::KernelObject {
public:
    Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
    bool isSignaled() const override { return signaled_; }
    void onWaitSatisfied() override {
        // An auto-reset event lets one wait through per signal, and setting it twice before a wait
        // counts once. A manual one stays set until ResetEvent.
        if (!manual_) signaled_ = false;
    }
    void set(bool v) { signaled_ = v; }

private:
    bool manual_;
    bool signaled_;
};
}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    SetLastError(ERROR_SUCCESS);
    // The name is ignored, so each call makes a new event, reachable only through its handle.
    return kdx::RegisterKernelObject(new Event(manualReset != FALSE, initialState != FALSE));
}
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR) {
    return CreateEventW(sa, manualReset, initialState, nullptr);
}
BOOL SetEvent(HANDLE h) {
    // Keeps the event alive until the update is done, even if another thread closes the handle
    // meanwhile.
    auto keep = lookupShared(h);
    auto* e = dynamic_cast<Event*>(keep.get());
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kdx::UpdateSignalState([&] { e->set(true); });
    return TRUE;
}
BOOL ResetEvent(HANDLE h) {
    auto keep = lookupShared(h);
    auto* e = dynamic_cast<Event*>(keep.get());
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kdx::UpdateSignalState([&] { e->set(false); });
    return TRUE;
}

// ---- critical sections --------------------------------------------------------------
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    // Recursive because a Windows critical section may be entered again by the thread that owns
    // it; each enter then needs its own leave.
    if (cs) cs->impl = new std::recursive_mutex;
}
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
    InitializeCriticalSection(cs);
    return TRUE;
}
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs) return;
    // No thread may hold or be waiting for the section now. Clearing impl makes a second delete
    // harmless, but entering again needs a new initialization.
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}
// No null check: the section must have been initialized and not yet deleted.
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    // Also TRUE when the calling thread already owns the section, and that entry needs a matching
    // leave too.
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }

// ---- interlocked -----------------------------------------------------------------------
LONG InterlockedIncrement(volatile LONG* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* v, LONG value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
// Returns the value before the addition, unlike InterlockedIncrement: adding 3 to 5 stores 8 and
// returns 5.
LONG InterlockedExchangeAdd(volatile LONG* v, LONG value) { return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the current value into comparand; on a match comparand
    // already equals the old value. Either way the old value is returned. With *v at 7, comparand
    // 7 and exchange 9 store 9 and return 7; comparand 5 stores nothing and also returns 7.
    __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- debugger output ----------------------------------------------------------------------
void OutputDebugStringA(LPCSTR text) {
    // No newline is added; the text must bring its own.
    if (text) std::fputs(text, stderr);
}
void OutputDebugStringW(LPCWSTR text) {
    if (text) std::fputs(kdx::WideToUtf8(text).c_str(), stderr);
}
