// The device-group commands that read the tables alone. Adding, renaming,
// deleting and filling groups also change the device objects, so they come
// with the device map.
#include "common/json/ZBJson.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/TableJson.h"

namespace {
// Lists travel as a JSON text inside the reply's "data" string.
int replyWithData(int cmd, ZBJson& inner, char** reply) {
    ZBJson out(true);
    out.addNumber("cmd", cmd);
    out.addString("data", inner.writeBuffer());
    SetReply(reply, out.writeBuffer());
    return 0;
}

int onGetDeviceGroups(int cmd, const char*, char** reply) {
    ZBJson inner(true);
    if (!ListDeviceGroupsJson(inner)) return 0;
    return replyWithData(cmd, inner, reply);
}

int onGetGroupDevices(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return 0;
    ZBJson inner(true);
    ListDeviceIdsByGroupJson(request, inner);
    return replyWithData(cmd, inner, reply);
}
}  // namespace

void RegisterGroupCommands() {
    RegisterCommandHandler(CMD_GET_DEVICE_GROUPS, onGetDeviceGroups);
    RegisterCommandHandler(CMD_GET_GROUP_DEVICES, onGetGroupDevices);
}
