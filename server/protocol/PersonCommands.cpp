// Thin frames of the person and operator-account commands around their
// table operations: parse the data, run the operation, hand back the reply.
// Every reply says in "res" whether the work was done.
#include <string>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "server/db/tables/PersonelImport.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

namespace {
// Maps the two stages of a command to its reply: unparsed data is a bad request whatever done
// says, and work that was tried without success is "failed".
int replyDone(int cmd, bool parsed, bool done, char** reply) {
    if (!parsed) return ReplyRefusal(cmd, refusal::kBadRequest, reply);
    return done ? ReplyRes(cmd, "ok", reply) : ReplyRefusal(cmd, refusal::kFailed, reply);
}

int onDeletePersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    // Read here as well as in DeletePersonelByUuidList, because that call reports only success and
    // not whether it removed everyone or just the listed ids.
    const bool all = request.getNumber("all", 0) == 1;
    const bool done = DeletePersonelByUuidList(request);
    // Every person at once is its own request (person id 0 of the person
    // write deletes nobody); it leaves the row that write leaves for it.
    if (all && done) {
        LogClientOperation(kOpPersonDeleted, L"00000000");
        WriteLog("Every person deleted by operator \"%s\"", CurrentRequestUser().c_str());
    }
    return replyDone(cmd, true, done, reply);
}

int onRecoverPersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    // Tested before the import is started, so a request that meets a busy database gets "busying"
    // at once and RecoverPersonelJson is not called.
    if (SystemDataDb.busy.load()) return ReplyRes(cmd, "busying", reply);
    // Its progress reaches the operator's event subscription ("import_progress").
    return replyDone(cmd, true, RecoverPersonelJson(request), reply);
}

// Takes no input, so there is no parse step and no bad-request reply. When the accounts cannot be
// read or there are none, ListUsersJson adds nothing and the reply carries just "cmd".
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
    // Starts as the general failure, so a refusal that leaves the reason unset is still answered
    // as "failed".
    AccountRefusal why = AccountRefusal::kFailed;
    // The rights come from the current request's session side through CurrentRequestRights, not
    // from the JSON, whose "right" field describes the account being changed.
    if (ManageUsersJson(request, CurrentRequestRights(), SystemDataDb, &why) == 1) return ReplyRes(cmd, "ok", reply);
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
    // The table operation answers 1 or 0; a wrong "oper" gives 0 and so reads as "failed", not as
    // a bad request.
    return replyDone(cmd, true, AddOrModifyPersonelJson(request) == 1, reply);
}

int onUpdatePersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return replyDone(cmd, false, false, reply);
    return replyDone(cmd, true, UpdatePersonelFieldsJson(request) == 1, reply);
}

// Builds the reply before parsing, since each path sends it. QueryPersonelJson writes its page
// straight into it; a query that matches nobody counts as success and adds no fields.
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

// Must run before these commands can be dispatched to the handlers above.
void RegisterPersonCommands() {
    RegisterCommandHandler(CMD_DELETE_PERSONS, onDeletePersons);
    RegisterCommandHandler(CMD_RECOVER_PERSONS, onRecoverPersons);
    RegisterCommandHandler(CMD_GET_USERS, onGetUsers);
    RegisterCommandHandler(CMD_MANAGE_USERS, onManageUsers);
    RegisterCommandHandler(CMD_SET_PERSON, onSetPerson);
    RegisterCommandHandler(CMD_UPDATE_PERSONS, onUpdatePersons);
    RegisterCommandHandler(CMD_QUERY_PERSONS, onQueryPersons);
}
