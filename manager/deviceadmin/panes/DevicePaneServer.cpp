/*
 * Passes the panes' JSON commands through the shared server proxy, frees the reply and turns a
 * refusal in the answer into the return value 1.
 */
#include "manager/deviceadmin/panes/DevicePaneServer.h"

#include <memory>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "server/protocol/CommandTable.h"

int SendDeviceCommand(int cmd, const std::string& data) {
    if (!g_pEntranceGuardServer) return -1;
    char* reply = nullptr;
    int length = 0;
    const int result = g_pEntranceGuardServer->SendCommand(cmd, data.c_str(), &reply, &length);
    // Owns the reply before the early return, so the buffer is also freed when the command failed.
    std::unique_ptr<char[]> owned(reply);
    if (result < 0) return result;
    ZBJson answer(false);
    // An empty or unparsable answer, or one without "res", leaves the proxy's result unchanged.
    if (reply && length > 0 && answer.parse(reply, static_cast<size_t>(length))) {
        const std::string res = answer.getString("res", "ok");
        if (res != "ok" && !res.empty()) {
            WriteLog("Command %d refused: %s", cmd, res.c_str());
            return 1;
        }
    }
    return result;
}

int DeleteDeviceOnServer(uint32_t id) {
    ZBJson request(true);
    request.addNumber("id", static_cast<int>(id));
    return SendDeviceCommand(CMD_DELETE_DEVICE, request.writeBuffer());
}
