// Thin frames of the person and operator-account commands around their
// table operations: parse the data, run the operation, hand back the reply.
#include "common/json/ZBJson.h"
#include "server/db/tables/PersonelImport.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

namespace {
int onDeletePersons(int, const char* data, char**) {
    ZBJson request(false);
    if (!request.parse(data)) return 0;
    DeletePersonelByUuidList(request);
    return 0;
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
    if (request.parse(data)) ManageUsersJson(request, CurrentRequestRights());
    SetReply(reply, CmdReplyOnly(cmd).c_str());
    return 0;
}

int onSetPerson(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (request.parse(data)) AddOrModifyPersonelJson(request);
    SetReply(reply, CmdReplyOnly(cmd).c_str());
    return 0;
}

int onUpdatePersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (request.parse(data)) UpdatePersonelFieldsJson(request);
    SetReply(reply, CmdReplyOnly(cmd).c_str());
    return 0;
}

int onQueryPersons(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    if (request.parse(data)) QueryPersonelJson(SystemDataDb, request, out);
    SetReply(reply, out.writeBuffer());
    return 0;
}
}  // namespace

void RegisterPersonCommands() {
    RegisterCommandHandler(CMD_DELETE_PERSONS, onDeletePersons);
    RegisterCommandHandler(CMD_GET_USERS, onGetUsers);
    RegisterCommandHandler(CMD_MANAGE_USERS, onManageUsers);
    RegisterCommandHandler(CMD_SET_PERSON, onSetPerson);
    RegisterCommandHandler(CMD_UPDATE_PERSONS, onUpdatePersons);
    RegisterCommandHandler(CMD_QUERY_PERSONS, onQueryPersons);
}
