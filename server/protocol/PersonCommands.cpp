// Thin frames of the person and operator-account commands around their
// table operations: parse the data, run the operation, hand back the reply.
// Every reply says in "res" whether the work was done.
#include <cstdio>
#include <string>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/TableText.h"
#include "server/db/tables/PersonelImport.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

using kdx::tables::IsDigits;
using kdx::tables::ReadInt64;
using kdx::tables::SplitTrimmed;

namespace {
// The person number as the operation log names a person.
std::wstring PersonNumber(int64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(id));
    return kdx::Utf8ToWide(text);
}

// One operation-log row per person number of the request's "uuid_list".
void LogPersons(ZBJson& request, int operation) {
    const std::string list = request.getString("uuid_list", "");
    for (std::string_view part : SplitTrimmed(list, ','))
        if (IsDigits(part) && part.size() <= 10) LogClientOperation(operation, PersonNumber(ReadInt64(part)).c_str());
}

int replyDone(int cmd, bool parsed, bool done, char** reply) {
    if (!parsed) return ReplyRefusal(cmd, refusal::kBadRequest, reply);
    return done ? ReplyRes(cmd, "ok", reply) : ReplyRefusal(cmd, refusal::kFailed, reply);
}

int onDeletePersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    const bool all = request.getNumber("all", 0) == 1;
    const bool done = DeletePersonelByUuidList(request);
    // Every person at once is its own request; it leaves a trace.
    if (all && done) {
        LogClientOperation(kOpPersonDeleted, L"all");
        WriteLog("Every person deleted by operator \"%s\"", CurrentRequestUser().c_str());
    } else if (done) {
        LogPersons(request, kOpPersonDeleted);
    }
    return replyDone(cmd, true, done, reply);
}

int onRecoverPersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    if (SystemDataDb.busy.load()) return ReplyRes(cmd, "busying", reply);
    // Its progress reaches the operator's event subscription ("import_progress").
    return replyDone(cmd, true, RecoverPersonelJson(request), reply);
}

int onGetUsers(int cmd, const char*, char** reply) {
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    ListUsersJson(out);
    SetReply(reply, out.writeBuffer());
    return 0;
}

int onManageUsers(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    AccountRefusal why = AccountRefusal::kFailed;
    // The log names the account; a deletion names it by id only, so its name
    // is read while it is still there.
    const std::string oper = request.getString("oper", "");
    std::string name = request.getString("user_name", "");
    if (oper == "delete" && request.getNumber("all", 0) == 1) {
        name = "all";
    } else if (oper == "delete" && name.empty()) {
        std::vector<OperatorAccount> accounts;
        if (ListOperatorAccounts(&accounts))
            for (const OperatorAccount& a : accounts)
                if (a.id == request.getNumber("id", -1)) name = a.name;
    }
    if (ManageUsersJson(request, CurrentRequestRights(), SystemDataDb, &why) == 1) {
        const int operation = oper == "add"      ? kOpAccountAdded
                              : oper == "delete" ? kOpAccountDeleted
                                                 : kOpAccountChanged;
        LogClientOperation(operation, kdx::ToWide(name, CP_ACP).c_str());
        return ReplyRes(cmd, "ok", reply);
    }
    switch (why) {
    case AccountRefusal::kNoRight: return ReplyRefusal(cmd, refusal::kNoRight, reply);
    case AccountRefusal::kLastMaster:
        WriteLog("Operator \"%s\" was refused: the last master account stays", CurrentRequestUser().c_str());
        return ReplyRefusal(cmd, refusal::kLastMaster, reply);
    default: return ReplyRefusal(cmd, refusal::kFailed, reply);
    }
}

int onSetPerson(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    const bool done = AddOrModifyPersonelJson(request) == 1;
    if (done)
        LogClientOperation(std::string(request.getString("oper", "")) == "add" ? kOpPersonAdded : kOpPersonChanged,
                           PersonNumber(request.getNumber("id", 0)).c_str());
    return replyDone(cmd, true, done, reply);
}

int onUpdatePersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    const bool done = UpdatePersonelFieldsJson(request) == 1;
    if (done) LogPersons(request, kOpPersonChanged);
    return replyDone(cmd, true, done, reply);
}

int onQueryPersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    if (!request.parse(data))
        out.addString("res", "bad request");
    else if (!QueryPersonelJson(SystemDataDb, request, out))
        out.addString("res", "failed");
    SetReply(reply, out.writeBuffer());
    return 0;
}
}  // namespace

void RegisterPersonCommands() {
    RegisterCommandHandler(CMD_DELETE_PERSONS, onDeletePersons);
    RegisterCommandHandler(CMD_RECOVER_PERSONS, onRecoverPersons);
    RegisterCommandHandler(CMD_GET_USERS, onGetUsers);
    RegisterCommandHandler(CMD_MANAGE_USERS, onManageUsers);
    RegisterCommandHandler(CMD_SET_PERSON, onSetPerson);
    RegisterCommandHandler(CMD_UPDATE_PERSONS, onUpdatePersons);
    RegisterCommandHandler(CMD_QUERY_PERSONS, onQueryPersons);
}
