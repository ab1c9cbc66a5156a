// OLE drag and drop inside the process: drop targets registered by window,
// and the drag loop (DoDragDrop) that follows the mouse over this process's
// windows on the calling thread.
//
// Sections: registrations / the drag loop / media
#include <map>
#include <mutex>

#include "platform/shell/ole2.h"
#include "platform/shell/src/shell_internal.h"

#include <unistd.h>

namespace {

// ---- registrations ----------------------------------------------------------------------------------
std::mutex& RegMu() {
    // Guards the Targets() map and the installing of cleanupHook. It is not recursive, so targets
    // are released after it is let go: a Release that ends in a call to RegisterDragDrop or
    // RevokeDragDrop would otherwise block on it.
    static std::mutex m;
    return m;
}
std::map<HWND, IDropTarget*>& Targets() {
    // Allocated and never deleted, so the map outlives the destruction of statics at exit. Each
    // entry owns one reference to its target.
    static auto* m = new std::map<HWND, IDropTarget*>;
    return *m;
}

// A window that goes away takes its registration with it (the original
// asks callers to revoke first; a forgotten revoke must not leave a
// dangling target behind).
HHOOK cleanupHook = nullptr;

LRESULT CALLBACK CleanupProc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_DESTROYWND) {
        IDropTarget* gone = nullptr;
        {
            std::lock_guard lk(RegMu());
            auto it = Targets().find(reinterpret_cast<HWND>(w));
            if (it != Targets().end()) {
                gone = it->second;
                Targets().erase(it);
            }
        }
        // The entry was taken out under the lock, so its reference now belongs to this call alone.
        if (gone) gone->Release();
    }
    return CallNextHookEx(cleanupHook, code, w, l);
}

// Returns the target with a reference for the caller, taken under the lock, so that revoking the
// window during a drag cannot free a target the loop still uses.
IDropTarget* TargetOf(HWND h) {
    std::lock_guard lk(RegMu());
    auto it = Targets().find(h);
    if (it == Targets().end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

// The registered window at a screen point: the window under it or the
// nearest of its parents that took drops.
HWND TargetWindowAt(POINT pt) {
    for (HWND h = WindowFromPoint(pt); h; h = GetParent(h)) {
        // Locked anew for each window, so the window calls run without the lock. The window may
        // lose its registration before TargetOf asks for it, which then returns null.
        std::lock_guard lk(RegMu());
        if (Targets().count(h)) return h;
    }
    return nullptr;
}

// ---- the drag loop -------------------------------------------------------------------------------------
DWORD KeyState() {
    DWORD s = 0;
    // A key that is down has the top bit of the returned SHORT set, which makes the value
    // negative.
    if (GetKeyState(VK_LBUTTON) < 0) s |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) s |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) s |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) s |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) s |= MK_CONTROL;
    return s;
}

// A hidden window of the dragging thread holds the mouse during the loop.
HWND MakeCatcher() {
    // A static initializer runs once even when several threads start drags together, so the class
    // is registered a single time.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"KdxDragCatcher";
        RegisterClassExW(&wc);
        return true;
    }();
    (void)registered;
    return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"KdxDragCatcher", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr, nullptr);
}

}  // namespace

// ---- the public calls ---------------------------------------------------------------------------------
HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target) {
    if (!kdx::shell::OleInitialized()) return E_OUTOFMEMORY;
    if (!target) return E_INVALIDARG;
    DWORD pid = 0;
    // The target is a plain pointer in this process, so a window of another process is refused.
    if (!IsWindow(hwnd) || !GetWindowThreadProcessId(hwnd, &pid) || pid != static_cast<DWORD>(getpid()))
        return DRAGDROP_E_INVALIDHWND;
    {
        std::lock_guard lk(RegMu());
        if (Targets().count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
        // Taken after the duplicate check, so a refused registration leaves the target's count
        // alone.
        target->AddRef();
        Targets()[hwnd] = target;
        // Installed with the first registration and kept from then on.
        if (!cleanupHook) cleanupHook = SetWindowsHookExW(WH_CBT, CleanupProc, nullptr, 0);
    }
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    IDropTarget* gone = nullptr;
    {
        std::lock_guard lk(RegMu());
        auto it = Targets().find(hwnd);
        if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
        gone = it->second;
        Targets().erase(it);
    }
    gone->Release();
    return S_OK;
}

// Runs its own message loop until the source says drop or cancel, the capture is lost or a quit
// message arrives. Each mouse, key or timer message asks the source first and then tells the
// target under the pointer.
HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, DWORD* effect) {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    HWND catcher = MakeCatcher();
    if (!catcher) return E_OUTOFMEMORY;
    SetCapture(catcher);
    const UINT_PTR tick = SetTimer(nullptr, 0, 50, nullptr);  // looks again while the mouse rests
    // over is the registered window under the pointer, target the reference held for it. target
    // can be null while over is set, and current is the effect the target last agreed to.
    HWND over = nullptr;
    IDropTarget* target = nullptr;
    DWORD current = DROPEFFECT_NONE;
    bool escape = false;
    // Stands unless a target accepts the drop with an effect other than none.
    HRESULT result = DRAGDROP_S_CANCEL;
    auto leave = [&] {
        if (target) {
            target->DragLeave();
            target->Release();
        }
        target = nullptr;
        over = nullptr;
        current = DROPEFFECT_NONE;
    };
    MSG m;
    for (;;) {
        if (!GetMessageW(&m, nullptr, 0, 0)) {
            // The quit message was taken from the queue here, so it is posted again for the
            // caller's own loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) escape = true;
        const bool mouse = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST;
        const bool keys = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
        // Other messages are passed on so that windows keep painting and working; mouse, key and
        // own timer messages stop here and reach no window.
        if (!mouse && !keys && !(m.message == WM_TIMER && !m.hwnd && m.wParam == tick)) {
            DispatchMessageW(&m);
            continue;
        }
        POINT pt;
        GetCursorPos(&pt);
        const DWORD state = KeyState();
        const HRESULT go = source->QueryContinueDrag(escape ? TRUE : FALSE, state);
        // Losing the capture to another window cancels the drag, even if the source has just asked
        // for a drop.
        if (go == DRAGDROP_S_CANCEL || GetCapture() != catcher) {
            leave();
            break;
        }
        const POINTL at{pt.x, pt.y};
        if (go == DRAGDROP_S_DROP) {
            // A drop goes only to a target whose last answer accepted something; otherwise the
            // target is told that the drag left it.
            if (target && current != DROPEFFECT_NONE) {
                DWORD dropped = current;
                target->Drop(data, state, at, &dropped);
                // Drop ends the drag for the target, so DragLeave is not called after it and the
                // reference is given back directly.
                target->Release();
                target = nullptr;
                *effect = dropped;
                result = *effect != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
            } else {
                leave();
            }
            break;
        }
        const HWND now = TargetWindowAt(pt);
        if (now != over) {
            // The old target is left before the new one is entered, so a target does not see two
            // drags overlap.
            leave();
            over = now;
            target = now ? TargetOf(now) : nullptr;
            if (target) {
                // The effect goes both ways: the allowed effects go in and the target's choice
                // comes back. A failed call counts as a refusal.
                current = okEffects;
                if (FAILED(target->DragEnter(data, state, at, &current))) current = DROPEFFECT_NONE;
            }
        } else if (target) {
            current = okEffects;
            if (FAILED(target->DragOver(state, at, &current))) current = DROPEFFECT_NONE;
        }
        // The scroll bit alone is no acceptance: masked out it leaves zero, which picks the IDC_NO
        // cursor.
        if (source->GiveFeedback(current) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorW(nullptr, current & ~DROPEFFECT_SCROLL ? IDC_ARROW : IDC_NO));
    }
    KillTimer(nullptr, tick);
    // If another window has taken the capture meanwhile, it is left in place.
    if (GetCapture() == catcher) ReleaseCapture();
    DestroyWindow(catcher);
    return result;
}

// ---- media -------------------------------------------------------------------------------------------------
void ReleaseStgMedium(LPSTGMEDIUM medium) {
    if (!medium) return;
    // With pUnkForRelease set the memory belongs to that object, so it is released and hGlobal is
    // not freed here.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    }
    // Clearing the fields makes a second call on the same medium harmless.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}
