#pragma once
// A modal view of the schedule pages whose one window-library control fills
// the dialog and follows its size (the card validity weekly view's time
// table, the report schedule detail's describe table). UI thread only.
#include "manager/schedules/PageKit.h"

namespace attendance {

class FilledView : public PageEditor {
public:
    using PageEditor::PageEditor;

protected:
    // Makes control over the whole client area; false when it was not made.
    template <class Control>
    bool Fill(Control& control) {
        CRect client;
        GetClientRect(&client);
        if (!control.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(0, 0, client.Width(), client.Height()),
                            m_hWnd))
            return false;
        filled_ = control.GetHwnd();
        return true;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE && filled_) ::MoveWindow(filled_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        if (message == WM_DESTROY) filled_ = nullptr;
        return PageEditor::WindowProc(message, wParam, lParam);
    }

private:
    HWND filled_ = nullptr;
};

}  // namespace attendance
