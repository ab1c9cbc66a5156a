/*
 * Lets the logged-in operator replace his own password. Refresh looks up his account id on the
 * server; OnModify checks the three typed passwords locally, sends the change under that id and
 * then asks the frame for a new login. The connection's login data is shared state: the typed
 * current password is compared with it, and it takes over the new password once the server has
 * accepted.
 */
#include "manager/personnel/accounts/AccountConfigDlg.h"

#include "log/log.h"
#include "manager/personnel/accounts/AccountsResource.h"
#include "manager/personnel/accounts/OperatorAccounts.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"

using acctui::Box;
using acctui::Lang;

CAccountConfigDlg::CAccountConfigDlg(CWnd* parent) : InsideDialog(IDD_ACCOUNT_CONFIG, parent) {}

BOOL CAccountConfigDlg::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_ACCOUNT_CONFIG);
    SetWindowText(Lang(467, L"Account modification").c_str());
    Refresh();
    return TRUE;
}

void CAccountConfigDlg::Refresh() {
    if (!g_pEntranceGuardServer) return;
    std::vector<OperatorAccount> accounts;
    const int r = LoadAccounts(*g_pEntranceGuardServer, &accounts);
    if (r < 0) {
        ReportServerError(r);
        // Posted, not sent, because OnInitDialog also calls Refresh: the close is handled only
        // after that call has returned.
        PostMessage(WM_CLOSE);
        return;
    }
    const std::wstring& user = g_pEntranceGuardServer->Server().User;
    // The id is kept for OnModify; when the name is not in the list, the earlier value stays.
    if (const OperatorAccount* own = FindAccount(accounts, user)) ownId_ = own->id;
    SetDlgItemTextW(m_hWnd, IDC_USER_NAME, user.c_str());
}

void CAccountConfigDlg::OnModify() {
    if (!g_pEntranceGuardServer) return;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    const std::wstring current = acctui::ItemText(m_hWnd, IDC_OWN_OLD);
    const std::wstring next = acctui::ItemText(m_hWnd, IDC_OWN_NEW);
    const std::wstring confirm = acctui::ItemText(m_hWnd, IDC_OWN_CONFIRM);
    if (!PasswordChangeAccepted(m_hWnd, CheckPasswordChange(current, proxy.Server().Password, next, confirm), next))
        return;
    // Name and rights go along unchanged, because the payload carries them together with the
    // password.
    const int r = SendAccountChange(proxy, ModifyAccountPayload(ownId_, proxy.Server().User, next, proxy.Rights()));
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // Set only after success, so that after a failed change the next check still compares with the
    // old password.
    proxy.Server().Password = next;
    WriteLog("Own password changed");
    // Emptying the password boxes raises EN_CHANGE, which enables the Modify button, so the button
    // is disabled only afterwards.
    for (int id : {IDC_OWN_OLD, IDC_OWN_NEW, IDC_OWN_CONFIRM}) SetDlgItemTextW(m_hWnd, id, L"");
    Box(m_hWnd, Lang(189, L"Changed successfully."));
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OWN_MODIFY), FALSE);
    // Posted, so this handler finishes before the frame starts the new login.
    if (HWND frame = g_hMainFrameWnd) ::PostMessageW(frame, WM_COMMAND, ID_RELOGIN, 0);
}

BOOL CAccountConfigDlg::PreTranslateMessage(MSG* msg) {
    if (IsEnterOrEscape(msg)) return TRUE;
    return InsideDialog::PreTranslateMessage(msg);
}

LRESULT CAccountConfigDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_OWN_ACCOUNT_CLEAR) {
        // The next operator starts from empty fields; the name comes back
        // with the next showing of the page.
        for (int id : {IDC_USER_NAME, IDC_OWN_OLD, IDC_OWN_NEW, IDC_OWN_CONFIRM}) SetDlgItemTextW(m_hWnd, id, L"");
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OWN_MODIFY), FALSE);
        return 0;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDC_OWN_MODIFY: OnModify(); return 0;
        case IDC_OWN_EXIT: ShowWindow(SW_HIDE); return 0;
        case IDC_OWN_OLD:
        case IDC_OWN_NEW:
            if (HIWORD(wParam) == EN_CHANGE) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OWN_MODIFY), TRUE);
            break;
        // Swallowed here, so the base class never sees these commands and cannot end the pane on
        // them.
        case IDOK:
        case IDCANCEL: return 0;
        default: break;
        }
    }
    return InsideDialog::WindowProc(message, wParam, lParam);
}
