#pragma once
// CSubclassWnd: a hook on another window's procedure that needs no window
// object of the framework. Several hooks chain on one window: the newest
// sees each message first and passes it on (WindowProc's default) to the
// next, the last to the window's own procedure. WM_NCDESTROY unhooks them all.
//
// UI thread only: a window's hooks run on the window's thread.
#include "platform/mfc/CObject.h"
#include "platform/ui/winuser.h"

class CSubclassWnd : public CObject {
public:
    CSubclassWnd() = default;
    ~CSubclassWnd() override;
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;

    // With a window: this hook becomes the head of its chain (the first
    // replaces the window's procedure). With null: leaves its chain (the
    // last puts the window's procedure back). Always TRUE.
    BOOL HookWindow(HWND window);
    HWND GetHookedWindow() const { return window_; }
    bool IsHooked() const { return window_ != nullptr; }

    // The default passes the message on along the chain.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    WNDPROC oldProc_ = nullptr;
    CSubclassWnd* next_ = nullptr;
};
