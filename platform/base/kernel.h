#pragma once
// Kernel services the system's code calls by their Windows names: time,
// last-error, events and waits, critical sections, interlocked operations.
//
// Sections: error codes / time / handles, events and waits / critical sections /
//           interlocked / debugger output
#include "platform/base/wintypes.h"

// ---- error codes ------------------------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_PIPE_BUSY = 231;
constexpr DWORD ERROR_PIPE_CONNECTED = 535;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_TIMEOUT = 1460;

DWORD GetLastError();
void SetLastError(DWORD code);
// Maps an errno value to the nearest Windows error code.
DWORD kdxErrnoToWin32(int err);

// ---- time -------------------------------------------------------------------
// Milliseconds of a monotonic clock; wraps like the 32-bit original.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);

// ---- handles, events and waits -------------------------------------------------
// Every HANDLE made here is a kernel object; CloseHandle releases it.
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE h);
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// ---- critical sections (recursive, as on the original) -------------------------------
struct CRITICAL_SECTION {
    void* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// ---- interlocked ----------------------------------------------------------------------
LONG InterlockedIncrement(volatile LONG* v);
LONG InterlockedDecrement(volatile LONG* v);
LONG InterlockedExchange(volatile LONG* v, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* v, LONG value);
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand);

// ---- debugger output (stderr here) ----------------------------------------------------
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

namespace kdx {
// Lets other platform modules make their own waitable objects (processes, pipes).
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called with the wait lock held: true when a wait on it would return now.
    virtual bool isSignaled() const { return false; }
    // Called with the wait lock held after a successful wait (auto-reset events).
    virtual void onWaitSatisfied() {}
};
HANDLE RegisterKernelObject(KernelObject* obj);
// The object behind a handle made by RegisterKernelObject, or null.
KernelObject* LookupKernelObject(HANDLE h);
// Call after changing the signal state of a KernelObject; takes the wait lock.
template <typename F>
void UpdateSignalState(F&& change);
void NotifyWaiters();
void LockWaitState();
void UnlockWaitState();
}  // namespace kdx

template <typename F>
void kdx::UpdateSignalState(F&& change) {
    LockWaitState();
    change();
    UnlockWaitState();
    NotifyWaiters();
}
