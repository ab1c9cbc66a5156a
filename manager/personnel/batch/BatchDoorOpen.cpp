/*
 * Runs a door job station by station and turns its outcomes into text ids. For each station
 * RunBatchDoorJob checks the running flag, reads the link status, builds the request and sends it.
 * A busy or offline station is reported and passed over, while a failed command ends the whole
 * run.
 */
#include "manager/personnel/batch/BatchDoorOpen.h"

#include "common/json/ZBJson.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "platform/base/codepage.h"

// The closure keeps the id and looks the device up on each call, giving -1 when it is gone or
// null. The lock covers just that lookup, not the later command.
BatchDoorStation MapDoorStation(int row, uint32_t deviceId) {
    return {row, deviceId, [deviceId]() -> int {
                std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
                const auto it = TheDeviceMap().find(deviceId);
                return it != TheDeviceMap().end() && it->second ? static_cast<int>(it->second->GetLinkStatus()) : -1;
            }};
}

// The four-character limit keeps value at 9999 or less, so it cannot overflow. "0060" gives 60,
// while "4", "481" and "6s" give 0.
int ParseHoldSeconds(const std::wstring& text) {
    if (text.empty() || text.size() > 4) return 0;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + (c - L'0');
    }
    return value >= kHoldSecondsMin && value <= kHoldSecondsMax ? value : 0;
}

// The door number is part of the key: opening door 1 for 60 seconds gives type_1 "1" and
// duration_1 "60", closing it only type_1 "0".
std::string DoorRequestJson(const BatchDoorJob& job, uint32_t deviceId) {
    ZBJson json;
    json.addNumber("id", static_cast<int>(deviceId));
    const std::string door = std::to_string(job.door);
    json.addString(("type_" + door).c_str(), job.action == 1 ? "1" : "0");
    if (job.action == 1) {
        // Longer texts than the 63-byte field leave the value empty.
        const std::string hold = job.holdText.size() <= 63 ? kdx::ToNarrow(job.holdText) : std::string();
        json.addString(("duration_" + door).c_str(), hold.size() <= 63 ? hold : std::string());
    }
    return json.writeBuffer();
}

void RunBatchDoorJob(const BatchDoorJob& job, const std::atomic<bool>& running, const DoorCommandSender& send,
                     const DoorResultReport& report) {
    for (const BatchDoorStation& station : job.stations) {
        if (!running.load()) return;
        const int status = station.linkStatus ? station.linkStatus() : -1;
        if (status == 11) {
            report(kDoorResultStationBusy, station.row);
            continue;
        }
        // Statuses 0 and 12 go on to the command; the -1 of a missing device ends up here.
        if (status != 0 && status != 12) {
            report(kDoorResultStationOffline, station.row);
            continue;
        }
        const std::string request = DoorRequestJson(job, station.deviceId);
        char* reply = nullptr;
        int replyLen = 0;
        const int rc = send(kCmdSetDoorConfig, request.c_str(), &reply, &replyLen);
        delete[] reply;
        if (rc < 0) {
            // The server is out of reach: the stations after this one wait
            // for another press.
            report(rc, station.row);
            return;
        }
        report(0, station.row);
    }
}

// Any code not named here, such as a negative one from the server call, gets the general failure
// text for the action.
DoorResultText DoorResultTextFor(int code, int action) {
    if (code == 0) return {1, action == 1 ? 638 : 682};
    if (code == kDoorResultStationBusy) return {0, 100079};
    if (code == kDoorResultStationOffline) return {0, 100078};
    return {1, action == 1 ? 637 : 680};
}
