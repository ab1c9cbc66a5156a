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

#include "common/records/UserUnit.h"
#include "server/db/AdoDatabase.h"

class ZBJson;

namespace kdx::tables {
inline constexpr int kRightMaster = -1;     // every right
inline constexpr int kRightAccounts = 0x1;  // manages operator accounts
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
// iteration count. False when no account has the name.
bool GetLoginSalt(const std::string& user, std::string* saltB64, uint32_t* iterations, CAdoDatabase& db = SystemDataDb);

// Step 2: "user" and "auth_code" (the client proof, 64 lowercase hex
// digits) against the account's verifier and the user's current challenge,
// which is used up whatever the outcome. 1 and "right", "res" "ok" in the
// reply on success; else 0 with message "invalid user" or "invalid pin".
int CheckUserLogin(ZBJson& request, ZBJson& reply, std::string& message, CAdoDatabase& db = SystemDataDb);

// "data" = {"list":[{"id","user_name","password":"","right"}...],"total"};
// nothing added for an empty table. Passwords are never sent.
void ListUsersJson(ZBJson& reply, CAdoDatabase& db = SystemDataDb);

// Fills at most capacity records from index count on; Password stays zero.
// 1 when every row fitted, 0 when the query failed, the table is empty or
// rows were left out for want of room.
int LoadUserRecords(USER_UNIT* records, uint32_t capacity, uint32_t& count, CAdoDatabase& db = SystemDataDb);

// The data callback's account writes. Passwords are as typed (the verifier
// is made over their ANSI code-page bytes). UpdateUser with an empty
// password keeps the stored verifier. 0 for a duplicate name, an over-long
// name or password, a missing row or a failed statement.
int AddUser(const std::wstring& name, const std::wstring& password, int rights, CAdoDatabase& db = SystemDataDb);
int UpdateUser(uint32_t id, const std::wstring& name, const std::wstring& password, int rights,
               CAdoDatabase& db = SystemDataDb);

// "CMD_MANAGE_USERS" and the user half of "CMD_IMPORT_CONFIG": "oper" add,
// modify or delete, checked against the rights of the operator who sent it.
// "delete" with id 0 removes every ordinary account only when the request
// also says "all": 1. An import element whose "password" is a verifier text
// stores that verifier. 1 when the change was made, 0 otherwise.
int ManageUsersJson(ZBJson& request, int callerRights, CAdoDatabase& db = SystemDataDb);
