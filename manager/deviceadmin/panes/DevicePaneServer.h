#pragma once
// The device panes' few server exchanges of their own, through the client's
// proxy (g_pEntranceGuardServer): deleting a device, the group commands and
// the rights check.
#include <cstdint>
#include <string>

#include "manager/deviceadmin/panes/DeviceGroupRequests.h"

// The device right (0x4), or every right (-1).
inline bool DeviceRightsAllow(int32_t rights) { return rights == -1 || (rights & 0x4) != 0; }

// Sends a command; answers the proxy's result (negative: not done), or 1
// when the server answered another "res" than "ok" (the refusal is logged).
int SendDeviceCommand(int cmd, const std::string& data);
// CMD_DELETE_DEVICE of one device id.
int DeleteDeviceOnServer(uint32_t id);
