// The door, device-card and synchronisation commands (16 to 29, 39): each
// finds its device in the map, lets the map's lock go, and then calls the
// device's operation, which talks to the station; one slow station holds up
// nobody else's look-up. The device stays alive through the reference.
//
// Every reply carries "res": "ok" when the device was found and its
// operation called (a number for 18), "no device" or "bad request"
// otherwise; the operation's own outcome is in the members named per
// command.
#include "common/json/ZBJson.h"
#include "server/devices/DoorConfig.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/devices/DeviceProtocolImpl.h"

using namespace devproto;

namespace {
// The frame of the commands that take {"id"}: the parsed request, the
// reply begun with "cmd", and the device when there is one.
struct DoorRequest {
    ZBJson request{false};
    ZBJson reply{true};
    bool parsed = false;
    DeviceMap::Ptr device;

    DoorRequest(int cmd, const char* data) {
        reply.addNumber("cmd", cmd);
        parsed = request.parse(data);
        if (parsed) device = Devices().Find(static_cast<uint32_t>(request.getNumber("id", -1)));
    }
    // A request that could not be served: why, in "res".
    int Refuse(char** place) {
        reply.addString("res", parsed ? "no device" : "bad request");
        return Reply(reply, place);
    }
    int Done(char** place) {
        reply.addString("res", "ok");
        return Reply(reply, place);
    }
};

int onOpenDoor(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    int lockDuration = 5;
    const int result = r.device->OpenDoor(r.request.getNumber("door_index", 0), &lockDuration);
    r.reply.addString("res", "ok");
    r.reply.addNumber("open_door_res", result);
    r.reply.addNumber("lock_duration", lockDuration);
    return Reply(r.reply, place);
}

int onGetDoorConfig(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    const bool read = GetDoorConfig(*r.device, &r.reply);
    r.reply.addString("res", "ok");
    r.reply.addNumber("keep_door_open_res", read ? -1 : 0);
    return Reply(r.reply, place);
}

int onSetDoorConfig(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    const int result = SetDoorConfig(*r.device, &r.request);
    r.reply.addNumber("res", result == -11 ? 0 : result);
    return Reply(r.reply, place);
}

int onGetCardGroups(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    r.device->GetCardGroups(&r.reply, nullptr);
    return r.Done(place);
}

int onNoOperation(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    return r.Done(place);
}

int onGetCardSchedules(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    GetCardSchedules(*r.device, &r.reply);
    return r.Done(place);
}

int onGetCardHolidays(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    GetCardHolidays(*r.device, &r.reply);
    return r.Done(place);
}

int onDeviceAccept(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    r.device->AcceptRequest(0);
    return r.Done(place);
}

// 25 to 27 answer with "sync_res", empty for an unknown device.
int SyncReply(DoorRequest& r, const std::string& result, char** place) {
    r.reply.addString("res", !r.parsed ? "bad request" : r.device ? "ok" : "no device");
    r.reply.addString("sync_res", !r.parsed ? "bad request" : result);
    return Reply(r.reply, place);
}

int onSyncSchedules(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    std::string result;
    if (r.device) r.device->SyncSchedules(&result);
    return SyncReply(r, result, place);
}

int onSyncUsers(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    std::string result;
    if (r.device) r.device->SyncUsers(&r.request, &result);
    return SyncReply(r, result, place);
}

int onDeleteDeviceCards(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    std::string result;
    if (r.device) r.device->DeleteCards(&r.request, &result);
    return SyncReply(r, result, place);
}

int onImportDeviceCards(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    int code = -1, count = 0;
    if (r.device) count = r.device->ImportCardsFromDevice(0, &code);
    r.reply.addString("res", !r.parsed ? "bad request" : r.device ? "ok" : "no device");
    r.reply.addNumber("sync_res_code", r.device ? code : -1);
    r.reply.addNumber("add_card_count", r.device ? count : 0);
    return Reply(r.reply, place);
}

// The pull-now flag of one device, or of every device for "chan" 0. The
// command does not wait for the pulls.
int onPullDeviceLogs(int cmd, const char* data, char** place) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", place);
    const int chan = request.getNumber("chan", 0);
    if (chan == 0) {
        for (const DeviceMap::Ptr& d : Devices().Snapshot()) d->RequestLogPull();
        return ReplyRes(cmd, "ok", place);
    }
    DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(chan));
    if (!d) return ReplyRes(cmd, "no device", place);
    d->RequestLogPull();
    return ReplyRes(cmd, "ok", place);
}

int onGetDeviceCards(int cmd, const char* data, char** place) {
    DoorRequest r(cmd, data);
    if (!r.device) return r.Refuse(place);
    r.device->GetCardsPage(&r.request, &r.reply, nullptr, 1, 1000);
    return r.Done(place);
}
}  // namespace

void RegisterDoorCommands() {
    RegisterCommandHandler(CMD_OPEN_DOOR, onOpenDoor);
    RegisterCommandHandler(CMD_GET_DOOR_CONFIG, onGetDoorConfig);
    RegisterCommandHandler(CMD_SET_DOOR_CONFIG, onSetDoorConfig);
    RegisterCommandHandler(CMD_GET_CARD_GROUPS, onGetCardGroups);
    RegisterCommandHandler(CMD_RESERVED_20, onNoOperation);
    RegisterCommandHandler(CMD_GET_CARD_SCHEDULES, onGetCardSchedules);
    RegisterCommandHandler(CMD_DEVICE_ACCEPT, onDeviceAccept);
    RegisterCommandHandler(CMD_GET_CARD_HOLIDAYS, onGetCardHolidays);
    RegisterCommandHandler(CMD_RESERVED_24, onNoOperation);
    RegisterCommandHandler(CMD_SYNC_SCHEDULES, onSyncSchedules);
    RegisterCommandHandler(CMD_SYNC_USERS, onSyncUsers);
    RegisterCommandHandler(CMD_DELETE_DEVICE_CARDS, onDeleteDeviceCards);
    RegisterCommandHandler(CMD_IMPORT_DEVICE_CARDS, onImportDeviceCards);
    RegisterCommandHandler(CMD_PULL_DEVICE_LOGS, onPullDeviceLogs);
    RegisterCommandHandler(CMD_GET_DEVICE_CARDS, onGetDeviceCards);
}
