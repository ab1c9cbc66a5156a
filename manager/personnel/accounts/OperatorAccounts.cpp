/*
 * Builds the requests for operator accounts, reads the server's account list and holds the rules a
 * change must pass before it is sent. Loading parses the reply into rows, which the lookups, the
 * name check and the button choice then work on. A change is first turned into JSON text and then
 * sent in a separate step. Sending updates no loaded list, so a caller sees the change only after
 * loading again.
 */
#include "manager/personnel/accounts/OperatorAccounts.h"

#include <memory>

#include "common/json/ZBJson.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/codepage.h"

namespace {

// Requests carry narrow text, so the byte limits and the account lookup work on this form too.
std::string Ansi(const std::wstring& text) { return kdx::ToNarrow(text); }

// The reply's "data" object, parsed into holder; false without one.
bool ParseReplyData(const char* reply, int replyLen, ZBJson& holder) {
    if (!reply || replyLen <= 0) return false;
    ZBJson envelope(false);
    if (!envelope.parse(reply, static_cast<size_t>(replyLen))) return false;
    const char* data = envelope.getString("data", nullptr);
    // The "data" member is a string that itself holds JSON text, which is why a second parse is
    // needed after that of the envelope.
    return data && holder.parse(data);
}

std::string ChangePayload(const char* oper, uint32_t id, const std::wstring& userName, const std::wstring& password,
                          int32_t rights) {
    ZBJson json;
    json.addNumber("id", static_cast<int>(id));
    json.addNumber("right", rights);
    json.addString("user_name", Ansi(userName));
    json.addString("password", Ansi(password));
    json.addString("oper", oper);
    return json.writeBuffer();
}

}  // namespace

std::vector<OperatorAccount> ParseUsersReply(const char* reply, int replyLen) {
    std::vector<OperatorAccount> accounts;
    ZBJson data(false);
    if (!ParseReplyData(reply, replyLen, data)) return accounts;
    auto* list = dynamic_cast<ZBJsonArray*>(data.getArray("list"));
    if (!list) return accounts;
    int total = data.getNumber("total", 0);
    // The reply's own count drives the loop, so it is capped; a missing or negative total gives no
    // rows.
    if (total > kMaxAccountRows) total = kMaxAccountRows;
    for (int i = 0; i < total; ++i) {
        ZBJson* item = list->getItem(static_cast<unsigned>(i));
        if (!item) continue;
        OperatorAccount a;
        a.id = static_cast<uint32_t>(item->getNumber("id", 0));
        a.right = item->getNumber("right", RIGHT_ALL);
        a.userName = kdx::ToWide(item->getString("user_name", ""));
        // A name of 65 or more characters is emptied, but its row stays in the list with id and
        // rights.
        if (a.userName.size() >= 65) a.userName.clear();
        accounts.push_back(std::move(a));
    }
    return accounts;
}

// Compares the narrow forms of both names. The result points into accounts, so it is valid only
// while that vector lives unchanged.
const OperatorAccount* FindAccount(const std::vector<OperatorAccount>& accounts, const std::wstring& userName) {
    const std::string wanted = Ansi(userName);
    for (const OperatorAccount& a : accounts)
        if (Ansi(a.userName) == wanted) return &a;
    return nullptr;
}

const OperatorAccount* FindMasterAccount(const std::vector<OperatorAccount>& accounts) {
    for (const OperatorAccount& a : accounts)
        if (a.right == RIGHT_ALL) return &a;
    return nullptr;
}

std::string AddAccountPayload(const std::wstring& userName, const std::wstring& password, int32_t rights) {
    // A new account is sent with id 0, in the same shape as a modification.
    return ChangePayload("add", 0, userName, password, rights);
}

std::string ModifyAccountPayload(uint32_t id, const std::wstring& userName, const std::wstring& password,
                                 int32_t rights) {
    return ChangePayload("modify", id, userName, password, rights);
}

std::string DeleteAccountPayload(uint32_t id) {
    ZBJson json;
    json.addNumber("id", static_cast<int>(id));
    json.addString("oper", "delete");
    return json.writeBuffer();
}

AccountNameCheck CheckAccountName(const std::wstring& trimmedName, const std::vector<OperatorAccount>& rows,
                                  int editedRow) {
    if (trimmedName.empty()) return AccountNameCheck::kEmpty;
    // The limit counts bytes, not characters: 20 characters of two bytes each count as 40.
    if (Ansi(trimmedName).size() > kAccountNameMaxBytes) return AccountNameCheck::kTooLong;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The edited row may keep its own name; a negative editedRow matches no index, so every
        // row is compared.
        if (static_cast<int>(i) == editedRow) continue;
        if (rows[i].userName == trimmedName) return AccountNameCheck::kTaken;
    }
    return AccountNameCheck::kOk;
}

// The first failed test decides the answer, so a wrong current password is reported before
// anything about the new one.
PasswordChangeCheck CheckPasswordChange(const std::wstring& typedCurrent, const std::wstring& loginPassword,
                                        const std::wstring& newPassword, const std::wstring& confirmation) {
    if (typedCurrent != loginPassword) return PasswordChangeCheck::kWrongCurrent;
    if (!PasswordPassesRule(newPassword.c_str())) return PasswordChangeCheck::kRule;
    if (newPassword != confirmation) return PasswordChangeCheck::kMismatch;
    // The server stores at most 63 bytes; a longer text is refused, not cut,
    // so the password the operator typed is the one that logs in.
    if (Ansi(newPassword).size() > kOwnPasswordMaxBytes) return PasswordChangeCheck::kTooLong;
    return PasswordChangeCheck::kOk;
}

bool PasswordChangeAccepted(HWND owner, PasswordChangeCheck check, const std::wstring& newPassword) {
    using acctui::Box;
    using acctui::Lang;
    switch (check) {
    case PasswordChangeCheck::kWrongCurrent: Box(owner, Lang(468, L"The old password is wrong.")); return false;
    case PasswordChangeCheck::kRule: CheckPasswordRule(newPassword.c_str()); return false;  // shows its own message
    case PasswordChangeCheck::kMismatch: Box(owner, Lang(469, L"The confirmation does not match.")); return false;
    case PasswordChangeCheck::kTooLong:
        Box(owner,
            acctui::TooLongText(acctui::Public(100112, L"New password"), static_cast<int>(kOwnPasswordMaxBytes)));
        return false;
    case PasswordChangeCheck::kOk: break;
    }
    return true;
}

AccountButtons ButtonsForRow(int32_t loggedRights, const std::wstring& loggedUser, const OperatorAccount& row) {
    AccountButtons b;
    if (loggedRights == RIGHT_ALL) {
        b.add = b.modify = true;
        // An account with every right cannot be removed here, not even by another operator with
        // every right.
        b.remove = row.right != RIGHT_ALL;
    } else {
        // Other operators may modify just their own row.
        b.modify = row.userName == loggedUser;
    }
    return b;
}

int LoadAccounts(CEntranceGuardServer& proxy, std::vector<OperatorAccount>* accounts) {
    accounts->clear();
    char* reply = nullptr;
    int length = 0;
    const int rc = proxy.SendCommand(kCmdGetUsers, "", &reply, &length);
    // Takes ownership before the return code is tested, so the reply is freed on the early return
    // too.
    std::unique_ptr<char[]> owned(reply);
    if (rc < 0) return rc;
    *accounts = ParseUsersReply(reply, length);
    // 0 tells only that the call succeeded; an unreadable reply also ends here, with an empty
    // list.
    return 0;
}

int SendAccountChange(CEntranceGuardServer& proxy, const std::string& payload) {
    char* reply = nullptr;
    int length = 0;
    const int rc = proxy.SendCommand(kCmdManageUsers, payload.c_str(), &reply, &length);
    delete[] reply;
    // Positive codes become 0, so callers need to test only for a negative value; the reply's
    // content is not read.
    return rc < 0 ? rc : 0;
}
