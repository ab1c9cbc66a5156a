// Sections: handle maps / classes and thread state / binding / creation /
//           the window procedure / message map and routes / handlers /
//           data exchange / window functions / layout
#include "platform/mfc/CWnd.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/MessageMap.h"

// Ties window handles to C++ objects and turns window messages into calls on them. CreateEx binds
// an object through a creation hook, SubclassWindow binds an existing window, and from then on
// StaticProc looks the object up and calls WindowProc. From there a message goes through the
// message map, then the built-in routes, then the former or default window procedure.
// Notifications are offered to the control that sent them before the parent handles them.
// WM_NCDESTROY unbinds the object, which may delete itself in PostNcDestroy, so nothing touches it
// afterwards.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// ---- handle maps ------------------------------------------------------------------------
namespace {
// The seven WM_CTLCOLOR* messages, whose offset from WM_CTLCOLORMSGBOX is the CTLCOLOR_* kind.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Guards both the permanent map below and the temporary wrappers. It is not recursive, so nothing
// that looks up a handle may be called while it is held.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& Map() {
    // Allocated once and not freed, so windows destroyed during program exit still find a valid
    // map.
    static auto* map = new std::unordered_map<HWND, CWnd*>;
    return *map;
}

void Bind(HWND hwnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    Map()[hwnd] = wnd;
}

void Unbind(HWND hwnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    // Removed only while the entry still names this object; an entry since taken over by another
    // one stays.
    if (it != Map().end() && it->second == wnd) Map().erase(it);
}

// The object whose window CreateEx is making on this thread: the creation
// hook binds it to the first window made, before that window's first message.
thread_local CWnd* t_creating = nullptr;
// Set by the window procedure when the object being created saw WM_NCDESTROY
// (it may have deleted itself in PostNcDestroy).
thread_local const CWnd* t_gone = nullptr;
// The window whose UpdateData runs on this thread.
thread_local HWND t_lockoutNotify = nullptr;
}  // namespace

// Wrappers for windows without an object. Handles are never reused, so a
// wrapper of a window that is gone is harmless until the next sweep frees it.
class CWndTemporaries {
public:
    // Returns the same wrapper for a handle until a sweep frees it. The map owns it: callers must
    // not delete it or keep the pointer.
    static CWnd* Get(HWND hwnd) {
        std::vector<std::unique_ptr<CWnd>> dead;
        CWnd* result = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_mapLock);
            auto& temps = Temps();
            // The permanent map is not consulted here; FromHandle does that before it calls.
            if (auto it = temps.find(hwnd); it != temps.end()) return it->second.get();
            if (temps.size() >= sweepAt_) dead = Sweep(temps);
            auto wnd = std::make_unique<CWnd>();
            wnd->m_hWnd = hwnd;
            result = wnd.get();
            temps.emplace(hwnd, std::move(wnd));
        }
        return result;  // `dead` is freed outside the lock
    }

private:
    static std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temps() {
        static auto* temps = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
        return *temps;
    }
    // Under g_mapLock. IsWindow takes only the window manager's own lock,
    // which never calls back into the framework.
    static std::vector<std::unique_ptr<CWnd>> Sweep(std::unordered_map<HWND, std::unique_ptr<CWnd>>& temps) {
        std::vector<std::unique_ptr<CWnd>> dead;
        for (auto it = temps.begin(); it != temps.end();) {
            if (!::IsWindow(it->first)) {
                it->second->m_hWnd = nullptr;  // a wrapper never destroys its window
                dead.push_back(std::move(it->second));
                it = temps.erase(it);
            } else {
                ++it;
            }
        }
        // The limit doubles with the live wrappers, which keeps the cost of sweeping small: 100
        // left give a next sweep at 200, while 10 left give the minimum of 64.
        sweepAt_ = std::max<size_t>(64, temps.size() * 2);
        return dead;
    }
    static inline size_t sweepAt_ = 64;
};

// ---- classes and thread state ---------------------------------------------------------------
namespace kdx::mfc {
const wchar_t kWndClass[] = L"KdxMfcWindow";
const wchar_t kFrameOrViewClass[] = L"KdxMfcFrameOrView";
const wchar_t kControlBarClass[] = L"KdxMfcControlBar";
}  // namespace kdx::mfc

namespace {
WNDPROC FrameworkProc() { return &CWnd::StaticProc; }

bool RegisterFrameworkClass(LPCWSTR name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class already there under the name is accepted as it is, without comparing its style or
    // brush.
    if (::GetClassInfoExW(nullptr, name, &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = FrameworkProc();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // Another thread may register the name between the query and this call; that counts as success
    // too.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void RegisterFrameworkClasses() {
    static std::once_flag once;
    // Runs once for the process, from the first CreateEx, so every window creation finds the
    // classes registered.
    std::call_once(once, [] {
        // The plain class keeps what it always had: no class style, cursor or brush.
        RegisterFrameworkClass(kdx::mfc::kWndClass, 0, nullptr, nullptr, nullptr);
        // A class brush may be a system colour number plus one in place of a real brush; the one
        // added keeps colour 0 from reading as no brush.
        HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
        RegisterFrameworkClass(kdx::mfc::kFrameOrViewClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, arrow,
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), nullptr);
        RegisterFrameworkClass(kdx::mfc::kControlBarClass, CS_DBLCLKS, arrow,
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr);
    });
}

// Holds the message being handled on this thread, which Default and ReflectLastMsg read back.
thread_local _AFX_THREAD_STATE t_state;
}  // namespace

_AFX_THREAD_STATE* AfxGetThreadState() { return &t_state; }

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // The class name is built from the four arguments, so equal arguments share one class and a
    // new combination registers another.
    static std::mutex lock;
    static auto* names = new std::unordered_map<std::wstring, std::wstring>;
    wchar_t key[96];
    std::swprintf(key, 96, L"Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor), static_cast<void*>(background),
                  static_cast<void*>(icon));
    std::lock_guard lk(lock);
    auto it = names->find(key);
    if (it == names->end()) {
        if (!RegisterFrameworkClass(key, classStyle, cursor, background, icon)) return nullptr;
        // The map is never freed and its strings do not move when it grows, so the returned name
        // stays valid for the rest of the program.
        it = names->emplace(key, key).first;
    }
    return it->second.c_str();
}

// ---- binding ------------------------------------------------------------------------------
CWnd::~CWnd() {
    // Only a bound object takes its window along; a temporary wrapper leaves it alone. The derived
    // parts are already destroyed here, so messages sent during this call reach the handlers of
    // CWnd, not their overrides.
    if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
    if (m_hWnd) Unbind(m_hWnd, this);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    return it == Map().end() ? nullptr : it->second;
}

// A bound object is preferred; any other live window gets a temporary wrapper. Null and dead
// handles give null, so callers can pass on what a window query returned.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
    if (!::IsWindow(hwnd)) return nullptr;
    return CWndTemporaries::Get(hwnd);
}

BOOL CWnd::Attach(HWND hwnd) {
    // One object per window and one window per object: either side being taken makes the call
    // fail.
    if (m_hWnd || !hwnd || FromHandlePermanent(hwnd)) return FALSE;
    m_hWnd = hwnd;
    // The window procedure is left as it is, so an attached window is found by its handle but its
    // messages do not come here unless it already uses StaticProc.
    Bind(hwnd, this);
    return TRUE;
}

// The window lives on and its procedure is not restored; UnsubclassWindow does that first and then
// ends here.
HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) Unbind(hwnd, this);
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (m_hWnd || !::IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
    m_hWnd = hwnd;
    // Bound before the procedure is replaced, because StaticProc sends messages of an unknown
    // window straight to DefWindowProcW.
    Bind(hwnd, this);
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticProc)));
    // A window of the framework's class keeps routing to DefWindowProcW.
    if (old != &CWnd::StaticProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND child = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return child ? SubclassWindow(child) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    // Without a former procedure StaticProc stays installed; once unbound, it hands the window's
    // messages to DefWindowProcW.
    if (m_pfnSuper) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation ------------------------------------------------------------------------------
LRESULT CALLBACK CWnd::CreateHook(int code, WPARAM wParam, LPARAM lParam) {
    // Acts on the first window made after CreateEx set t_creating; later ones fall through to the
    // next hook.
    if (code == HCBT_CREATEWND && t_creating && !t_creating->m_hWnd) {
        CWnd* wnd = t_creating;
        t_creating = nullptr;  // windows the object makes while it is created are not its own
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        const auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
        // A window of a framework class already has StaticProc and only needs binding. Any other
        // class, such as a system control, is subclassed so that its own procedure is kept as the
        // default.
        if (proc == FrameworkProc()) {
            wnd->m_hWnd = hwnd;
            Bind(hwnd, wnd);
            wnd->PreSubclassWindow();
        } else {
            wnd->SubclassWindow(hwnd);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    // Supplies the plain class when none is named. Overrides may change the structure, since
    // CreateEx creates the window from it, and a FALSE cancels the creation.
    if (!cs.lpszClass) cs.lpszClass = kdx::mfc::kWndClass;
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd) return FALSE;
    RegisterFrameworkClasses();
    // Filled in the structure's own order, which puts height before width and y before x.
    CREATESTRUCTW cs{param, AfxGetInstanceHandle(),   idOrMenu,   parent,    height, width, y,
                     x,     static_cast<LONG>(style), windowName, className, exStyle};
    if (!PreCreateWindow(cs)) {
        // An object that deletes itself in PostNcDestroy is cleaned up this way although it never
        // had a window. It may be gone after the call.
        PostNcDestroy();
        return FALSE;
    }
    // Creation can nest, for instance when a WM_CREATE handler makes child windows, so the outer
    // values are kept and put back.
    CWnd* outer = t_creating;
    const CWnd* outerGone = t_gone;
    t_creating = this;
    t_gone = nullptr;
    // Installed for this thread only and removed right after the creation. Without it the messages
    // sent before CreateWindowExW returns would find no object.
    HHOOK hook = ::SetWindowsHookExW(WH_CBT, &CWnd::CreateHook, nullptr, ::GetCurrentThreadId());
    HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    ::UnhookWindowsHookEx(hook);
    // The hook clears t_creating when it binds. Still finding this object there means that no
    // window got as far as the hook.
    const bool neverBound = t_creating == this;
    // Compares addresses only, because the object may already be deleted.
    const bool gone = t_gone == this;
    t_creating = outer;
    t_gone = outerGone;
    if (hwnd) return TRUE;
    // The object saw WM_NCDESTROY and PostNcDestroy (it may be gone now).
    if (gone) return FALSE;
    if (m_hWnd) Detach();
    // No message ever reached the object, so the PostNcDestroy that would follow WM_NCDESTROY is
    // made up for here.
    if (neverBound) PostNcDestroy();
    return FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                    UINT_PTR id) {
    // The null class lets PreCreateWindow choose one. For a child window the menu parameter
    // carries the control id.
    return CreateEx(exStyle, nullptr, title, style, x, y, width, height, parent, reinterpret_cast<HMENU>(id));
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
    // The rectangle holds corners while the system wants a size: left 10 and right 110 become x 10
    // and width 100.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
    // Adds WS_CHILD whatever the caller's style. The context travels as the creation parameter and
    // comes back in lpCreateParams of WM_CREATE.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND hwnd = m_hWnd;
    // Noted before the window goes, because afterwards the object itself may not be read.
    const bool bound = FromHandlePermanent(hwnd) == this;
    const BOOL ok = ::DestroyWindow(hwnd);
    // The destruction was refused, so the binding stays as it was.
    if (::IsWindow(hwnd)) return ok;
    // A bound object whose procedure saw WM_NCDESTROY is unbound already and
    // may have deleted itself: only its map entry is looked at.
    if (bound && FromHandlePermanent(hwnd) != this) return ok;
    // Reached by objects whose window did not run through StaticProc, such as temporary wrappers;
    // they have to drop their handle here.
    Unbind(hwnd, this);
    if (m_hWnd == hwnd) {
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
    }
    return ok;
}

// ---- the window procedure -------------------------------------------------------------------
namespace {
LRESULT HandleException(CException* e, const MSG* msg) {
    CWinThread* thread = AfxGetThread();
    LRESULT r = 0;
    if (thread) {
        r = thread->ProcessWndProcException(e, msg);
    } else {
        // A thread the framework did not start has no CWinThread, so a temporary one supplies the
        // standard treatment.
        CWinThread fallback;
        r = fallback.ProcessWndProcException(e, msg);
    }
    e->Delete();
    return r;
}
}  // namespace

// The object is looked up by handle for each message, so a window whose object has gone falls back
// to default processing instead of using a stale pointer.
LRESULT CALLBACK CWnd::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    MSG& current = t_state.m_lastSentMsg;
    // Handlers send messages themselves, which re-enters this procedure. The outer message is
    // restored at the end so that Default still forwards the right one after such a call.
    const MSG saved = current;
    current = MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
    LRESULT r = 0;
    try {
        if (!wnd->m_hWnd) wnd->m_hWnd = hwnd;
        r = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        // No CException leaves the window procedure; its result, such as -1 for WM_CREATE, is
        // returned in place of the handler's.
        r = HandleException(e, &current);
    }
    // Comes after WindowProc so that the handlers for the last message still have a window. The
    // map is asked again because a handler may have detached or deleted the object.
    if (message == WM_NCDESTROY && FromHandlePermanent(hwnd) == wnd) wnd->FinishNcDestroy(hwnd);
    current = saved;
    return r;
}

void CWnd::FinishNcDestroy(HWND hwnd) {
    Unbind(hwnd, this);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    // The main window of a running loop ends it.
    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this) {
        thread->m_pMainWnd = nullptr;
        if (thread->IsRunning()) ::PostQuitMessage(0);
    }
    // Tells CreateEx that its object went through destruction. It has to be set before
    // PostNcDestroy, which may delete the object.
    t_gone = this;
    PostNcDestroy();
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Asks the target window and then its parents up to the first one that is not a child, so a dialog
// or frame can catch keys meant for its controls. Windows without an object are passed over.
BOOL CWnd::WalkPreTranslateTree(MSG* msg) {
    for (HWND h = msg->hwnd; h;) {
        if (CWnd* wnd = FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return FALSE;
}

// During UpdateData of this window its controls' notifications are swallowed, since they come from
// values being set and not from the user. Menu commands have a zero lParam and still pass.
bool CWnd::NotificationsLockedOut(LPARAM lParam) const { return lParam != 0 && m_hWnd && t_lockoutNotify == m_hWnd; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its own behaviour through its former procedure; windows of the
    // framework's classes go to the system default.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Repeats the current message with its original parameters, so changes a handler made to its
// arguments have no effect. It is meaningful only while a message is being handled.
LRESULT CWnd::Default() {
    const MSG& m = t_state.m_lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() {
    MSG& m = t_state.m_lastSentMsg;
    const DWORD pos = ::GetMessagePos();
    // Position and time are filled in on request, not for each message. The casts keep coordinates
    // left of or above the screen negative.
    m.pt = POINT{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    m.time = ::GetMessageTime();
    return &m;
}

// ---- message map and routes --------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (message == WM_COMMAND) {
        // Reported as handled, so neither a handler nor the default processing sees the
        // notification.
        if (NotificationsLockedOut(lParam)) return TRUE;
        return OnCommand(wParam, lParam);
    }
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // A notification without a sender cannot be reflected or routed, so it is left to the
        // default processing.
        return nm && nm->hwndFrom ? OnNotify(wParam, lParam, result) : FALSE;
    }
    UINT lookup = message, kind = 0;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The colour messages share one map entry; the handler learns which kind of control is
        // asking from the offset.
        lookup = WM_CTLCOLOR;
        kind = message - WM_CTLCOLORMSGBOX;
    }
    kdx::mfc::EntryCursor cursor{GetMessageMap(), nullptr};
    while (const AFX_MSGMAP_ENTRY* e = kdx::mfc::FindEntry(cursor, lookup, 0, 0)) {
        kdx::mfc::MsgCall call{message, wParam, lParam, kind, nullptr, result};
        // A handler that declines does not end the search: the cursor goes on to the next matching
        // entry, and only then do the built-in routes follow.
        if (e->pfn(this, call)) return TRUE;
    }
    return DefaultRoutes(message, wParam, lParam, result);
}

BOOL CWnd::DefaultRoutes(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (IsCtlColor(message)) {
        *result = reinterpret_cast<LRESULT>(OnCtlColor(
            reinterpret_cast<HDC>(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
        return TRUE;
    }
    switch (message) {
    // The virtual handler is called, yet the message counts as unhandled so that timers with a
    // callback still work by default processing.
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return FALSE;  // the default processing follows
    case WM_CLOSE: OnClose(); return TRUE;
    case WM_DRAWITEM: OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
        // lParam is the control: it may handle its own (ON_WM_HSCROLL_REFLECT).
        HWND child = reinterpret_cast<HWND>(lParam);
        CWnd* control = child ? FromHandlePermanent(child) : nullptr;
        // Sent by a control, the message is offered to that control's own map. A plain window
        // scroll bar has no control handle and goes to the default processing.
        if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
        return FALSE;
    }
    default: return FALSE;
    }
    // OnDrawItem / OnMeasureItem answered through the current message.
    *result = TRUE;
    return TRUE;
}

namespace {
// Hands (message, wParam, lParam) to the bound object of `child` as a reflection.
BOOL ReflectTo(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    CWnd* control = child ? CWnd::FromHandlePermanent(child) : nullptr;
    if (!control) return FALSE;
    // Callers that need no result still get valid storage passed on, since the handlers write
    // through the pointer.
    LRESULT ignored = 0;
    return control->OnChildNotify(message, wParam, lParam, result ? result : &ignored);
}

// The command-UI of a menu command about to be carried out: records only
// whether the update handler disables it.
class CTestCmdUI : public CCmdUI {
public:
    // Starts out enabled, so a command without an update handler is carried out.
    BOOL enabled = TRUE;
    void Enable(BOOL on) override {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCWSTR) override {}
};
}  // namespace

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    const MSG& m = t_state.m_lastSentMsg;
    return ReflectTo(child, m.message, m.wParam, m.lParam, result);
}

// Tells three sources apart by lParam and the high word: no control with 0 or 1 is a menu or
// accelerator, no control with another code goes on unchanged, and a control is offered its own
// notification first.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (!control) {
        if (code == 0 || code == 1) {
            // A menu or accelerator command its update handler disables is dropped.
            CTestCmdUI state;
            state.m_nID = id;
            // Update handlers run again right before the command, so a menu state or accelerator
            // that is out of date cannot start something now disabled.
            OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
            if (!state.enabled) return TRUE;
            code = CN_COMMAND;
        }
    } else if (ReflectTo(control, WM_COMMAND, wParam, lParam, nullptr)) {
        return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (ReflectTo(nm->hwndFrom, WM_NOTIFY, wParam, lParam, result)) return TRUE;
    AFX_NOTIFY notify{result, nm};
    // The notification code and WM_NOTIFY share one number, which keeps it apart from WM_COMMAND
    // codes. NM_CLICK, -2, has the low word 0xFFFE and gives 0x004EFFFE.
    return OnCmdMsg(static_cast<UINT>(nm->idFrom), static_cast<int>(MAKELONG(static_cast<WORD>(nm->code), WM_NOTIFY)),
                    &notify, nullptr);
}

// Overridable first stop for reflected messages. A TRUE here means the parent does not handle the
// message any more.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT lookup = message, code = 0, kind = 0;
    void* extra = nullptr;
    if (IsCtlColor(message)) {
        lookup = WM_CTLCOLOR;
        kind = message - WM_CTLCOLORMSGBOX;
    } else {
        switch (message) {
        case WM_COMMAND: code = HIWORD(wParam); break;
        case WM_NOTIFY:
            extra = reinterpret_cast<NMHDR*>(lParam);
            code = static_cast<WORD>(reinterpret_cast<NMHDR*>(lParam)->code);
            break;
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_PARENTNOTIFY: break;
        // Only messages that a control sends to its parent are reflected; others would have no
        // matching entry.
        default: return FALSE;
        }
    }
    kdx::mfc::EntryCursor cursor{GetMessageMap(), nullptr};
    // The offset separates a control's reflected entries from those for messages sent to the
    // window itself, so both can stand in one map.
    while (const AFX_MSGMAP_ENTRY* e = kdx::mfc::FindEntry(cursor, WM_REFLECT_BASE + lookup, code, 0)) {
        kdx::mfc::MsgCall call{message, wParam, lParam, kind, extra, result};
        if (e->pfn(this, call)) return TRUE;
    }
    return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyBound) {
    std::vector<HWND> children;
    // The children are listed first because a handler may destroy or reorder them, which would
    // break a walk along the live chain.
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    for (HWND h : children) {
        if (!::IsWindow(h)) continue;
        if (!onlyBound || FromHandlePermanent(h)) ::SendMessageW(h, message, wParam, lParam);
        // The child is tested again, since the message just sent may have destroyed it. Children
        // without an object are still searched when onlyBound is set, because bound windows can
        // sit below them.
        if (deep && ::IsWindow(h) && ::GetWindow(h, GW_CHILD)) {
            CWnd* child = FromHandle(h);
            if (child) child->SendMessageToDescendants(message, wParam, lParam, deep, onlyBound);
        }
    }
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
    CCmdUI state;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // One state object serves all the controls; the id and the control are set anew before
        // each update.
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(h));
        state.m_pOther = FromHandle(h);
        // Only buttons carry commands of their own.
        if (!(::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) continue;
        state.DoUpdate(target, disableIfNoHandler);
    }
}

// ---- handlers ------------------------------------------------------------------------------------
void CWnd::OnTimer(UINT_PTR) {}
// Destroys the window without asking; a window that must confirm or save first overrides this.
void CWnd::OnClose() { DestroyWindow(); }

HBRUSH CWnd::OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) {
    // A control that colours itself (ON_WM_CTLCOLOR_REFLECT) answers first.
    LRESULT reflected = 0;
    // The message number is put together again from the kind, the reverse of the split in
    // OnWndMsg, because the control's map expects the original message.
    if (wnd && ReflectTo(wnd->m_hWnd, WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(wnd->m_hWnd), &reflected))
        return reinterpret_cast<HBRUSH>(reflected);
    // The message the default processing answers, rebuilt from its parts.
    return reinterpret_cast<HBRUSH>(DefWindowProc(WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(wnd ? wnd->m_hWnd : nullptr)));
}

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) { return OnCtlColor(dc->GetSafeHdc(), wnd, ctlColor); }

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    // Owner-drawn menu items belong to a menu object and not to a window, so they take their own
    // way. What neither a menu nor a control draws goes to the default processing.
    if (dis->CtlType == ODT_MENU && CMenu::DispatchOwnerDraw(WM_DRAWITEM, reinterpret_cast<LPARAM>(dis))) return;
    if (dis->CtlType != ODT_MENU &&
        ReflectTo(dis->hwndItem, WM_DRAWITEM, dis->CtlID, reinterpret_cast<LPARAM>(dis), nullptr))
        return;
    Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
    if (mis->CtlType == ODT_MENU) {
        if (CMenu::DispatchOwnerDraw(WM_MEASUREITEM, reinterpret_cast<LPARAM>(mis))) return;
    } else if (HWND child = ::GetDlgItem(m_hWnd, id);
               child && ReflectTo(child, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(mis), nullptr)) {
        return;
    }
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // The bar's object gets the original message and not the decoded arguments. A null bar stands
    // for the window's own scroll bar, which has nobody to reflect to.
    if (bar && ReflectLastMsg(bar->m_hWnd)) return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
    if (bar && ReflectLastMsg(bar->m_hWnd)) return;
    Default();
}

// ---- data exchange -----------------------------------------------------------------------------
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    // The former value is restored afterwards, so an exchange started inside another one does not
    // lift the outer lock.
    HWND outer = t_lockoutNotify;
    t_lockoutNotify = m_hWnd;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    t_lockoutNotify = outer;
    // A failed validation is recorded in the exchange object and turned into FALSE here.
    return dx.Failed() ? FALSE : TRUE;
}

// ---- window functions --------------------------------------------------------------------------
CString CWnd::GetWindowText() const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // Room for the text and its terminator. The second call returns the length really copied, and
    // the string is cut to that, so the terminator is not part of it.
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(m_hWnd, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return CString(std::move(s));
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND child = ::GetDlgItem(m_hWnd, id);
    // A missing control empties the caller's string, so no old text is left behind, and the result
    // is 0.
    text = child ? FromHandle(child)->GetWindowText() : CString();
    return text.GetLength();
}

void CWnd::ScreenToClient(LPRECT rect) const {
    // The two corners are converted separately because the system call takes points.
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(LPRECT rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    for (UINT i = 0; i < count; ++i) {
        ::ClientToScreen(m_hWnd, &points[i]);
        // The points go by way of screen coordinates; without a target window they stay there.
        if (to && to->m_hWnd) ::ScreenToClient(to->m_hWnd, &points[i]);
    }
}

// A rectangle is laid out as two points, top-left and then bottom-right, so the point version can
// convert it in place.
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const { MapWindowPoints(to, reinterpret_cast<LPPOINT>(rect), 2); }

// Grows a client rectangle by the borders the window has now. With the window at 100,100 to
// 500,400 and a client area of 392 by 266 starting at 104,130, the borders are 4, 30, 4 and 4, so
// 0,0,200,100 becomes -4,-30,204,104.
void CWnd::CalcWindowRect(LPRECT rect, UINT) {
    RECT window{}, client{};
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    rect->left -= origin.x - window.left;
    rect->top -= origin.y - window.top;
    rect->right += window.right - (origin.x + client.right);
    rect->bottom += window.bottom - (origin.y + client.bottom);
}

CWnd* CWnd::GetOwner() const {
    // An owner set on the object wins over the window manager's. A child window has no owner
    // there, so its parent stands in.
    if (owner_) return FromHandle(owner_);
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner && (GetStyle() & WS_CHILD)) owner = ::GetParent(m_hWnd);
    return FromHandle(owner);
}

CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

CFrameWnd* CWnd::GetParentFrame() const {
    // Starts at the parent, so a frame does not find itself but the frame around it.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) return frame;
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
    // Starts with the window itself and keeps the last frame met on the way up, which is the
    // outermost one.
    CFrameWnd* top = dynamic_cast<CFrameWnd*>(FromHandlePermanent(m_hWnd));
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) top = frame;
    return top;
}

CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyBound) const {
    // The direct children are all compared before any of them is searched, so with a repeated id
    // the nearer window wins over one nested deeper.
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(h) == id && (!onlyBound || FromHandlePermanent(h)))
            return onlyBound ? FromHandlePermanent(h) : FromHandle(h);
    }
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        CWnd* child = FromHandle(h);
        if (CWnd* found = child ? child->GetDescendantWindow(id, onlyBound) : nullptr) return found;
    }
    return nullptr;
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

// A child is centred in its parent's client area and placed in that area's coordinates; other
// windows use screen coordinates and their owner's rectangle. A hidden or minimised owner is no
// use as a reference, so the screen takes its place.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    const bool child = (GetStyle() & WS_CHILD) != 0;
    HWND around =
        alternateOwner ? alternateOwner->m_hWnd : (child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (child && around) {
        ::GetClientRect(around, &area);
    } else if (around && ::IsWindowVisible(around) && !::IsIconic(around)) {
        ::GetWindowRect(around, &area);
    }
    RECT me{};
    ::GetWindowRect(m_hWnd, &me);
    const int w = me.right - me.left, h = me.bottom - me.top;
    // An area from 100 to 500 and a width of 200 give x = (100 + 500 - 200) / 2 = 200.
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    if (!child) {
        // Kept on the screen, top-left corner first.
        const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
        // Right and bottom are corrected before left and top, so a window larger than the screen
        // keeps its top-left corner visible: 1200 wide on 1024 gives -176, then 0.
        if (x + w > sw) x = sw - w;
        if (y + h > sh) y = sh - h;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    const DWORD old = static_cast<DWORD>(::GetWindowLongW(hwnd, index));
    // Bits are removed first and added second, so one named in both ends up set.
    const DWORD now = (old & ~remove) | add;
    // FALSE means that nothing changed, and then neither the window nor its frame is touched.
    if (now == old) return FALSE;
    ::SetWindowLongW(hwnd, index, static_cast<LONG>(now));
    // The extra flags, such as SWP_FRAMECHANGED, are passed on only when given. Without them the
    // new style is stored but no redraw of the frame is asked for.
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(hwnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(hwnd, GWL_EXSTYLE, remove, add, flags);
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    CWinApp* app = AfxGetApp();
    // The application's name is used only for a null caption; an empty string from the caller is
    // kept.
    if (!caption) caption = app && !app->m_pszAppName.IsEmpty() ? app->m_pszAppName.GetString() : nullptr;
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
// Gives back what GetDC or GetWindowDC returned, and has to be called on the same window. Null is
// accepted and returns 0.
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// ---- layout ---------------------------------------------------------------------------------------
void CWnd::RepositionBars(UINT first, UINT last, UINT leftOverId, UINT flags, LPRECT clientRect, LPCRECT inRect,
                          BOOL stretch) {
    // One structure goes from bar to bar: each takes its strip out of the rectangle, and what
    // remains is the room for the next and finally for the left-over window.
    AFX_SIZEPARENTPARAMS layout{};
    if (inRect) {
        layout.rect = *inRect;
    } else {
        ::GetClientRect(m_hWnd, &layout.rect);
    }
    layout.bStretch = stretch;
    const bool query = (flags & reposQuery) != 0;
    // In z-order: the first child takes the outermost room.
    std::vector<HWND> children;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    HWND leftOver = nullptr;
    for (HWND h : children) {
        const UINT id = static_cast<UINT>(::GetDlgCtrlID(h));
        // The left-over window is only noted here and placed after the loop, because its size is
        // known once all bars have taken theirs, wherever it stands in the z-order.
        if (id == leftOverId) {
            leftOver = h;
        } else if (id >= first && id <= last && FromHandlePermanent(h)) {
            // Measuring only: the bars answer without moving (hDWP stands for "move").
            ::SendMessageW(h, WM_SIZEPARENT, query ? 1 : 0, reinterpret_cast<LPARAM>(&layout));
        }
    }
    if (query) {
        // In a query the rectangle is an output and receives the remaining room; nothing is moved.
        if (clientRect) *clientRect = layout.rect;
        return;
    }
    RECT rest = layout.rect;
    // Here the same parameter is an input: its four numbers are margins taken off the remaining
    // room, not a rectangle.
    if ((flags & reposExtra) && clientRect) {
        rest.left += clientRect->left;
        rest.top += clientRect->top;
        rest.right -= clientRect->right;
        rest.bottom -= clientRect->bottom;
    }
    if (leftOver && !(flags & reposNoPosLeftOver)) {
        // Bars and margins can use up more than there is; the size is then held at zero instead of
        // going negative.
        if (rest.right < rest.left) rest.right = rest.left;
        if (rest.bottom < rest.top) rest.bottom = rest.top;
        ::SetWindowPos(leftOver, nullptr, rest.left, rest.top, rest.right - rest.left, rest.bottom - rest.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
