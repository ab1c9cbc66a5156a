#pragma once
// CWnd: a C++ object bound to one window of platform/ui. Messages reach the
// object's virtual WindowProc, which routes the common ones to the virtual
// handlers below and gives everything else the default processing (the
// window's own class procedure when the object subclassed an existing
// window, else DefWindowProcW).
//
// Sections: binding / creation / messages and handlers / data exchange /
//           window functions / dialog items
//
// A window is bound to at most one object. FromHandle answers the bound
// object or, for a window without one, a temporary wrapper owned by the
// framework: it stays valid while its window lives and is freed some time
// after the window is gone (never keep it beyond that). Temporary wrappers
// do not receive the window's messages.
#include "platform/mfc/CString.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_controls.h"

class CDataExchange;

// The kinds of WM_CTLCOLOR* that OnCtlColor receives (message - WM_CTLCOLORMSGBOX).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();  // destroys a window that is still there
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }
    operator HWND() const { return GetSafeHwnd(); }

    // ---- binding ----
    // The bound object, else a temporary wrapper; null for no window.
    static CWnd* FromHandle(HWND hwnd);
    // The bound object or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Binds without taking the window's messages (Detach undoes it).
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Binds and routes the window's messages through this object; what the
    // object leaves goes to the window's previous procedure.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    // Before SubclassWindow takes over a window.
    virtual void PreSubclassWindow() {}

    // ---- creation ----
    // A window of the framework's own class, bound to this object.
    BOOL CreateEx(DWORD exStyle, const wchar_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                  UINT_PTR id = 0);
    // A window of a registered class (a control), subclassed by this object.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id);
    BOOL Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateEx(0, className, title, style, rect, parent, id);
    }
    virtual BOOL DestroyWindow();

    // ---- messages and handlers ----
    // Called by the framework's message loops before the message is
    // translated and dispatched, for the message's window and then each of
    // its parents up to its top-level window; TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // What the loops call: TRUE when some window's PreTranslateMessage took it.
    static BOOL WalkPreTranslateTree(MSG* msg);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Commands and control notifications (HIWORD(wParam) = the code, lParam
    // = the control); TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    // WM_CTLCOLOR*: the brush for `wnd` (a CTLCOLOR_* kind); the default
    // processing's brush unless overridden. A null brush paints nothing.
    virtual HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor);
    // After the window is gone (its object may delete itself here).
    virtual void PostNcDestroy() {}

    // ---- data exchange ----
    // Moves values between members and controls (save TRUE: from the
    // controls); FALSE when a value was refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange*) {}

    // ---- window functions ----
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    CString GetWindowText() const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const;
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // The window that had the focus (a temporary wrapper or null).
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    // Over the owner (a child: its parent) when that is shown, else the screen.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    HICON GetIcon(BOOL big) const {
        return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
    }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    // `flags` (SWP_*) other than 0 also applies the change to the frame.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    // The owner window, or for a child its parent.
    CWnd* GetOwner() const;
    // Caption null: the application's name.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // The global functions these members hide, for handlers that call them
    // unqualified with a window handle.
    static BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) { return ::InvalidateRect(hwnd, rect, erase); }
    static BOOL UpdateWindow(HWND hwnd) { return ::UpdateWindow(hwnd); }
    static BOOL SetForegroundWindow(HWND hwnd) { return ::SetForegroundWindow(hwnd); }
    static BOOL GetClientRect(HWND hwnd, LPRECT rect) { return ::GetClientRect(hwnd, rect); }
    static BOOL GetWindowRect(HWND hwnd, LPRECT rect) { return ::GetWindowRect(hwnd, rect); }
    static BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
        return ::MoveWindow(hwnd, x, y, width, height, repaint);
    }
    static BOOL EnableWindow(HWND hwnd, BOOL enable) { return ::EnableWindow(hwnd, enable); }
    static BOOL ScreenToClient(HWND hwnd, LPPOINT point) { return ::ScreenToClient(hwnd, point); }
    static BOOL ClientToScreen(HWND hwnd, LPPOINT point) { return ::ClientToScreen(hwnd, point); }

    // ---- dialog items ----
    // The child's bound object, else a temporary wrapper; null without one.
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
    }

protected:
    // The window's procedure before this object subclassed it (null for the
    // framework's own class).
    WNDPROC m_pfnSuper = nullptr;
    // True while UpdateData runs on this window: the controls' notifications
    // that its own writes cause are not handed to OnCommand.
    bool NotificationsLockedOut(LPARAM lParam) const;

private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    friend class CWndTemporaries;
};
