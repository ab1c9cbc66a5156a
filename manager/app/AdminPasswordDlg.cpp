/*
 * Takes a new password from the operator and carries the change through in one pass of OnOK: check
 * the fields, send the request, judge the reply, update the client's own copies, log in again. The
 * order matters, because the copies in the proxy and in the remember-me file may change only after
 * the server answered "ok". Every failure up to that answer returns without EndDialog, so the
 * dialog stays open for another try. A failure after it closes the dialog with IDCANCEL, which
 * sends the start-up loop back to the login dialog.
 */
#include "manager/app/AdminPasswordDlg.h"

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/personnel/accounts/OperatorAccounts.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "server/protocol/CommandTable.h"

BOOL CAdminPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // OnOK reads this field back and hands it to the check together with current_, so the text
    // shown here is compared as the operator left it.
    SetDlgItemText(IDC_ADMIN_CURRENT, current_.c_str());
    return TRUE;
}

void CAdminPasswordDlg::OnOK() {
    using acctui::Box;
    if (!g_pEntranceGuardServer) return;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    const std::wstring current = acctui::ItemText(m_hWnd, IDC_ADMIN_CURRENT);
    const std::wstring next = acctui::ItemText(m_hWnd, IDC_ADMIN_NEW);
    const std::wstring confirm = acctui::ItemText(m_hWnd, IDC_ADMIN_CONFIRM);
    if (!PasswordChangeAccepted(m_hWnd, CheckPasswordChange(current, current_, next, confirm), next)) return;
    // The session of the factory password may list no accounts: the login
    // answered the account's own id, and the change names that account with
    // its own name and rights.
    const std::wstring user = proxy.Server().User;
    const std::string userA = kdx::ToNarrow(user);
    // The id is sent as a uint32_t, so a negative one must stop here: -1 would become 4294967295
    // and name some other account.
    if (proxy.AccountId() <= 0) {
        WriteLog("The login of \"%s\" named no account id: the password cannot be changed", userA.c_str());
        Box(m_hWnd, PublicStringOr(100032, L"The server refused the request."));
        return;
    }
    const std::string payload =
        ModifyAccountPayload(static_cast<uint32_t>(proxy.AccountId()), user, next, proxy.Rights());
    char* reply = nullptr;
    int length = 0;
    // The reply buffer belongs to this method once the call returns. It is parsed and freed before
    // r is looked at, so the error return below leaks nothing; delete[] on a null reply does
    // nothing.
    const int r = proxy.SendCommand(CMD_MANAGE_USERS, payload.c_str(), &reply, &length);
    ZBJson answer(false);
    if (reply) answer.parse(reply, static_cast<size_t>(length));
    delete[] reply;
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // With no reply, or one without "res", the default "" is compared, so anything but an explicit
    // "ok" counts as a refusal.
    if (std::string(answer.getString("res", "")) != "ok") {
        WriteLog("The password change of \"%s\" was refused: %s", userA.c_str(), answer.getString("res", ""));
        Box(m_hWnd, PublicStringOr(100032, L"The server refused the request."));
        return;
    }
    WriteLog("The password of \"%s\" was changed", userA.c_str());
    proxy.Server().Password = next;
    RememberMeValues remembered = ReadRememberMe(ClientConfigPath(), ClientKeyPath());
    // The remembered login is rewritten only if it is switched on and belongs to this account;
    // otherwise another user's entry would get this password. A failed write is only logged, since
    // the server has already made the change.
    if (remembered.rememberMe == 1 && remembered.user == user) {
        remembered.password = next;
        if (!WriteRememberMe(ClientConfigPath(), ClientKeyPath(), remembered))
            WriteLog("The new password could not be remembered");
    }
    // The change ended the factory session: the operator goes on in a new
    // session of the new password, with its events.
    std::string res;
    // A session still marked for a password change counts as failed too: IDOK ends the start-up
    // loop, so it must stand for a session the main window can use.
    if (proxy.Login(userA, kdx::ToNarrow(next), res) != 1 || proxy.PasswordChangeRequired()) {
        WriteLog("The login with the new password failed (%s): back to the login dialog", res.c_str());
        Box(m_hWnd, PublicStringOr(100052, L"The session is no longer valid. Please log in again."));
        EndDialog(IDCANCEL);
        return;
    }
    proxy.StartEventSubscription();
    EndDialog(IDOK);
}

INT_PTR RunAdminPasswordDialog(const std::wstring& currentPassword) {
    CAdminPasswordDlg dlg(currentPassword);
    return dlg.DoModal();
}
