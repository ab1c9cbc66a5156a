#pragma once
// CWnd: a C++ object bound to one window of platform/ui. Messages reach the
// object's virtual WindowProc, which looks them up in the class's message
// map (MessageMap.h), routes commands and notifications (OnCommand,
// OnNotify, reflection to the control that sent them), and gives everything
// else the default processing (the window's own class procedure when the
// object subclassed an existing window, else DefWindowProcW).
//
// Sections: binding / creation / messages and routing / message handlers /
//           data exchange / window functions / dialog items / layout
//
// A window is bound to at most one object. FromHandle answers the bound
// object or, for a window without one, a temporary wrapper owned by the
// framework: it stays valid while its window lives and is freed some time
// after the window is gone (never keep it beyond that). Temporary wrappers
// do not receive the window's messages.
//
// The object sees its window's messages from the first one (creation is
// hooked), and the framework's window procedure keeps the message being
// handled as the thread's current message (GetCurrentMessage, Default()).
// A CException* a handler throws is caught there and handed to the
// thread's ProcessWndProcException.
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/ui/winuser.h"
#include "platform/ui/winuser_controls.h"
#include "platform/ui/winuser_menu.h"
#include "platform/ui/winuser_scroll.h"

using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCT = CREATESTRUCTW*;

class CDataExchange;
class CDC;
struct CCreateContext;
class CFrameWnd;
class CMenu;
class CScrollBar;
class CWnd;

// The kinds of WM_CTLCOLOR* that OnCtlColor receives (message - WM_CTLCOLORMSGBOX).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// The framework's own messages.
constexpr UINT WM_SIZEPARENT = 0x0361;        // lParam = AFX_SIZEPARENTPARAMS*: a bar takes its room
constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam = string id or lParam = text: the status line
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;   // wParam = disable commands without handler
constexpr UINT WM_INITIALUPDATE = 0x0364;     // to views after the frame is made
constexpr UINT WM_RECALCPARENT = 0x0368;      // a bar asks its frame to lay out again
constexpr UINT WM_POPMESSAGESTRING = 0x0375;  // back to the previous status line
constexpr UINT WM_KICKIDLE = 0x036A;          // wakes the idle processing

// Ids of the frame's parts.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_REBAR = 0xE804;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;

// RepositionBars.
struct AFX_SIZEPARENTPARAMS {
    RECT rect;       // what is left for the next bar and the pane
    SIZE sizeTotal;  // how much the bars took (reposQuery)
    BOOL bStretch;   // bars stretch across the rect
};
constexpr UINT reposDefault = 0;
constexpr UINT reposQuery = 1;
constexpr UINT reposExtra = 2;
constexpr UINT reposNoPosLeftOver = 0x8000;

// The window class the framework makes its windows with when none is given,
// and the ones of frames, views and control bars.
namespace kdx::mfc {
extern const wchar_t kWndClass[];
extern const wchar_t kFrameOrViewClass[];
extern const wchar_t kControlBarClass[];
}  // namespace kdx::mfc
// A class of the framework with these parts, registered once; its name.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

// The thread's framework state: the message being handled.
struct _AFX_THREAD_STATE {
    MSG m_lastSentMsg{};
};
_AFX_THREAD_STATE* AfxGetThreadState();

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;  // destroys a window that is still there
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
    // Before SubclassWindow takes over a window (also when Create hooks one).
    virtual void PreSubclassWindow() {}

    // ---- creation ----
    // A window of the framework's own class, bound to this object.
    BOOL CreateEx(DWORD exStyle, const wchar_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                  UINT_PTR id = 0);
    // The general form: className null is the framework's class; the object
    // is bound from the window's first message. PreCreateWindow may change
    // the parameters first (FALSE cancels). On failure the object has seen
    // PostNcDestroy when the window got as far as WM_NCCREATE.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, LPVOID param = nullptr);
    // A child window (with WS_CHILD in `style`).
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual BOOL DestroyWindow();

    // ---- messages and routing ----
    // Called by the framework's message loops before the message is
    // translated and dispatched, for the message's window and then each of
    // its parents up to its top-level window; TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // What the loops call: TRUE when some window's PreTranslateMessage took it.
    static BOOL WalkPreTranslateTree(MSG* msg);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map, then the routes below; FALSE when nothing took it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the current message.
    LRESULT Default();
    // The message being handled on this thread (time and point filled in).
    static const MSG* GetCurrentMessage();

    // Commands and control notifications (HIWORD(wParam) = the code, lParam
    // = the control): reflected to a control that takes its own, else the
    // command route (OnCmdMsg). A menu or accelerator command whose update
    // handler disables it is dropped. TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: reflected to the control, else the route with ON_NOTIFY.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this control sent its parent, given back to the control
    // (ON_..._REFLECT entries); TRUE when the parent is not to see it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The current message, given to the control `child` as a reflection.
    static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    // Sends to every child (and their children with deep); onlyBound skips
    // windows without an object.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                  BOOL onlyBound = FALSE);
    // Runs the command-UI updates of the controls of this window (a dialog
    // bar's buttons) along `target`'s route.
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

    // After the window is gone (its object may delete itself here).
    virtual void PostNcDestroy() {}

    // ---- message handlers (their defaults give the default processing) ----
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    // WM_CTLCOLOR*: the brush for `wnd` (a CTLCOLOR_* kind); the default
    // processing's brush unless overridden. A null brush paints nothing.
    virtual HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor);
    // The same for handlers written with a CDC (ON_WM_CTLCOLOR).
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnNcDestroy() { Default(); }
    void OnPaint() { Default(); }
    void OnNcPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    void OnWindowPosChanging(WINDOWPOS*) { Default(); }
    void OnWindowPosChanged(WINDOWPOS*) { Default(); }
    BOOL OnQueryOpen() { return static_cast<BOOL>(Default()); }
    void OnEnable(BOOL) { Default(); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    LRESULT OnNcHitTest(CPoint) { return Default(); }
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
    BOOL OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
    UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
    BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
    void OnParentNotify(UINT, LPARAM) { Default(); }
    void OnSettingChange(UINT, LPCWSTR) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnRButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseHover(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnNcLButtonDown(UINT, CPoint) { Default(); }
    void OnNcLButtonUp(UINT, CPoint) { Default(); }
    void OnNcLButtonDblClk(UINT, CPoint) { Default(); }
    void OnNcMouseMove(UINT, CPoint) { Default(); }
    void OnCaptureChanged(CWnd*) { Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnContextMenu(CWnd*, CPoint) { Default(); }
    int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    // Menu items go to their CMenu object; controls' items to the control
    // (reflected); the rest has the default processing.
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnInitMenu(CMenu*) { Default(); }
    void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
    void OnMenuSelect(UINT, UINT, HMENU) { Default(); }

    // ---- data exchange ----
    // Moves values between members and controls (save TRUE: from the
    // controls); FALSE when a value was refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange*) {}

    // ---- window functions ----
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapseMs, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL IsChild(const CWnd* wnd) const { return ::IsChild(m_hWnd, wnd->GetSafeHwnd()); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    CString GetWindowText() const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    int GetWindowText(LPWSTR buffer, int maxCount) const { return ::GetWindowTextW(m_hWnd, buffer, maxCount); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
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
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { return ::GetWindowPlacement(m_hWnd, wp); }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const;
    // Points of this window's client area into `to`'s (null: the screen).
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    // The window rectangle whose client area is `rect` (this window's frame).
    void CalcWindowRect(LPRECT rect, UINT adjustType = 0);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void InvalidateRgn(HRGN rgn, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, rgn, erase); }
    void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rect, erase); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rect, rgn, flags);
    }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr) {
        ::ScrollWindow(m_hWnd, dx, dy, scroll, clip);
    }
    // The window's system scroll bars (platform/ui/winuser_scroll.h).
    int SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, bar, info, redraw);
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }
    void GetScrollRange(int bar, int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
    void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH) {
        return ::EnableScrollBar(m_hWnd, static_cast<UINT>(bar), arrows);
    }
    // Stops (FALSE) or resumes repainting (WM_SETREDRAW).
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, static_cast<WPARAM>(redraw)); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // The window that had the focus (a temporary wrapper or null).
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    void BringWindowToTop() { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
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
    static BOOL ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags);
    static BOOL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id) {
        return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id)));
    }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent->GetSafeHwnd())); }
    // The owner window, or for a child its parent.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { owner_ = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
    CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
    // The top-level window this one is inside.
    CWnd* GetTopLevelParent() const;
    // The nearest frame window among the parents (null for none).
    CFrameWnd* GetParentFrame() const;
    // The outermost frame among the parents and this window.
    CFrameWnd* GetTopLevelFrame() const;
    // A descendant with that id (deep: at any depth), or null.
    CWnd* GetDescendantWindow(int id, BOOL onlyBound = FALSE) const;
    // The window's menu (a temporary object unless attached).
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* menu);
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    // The window's system menu (its copy; revert drops the copy and answers null).
    CMenu* GetSystemMenu(BOOL revert) const;
    // Caption null: the application's name.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);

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
    static BOOL ShowWindow(HWND hwnd, int cmd) { return ::ShowWindow(hwnd, cmd); }
    static BOOL IsWindowVisible(HWND hwnd) { return ::IsWindowVisible(hwnd); }
    static BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(hwnd, after, x, y, cx, cy, flags);
    }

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
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
    }

    // ---- layout ----
    // Lays out the control bars among the children with ids first..last
    // (WM_SIZEPARENT, in z-order: each takes its room from the client area
    // or `clientRect`) and gives what is left to the child `leftOverId`.
    // reposQuery only measures: `clientRect` receives the rest.
    void RepositionBars(UINT first, UINT last, UINT leftOverId, UINT flags = reposDefault, LPRECT clientRect = nullptr,
                        LPCRECT inRect = nullptr, BOOL stretch = TRUE);

protected:
    // The window's procedure before this object subclassed it (null for the
    // framework's own class).
    WNDPROC m_pfnSuper = nullptr;
    // True while UpdateData runs on this window: the controls' notifications
    // that its own writes cause are not handed to OnCommand.
    bool NotificationsLockedOut(LPARAM lParam) const;
    // The framework's routes for what the map did not take.
    BOOL DefaultRoutes(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    DECLARE_MESSAGE_MAP()

public:
    // The window procedure of the framework's classes and of subclassed windows.
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK CreateHook(int code, WPARAM wParam, LPARAM lParam);
    void FinishNcDestroy(HWND hwnd);
    HWND owner_ = nullptr;
    friend class CWndTemporaries;
};

// A scroll bar control ("ScrollBar"); the scroll messages name it.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};
