// Hooks: chains per kind, newest first. A hook for thread 0 sees every thread
// of this process; the low-level hooks always do.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/src/paint/paint_internal.h"

namespace kdx::ui {
namespace {

// `tid` is the thread the hook serves, 0 for all of them.
struct Hook {
    HHOOK handle = nullptr;
    int id = 0;
    HOOKPROC proc = nullptr;
    DWORD tid = 0;
};

constexpr int kKinds = 16;  // ids -1 .. 14
std::mutex hookMu;
std::vector<Hook>& Hooks() {
    static auto* v = new std::vector<Hook>;
    return *v;
}
// Installed hooks per kind, at index id + 1, so that WH_MSGFILTER (-1) has slot 0 and WH_MOUSE_LL
// (14) slot 15. Atomic, so HasHooks can read it without hookMu.
std::atomic<int> counts[kKinds];
uintptr_t nextHook = 0x4B000;

// Also keeps the index into `counts` within range, so it must be asked first.
bool ValidId(int id) {
    switch (id) {
    case WH_MSGFILTER:
    case WH_KEYBOARD:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CBT:
    case WH_MOUSE:
    case WH_KEYBOARD_LL:
    case WH_MOUSE_LL: return true;
    default: return false;
    }
}

bool AppliesHere(const Hook& h) { return h.tid == 0 || h.tid == GetCurrentThreadId(); }

// The first hook of `id` for this thread after `after` (null: from the start).
HOOKPROC FindNext(int id, HHOOK after, HHOOK* which) {
    std::lock_guard lk(hookMu);
    auto& v = Hooks();
    auto it = v.begin();
    if (after) {
        it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == after; });
        // The hook was removed in the meantime: the chain ends here.
        if (it == v.end()) return nullptr;
        ++it;
    }
    for (; it != v.end(); ++it)
        if (it->id == id && AppliesHere(*it)) {
            *which = it->handle;
            return it->proc;
        }
    return nullptr;
}

int IdOf(HHOOK hook) {
    std::lock_guard lk(hookMu);
    for (const auto& h : Hooks())
        if (h.handle == hook) return h.id;
    // No valid id, so CallNextHookEx answers 0 for an unknown handle.
    return 0x7FFF;
}

}  // namespace

// A quick test for the usual case of no hooks. True may still mean hooks of other threads, so
// CallHooks checks again with FindNext.
bool HasHooks(int id) { return ValidId(id) && counts[id + 1].load(std::memory_order_relaxed) > 0; }

// Calls the newest hook that applies; older ones run if it passes the call on with CallNextHookEx.
// hookMu is free while the hook runs, so it may add or remove hooks. `any` tells a hook that
// answered 0 from no hook at all.
LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam, bool* any) {
    if (any) *any = false;
    if (!HasHooks(id)) return 0;
    HHOOK which = nullptr;
    HOOKPROC proc = FindNext(id, nullptr, &which);
    if (!proc) return 0;
    if (any) *any = true;
    return proc(code, wParam, lParam);
}

}  // namespace kdx::ui

using namespace kdx::ui;

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!ValidId(idHook) || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lk(hookMu);
    Hook h;
    h.handle = reinterpret_cast<HHOOK>(nextHook);
    nextHook += 4;
    h.id = idHook;
    h.proc = proc;
    h.tid = (idHook == WH_MOUSE_LL || idHook == WH_KEYBOARD_LL) ? 0 : threadId;
    // The front is the start of the chain, so the newest hook is called first.
    Hooks().insert(Hooks().begin(), h);
    ++counts[idHook + 1];
    return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard lk(hookMu);
    auto& v = Hooks();
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Done before the erase, which makes `it` invalid.
    --counts[it->id + 1];
    v.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    // The handle alone gives the kind and the place in the chain; the search goes on behind it.
    const int id = IdOf(hook);
    if (!ValidId(id)) return 0;
    HHOOK which = nullptr;
    HOOKPROC proc = FindNext(id, hook, &which);
    return proc ? proc(code, wParam, lParam) : 0;
}

BOOL CallMsgFilterW(MSG* msg, int code) {
    if (!msg) return FALSE;
    return CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}
