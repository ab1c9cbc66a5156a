/*
 * Wraps a Win32 window handle in an object and routes the window's messages to that object's
 * WindowProc. The link between the two is the object's address in GWLP_USERDATA: Create or Attach
 * stores it, the window procedures read it back, and the destructor clears it before it destroys
 * the window. A handler that returns 1 ends a message; with another result it normally goes on to
 * the replaced procedure, or to DefWindowProcW when there is none. The other methods mostly act on
 * window_, so a window must be created or attached first.
 */
#include "ZBFC/ZBWindow.h"

#include <vector>

#include "ZBFC/ZBApp.h"

namespace {
ZBWindow* ObjectOf(HWND hwnd) { return reinterpret_cast<ZBWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }
}  // namespace

// The object starts without a window. font_ wraps the application's default font if that is
// already set, otherwise the stock GUI font, so the choice depends on when the object is built.
ZBWindow::ZBWindow()
    : window_(nullptr),
      replacedProc_(nullptr),
      parent_(nullptr),
      font_(
          new ZBFont(ZBApp::m_pMsDefultFont ? ZBApp::m_pMsDefultFont->GetHandle() : GetStockObject(DEFAULT_GUI_FONT))),
      windowDC_(nullptr),
      icon_(nullptr),
      tracking_(0),
      sizable_(0),
      notifyWindow_(nullptr),
      shadow_(0) {}

ZBWindow::~ZBWindow() {
    delete font_;
    font_ = nullptr;
    if (icon_) DestroyIcon(icon_);
    // The handle may be dead already, or the window may have been attached to another object
    // since; in both cases it is not this object's to destroy.
    if (window_ && IsWindow(window_) && ObjectOf(window_) == this) {
        // By now the object is no longer its most derived class: the messages
        // of the destruction must not reach it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        // With the old procedure back in place, the messages of the destruction go straight to it.
        // A window made by Create has none and ends in DefWindowProcW.
        if (replacedProc_) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacedProc_));
        ::DestroyWindow(window_);
    }
    delete windowDC_;
}

// The base handles nothing: 0 lets each message go on to the default processing, 1 from an
// override stops it.
LRESULT ZBWindow::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT CALLBACK ZBWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ZBWindow* object = ObjectOf(hwnd);
    // Read before the handler runs: the handler may delete the object.
    WNDPROC replaced = object ? object->replacedProc_ : nullptr;
    // The sender sees 0 for a handled message, not the handler's 1. A handler that needs another
    // result must deliver it some other way.
    if (object && object->WindowProc(message, wParam, lParam) == 1) return 0;
    switch (message) {
    case WM_CREATE:
        // While CreateWindowExW runs, GWLP_USERDATA is normally still empty, so the object is
        // taken from the creation parameter that Create passed. window_ is set first because the
        // handler may already use it. The handler's result is ignored, so it cannot cancel the
        // creation.
        if (!object) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (auto* created = cs ? static_cast<ZBWindow*>(cs->lpCreateParams) : nullptr) {
                created->window_ = hwnd;
                created->WindowProc(WM_CREATE, wParam, lParam);
            }
        }
        return 0;
    case WM_NCACTIVATE:
        // The library paints its own frames: the system's never repaints.
        if (IsIconic(hwnd)) return 0;
        return wParam == 0 ? 1 : 0;
    default: break;
    }
    // Only a window that was taken over has a replaced procedure; it must go through
    // CallWindowProcW, since the value may be a handle and not a plain function address.
    if (replaced) return CallWindowProcW(replaced, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int ZBWindow::Show(int nCmdShow) {
    ShowWindow(window_, nCmdShow);
    UpdateWindow(window_);
    return 1;
}

BOOL ZBWindow::Create(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void*) {
    if (!instance) instance = ZBApp::m_hInstance;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &ZBWindow::WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush given as a system colour is the colour's index plus one, so that index 0
    // differs from a null brush: COLOR_WINDOW is 5, the value stored is 6.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = className;
    RegisterClassExW(&wc);  // a second registration fails and the first stays: fine
    // The last argument hands this object to WndProc for WM_CREATE. The caller's own creation
    // parameter is unnamed and ignored.
    window_ = CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, this);
    if (!window_) return FALSE;
    // A WM_CREATE handler may have attached an object already; that link is kept. From here on
    // messages reach the object through ObjectOf.
    if (!ObjectOf(window_)) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    notifyWindow_ = parent;
    return TRUE;
}

BOOL ZBWindow::SubClassWindow(HWND hwnd) {
    Attach(this, hwnd, &ZBWindow::WndProc);
    return TRUE;
}

void ZBWindow::Attach(ZBWindow* object, HWND hwnd, WNDPROC proc) {
    object->window_ = hwnd;
    // The object is stored before the procedure is swapped, so the first message through the new
    // procedure already finds it.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    // A library window taken over again keeps no loop back into itself.
    object->replacedProc_ = old == proc ? nullptr : old;
}

// Unlike WndProc it has no cases of its own: what the object leaves unhandled, WM_CREATE and
// WM_NCACTIVATE included, goes to the replaced procedure.
LRESULT CALLBACK ZBWindow::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ZBWindow* object = ObjectOf(hwnd);
    WNDPROC replaced = object ? object->replacedProc_ : nullptr;  // the handler may delete the object
    if (object && object->WindowProc(message, wParam, lParam) == 1) return 0;
    if (replaced) return CallWindowProcW(replaced, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int ZBWindow::NotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Create makes the parent the target and SetNotifyMsgWindow changes it; with none set,
    // GetParent gives the parent, or the owner of a popup. The call waits for the answer, which is
    // cut to an int.
    HWND target = notifyWindow_ ? notifyWindow_ : GetParent(window_);
    return static_cast<int>(::SendMessageW(target, message, wParam, lParam));
}

HWND ZBWindow::SetNotifyMsgWindow(HWND hwnd) {
    notifyWindow_ = hwnd;
    return hwnd;
}

void ZBWindow::TrackLeave(DWORD hoverMs) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, hoverMs};
    TrackMouseEvent(&tme);
}

int ZBWindow::GetWindowTextW(ZBString& out, int maxCount) {
    constexpr int kSmall = 1024;
    if (maxCount <= 0) return 0;
    // maxCount includes the terminator, so 9 yields at most 8 characters. The buffer is zeroed: if
    // the read fails, out becomes an empty string. With maxCount of 0 or less, out is not touched.
    std::vector<wchar_t> buffer(maxCount <= kSmall ? kSmall : maxCount, 0);
    const int n = ::GetWindowTextW(window_, buffer.data(), maxCount);
    out = buffer.data();
    return n;
}

// The caller's buffer must have room for 9 wchar_t: up to 8 characters and the terminator.
int ZBWindow::GetWindowTextW(wchar_t* buffer) { return buffer ? ::GetWindowTextW(window_, buffer, 9) : 0; }

int ZBWindow::SetWindowTextW(wchar_t* text) {
    const int ok = ::SetWindowTextW(window_, text);
    ::InvalidateRect(window_, nullptr, TRUE);
    return ok;
}

int ZBWindow::SetWindowTextW(ZBString& text) { return ::SetWindowTextW(window_, text); }

int ZBWindow::GetWindowRect(ZBRect& out, ZBWindow* relativeTo) {
    RECT own{};
    if (!::GetWindowRect(window_, &own)) return 0;
    out = own;
    if (!relativeTo) return 1;
    // Gives the position relative to the other window's top left corner: left 150 against 100
    // becomes 50, the size stays. If the second query fails, other is still zero, so out keeps
    // screen coordinates and the result is 0.
    RECT other{};
    const int ok = ::GetWindowRect(relativeTo->window_, &other);
    out.OffsetRect(-other.left, -other.top);
    return ok;
}

// Both origins are the outer window corners, not the client areas. With this window at x 300 and
// the other at 100, a point at x 10 becomes 210.
int ZBWindow::ClientToWindow(HWND other, ZBPoint* point) {
    RECT own{}, theirs{};
    if (!point || !::GetWindowRect(window_, &own) || !::GetWindowRect(other, &theirs)) return 0;
    point->x += own.left - theirs.left;
    point->y += own.top - theirs.top;
    return 1;
}

int ZBWindow::ScreenToClient(ZBPoint* point) {
    if (!point) return 0;
    POINT p{point->x, point->y};
    if (!::ScreenToClient(window_, &p)) return 0;
    *point = p;
    return 1;
}

int ZBWindow::ClientToScreen(ZBPoint* point) {
    if (!point) return 0;
    POINT p{point->x, point->y};
    if (!::ClientToScreen(window_, &p)) return 0;
    *point = p;
    return 1;
}

int ZBWindow::ClientToScreen(ZBRect* rect) {
    if (!rect) return 0;
    POINT p{rect->left, rect->top};
    if (!::ClientToScreen(window_, &p)) return 0;
    // Only the top left corner is converted; the rectangle is shifted by the difference, so its
    // width and height stay.
    rect->OffsetRect(p.x - rect->left, p.y - rect->top);
    return 1;
}

void ZBWindow::CenterWindow(HWND insertAfter) {
    RECT rc{};
    ::GetWindowRect(window_, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The full-screen metrics describe the primary monitor without the task bar and caption. With
    // 1920 available and a width of 800, x is 560; a wider window gets a negative x.
    const int x = (GetSystemMetrics(SM_CXFULLSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYFULLSCREEN) - h) / 2;
    ::SetWindowPos(window_, insertAfter, x, y, w, h, 0);
}

int ZBWindow::ModifyStyle(DWORD remove, DWORD add) {
    // The frameless windows size themselves: the thick frame is only a flag.
    if (remove == WS_THICKFRAME || add == WS_THICKFRAME) {
        sizable_ = add == WS_THICKFRAME ? 1 : 0;
        return 1;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
    // Removal is applied last, so a bit present in both arguments ends up cleared.
    SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>((style | add) & ~remove));
    return 1;
}

ZBDC* ZBWindow::GetWindowDC() {
    delete windowDC_;
    windowDC_ = nullptr;
    // The caller owns the returned object and gives it back through ReleaseDC, which releases the
    // handle and deletes the wrapper; the pointer is dead afterwards.
    return new ZBDC(::GetWindowDC(window_));
}

int ZBWindow::ReleaseDC(ZBDC* dc) {
    if (!dc) return 0;
    const int r = ::ReleaseDC(window_, dc->GetDC());
    delete dc;
    return r;
}

ZBWindow* ZBWindow::SetParent(ZBWindow* parent) {
    HWND previous = ::SetParent(window_, parent ? parent->window_ : nullptr);
    if (previous != (parent ? parent->window_ : nullptr)) return nullptr;
    parent_ = parent;
    return parent;
}

HFONT ZBWindow::SetFont(HFONT font) {
    if (!font_) return nullptr;
    auto previous = static_cast<HFONT>(font_->GetHandle());
    // Only the stored handle changes: no WM_SETFONT is sent and no repaint is asked for here.
    font_->SetHandle(font);
    return previous;
}

int ZBWindow::InvalidateRect(const ZBRect* rect, BOOL erase) {
    return ::InvalidateRect(window_, rect ? static_cast<const RECT*>(*rect) : nullptr, erase);
}

int ZBWindow::ScrollWindow(int dx, int dy, ZBRect* scroll, ZBRect* clip) {
    // Without a scroll rectangle nothing moves (the system would move the
    // whole client area and the children with it).
    RECT empty{0, 0, 0, 0};
    const RECT* s = scroll ? static_cast<const RECT*>(*scroll) : &empty;
    return ::ScrollWindow(window_, dx, dy, s, clip ? static_cast<const RECT*>(*clip) : nullptr);
}

int ZBWindow::MoveWindow(ZBRect rect, BOOL repaint) {
    // The system call wants a width and height, not the right and bottom edges, hence the
    // conversion.
    return ::MoveWindow(window_, rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

int ZBWindow::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    return ::MoveWindow(window_, x, y, width, height, repaint);
}

int ZBWindow::SetWindowPos(HWND insertAfter, ZBRect& rect, UINT flags) {
    return ::SetWindowPos(window_, insertAfter, rect.left, rect.top, rect.Width(), rect.Height(), flags);
}

int ZBWindow::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(window_, insertAfter, x, y, cx, cy, flags);
}

void ZBWindow::SetIcon(UINT id) { icon_ = LoadIconW(ZBApp::m_hInstance, MAKEINTRESOURCEW(id)); }
// The object keeps this handle and destroys it in its destructor, so the caller must not destroy
// it too.
void ZBWindow::SetIcon(HICON icon) { icon_ = icon; }
// window_ keeps its value here; the destructor's IsWindow test covers a window destroyed this way.
int ZBWindow::DestroyWindow() { return ::DestroyWindow(window_); }

BOOL ZBWindow::IsWindowVisible() const { return ::IsWindowVisible(window_); }
int ZBWindow::GetDlgCtrlID() const { return ::GetDlgCtrlID(window_); }
HWND ZBWindow::SetCapture() { return ::SetCapture(window_); }
HWND ZBWindow::SetFocus() { return ::SetFocus(window_); }
int ZBWindow::Invalidate(BOOL erase) { return ::InvalidateRect(window_, nullptr, erase); }
// With a null proc the ticks arrive as WM_TIMER in WindowProc. Reusing an id replaces the running
// timer.
UINT_PTR ZBWindow::SetTimer(UINT id, UINT elapse, TIMERPROC proc) { return ::SetTimer(window_, id, elapse, proc); }
BOOL ZBWindow::KillTimer(UINT id) { return ::KillTimer(window_, id); }

BOOL ZBWindow::GetClientRect(ZBRect& out) const {
    RECT rc{};
    const BOOL ok = ::GetClientRect(window_, &rc);
    out = rc;
    return ok;
}

LRESULT ZBWindow::SendMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(window_, message, wParam, lParam);
}

BOOL ZBWindow::PostMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(window_, message, wParam, lParam);
}
