#pragma once
// Operator accounts (tbUser) and the server side of the challenge login.
//
// tbUser keeps, per account, a login verifier in fdVerifier (see
// common/crypto/scram.h); the Password column stays in the table for older
// readers but is always empty. Names compare exactly (byte for byte) for the
// duplicate check, the login and the session list alike. A name of more than
// 31 characters or a password of more than 63 is refused, never shortened or
// emptied.
#include <cstdint>
#include <string>

#include <vector>

#include "common/records/UserUnit.h"
#include "server/db/AdoDatabase.h"

namespace kdx::tables {
// Whether an operator with callerRights may give an account targetRights:
// only the master operator makes masters, and nobody grants a right he lacks.
bool MayGrant(int callerRights, int targetRights);
}  // namespace kdx::tables

// Start-up: one session entry per account.
void LoadOperatorSessions(CAdoDatabase& db = SystemDataDb);

// One-time conversion of an older tbUser: adds fdVerifier when missing and
// replaces every stored plain password by its verifier, in one transaction;
// afterwards no plain value is left. Safe to run at every start.
BOOL UpgradeOperatorPasswords(CAdoDatabase& db = SystemDataDb);

// Step 1 of the login, for the reply: the account's salt (base64) and
// iteration count. An unknown name gets a salt of its own made from the
// install's secret and the name (the same on every request and after a
// restart) and the iteration count of an account chosen by a keyed number of
// the name, so that step 1 does not tell which names exist; false then.
bool GetLoginSalt(const std::string& user, std::string* saltB64, uint32_t* iterations, CAdoDatabase& db = SystemDataDb);

// Step 2: the client proof (64 lowercase hex digits) against the account's
// verifier and the challenges the source address peer (IPv4, host order) was
// given for the name (LoginChallenges), one of which only an accepted proof
// uses up. An unknown name is checked alike against a verifier that no proof
// meets. An empty proof is refused before anything is looked up.
enum class LoginOutcome { kAccepted, kInvalidUser, kInvalidPin };
struct LoginCheck {
    LoginOutcome outcome = LoginOutcome::kInvalidUser;
    int id = -1;                      // the account's row when accepted
    int rights = 0;                   // the account's rights when accepted
    bool mustChangePassword = false;  // accepted with the factory password
};
LoginCheck CheckOperatorProof(const std::string& user, const std::string& proof, uint32_t peer,
                              CAdoDatabase& db = SystemDataDb);

// Fills at most capacity records from index count on; Password stays zero.
// 1 when every row fitted, 0 when the query failed, the table is empty or
// rows were left out for want of room.
int LoadUserRecords(USER_UNIT* records, uint32_t capacity, uint32_t& count, CAdoDatabase& db = SystemDataDb);

// The data callback's account writes. Passwords are as typed (the verifier
// is made over their ANSI code-page bytes). UpdateUser with an empty
// password keeps the stored verifier. 0 for a duplicate name, an over-long
// name or password, a missing row, a failed statement, or (UpdateUser) the
// last account with every right losing some.
int AddUser(const std::wstring& name, const std::wstring& password, int rights, CAdoDatabase& db = SystemDataDb);
int UpdateUser(uint32_t id, const std::wstring& name, const std::wstring& password, int rights,
               CAdoDatabase& db = SystemDataDb);

// ---- for the account commands' JSON (server/protocol/TableJson.h) only ----

struct AccountChange;
// Whether a change is the session user's change of his own password and
// nothing else (his id, his name, his rights, a new password): the one
// command a session of the factory password may run.
bool IsOwnPasswordChange(const AccountChange& change, const std::string& sessionUser, CAdoDatabase& db = SystemDataDb);

// One account as lists show it: no password; a name of more than 31
// characters is given as the empty name.
struct OperatorAccount {
    int64_t id = 0;
    std::string name;  // ANSI code page
    int rights = 0;
};
// Every account in id order; false when the query failed.
bool ListOperatorAccounts(std::vector<OperatorAccount>* accounts, CAdoDatabase& db = SystemDataDb);

// One change of the account management: "add", "modify" or "delete", or,
// for an import, add or modify by name. Texts in the ANSI code page.
struct AccountChange {
    std::string oper;
    int64_t id = -1;
    int rights = 0;
    bool import = false;  // by name; a password that is a verifier text is stored as it is
    bool all = false;     // "delete" with id 0 removes every ordinary account only with this
    std::string userName;
    std::string password;
};
// Why a change was not made.
enum class AccountRefusal {
    kNone,
    kNoRight,     // the caller may not manage accounts, or not this one, or not grant these rights
    kLastMaster,  // it would delete or demote the only account with every right
    kFailed,      // a bad name or password, a missing row, a failed statement
};
// Checked against the rights of the operator who asks; the session list
// follows (an added account can log in, a renamed or changed one logs in
// again, a deleted one is gone). The last account with every right (-1) is
// never deleted or given fewer rights. 1 when the change was made, 0
// otherwise, with the reason in *why when given.
int ManageOperatorAccount(const AccountChange& change, int callerRights, CAdoDatabase& db = SystemDataDb,
                          AccountRefusal* why = nullptr);
