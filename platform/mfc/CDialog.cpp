#include "platform/mfc/CDialog.h"

#include "platform/res/winres.h"

namespace {
// Pixels of dialog units: the base units of the template's font at 96 dots
// per inch (a character cell of about half its height by its height); the
// system font's 6 x 13 without one.
SIZE DialogPixels(const kdx::res::DialogTemplate& t) {
    int baseX = 6, baseY = 13;
    if (t.fontFace && t.pointSize) {
        baseY = (t.pointSize * 96 + 36) / 72;
        baseX = baseY / 2;
    }
    return SIZE{t.cx * baseX / 4, t.cy * baseY / 8};
}
}  // namespace

BOOL CDialog::CreateWindowOnly() {
    ended_ = false;
    HWND parent = parent_ ? parent_->GetSafeHwnd() : nullptr;
    const kdx::res::DialogTemplate* t = kdx::res::FindDialog(nullptr, MAKEINTRESOURCEW(templateId_));
    DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0;
    SIZE client{0, 0};
    const wchar_t* caption = L"";
    if (t) {
        // Shown after OnInitDialog, as a dialog box is.
        style = t->style & ~WS_VISIBLE;
        exStyle = t->exStyle;
        client = DialogPixels(*t);
        if (t->caption) caption = t->caption;
    }
    if (!CreateEx(exStyle, caption, style, 0, 0, client.cx, client.cy, parent)) return FALSE;
    if (t) {
        // The template gives the client area; the frame comes on top of it.
        RECT win{}, inner{};
        ::GetWindowRect(m_hWnd, &win);
        ::GetClientRect(m_hWnd, &inner);
        const int w = client.cx + (win.right - win.left) - inner.right;
        const int h = client.cy + (win.bottom - win.top) - inner.bottom;
        ::MoveWindow(m_hWnd, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2, w,
                     h, FALSE);
    }
    OnInitDialog();
    if (t && (t->style & WS_VISIBLE) && m_hWnd) ShowWindow(SW_SHOW);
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
