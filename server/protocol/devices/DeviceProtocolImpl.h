#pragma once
// Private to server/protocol: what the device commands, the device data
// codes and the device imports share.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records/DeviceUnit.h"
#include "server/db/tables/DeviceGroups.h"
#include "server/devices/DeviceMap.h"

class DeviceSearch;
class ZBJson;

namespace devproto {

void Bind(DeviceMap& devices, DeviceSearch& search);
DeviceMap& Devices();
DeviceSearch& Search();

// Texts of the client (the system code page) and of the records (wide).
std::wstring Wide(const std::string& ansi);
std::string Ansi(const std::wstring& wide);

// The longest device name a record takes, in characters.
inline constexpr size_t kMaxDeviceName = 127;

// A new device's record from a device item of the commands: the record's
// defaults, id, and the item's type, name, address, accounts, door PINs,
// ports, https flag and groups. False (with the reason) for a name too long
// for its field.
bool RecordFromItem(ZBJson& item, uint32_t id, DEVICE_UNIT* record, std::string* refused);
// "3;7;" -> {3, 7}; a last id without ";" is dropped.
std::vector<uint32_t> GroupList(const std::string& text);

// After the whole device table was replaced: the old objects are stopped
// (their log pulls first), then one object is made per row.
void ReplaceDeviceObjects();

// A new login of the device at its station, run by the device work queue
// (the server's main window takes message 1226), not on the caller's thread.
void QueueLogin(uint32_t id);

// Runs op on the group lists of every device in the map, under its lock
// (op must not reach a station), then gives the devices their changed lists.
void WithGroupMembers(const std::function<void(std::vector<GroupMember>&)>& op);

// The reply object's text into the library's reply place.
int Reply(ZBJson& reply, char** place);

}  // namespace devproto

// The command handlers and rows of each file, put into their tables by
// RegisterDeviceProtocol.
void RegisterDeviceCommands();
void RegisterDoorCommands();
void RegisterDeviceDataCodes();
void RegisterDeviceImports();
