/*
 * Creates the pane object with the dialog and the pane's window in OnInitDialog, then keeps that
 * window as large as the client area.
 */
#include "manager/deviceadmin/panes/DevConfigDlg.h"

#include "common/CLanguage.h"
#include "log/log.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/DevConfigPane.h"
#include "manager/deviceadmin/panes/PropertyPageFrame.h"

// The dialog passes itself as the pane's holder, so that a cancel command arriving at the pane
// ends this dialog.
CDevConfigDlg::CDevConfigDlg(FrameHost& frame, CWnd* parent)
    : CDialog(kTemplateId, parent),
      pane_(std::make_unique<CDevConfigPane>(frame, std::make_shared<PropertyPageSlot>(frame), this)) {}

// The pane's window (and its settings page's, inside it) goes with the dialog's.
CDevConfigDlg::~CDevConfigDlg() = default;

BOOL CDevConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    CDevConfigPane* pane = pane_.get();
    // Both members must be set before Create, because the pane's OnInitDialog loads its tree from
    // the map and looks at the device to show.
    pane->m_deviceMap = &TheDeviceMap();
    pane->m_deviceToShow = nullptr;
    if (!pane->Create(CDevConfigPane::kTemplateId, this)) {
        WriteLog("The device configuration dialog's pane was not made");
        // Without a pane the dialog still opens, empty.
        return TRUE;
    }
    CRect client;
    GetClientRect(&client);
    pane->MoveWindow(0, 0, client.Width(), client.Height());
    pane->ShowWindow(SW_SHOW);
    // The pane has loaded its tree already; this call also sets the Delete All button by whether
    // the map is empty.
    pane->FillDeviceTree();
    return TRUE;
}

LRESULT CDevConfigDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_SIZE can arrive before the pane has a window.
    if (message == WM_SIZE && pane_ && pane_->GetSafeHwnd()) pane_->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    return CDialog::WindowProc(message, wParam, lParam);
}
