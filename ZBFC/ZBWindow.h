#pragma once
// The base of every library window. One static window procedure (WndProc)
// finds the object in the window's user data and hands each message to its
// virtual WindowProc; an answer of exactly 1 means handled (the procedure
// then returns 0), any other answer lets the message go on to the replaced
// procedure (SubClassWindow) or DefWindowProcW.
//
// The member order and the first five virtual operations are the client's
// interface: classes of the client derive from library controls.
//
// Lifetime: the window keeps its handle value after its parent destroyed it.
// Destroying an object whose window still exists first detaches the object
// from the window (no message of that destruction reaches the object), then
// destroys the window. Only one of two member-wise copies may be destroyed.
// Single-threaded: every object is used on the thread that made its window.
#include "ZBFC/ZBDC.h"
#include "ZBFC/ZBMessages.h"
#include "ZBFC/ZBString.h"
#include "ZBFC/ZBTypes.h"
#include "platform/ui/winuser.h"

// Kept as a name only: there is no message table.
class ZBMessageMap {};

class ZBWindow : public ZBMessageMap {
public:
    ZBWindow();
    ZBWindow(const ZBWindow&) = default;
    ZBWindow& operator=(const ZBWindow&) = default;
    virtual ~ZBWindow();
    virtual int Show(int nCmdShow);
    virtual BOOL Create(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL SubClassWindow(HWND hwnd);

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND SetNotifyMsgWindow(HWND hwnd);

    int GetWindowTextW(ZBString& out, int maxCount);
    int GetWindowTextW(wchar_t* buffer);  // at most 8 characters and the NUL
    int SetWindowTextW(wchar_t* text);    // also invalidates with erasing
    int SetWindowTextW(ZBString& text);
    int GetWindowRect(ZBRect& out, ZBWindow* relativeTo);
    int ClientToWindow(HWND other, ZBPoint* point);
    int ScreenToClient(ZBPoint* point);
    int ClientToScreen(ZBPoint* point);
    int ClientToScreen(ZBRect* rect);
    void CenterWindow(HWND insertAfter);
    int ModifyStyle(DWORD remove, DWORD add);
    ZBDC* GetWindowDC();
    int ReleaseDC(ZBDC* dc);
    ZBWindow* SetParent(ZBWindow* parent);
    HFONT SetFont(HFONT font);
    int InvalidateRect(const ZBRect* rect, BOOL erase);
    int ScrollWindow(int dx, int dy, ZBRect* scroll, ZBRect* clip);
    int MoveWindow(ZBRect rect, BOOL repaint);
    int MoveWindow(int x, int y, int width, int height, BOOL repaint);
    int SetWindowPos(HWND insertAfter, ZBRect& rect, UINT flags);
    int SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    void SetIcon(UINT id);
    void SetIcon(HICON icon);
    int DestroyWindow();

    HWND GetHwnd() const { return window_; }
    void SetHwnd(HWND hwnd) { window_ = hwnd; }
    ZBFont* GetFont() const { return font_; }
    BOOL IsWindowVisible() const;
    int GetDlgCtrlID() const;
    HWND SetCapture();
    HWND SetFocus();
    int Invalidate(BOOL erase);
    UINT_PTR SetTimer(UINT id, UINT elapse, TIMERPROC proc);
    BOOL KillTimer(UINT id);
    BOOL GetClientRect(ZBRect& out) const;
    LRESULT SendMessageW(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL PostMessageW(UINT message, WPARAM wParam, LPARAM lParam);
    void SetBorderWidth(int width) { borderWidth_ = width; }
    void ShowShadow(BOOL show) { shadow_ = show; }

protected:
    // Takes `hwnd` over for `object`: the handle, the user data and `proc` as
    // the window procedure (the replaced one is kept, unless it was `proc`).
    static void Attach(ZBWindow* object, HWND hwnd, WNDPROC proc);
    // The procedure of controls a dialog wraps: the object's WindowProc first
    // (1 answers 0), then the replaced procedure or DefWindowProcW.
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    int NotifyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Asks for WM_MOUSELEAVE (TrackMouseEvent) with the given hover time.
    void TrackLeave(DWORD hoverMs);
    // TrackLeave once while the pointer stays: true on the move that brought
    // it in (tracking set; the WM_MOUSELEAVE handler clears it).
    bool TrackLeaveOnEntry(int& tracking, DWORD hoverMs) {
        if (tracking) return false;
        TrackLeave(hoverMs);
        tracking = 1;
        return true;
    }

    HWND window_;
    WNDPROC replacedProc_;
    ZBWindow* parent_;
    ZBFont* font_;
    ZBDC* windowDC_;
    HICON icon_;
    int tracking_;
    int sizable_;
    int active_;
    HWND notifyWindow_;
    int shadow_;
    int redraw_;
    int borderWidth_;
};
