/*
 * Binds C++ objects to window handles and turns window messages into virtual calls. CreateEx makes
 * the window and records the pair in a map shared by all threads under a mutex; StaticProc looks
 * the object up there and calls its WindowProc. While CreateWindowExW is still running, the map
 * has no entry, so t_creating names the receiver. WM_NCDESTROY ends the binding.
 */
#include "platform/mfc/CWnd.h"

#include <mutex>
#include <unordered_map>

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

void Unbind(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    Map().erase(hwnd);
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
}  // namespace

CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    if (m_hWnd) Unbind(m_hWnd);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    // The lock is released on return, before a handler runs, so handlers can call back into Bind,
    // Unbind or FromHandle without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    return it == Map().end() ? nullptr : it->second;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* title, DWORD style, int x, int y, int width, int height,
                    HWND parent, UINT_PTR id) {
    RegisterOnce(&CWnd::StaticProc);
    t_creating = this;
    HWND hwnd = ::CreateWindowExW(exStyle, kClassName, title, style, x, y, width, height, parent,
                                  reinterpret_cast<HMENU>(id), nullptr, this);
    t_creating = nullptr;
    if (!hwnd) return FALSE;
    m_hWnd = hwnd;
    Bind(hwnd, this);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // Copied first because WM_NCDESTROY clears m_hWnd during the call below.
    HWND hwnd = m_hWnd;
    BOOL ok = ::DestroyWindow(hwnd);
    // WM_NCDESTROY unbinds when our procedure saw it; make sure either way.
    if (m_hWnd == hwnd && !::IsWindow(hwnd)) {
        Unbind(hwnd);
        m_hWnd = nullptr;
    }
    return ok;
}

LRESULT CALLBACK CWnd::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandle(hwnd);
    if (!wnd) wnd = t_creating;
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        LRESULT r = ::DefWindowProcW(hwnd, message, wParam, lParam);
        Unbind(hwnd);
        wnd->m_hWnd = nullptr;
        // Comes last, after the map entry and m_hWnd are cleared; wnd is not touched afterwards
        // and the result waits in r.
        wnd->PostNcDestroy();
        return r;
    }
    // Set on the first creation message, so DefWindowProc has a handle before CreateWindowExW
    // returns.
    if (!wnd->m_hWnd) wnd->m_hWnd = hwnd;
    return wnd->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) return 0;
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        break;  // the default processing follows, as for every timer
    case WM_CLOSE:
        // Default processing is skipped, so an OnClose override that does nothing keeps the window
        // open.
        OnClose();
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnClose() { DestroyWindow(); }

CString CWnd::GetWindowText() const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One extra character for the terminator: for "abc", n is 3, the buffer holds 4, and the
    // resize to the copied count drops the terminator again. A count of 0 gives an empty string.
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(m_hWnd, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return CString(std::move(s));
}
