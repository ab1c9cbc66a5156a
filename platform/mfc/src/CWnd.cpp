// Sections: handle maps / binding / creation / message routing / data
//           exchange / window functions
#include "platform/mfc/CWnd.h"

#include "platform/mfc/CMenu.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CWinApp.h"

// ---- handle maps ------------------------------------------------------------------------
namespace {
constexpr wchar_t kClassName[] = L"KdxMfcWindow";

std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& Map() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

void Bind(HWND hwnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    Map()[hwnd] = wnd;
}

void Unbind(HWND hwnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    if (it != Map().end() && it->second == wnd) Map().erase(it);
}

void RegisterOnce(WNDPROC proc) {
    static std::once_flag once;
    std::call_once(once, [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
}

// The object being created on this thread: messages sent before CreateWindowExW
// returns (WM_NCCREATE and on) already belong to it.
thread_local CWnd* t_creating = nullptr;
// The window whose UpdateData runs on this thread.
thread_local HWND t_lockoutNotify = nullptr;
}  // namespace

// Wrappers for windows without an object. Handles are never reused, so a
// wrapper of a window that is gone is harmless until the next sweep frees it.
class CWndTemporaries {
public:
    static CWnd* Get(HWND hwnd) {
        std::vector<std::unique_ptr<CWnd>> dead;
        CWnd* result = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_mapLock);
            auto& temps = Temps();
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
        static std::unordered_map<HWND, std::unique_ptr<CWnd>> temps;
        return temps;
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
        sweepAt_ = std::max<size_t>(64, temps.size() * 2);
        return dead;
    }
    static inline size_t sweepAt_ = 64;
};

// ---- binding ------------------------------------------------------------------------------
CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
    if (m_hWnd) Unbind(m_hWnd, this);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    return it == Map().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
    if (!::IsWindow(hwnd)) return nullptr;
    return CWndTemporaries::Get(hwnd);
}

BOOL CWnd::Attach(HWND hwnd) {
    if (m_hWnd || !hwnd || FromHandlePermanent(hwnd)) return FALSE;
    m_hWnd = hwnd;
    Bind(hwnd, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) Unbind(hwnd, this);
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (m_hWnd || !::IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
    m_hWnd = hwnd;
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
    if (m_pfnSuper) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation ------------------------------------------------------------------------------
BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                    UINT_PTR id) {
    if (m_hWnd) return FALSE;
    RegisterOnce(&CWnd::StaticProc);
    CWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = ::CreateWindowExW(exStyle, kClassName, title, style, x, y, width, height, parent,
                                  reinterpret_cast<HMENU>(id), nullptr, this);
    t_creating = outer;
    if (!hwnd) {
        m_hWnd = nullptr;
        return FALSE;
    }
    m_hWnd = hwnd;
    Bind(hwnd, this);
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
    if (m_hWnd) return FALSE;
    HWND hwnd = ::CreateWindowExW(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!hwnd) return FALSE;
    if (SubclassWindow(hwnd)) return TRUE;
    ::DestroyWindow(hwnd);
    return FALSE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND hwnd = m_hWnd;
    BOOL ok = ::DestroyWindow(hwnd);
    // WM_NCDESTROY unbinds when our procedure saw it; make sure either way.
    if (m_hWnd == hwnd && !::IsWindow(hwnd)) {
        Unbind(hwnd, this);
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
    }
    return ok;
}

// ---- message routing ------------------------------------------------------------------------
LRESULT CALLBACK CWnd::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) wnd = t_creating;
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        WNDPROC super = wnd->m_pfnSuper;
        LRESULT r = super ? ::CallWindowProcW(super, hwnd, message, wParam, lParam)
                          : ::DefWindowProcW(hwnd, message, wParam, lParam);
        Unbind(hwnd, wnd);
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();
        return r;
    }
    if (!wnd->m_hWnd) wnd->m_hWnd = hwnd;
    return wnd->WindowProc(message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(MSG* msg) {
    for (HWND h = msg->hwnd; h;) {
        if (CWnd* wnd = FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return FALSE;
}

bool CWnd::NotificationsLockedOut(LPARAM lParam) const { return lParam != 0 && m_hWnd && t_lockoutNotify == m_hWnd; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (NotificationsLockedOut(lParam)) return 0;
        if (OnCommand(wParam, lParam)) return 0;
        break;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); break;  // the default processing follows, as for every timer
    case WM_CLOSE: OnClose(); return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        // A menu item reaches the CMenu object attached to its menu.
        if (wParam == 0 && CMenu::DispatchOwnerDraw(message, lParam)) return TRUE;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(OnCtlColor(
            reinterpret_cast<HDC>(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnClose() { DestroyWindow(); }

HBRUSH CWnd::OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) {
    // The message the default processing answers, rebuilt from its parts.
    return reinterpret_cast<HBRUSH>(DefWindowProc(WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(wnd ? wnd->m_hWnd : nullptr)));
}

// ---- data exchange -----------------------------------------------------------------------------
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    HWND outer = t_lockoutNotify;
    t_lockoutNotify = m_hWnd;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    t_lockoutNotify = outer;
    return dx.Failed() ? FALSE : TRUE;
}

// ---- window functions --------------------------------------------------------------------------
CString CWnd::GetWindowText() const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(m_hWnd, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return CString(std::move(s));
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND child = ::GetDlgItem(m_hWnd, id);
    text = child ? FromHandle(child)->GetWindowText() : CString();
    return text.GetLength();
}

void CWnd::ScreenToClient(LPRECT rect) const {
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

CWnd* CWnd::GetOwner() const {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner && (GetStyle() & WS_CHILD)) owner = ::GetParent(m_hWnd);
    return FromHandle(owner);
}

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
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    if (!child) {
        // Kept on the screen, top-left corner first.
        const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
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
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongW(hwnd, index, static_cast<LONG>(now));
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

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    CWinApp* app = AfxGetApp();
    if (!caption) caption = app && !app->m_pszAppName.IsEmpty() ? app->m_pszAppName.GetString() : nullptr;
    return ::MessageBoxW(m_hWnd, text, caption, type);
}
