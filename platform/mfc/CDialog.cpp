#include "platform/mfc/CDialog.h"

BOOL CDialog::CreateWindowOnly() {
    ended_ = false;
    HWND parent = parent_ ? parent_->GetSafeHwnd() : nullptr;
    if (!CreateEx(0, L"", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, 0, 0, parent)) return FALSE;
    OnInitDialog();
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    templateId_ = templateId;
    parent_ = parent;
    modal_ = false;
    return CreateWindowOnly();
}

INT_PTR CDialog::DoModal() {
    modal_ = true;
    if (!CreateWindowOnly()) return -1;
    if (!ended_ && m_hWnd) ShowWindow(SW_SHOW);
    MSG msg;
    while (!ended_ && m_hWnd) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit request ends the dialog and stays for the outer loop.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            if (!ended_) result_ = kIdCancel;
            break;
        }
        DispatchMessageW(&msg);
    }
    if (m_hWnd) DestroyWindow();
    modal_ = false;
    return result_;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    if (modal_) {
        ended_ = true;
        if (m_hWnd) ShowWindow(SW_HIDE);
    } else if (m_hWnd) {
        ShowWindow(SW_HIDE);
    }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam == 0) {
        // Commands of the dialog's own OK and Cancel keys.
        if (OnCommand(wParam, lParam)) return 0;
        switch (LOWORD(wParam)) {
        case kIdOk: OnOK(); return 0;
        case kIdCancel: OnCancel(); return 0;
        default: break;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
