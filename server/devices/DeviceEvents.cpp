// Sections: client events / station JSON reports / the callback
#include "server/devices/DeviceEvents.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "common/json/ZBJson.h"
#include "server/devices/CIDevice.h"
#include "server/devices/RecordFiles.h"

// ---- client events --------------------------------------------------------------------

std::string LinkEventJson(uint32_t device, uint32_t status) {
    ZBJson j;
    j.addNumber("device", static_cast<int>(device));
    j.addString("type", "link");
    j.addNumber("status", static_cast<int>(status));
    return j.writeBuffer();
}

std::string AlarmEventJson(uint32_t device, int alarmType, int alarmValue) {
    ZBJson j;
    j.addNumber("device", static_cast<int>(device));
    j.addString("type", "alarm");
    j.addNumber("alarm_type", alarmType);
    j.addNumber("alarm_value", alarmValue);
    return j.writeBuffer();
}

std::string CardImportEventJson(uint32_t device, int result) {
    ZBJson j;
    j.addNumber("device", static_cast<int>(device));
    j.addString("type", "access_card_import");
    j.addNumber("res", result);
    return j.writeBuffer();
}

bool LinkEventDue(uint32_t device, uint32_t status, std::chrono::steady_clock::time_point now) {
    struct Posted {
        uint32_t status;
        std::chrono::steady_clock::time_point at;
    };
    static std::mutex lock;
    static std::unordered_map<uint32_t, Posted> posted;
    std::lock_guard<std::mutex> lk(lock);
    auto [it, fresh] = posted.try_emplace(device, Posted{status, now});
    if (fresh) return true;
    if (it->second.status == status && now - it->second.at < kLinkEventRepeat) return false;
    it->second = Posted{status, now};
    return true;
}

// ---- station JSON reports ---------------------------------------------------------------

namespace {
// The alarm type of a station event type; -1 for none.
int AlarmTypeOf(int stationType) {
    static const int kTable[] = {100, 6, 1, 8, 7, 10, 103, 1, 2, 101, 102, 105};
    if (stationType < 0 || stationType > 100) return -1;
    if (stationType < 12) return kTable[stationType];
    return stationType == 100 ? 200 : stationType;
}

// The decimal value of a member's text; fallback when the member is missing.
int DecimalMember(ZBJson* object, const char* key, int fallback) {
    const char* text = object ? object->getString(key, nullptr) : nullptr;
    return text ? std::atoi(text) : fallback;
}

void StationJson(const char* text, uint32_t device) {
    ZBJson report(false);
    if (!text || !report.parse(text)) return;
    const std::string kind = report.getString("avsRsp", "");
    cJSON* dataNode = report.getItem("avs_data");
    ZBJson data(dataNode, true);
    ZBJson* avs = dataNode ? &data : nullptr;
    if (kind == "kdxEventReport") {
        const int type = DecimalMember(avs, "type", 0);
        const int alarm = AlarmTypeOf(type);
        if (alarm < 0) return;
        const int value = type == 7 ? DecimalMember(avs, "temperature", -1) : 0;
        PostClientEvent(AlarmEventJson(device, alarm, value));
    } else if (kind == "kdxAccessCardImport") {
        PostClientEvent(CardImportEventJson(device, DecimalMember(avs, "code", 0)));
    }
}

// Writes text with its terminator when it fits size bytes.
bool WriteIfFits(void* data, int size, const std::string& text) {
    if (!data || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(data, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace

// ---- the callback -------------------------------------------------------------------------

int OnMessageCallback(int message, int param, void* data, CIDevice* device) {
    if (!device) return 0;
    const uint32_t id = device->GetID();
    switch (message) {
    case kMsgRecordFolder: {
        // A folder cut to fit would name another device's folder: a path
        // that does not fit is not written, and the pull finds no folder.
        std::string folder = RecordFolder(id);
        folder.pop_back();
        if (data && !WriteIfFits(data, 256, folder)) std::memset(data, 0, 256);
        break;
    }
    case kMsgFindRecordFile: {
        if (!data || param <= 0) break;
        const char* in = static_cast<const char*>(data);
        std::string path;
        if (FindRecordFile(std::string(in, strnlen(in, static_cast<size_t>(param))), id, &path))
            WriteIfFits(data, param, path);
        else
            std::memset(data, 0, static_cast<size_t>(param));
        break;
    }
    case kMsgNewestRecordFile: {
        std::string name;
        GetNewestRecordFileName(id, &name);
        WriteIfFits(data, param, name);
        break;
    }
    case kMsgLinkState:
        // Every read of a link reports it alive, alarms included: the
        // operators hear of a change, and of an unchanged state once a
        // keep-alive period (a client subscribed meanwhile learns it).
        if (device->SessionValid() && LinkEventDue(id, static_cast<uint32_t>(param), std::chrono::steady_clock::now()))
            PostClientEvent(LinkEventJson(id, static_cast<uint32_t>(param)));
        break;
    case kMsgAlarm: PostClientEvent(AlarmEventJson(id, param, data ? *static_cast<const int*>(data) : 0)); break;
    case kMsgStationJson: StationJson(static_cast<const char*>(data), id); break;
    case kMsgTick: PostDeviceWindowMessage(kWmDevicePing, static_cast<WPARAM>(id), 0); break;
    default: break;
    }
    return 1;
}

void DeviceMessageCallback(int message, int param, void* data, void* userdata) {
    OnMessageCallback(message, param, data, static_cast<CIDevice*>(userdata));
}
