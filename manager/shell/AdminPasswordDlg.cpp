/*
 * Lets the logged-in operator set a new password on the server through a modal dialog. OnOK
 * compares the two entries, applies the shared password rule, looks up the operator's account id
 * with one server command and sends the change with a second. Both commands go through the proxy
 * in g_pEntranceGuardServer, which must hold the operator's session. The dialog ends with IDOK
 * only after the server has answered "ok"; each failure leaves it open for another try.
 */
#include "manager/shell/AdminPasswordDlg.h"

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"
#include "server/protocol/CommandTable.h"

namespace {
// The id of the logged-in operator from the account list; -1 when the server
// does not list it.
int OwnAccountId(CEntranceGuardServer& proxy, const std::string& user) {
    char* reply = nullptr;
    int length = 0;
    if (proxy.SendCommand(CMD_GET_USERS, "", &reply, &length) < 0) return -1;
    ZBJson json(false);
    if (reply) json.parse(reply, static_cast<size_t>(length));
    delete[] reply;
    ZBJson data(false);
    // The reply carries its data as JSON text inside a string, so it takes a second parse to reach
    // the list.
    if (!data.parse(json.getString("data", ""))) return -1;
    auto* list = static_cast<ZBJsonArray*>(data.getArray("list"));
    for (int i = 0; list && i < list->getSize(); ++i) {
        ZBJson* item = list->getItem(static_cast<unsigned>(i));
        if (item && user == item->getString("user_name", "")) return item->getNumber("id", -1);
    }
    return -1;
}
}  // namespace

BOOL CAdminPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ADMIN_CURRENT, current_.c_str());
    return TRUE;
}

// The base class's OnOK is not called, since it would close the dialog before the server has
// answered.
void CAdminPasswordDlg::OnOK() {
    wchar_t next[128] = {}, confirm[128] = {};
    GetDlgItemTextW(m_hWnd, IDC_ADMIN_NEW, next, 128);
    GetDlgItemTextW(m_hWnd, IDC_ADMIN_CONFIRM, confirm, 128);
    if (std::wstring(next) != confirm) {
        MessageBoxW(m_hWnd, PublicStringOr(100115, L"The two new passwords differ.").c_str(), L"KDXManager", MB_OK);
        return;
    }
    if (!CheckPasswordRule(next) || !g_pEntranceGuardServer) return;
    CEntranceGuardServer& proxy = *g_pEntranceGuardServer;
    const std::string user = kdx::ToNarrow(proxy.Server().User);
    const int id = OwnAccountId(proxy, user);
    ZBJson data(true);
    data.addString("oper", "modify");
    data.addNumber("id", id);
    data.addString("user_name", user);
    // The rights go along as they stand, so the request asks for no change of them.
    data.addNumber("right", proxy.Rights());
    data.addString("password", kdx::ToNarrow(next));
    char* reply = nullptr;
    int length = 0;
    const int r = proxy.SendCommand(CMD_MANAGE_USERS, data.writeBuffer(), &reply, &length);
    ZBJson answer(false);
    if (reply) answer.parse(reply, static_cast<size_t>(length));
    delete[] reply;
    if (r < 0) {
        ReportServerError(r);
        return;
    }
    // A reply without "res" reads as an empty text and so counts as refused.
    if (id < 0 || std::string(answer.getString("res", "")) != "ok") {
        WriteLog("The password change of \"%s\" was refused", user.c_str());
        MessageBoxW(m_hWnd, PublicStringOr(100032, L"The server refused the request.").c_str(), L"KDXManager", MB_OK);
        return;
    }
    WriteLog("The password of \"%s\" was changed", user.c_str());
    EndDialog(IDOK);
}

INT_PTR RunAdminPasswordDialog(const std::wstring& currentPassword) {
    CAdminPasswordDlg dlg(currentPassword);
    return dlg.DoModal();
}
