// Window classes, creation and destruction, window data, the window tree and
// window text.
//
// Sections: manager / classes / procedures / creation / destruction /
//           window data / tree / text and finding
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/ui/src/controls/builtin_classes.h"
#include "platform/ui/src/core/remote_windows.h"
#include "platform/ui/src/core/wm_state.h"
#include "platform/ui/src/paint/paint_internal.h"
#include "platform/ui/display_backend.h"
#include "platform/ui/winuser_menu.h"

namespace kdx::ui {

// ---- manager -------------------------------------------------------------------------
WindowManager& WindowManager::Get() {
    static auto* wm = new WindowManager;  // threads may still use it during exit
    return *wm;
}

// The caller must hold mu. Null, handles of other processes, unknown handles and Dead windows all
// come back as null, so callers need one test only.
WindowPtr WindowManager::FindLocked(HWND h) {
    if (!h || IsRemoteHandle(h)) return nullptr;
    auto it = windows.find(HandleValue(h));
    if (it == windows.end() || it->second->stage == Window::Stage::Dead) return nullptr;
    return it->second;
}

// Takes mu itself, so code already holding the lock uses FindLocked. The returned pointer keeps
// the object alive, not the window: it may turn Dead as soon as the lock is released, which is why
// callers look it up again after running handlers.
WindowPtr WindowManager::Find(HWND h) {
    std::lock_guard lk(mu);
    return FindLocked(h);
}

WindowPtr WindowManager::FindLockedOrFail(HWND h) {
    auto w = FindLocked(h);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

WindowPtr WindowManager::FindOrFail(HWND h) {
    std::lock_guard lk(mu);
    return FindLockedOrFail(h);
}

// The returned reference points into a live list, so it may be used only while mu is held. A
// window whose parent no longer resolves falls back to the top-level list.
std::vector<HWND>& WindowManager::SiblingsLocked(const Window& w) {
    if (w.parent)
        if (auto p = FindLocked(w.parent)) return p->children;
    return topLevel;
}

// Folds one character at a time, so "Button" and "BUTTON" both become "button" and name the same
// class. Null gives an empty string.
std::wstring FoldName(LPCWSTR name) {
    std::wstring out;
    for (; name && *name; ++name) out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*name)));
    return out;
}

// Copies the state under mu and publishes after releasing it. Does nothing until the window is
// marked published, so calls made during creation are harmless, and nothing is announced again
// once Unlink has run.
void TopLevelChanged(const WindowPtr& w) {
    std::wstring cls, title;
    bool visible = false;
    DWORD tid = 0;
    {
        auto& wm = WindowManager::Get();
        std::lock_guard lk(wm.mu);
        if (!w->published || w->stage == Window::Stage::Dead) return;
        cls = w->cls->name;
        title = w->text;
        visible = (w->style & WS_VISIBLE) != 0;
        tid = w->tid;
    }
    remote::Publish(w->handle, tid, cls, title, visible);
    w->queue->publishes = true;
}

namespace {

WindowManager& WM() { return WindowManager::Get(); }

// The caller must hold mu. A pointer that is really an atom is matched by scanning the classes,
// since the map is keyed by folded name only.
std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name) {
    auto& wm = WM();
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [k, c] : wm.classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    auto it = wm.classes.find(FoldName(name));
    return it == wm.classes.end() ? nullptr : it->second;
}

// Climbs parent links only, never owner links. An unknown handle, or a parent link that no longer
// resolves on the way up, gives null.
HWND RootLocked(HWND h) {
    auto& wm = WM();
    for (auto w = wm.FindLocked(h); w; w = wm.FindLocked(w->parent)) {
        if (!w->parent) return w->handle;
    }
    return nullptr;
}

// Climbs from the window to its ancestors and stops at the first one that is not WS_CHILD or has
// WS_EX_NOPARENTNOTIFY. Both message parameters keep naming the original window at every level.
// Find releases mu before each Deliver, so handlers run without the lock.
void ParentNotify(const WindowPtr& w, UINT event) {
    HWND child = w->handle;
    for (auto cur = w; cur && (cur->style & WS_CHILD) && !(cur->exStyle & WS_EX_NOPARENTNOTIFY);) {
        auto parent = WM().Find(cur->parent);
        if (!parent) break;
        Deliver(parent->handle, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w->id)),
                reinterpret_cast<LPARAM>(child));
        cur = parent;
    }
}

// ---- destruction -------------------------------------------------------------------------
void SendDestroy(const WindowPtr& w) {
    // The window hears WM_DESTROY before its children do, so its handler can still reach them.
    Deliver(w->handle, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        std::lock_guard lk(WM().mu);
        // The list is copied only now because the WM_DESTROY handler may have changed it. Marking
        // the children Destroying under the same lock makes a DestroyWindow call on one of them
        // return FALSE instead of starting a second teardown.
        kids = w->children;
        for (HWND c : kids)
            if (auto cw = WM().FindLocked(c)) cw->stage = Window::Stage::Destroying;
    }
    // Each child is looked up again, since a sibling's handler may have removed it in the
    // meantime.
    for (HWND c : kids)
        if (auto cw = WM().Find(c)) SendDestroy(cw);
}

// Removes the window from all shared state: handle map, sibling list, owner links, foreground and
// class count. The Dead check makes a second call do nothing, so the class count drops once per
// window.
void Unlink(const WindowPtr& w) {
    auto& wm = WM();
    bool wasPublished = false;
    {
        std::lock_guard lk(wm.mu);
        if (w->stage == Window::Stage::Dead) return;
        w->stage = Window::Stage::Dead;
        wm.windows.erase(HandleValue(w->handle));
        auto& sib = wm.SiblingsLocked(*w);
        sib.erase(std::remove(sib.begin(), sib.end(), w->handle), sib.end());
        // Windows still owned by this one, such as those of other threads that DestroyTree left
        // alone, lose their owner rather than keep a stale handle.
        for (HWND t : wm.topLevel)
            if (auto o = wm.FindLocked(t); o && o->owner == w->handle) o->owner = nullptr;
        if (wm.foreground == w->handle) wm.foreground = nullptr;
        ForgetPaintState(*w);
        // Matches the increment in CreateWindowExW. UnregisterClassW refuses the class until this
        // count is back to zero.
        --w->cls->windows;
        // Remembered so that the withdrawal can happen after mu is released, and only for a window
        // that was announced.
        wasPublished = w->published;
        w->published = false;
    }
    DropWindowTimersAndMessages(*w->queue, w->handle);
    ForgetInputState(w->handle);
    if (wasPublished) remote::Withdraw(w->handle);
    if (w->IsTopLevel()) Display().TopLevelDestroyed(w->handle);
}

// Children finish completely, Unlink included, before their parent. The parent is therefore still
// in the handle map when SiblingsLocked looks for the list that a child must leave.
void SendNcDestroy(const WindowPtr& w) {
    std::vector<HWND> kids;
    {
        std::lock_guard lk(WM().mu);
        kids = w->children;
    }
    for (HWND c : kids)
        if (auto cw = WM().Find(c)) SendNcDestroy(cw);
    // Must come before Unlink: once the window is Dead its handle no longer resolves and CallProc
    // returns 0 without running the procedure.
    Deliver(w->handle, WM_NCDESTROY, 0, 0);
    Unlink(w);
}

// The original's order: the parent hears of it, owned windows go first, the
// window hides, then WM_DESTROY runs down the tree and WM_NCDESTROY back up.
void DestroyTree(const WindowPtr& w) {
    CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(w->handle), 0);
    ParentNotify(w, WM_DESTROY);
    std::vector<HWND> owned;
    {
        std::lock_guard lk(WM().mu);
        // Only owned windows of the same thread are taken, because DestroyWindow refuses those of
        // another. They are collected first since destroying them takes mu and edits the list
        // being walked.
        for (HWND t : WM().topLevel)
            if (auto o = WM().FindLocked(t); o && o->owner == w->handle && o->tid == w->tid) owned.push_back(t);
    }
    for (HWND o : owned) DestroyWindow(o);
    // Asked before the window is hidden and before Unlink clears the foreground. The owner is read
    // early for the same reason, so that ActivateNext can still be given it at the end.
    const bool wasActive = w->IsTopLevel() && GetForegroundWindow() == w->handle;
    HWND owner;
    {
        std::lock_guard lk(WM().mu);
        owner = w->owner;
    }
    if (w->style & WS_VISIBLE)
        SetWindowPos(w->handle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendDestroy(w);
    SendNcDestroy(w);
    if (wasActive) ActivateNext(w->handle, owner);
}

}  // namespace

// Runs the window procedure directly on the calling thread, with mu released so that the handler
// may call back into this code. A Dead window answers 0, which lets creation keep sending messages
// even if a handler has destroyed the window.
LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard lk(WM().mu);
        if (w->stage == Window::Stage::Dead) return 0;
        // Read before the hooks run, so a procedure replaced by a hook takes effect from the next
        // message.
        proc = w->proc;
    }
    if (HasHooks(WH_CALLWNDPROC)) {
        // CWPSTRUCT lists its members in the reverse of the usual argument order: lParam, wParam,
        // message, window.
        CWPSTRUCT cwp{lParam, wParam, msg, w->handle};
        CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
    }
    return proc ? proc(w->handle, msg, wParam, lParam) : DefWindowProcW(w->handle, msg, wParam, lParam);
}

// Changes the stored text without sending a message. During creation nothing is announced, as
// CreateWindowExW reports the title itself once the window exists. TopLevelChanged takes mu, so it
// is called after the block that holds it.
void StoreWindowText(HWND h, LPCWSTR text) {
    WindowPtr w;
    std::wstring now;
    bool announce = false;
    {
        std::lock_guard lk(WM().mu);
        w = WM().FindLocked(h);
        if (!w) return;
        // Null and integer resource values both store an empty text, as neither points to a string
        // that could be copied.
        w->text = (text && !IS_INTRESOURCE(text)) ? text : L"";
        now = w->text;
        announce = w->IsTopLevel() && w->stage != Window::Stage::Creating;
    }
    if (announce) {
        TopLevelChanged(w);
        Display().TopLevelTitle(h, now);
    }
}

// Returns a copy, so the result stays valid after the lock is gone. An unknown handle gives an
// empty string and leaves the last error alone.
std::wstring StoredWindowText(HWND h) {
    std::lock_guard lk(WM().mu);
    auto w = WM().FindLocked(h);
    return w ? w->text : std::wstring();
}

}  // namespace kdx::ui

using namespace kdx::ui;

// ---- classes ------------------------------------------------------------------------------
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // Classes are registered by a real, non-empty name; an atom is refused here. The upper limit
    // on cbWndExtra matters because every window of the class allocates that many bytes.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName || wc->cbWndExtra < 0 ||
        wc->cbClsExtra < 0 || wc->cbWndExtra > 40960) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    const std::wstring key = FoldName(wc->lpszClassName);
    // A second registration fails and leaves the first in place; callers that
    // register on every window creation rely on that.
    if (wm.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WndClass>();
    // Two forms are kept: the name as given, which GetClassNameW reports, and the folded one,
    // which is the map key and what FindWindowW compares.
    c->name = wc->lpszClassName;
    c->folded = key;
    c->atom = wm.nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->menuName = wc->lpszMenuName;
    wm.classes[key] = c;
    return c->atom;
}

// Builds the extended form by position, so the order of the values must follow WNDCLASSEXW. The
// final null is the small icon, which the older structure lacks.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

// The instance is ignored, because classes are kept in one table for the whole process.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto c = FindClassLocked(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Erased by the stored key rather than by the argument, which may have been an atom.
    wm.classes.erase(c->folded);
    return TRUE;
}

// EnsureBuiltinClass is called before mu is taken. The class name handed out points into the class
// record itself, so the caller must not use it after the class is gone.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
    EnsureBuiltinClass(className);
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto c = FindClassLocked(className);
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out =
        WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style,      c->proc,     c->clsExtra,     c->wndExtra, c->instance, c->icon,
                    c->cursor,           c->background, c->menuName, c->name.c_str(), c->iconSmall};
    // The atom serves as the TRUE result.
    return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
    std::wstring name;
    if (IsRemoteHandle(hwnd)) {
        remote::Info info;
        if (!remote::Exists(hwnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        name = info.cls;
    } else {
        auto w = WindowManager::Get().FindOrFail(hwnd);
        if (!w) return 0;
        name = w->cls->name;
    }
    if (!buffer || maxCount <= 0) return 0;
    // maxCount includes the terminator. "Button" with maxCount 4 copies min(6, 3) = 3 characters,
    // giving "But" and a result of 3; maxCount 1 gives an empty string and 0.
    const int n = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
    std::wmemcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return n;
}

// ---- procedures -----------------------------------------------------------------------------
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Calls the given procedure as it is, without the hooks or the Dead check of CallProc.
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// ---- creation --------------------------------------------------------------------------------
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The window is entered in the tables first, then taken through WM_GETMINMAXINFO (sizable or
    // overlapped windows only), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, and is
    // announced and shown last. Handlers run without mu and may destroy the window, hence the
    // repeated lookups. Each failure exit undoes just what has been done so far.
    auto& wm = WindowManager::Get();
    // Kept because the desktop handle is turned into null below. A WS_CHILD window given the
    // desktop is accepted and becomes top-level, while one given no parent at all fails; handlers
    // also see the original value.
    const HWND givenParent = parent;
    if (HandleValue(parent) == kDesktopHandle) parent = nullptr;
    if (parent && !wm.Find(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((style & WS_CHILD) && !givenParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) && parent;
    // Overlapped top-level windows always have a caption, as on the original.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    const SIZE screen = Display().ScreenSize();
    const bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    // A default x also replaces y, and a default width also replaces height, whatever the caller
    // passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        // On a 1920 by 1080 screen an overlapped window gets 1440 by 810. Child and popup windows
        // get 0 by 0.
        width = overlapped ? screen.cx * 3 / 4 : 0;
        height = overlapped ? screen.cy * 3 / 4 : 0;
    }
    // Negative sizes would give a rectangle whose right edge lies left of its left edge.
    width = std::max(width, 0);
    height = std::max(height, 0);

    EnsureBuiltinClass(className);
    auto w = std::make_shared<Window>();
    // Binds the window to the creating thread; DestroyWindow later accepts calls from that thread
    // only.
    w->queue = CurrentQueue();
    w->tid = w->queue->tid;
    {
        std::lock_guard lk(wm.mu);
        auto cls = FindClassLocked(className);
        // Checked before the class count, handle and tables are touched, so this exit has nothing
        // to undo.
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        w->cls = cls;
        ++cls->windows;
        w->handle = MakeHandle(wm.nextHandle);
        wm.nextHandle += 4;
        w->proc = cls->proc;
        // WS_VISIBLE is held back so that the first showing goes through ShowWindow at the end.
        // WS_MINIMIZE and WS_MAXIMIZE are dropped with it, because the show command will carry
        // them. A window created hidden keeps those two bits.
        w->style = style & ~(WS_VISIBLE | ((style & WS_VISIBLE) ? (WS_MINIMIZE | WS_MAXIMIZE) : 0));
        w->exStyle = exStyle;
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
        if (child) {
            w->parent = parent;
            // For a child window the menu argument carries its id, the value GetDlgItem searches
            // for.
            w->id = static_cast<LONG_PTR>(reinterpret_cast<intptr_t>(menu));
        } else if (parent) {
            // An owner is always reduced to its top-level window: a popup created with a button as
            // its parent is owned by the window that holds the button.
            w->owner = RootLocked(parent);
        }
        w->rect = RECT{x, y, x + width, y + height};
        w->client = w->rect;
        w->normal = w->rect;
        // From here on the handle resolves, which must be so before the first hook or message
        // receives it.
        wm.windows[HandleValue(w->handle)] = w;
        if (child) {
            // The front of each list is the top of the stacking order. A new child goes to the
            // bottom of its siblings, a new top-level window to the top.
            if (auto p = wm.FindLocked(parent)) p->children.push_back(w->handle);
        } else {
            wm.topLevel.insert(wm.topLevel.begin(), w->handle);
        }
    }
    const HWND h = w->handle;
    // A top-level window's menu argument is its menu (a child's is its id).
    if (!child && menu) SetMenu(h, menu);

    // Carries the requested style, so handlers see WS_VISIBLE although the stored style does not
    // have it yet.
    CREATESTRUCTW cs{param,      instance,  menu,   givenParent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    if (HasHooks(WH_CBT)) {
        CBT_CREATEWNDW cbt{&cs, HWND_TOP};
        if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
            if (!child && menu) SetMenu(h, nullptr);  // a window that was never made leaves the menu to the caller
            // The procedure has not seen WM_NCCREATE yet, so the window is removed without
            // WM_DESTROY or WM_NCDESTROY.
            Unlink(w);
            return nullptr;
        }
    }
    if ((style & WS_THICKFRAME) || overlapped) {
        MINMAXINFO mmi{};
        const int frame = GetSystemMetrics(SM_CXFRAME);
        // A maximized window overhangs the screen by its frame on each side. With a frame of 4 and
        // a screen 1920 wide, it is 1928 wide and starts at -4.
        mmi.ptMaxSize = POINT{screen.cx + 2 * frame, screen.cy + 2 * frame};
        mmi.ptMaxPosition = POINT{-frame, -frame};
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = POINT{screen.cx + 2 * frame + 12, screen.cy + 2 * frame + 12};
        CallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // std::clamp requires that the lower bound not exceed the upper one, and a handler may set
        // a maximum below the minimum. The inner max makes the minimum win: limits of 120 and 100
        // force the width to 120. Writing to cs lets WM_NCCREATE and WM_CREATE see the final size.
        cs.cx = std::clamp<int>(cs.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        cs.cy = std::clamp<int>(cs.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        std::lock_guard lk(wm.mu);
        w->rect.right = w->rect.left + cs.cx;
        w->rect.bottom = w->rect.top + cs.cy;
        w->normal = w->rect;
    }
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (!child && menu) SetMenu(h, nullptr);
        // WM_NCDESTROY gives the procedure a chance to free what it set up in WM_NCCREATE.
        // WM_DESTROY is left out because WM_CREATE never ran.
        CallProc(w, WM_NCDESTROY, 0, 0);
        Unlink(w);
        return nullptr;
    }
    RECT calc;
    {
        std::lock_guard lk(wm.mu);
        // With wParam FALSE the message carries a single rectangle, which goes in as the window's
        // area and comes back as its client area. A local copy is used so that mu is not held
        // while the handler runs.
        calc = w->rect;
    }
    CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    {
        std::lock_guard lk(wm.mu);
        w->client = calc;
    }
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (!child && menu && wm.Find(h)) SetMenu(h, nullptr);
        // The handler may have destroyed the window before returning -1, in which case nothing is
        // left to tear down. Otherwise the full WM_DESTROY and WM_NCDESTROY sequence runs, since
        // the procedure has already seen WM_CREATE.
        if (wm.Find(h)) {
            {
                std::lock_guard lk(wm.mu);
                w->stage = Window::Stage::Destroying;
            }
            SendDestroy(w);
            SendNcDestroy(w);
        }
        return nullptr;
    }
    if (!wm.Find(h)) return nullptr;  // destroyed by its own WM_CREATE handler
    RECT client;
    {
        std::lock_guard lk(wm.mu);
        // Only Creating is promoted, so a teardown already under way is not marked Alive again.
        if (w->stage == Window::Stage::Creating) w->stage = Window::Stage::Alive;
        client = w->client;
        // Opens the gate that TopLevelChanged checks, so it must be set before the call below.
        w->published = !child;
    }
    CallProc(w, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
    ParentNotify(w, WM_CREATE);
    if (!child) {
        TopLevelChanged(w);
        RECT r;
        GetWindowRect(h, &r);
        Display().TopLevelCreated(h, r, w->style, w->exStyle);
        // A title given at creation was not announced while the window was
        // being made; the display learns it now.
        const std::wstring title = StoredWindowText(h);
        if (!title.empty()) Display().TopLevelTitle(h, title);
    }
    // Tests the requested style, as the stored one had WS_VISIBLE removed. If both state bits were
    // requested, maximized wins.
    if ((style & WS_VISIBLE) && wm.Find(h)) {
        const int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
        ShowWindow(h, cmd);
    }
    // Showing the window runs handlers too, so it may be gone by now.
    return wm.Find(h) ? h : nullptr;
}

// Another process's window, or one created by another thread, is refused with ERROR_ACCESS_DENIED.
// A remote handle that no longer exists falls through to the lookup and fails as an invalid
// handle.
BOOL DestroyWindow(HWND hwnd) {
    if (IsRemoteHandle(hwnd) && remote::Exists(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto w = WindowManager::Get().FindOrFail(hwnd);
    if (!w) return FALSE;
    if (w->tid != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard lk(WindowManager::Get().mu);
        // The test and the change of stage share one lock, so a handler that calls DestroyWindow
        // again during the teardown gets FALSE.
        if (w->stage == Window::Stage::Destroying) return FALSE;  // already on its way
        w->stage = Window::Stage::Destroying;
    }
    DestroyTree(w);
    return TRUE;
}

// A window being destroyed still counts as a window until Unlink removes it.
BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (HandleValue(hwnd) == kDesktopHandle) return TRUE;
    if (IsRemoteHandle(hwnd)) return remote::Exists(hwnd) ? TRUE : FALSE;
    return WindowManager::Get().Find(hwnd) ? TRUE : FALSE;
}

// ---- window data ------------------------------------------------------------------------------
namespace {

// The whole value must fit: with 16 extra bytes an 8-byte read works at index 8 and fails at 9.
// Copying bytes allows an index that is not aligned. The caller holds mu.
bool ReadExtra(const Window& w, int index, void* out, size_t size) {
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size()) return false;
    std::memcpy(out, w.extra.data() + index, size);
    return true;
}

bool WriteExtra(Window& w, int index, const void* in, size_t size) {
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size()) return false;
    std::memcpy(w.extra.data() + index, in, size);
    return true;
}

// Sends messages and takes mu itself, so it must be called without the lock. Returns the style as
// it was before WM_STYLECHANGING.
LONG_PTR SetStyle(const WindowPtr& w, int index, DWORD value) {
    STYLESTRUCT ss{};
    {
        std::lock_guard lk(WM().mu);
        ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = value;
    Deliver(w->handle, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    bool visibilityChanged = false;
    {
        std::lock_guard lk(WM().mu);
        DWORD& slot = index == GWL_STYLE ? w->style : w->exStyle;
        // Compared with the value in place at this moment, since the WM_STYLECHANGING handler may
        // have altered the style. That handler may also edit styleNew, and the edited value is
        // what gets stored.
        visibilityChanged = index == GWL_STYLE && ((slot ^ ss.styleNew) & WS_VISIBLE);
        slot = ss.styleNew;
    }
    Deliver(w->handle, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    if (visibilityChanged && w->IsTopLevel()) {
        TopLevelChanged(w);
        Display().TopLevelShown(w->handle, (ss.styleNew & WS_VISIBLE) != 0);
    }
    return static_cast<LONG_PTR>(ss.styleOld);
}

}  // namespace

// Known negative indexes name fields of the window; everything else is taken as a byte offset into
// the extra bytes, where ReadExtra rejects unknown negative values.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLockedOrFail(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A child reports its parent; a window without one reports its owner, which may be null.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: {
        LONG_PTR v = 0;
        if (!ReadExtra(*w, index, &v, sizeof v)) SetLastError(ERROR_INVALID_INDEX);
        return v;
    }
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto& wm = WindowManager::Get();
    auto w = wm.FindOrFail(hwnd);
    if (!w) return 0;
    // An old value of 0 is a valid result, so the error is cleared to let callers tell it from a
    // failure.
    SetLastError(0);
    // Branches off before mu is taken, because SetStyle sends messages.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) return SetStyle(w, index, static_cast<DWORD>(value));
    std::lock_guard lk(wm.mu);
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT:
        // A window with a parent is left unchanged here and just reports that parent; SetParent is
        // what moves it.
        if (w->parent) return reinterpret_cast<LONG_PTR>(w->parent);
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // As at creation, the owner is reduced to its top-level window. A handle that does not
        // resolve leaves the window without an owner.
        w->owner = reinterpret_cast<HWND>(value) ? RootLocked(reinterpret_cast<HWND>(value)) : nullptr;
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        if (!ReadExtra(*w, index, &old, sizeof old) || !WriteExtra(*w, index, &value, sizeof value)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        return old;
    }
}

namespace {
// The 32-bit extra bytes: reads *value's slot, and writes it when asked.
LONG Extra32(HWND hwnd, int index, LONG value, bool write) {
    // Also catches the pointer-sized indexes such as GWLP_WNDPROC, which are negative. A bad index
    // is reported even when the handle is bad too.
    if (index < 0) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    LONG old = 0;
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    else if (!ReadExtra(*w, index, &old, sizeof old) || (write && !WriteExtra(*w, index, &value, sizeof value)))
        SetLastError(ERROR_INVALID_INDEX);
    return old;
}
}  // namespace

// The 32-bit forms: a procedure or a handle does not fit, so those indexes
// fail instead of handing back half a pointer.
LONG GetWindowLongW(HWND hwnd, int index) {
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
    case GWL_ID:
    case GWL_USERDATA: return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
    default: return Extra32(hwnd, index, 0, false);
    }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
        // The cast through DWORD keeps bit 31, WS_POPUP, from spreading into the upper half of a
        // 64-bit value. Id and user data are sign-extended instead, so -1 stays -1.
        return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    case GWL_ID:
    case GWL_USERDATA: return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
    default: return Extra32(hwnd, index, value, true);
    }
}

// ---- tree ----------------------------------------------------------------------------------------
HWND GetDesktopWindow() { return MakeHandle(kDesktopHandle); }

// Prefers the real parent. A WS_CHILD window without one belongs to the desktop, and an owner is
// reported only for popups.
HWND GetParent(HWND hwnd) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLockedOrFail(hwnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent;
    if (w->style & WS_CHILD) return GetDesktopWindow();
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    auto& wm = WindowManager::Get();
    // The desktop and null mean the same: the window becomes top-level.
    if (HandleValue(newParent) == kDesktopHandle) newParent = nullptr;
    WindowPtr w;
    HWND old = nullptr, oldParent = nullptr;
    bool wasTop = false, isTop = false, wasVisible = false;
    {
        std::lock_guard lk(wm.mu);
        w = wm.FindLocked(child);
        auto p = newParent ? wm.FindLocked(newParent) : nullptr;
        if (!w || (newParent && !p)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The walk starts at the new parent itself, so making a window its own parent is refused
        // as well. A loop would keep RootLocked and similar climbs from ending.
        for (auto a = p; a; a = wm.FindLocked(a->parent))
            if (a == w) {  // a window cannot become its own descendant
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        old = w->parent ? w->parent : GetDesktopWindow();
        oldParent = w->parent;
        // Visibility and sibling list must both be taken before w->parent changes; afterwards
        // SiblingsLocked would return the new list and the old one would keep the handle.
        wasVisible = VisibleLocked(*w);
        auto& sib = wm.SiblingsLocked(*w);
        sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
        wasTop = !w->parent;
        isTop = !p;
        w->parent = newParent;
        if (p) {
            // A moved window goes to the top of its new siblings, unlike a newly created child. It
            // also gives up its owner, having a parent now.
            p->children.insert(p->children.begin(), child);
            w->owner = nullptr;
        } else {
            wm.topLevel.insert(wm.topLevel.begin(), child);
        }
        // A window still being created stays unpublished here; CreateWindowExW sets the flag when
        // it is done.
        w->published = isTop && w->stage == Window::Stage::Alive;
    }
    // Only a real change between child and top-level is announced or withdrawn. Both calls happen
    // after mu is released.
    if (isTop && !wasTop) TopLevelChanged(w);
    if (wasTop && !isTop) remote::Withdraw(child);
    WindowReparented(w, oldParent, wasVisible);
    return old;
}

// GA_ROOT follows parents only. GA_ROOTOWNER goes on from the root through the owners: for a
// dialog owned by a second window that the main window owns, it gives the main window.
HWND GetAncestor(HWND hwnd, UINT flags) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT: return RootLocked(hwnd);
    case GA_ROOTOWNER: {
        HWND h = RootLocked(hwnd);
        for (auto r = wm.FindLocked(h); r && r->owner; r = wm.FindLocked(r->owner)) h = r->owner;
        return h;
    }
    default: return nullptr;
    }
}

// The desktop has no record of its own, so it answers GW_CHILD from the top-level list and null to
// any other command.
HWND GetWindow(HWND hwnd, UINT cmd) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    if (HandleValue(hwnd) == kDesktopHandle)
        return cmd == GW_CHILD && !wm.topLevel.empty() ? wm.topLevel.front() : nullptr;
    auto w = wm.FindLockedOrFail(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    const auto& sib = wm.SiblingsLocked(*w);
    // With siblings A, B, C from top to bottom, B has C as next and A as previous. The ends of the
    // list give null rather than wrapping round.
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    if (it == sib.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }

// Counts descendants at any depth. A window is not its own child, and ownership does not count.
BOOL IsChild(HWND parent, HWND hwnd) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLocked(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return TRUE;
        w = wm.FindLocked(w->parent);
    }
    return FALSE;
}

// Collects the handles under mu and calls back without it, so the callback may create or destroy
// windows. Unlike EnumWindows, it returns TRUE even when the callback stops it early.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!parent || HandleValue(parent) == kDesktopHandle) return EnumWindows(proc, lParam);
    if (!proc) return FALSE;
    std::vector<HWND> all;
    {
        auto& wm = WindowManager::Get();
        std::lock_guard lk(wm.mu);
        auto p = wm.FindLockedOrFail(parent);
        if (!p) return FALSE;
        // Depth first, each window before its own children.
        std::vector<HWND> stack(p->children.rbegin(), p->children.rend());
        // Children are pushed in reverse so that the first is popped first. With children A and B,
        // where A holds A1, the order is A, A1, B.
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            auto w = wm.FindLocked(h);
            if (!w) continue;
            all.push_back(h);
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    // An earlier callback may have destroyed a later window, so each handle is checked again just
    // before use.
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, lParam)) break;
    return TRUE;
}

// Walks a copy of this process's top-level list, so changes made by the callback cannot disturb
// the loop. A callback that returns zero ends it with FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> tops;
    {
        auto& wm = WindowManager::Get();
        std::lock_guard lk(wm.mu);
        tops = wm.topLevel;
    }
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    return TRUE;
}

// Searches direct children only and returns the topmost match if several share an id.
HWND GetDlgItem(HWND dialog, int id) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto d = wm.FindLockedOrFail(dialog);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (auto w = wm.FindLocked(c); w && static_cast<int>(w->id) == id) return c;
    return nullptr;
}

// Top-level windows give 0, since their menu argument was not stored as an id.
int GetDlgCtrlID(HWND hwnd) {
    auto& wm = WindowManager::Get();
    std::lock_guard lk(wm.mu);
    auto w = wm.FindLockedOrFail(hwnd);
    if (!w) return 0;
    return w->parent ? static_cast<int>(w->id) : 0;
}

// ---- text and finding ---------------------------------------------------------------------------
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!WindowManager::Get().Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text is not stored here: the window procedure decides what WM_SETTEXT does. Find knows
    // only this process's windows, so a remote handle has already failed above.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // Emptied first, so that a failed lookup still leaves the caller a terminated string.
    buffer[0] = 0;
    if (IsRemoteHandle(hwnd)) {
        // Another process's window answers with the title it published.
        remote::Info info;
        if (!remote::Exists(hwnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        const int n = std::min<int>(static_cast<int>(info.title.size()), maxCount - 1);
        std::wmemcpy(buffer, info.title.data(), n);
        buffer[n] = 0;
        return n;
    }
    if (!WindowManager::Get().Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const auto n = SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer));
    // The answer comes from an arbitrary window procedure, so the terminator is forced and the
    // count limited. With maxCount 10, a reply of 50 becomes 9 and a negative one 0.
    buffer[maxCount - 1] = 0;
    return static_cast<int>(std::clamp<LRESULT>(n, 0, maxCount - 1));
}

// A remote window answers with the length of its published title. A local one is asked by message,
// so a control that keeps its own text can report it.
int GetWindowTextLengthW(HWND hwnd) {
    if (IsRemoteHandle(hwnd)) {
        remote::Info info;
        return remote::Exists(hwnd, &info) ? static_cast<int>(info.title.size()) : 0;
    }
    if (!WindowManager::Get().Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Searches this process first, from the top of the stacking order down, and asks for other
// processes' windows only after that fails and mu is released.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    auto& wm = WindowManager::Get();
    {
        std::lock_guard lk(wm.mu);
        const std::wstring cls = className && !IS_INTRESOURCE(className) ? FoldName(className) : std::wstring();
        const auto atom = className && IS_INTRESOURCE(className)
                              ? static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                              : ATOM(0);
        for (HWND h : wm.topLevel) {
            auto w = wm.FindLocked(h);
            // Windows still being created or already being destroyed are not offered.
            if (!w || w->stage != Window::Stage::Alive) continue;
            // A null class or title matches anything. Class names are compared folded, but the
            // title must match exactly, case included.
            if (className && (atom ? w->cls->atom != atom : w->cls->folded != cls)) continue;
            if (windowName && w->text != windowName) continue;
            return h;
        }
    }
    if (className && IS_INTRESOURCE(className)) return nullptr;  // atoms are this process's own
    return remote::Find(className, windowName);
}

// Remote windows answer with the ids they published; for a local one the process id is simply the
// current one. processId may be null.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (IsRemoteHandle(hwnd)) {
        remote::Info info;
        if (!remote::Exists(hwnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (processId) *processId = info.pid;
        return info.tid;
    }
    auto w = WindowManager::Get().FindOrFail(hwnd);
    if (!w) return 0;
    if (processId) *processId = GetCurrentProcessId();
    return w->tid;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || IS_INTRESOURCE(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Folding makes names that differ only in case share one message number.
    return remote::RegisteredMessage(FoldName(name));
}
