/*
 * Runs the modal card prompt: opening it clears the last number and starts a keyboard hook whose
 * callback stores and displays each number the reader ends. A new card replaces the one before it.
 */
#include "manager/personnel/CaptureCardNum.h"

#include "common/CLanguage.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/shell/ServerErrors.h"

CCaptureCardNum::CCaptureCardNum(CWnd* parent) : CDialog(IDD_CAPTURE_CARD, parent) {}

BOOL CCaptureCardNum::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowTextW(m_hWnd, PublicStringOr(100098, L"Read card").c_str());
    SetDlgItemTextW(m_hWnd, IDOK, PublicStringOr(100075, L"OK").c_str());
    m_captured.clear();
    hook_ = std::make_unique<CardCaptureHook>([this](const std::wstring& number) {
        m_captured = number;
        SetDlgItemTextW(m_hWnd, IDC_CAPTURE_CARD_TEXT, number.c_str());
    });
    if (afterInit) afterInit(*this);
    return TRUE;
}

// The hook lets the first press of Enter through and acts on its release, so the press is
// swallowed here.
BOOL CCaptureCardNum::PreTranslateMessage(MSG* msg) {
    // The reader's Enter ends a number, not the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CCaptureCardNum::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The callback writes to a control of this dialog, so the hook goes before the window does.
    if (message == WM_DESTROY) hook_.reset();
    return CDialog::WindowProc(message, wParam, lParam);
}
