/*
 * Runs the lock-time command: a server call must succeed first, then the dialog shows the stored
 * minutes, and an accepted text is parsed and stored. The text travels through m_minutes in both
 * directions. A second dialog merely shows a message the opener has set.
 */
#include "manager/personnel/accounts/LockTimeDlg.h"

#include <cstdio>
#include <iterator>

#include "manager/personnel/accounts/Refusal.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/LockTime.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"

CLoginTimeoutConfigDlg::CLoginTimeoutConfigDlg(CWnd* parent) : CDialog(IDD_LOCK_TIME, parent) {}

BOOL CLoginTimeoutConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_LOCK_TIME);
    SetDlgItemTextW(m_hWnd, IDC_LOCK_MINUTES, m_minutes.c_str());
    return TRUE;
}

void CLoginTimeoutConfigDlg::OnOK() {
    const std::wstring text = acctui::ItemText(m_hWnd, IDC_LOCK_MINUTES);
    // A text such as "0" or "1441" is refused and the dialog stays open; m_minutes keeps its
    // preset until a text passes.
    if (ParseLockMinutes(text) == 0) {
        RefuseWithTip(this, IDC_LOCK_MINUTES, RangeText(this, IDC_LOCK_LABEL, kLockMinutesMin, kLockMinutesMax));
        return;
    }
    m_minutes = text;
    EndDialog(IDOK);
}

CBackupRemindDlg::CBackupRemindDlg(CWnd* parent) : CDialog(IDD_BACKUP_REMIND, parent) {}

BOOL CBackupRemindDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_BACKUP_REMIND);
    SetDlgItemTextW(m_hWnd, IDC_REMIND_TEXT, m_message.c_str());
    SetWindowText(L"KDXManager");
    return TRUE;
}

int RunLockTimeCommand(CWnd* parent, const std::wstring& iniFile) {
    if (!g_pEntranceGuardServer) return 0;
    int duration = 0;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    const int r =
        NQNET_EGServerGetLoginDuration(proxy.HostA().c_str(), proxy.Port(), proxy.Cookie().c_str(), &duration);
    if (r < 0) {
        ReportServerError(r);
        return 0;
    }
    CLoginTimeoutConfigDlg dialog(parent);
    dialog.m_minutes = std::to_wstring(ReadLockMinutes(iniFile));
    if (dialog.DoModal() != IDOK) return 0;
    // OnOK lets only a valid text through, so this is 1 to 1440; "007" gives 7.
    const int minutes = ParseLockMinutes(dialog.m_minutes);
    // The answer 0 covers an unchanged value as well as a failed write.
    return StoreLockMinutes(iniFile, minutes) ? minutes : 0;
}
