/*
 * Hosts the operation log pane in a modal dialog, making it as the dialog opens and stretching it
 * over the client area then and on each later resize.
 */
#include "manager/app/LogManageDlg.h"

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/app/LogManage.h"

CLogManageDlg::CLogManageDlg(CWnd* parent) : CDialog(kTemplateId, parent), pane_(std::make_unique<CLogManage>()) {}

// The pane's window goes with the dialog's.
CLogManageDlg::~CLogManageDlg() = default;

BOOL CLogManageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    // A pane that fails leaves an empty dialog that can still be closed.
    if (!pane_->Create(CLogManage::kTemplateId, this)) {
        WriteLog("The operation log dialog's pane was not made");
        return TRUE;
    }
    CRect client;
    GetClientRect(&client);
    pane_->MoveWindow(0, 0, client.Width(), client.Height());
    pane_->ShowWindow(SW_SHOW);
    return TRUE;
}

LRESULT CLogManageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A size message may precede the pane's window.
    if (message == WM_SIZE && pane_ && pane_->GetSafeHwnd()) pane_->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    return CDialog::WindowProc(message, wParam, lParam);
}
