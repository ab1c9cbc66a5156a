#pragma once
// The JSON of the commands that read and write the tables: each export
// reads its request's keys, runs the typed table operation
// (server/db/tables) and writes its reply's keys. The names and results are
// those the command handlers and the import of configurations call.
//
// Sections: operators / personnel / device groups.
#include <functional>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"
#include "server/db/tables/DeviceGroups.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/PersonelImport.h"

class ZBJson;

// ---- operators ------------------------------------------------------------------

// Step 2 of the login: "user" and "auth_code" (the client proof) over the
// challenges given to source address 0. 1 with "right" and then "res" "ok"
// in the reply; else 0 with message "invalid pin" (the caller puts it into
// "res").
int CheckUserLogin(ZBJson& request, ZBJson& reply, std::string& message, CAdoDatabase& db = SystemDataDb);
// The same keys and message for a check already made (the login command,
// which goes on to open the session with the check's rights).
int LoginReply(const LoginCheck& check, ZBJson& reply, std::string& message);

// "data" = {"list":[{"id","user_name","password":"","right"}...],"total"};
// nothing added for an empty table. Passwords are never sent.
void ListUsersJson(ZBJson& reply, CAdoDatabase& db = SystemDataDb);

// "CMD_MANAGE_USERS" and the user half of "CMD_IMPORT_CONFIG": "oper" add,
// modify or delete ("id", "right", "user_name", "password"; "import",
// "all"), checked against the rights of the operator who sent it
// (ManageOperatorAccount). 1 when the change was made, 0 otherwise, with
// the reason in *why when given.
int ManageUsersJson(ZBJson& request, int callerRights, CAdoDatabase& db = SystemDataDb, AccountRefusal* why = nullptr);
// Whether command 35's data (a JSON text) changes the session user's own
// password and nothing else (IsOwnPasswordChange).
bool IsOwnPasswordChangeJson(const char* data, const std::string& sessionUser, CAdoDatabase& db = SystemDataDb);

// ---- personnel -------------------------------------------------------------------

// Command 36: 1 when the statement ran; 0 for a failed statement or an
// "oper" other than "add" or "modify".
int AddOrModifyPersonelJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Command 37: 1 when the fields were written; 0 for a request that names no
// field or a failed statement.
int UpdatePersonelFieldsJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Command 38: adds "end_index", "is_end" and "data" to reply when rows
// matched; 1 when the query ran.
int QueryPersonelJson(CAdoDatabase& db, ZBJson& data, ZBJson& reply);
// Command 31: true when every listed id is a whole number and the delete ran.
// Every person (with the person schedules) goes only with "all": 1 and no list.
bool DeletePersonelByUuidList(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Command 32: "personel_data" and "recover"; false while an import runs
// (the handler answers "busying") or when it cannot start.
bool RecoverPersonelJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// The "import_progress" event of the personnel import (SetImportProgressSink).
std::string ImportProgressEventJson(int progress, const PersonelImportResult* result);

// ---- device groups ------------------------------------------------------------------

// "list" of {"name","id"} from tbDeviceGroup; 1 when the table was read.
int ListDeviceGroupsJson(ZBJson& data, CAdoDatabase& db = SystemDataDb);
// "list" of {"id"} of the devices whose older group column holds "id".
int ListDeviceIdsByGroupJson(ZBJson& request, ZBJson& data, CAdoDatabase& db = SystemDataDb);
// Makes the members of groupId equal to the devices of the request's "list"
// (at most 1,024 elements looked at). members in id order. Always 1; a
// member whose row cannot be written keeps its old list.
int SetDeviceGroupsJson(ZBJson& request, int groupId, std::vector<GroupMember>& members,
                        CAdoDatabase& db = SystemDataDb);
// A new group row ("name", "type") with the next multiple of 10 above the
// highest device id; addObject makes its device object. With members, the
// group's members are set from the request's "list" too. 1 when the row was
// written and the object made.
int AddDeviceJson(ZBJson& request, const std::function<void(const DeviceRow&)>& addObject,
                  std::vector<GroupMember>* members, CAdoDatabase& db = SystemDataDb);
