#pragma once
// The operator accounts as the client manages them: the list the server
// answers to command 34, the payloads of command 35 (add, modify, delete),
// the editor's checks, the rights tree and the buttons of the account pane,
// and the own-password change. (The forced change of the factory password is
// the shell's CAdminPasswordDlg.)
//
// Passwords: the server keeps verifiers only and lists every account with an
// empty "password". A modify with an empty password keeps the stored one, so
// the client sends a password only when the operator typed a new one; the
// proxy's link is TLS, and no password is logged or kept in a list.
//
// Texts cross to the server in the ANSI code page. Stateless; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/UserUnit.h"
#include "platform/base/wintypes.h"

class CEntranceGuardServer;

inline constexpr int kCmdGetUsers = 34;
inline constexpr int kCmdManageUsers = 35;
// The most rows read from one list reply; the server has far fewer.
inline constexpr int kMaxAccountRows = 1024;
// The longest account name and password in bytes of the ANSI code page.
inline constexpr size_t kAccountNameMaxBytes = 31;
inline constexpr size_t kAccountPasswordMaxBytes = 31;
inline constexpr size_t kOwnPasswordMaxBytes = 63;

struct OperatorAccount {
    uint32_t id = 0;
    std::wstring userName;  // empty when it would need 65 or more characters
    int32_t right = RIGHT_ALL;
};

// The five check boxes of the rights tree, in tree order, with the language
// text (program 1, page 0) each one shows.
struct RightsTreeItem {
    int bit;
    int text;
};
inline constexpr RightsTreeItem kRightsTree[5] = {
    {RIGHT_PERSONNEL, 452}, {RIGHT_DEVICES, 228}, {RIGHT_VIDEO, 153}, {RIGHT_LOGS, 222}, {RIGHT_ATTENDANCE, 453}};
// The text of the rights column: 212 super administrator, 213 ordinary user.
inline int RightsLabelText(int32_t rights) { return rights == RIGHT_ALL ? 212 : 213; }
// Whether the tree item of bit is ticked for rights (-1 ticks every item).
inline bool RightTicked(int32_t rights, int bit) { return rights == RIGHT_ALL || (rights & bit) != 0; }
// The rights a new account starts with.
inline constexpr int32_t kNewAccountRights = RIGHT_VIDEO;

// ---- replies and payloads -------------------------------------------------------------------

// The accounts of a command 34 reply (the envelope, its "data" text holding
// "total" and "list"): items 0 .. total-1 that exist, at most kMaxAccountRows.
// A reply that does not parse gives none.
std::vector<OperatorAccount> ParseUsersReply(const char* reply, int replyLen);
// The account whose name equals userName (ANSI bytes), or null.
const OperatorAccount* FindAccount(const std::vector<OperatorAccount>& accounts, const std::wstring& userName);
// The first account with every right, or null.
const OperatorAccount* FindMasterAccount(const std::vector<OperatorAccount>& accounts);

std::string AddAccountPayload(const std::wstring& userName, const std::wstring& password, int32_t rights);
// An empty password keeps the stored one.
std::string ModifyAccountPayload(uint32_t id, const std::wstring& userName, const std::wstring& password,
                                 int32_t rights);
std::string DeleteAccountPayload(uint32_t id);

// ---- checks ---------------------------------------------------------------------------------

enum class AccountNameCheck { kOk, kEmpty, kTooLong, kTaken };
// The trimmed name against the editor's rules; editedRow is the row being
// modified (skipped in the duplicate check), -1 when adding.
AccountNameCheck CheckAccountName(const std::wstring& trimmedName, const std::vector<OperatorAccount>& rows,
                                  int editedRow);
// The rights a modify sends: a super administrator keeps -1 whatever the tree shows.
inline int32_t RightsToSend(int32_t editedRights, int32_t tickedRights) {
    return editedRights == RIGHT_ALL ? RIGHT_ALL : tickedRights;
}

enum class PasswordChangeCheck { kOk, kWrongCurrent, kRule, kMismatch, kTooLong };
// The own-password page and the forced administrator change: the current
// password typed must be the login's, the new one pass the password rule and
// fit kOwnPasswordMaxBytes, the confirmation match.
PasswordChangeCheck CheckPasswordChange(const std::wstring& typedCurrent, const std::wstring& loginPassword,
                                        const std::wstring& newPassword, const std::wstring& confirmation);
// Says why a check failed in a message box over owner (the rule's own
// message for kRule); true for kOk, when nothing is shown.
bool PasswordChangeAccepted(HWND owner, PasswordChangeCheck check, const std::wstring& newPassword);

// What the account pane enables for the selected row.
struct AccountButtons {
    bool add = false, modify = false, remove = false;
    bool treeEnabled = false;  // the pane's tree only ever displays
};
AccountButtons ButtonsForRow(int32_t loggedRights, const std::wstring& loggedUser, const OperatorAccount& row);

// ---- server calls ---------------------------------------------------------------------------

// Command 34 into accounts; 0 or the proxy's negative code.
int LoadAccounts(CEntranceGuardServer& proxy, std::vector<OperatorAccount>* accounts);
// Command 35 with payload; 0 (a reply is not read further) or the negative code.
int SendAccountChange(CEntranceGuardServer& proxy, const std::string& payload);
