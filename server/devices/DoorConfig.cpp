// Sections: door settings / schedule reads / opening a door
#include "server/devices/DoorConfig.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/EGDevice.h"
#include "server/devices/StationWeb.h"

namespace {
// Runs one XML read with the device's session; false when the station could
// not be read.
bool ReadXml(CIDevice& device, std::string* text,
             const std::function<int(const WebTarget&, const std::string&, char**)>& read) {
    const int r = WithSession(device, [&](const WebTarget& t, const std::string& cookie) {
        // Starts as null so that a read that delivers nothing can be told apart below, and so that
        // free has nothing to do then.
        char* xml = nullptr;
        const int result = read(t, cookie, &xml);
        *text = xml ? xml : "";
        std::free(xml);
        // A result of 0 without any text becomes -1, so the callers parse only what the station
        // really delivered. Other results go back to WithSession unchanged.
        return result == 0 && !xml ? -1 : result;
    });
    return r == 0;
}
}  // namespace

// ---- door settings ---------------------------------------------------------------------

bool GetDoorConfig(CIDevice& device, ZBJson* reply) {
    std::string text;
    // The && keeps the parser from running after a failed read, so the reply then gets no members
    // from it.
    return ReadXml(device, &text,
                   [](const WebTarget& t, const std::string& cookie, char** xml) {
                       return NQNET_KDXGetKeepDoorOpen(t.host.c_str(), t.port, t.https, cookie.c_str(), xml);
                   }) &&
           ParseDoorConfig(text, reply);
}

std::string DoorConfigWriteText(ZBJson* request) {
    std::string text;
    for (const DoorConfigKey& k : DoorConfigKeyMap) {
        // A null request acts like one without any keys and gives an empty text.
        const char* value = request ? request->getString(k.jsonKey, nullptr) : nullptr;
        // Missing and empty values are both skipped, so a request cannot blank a setting through
        // this path.
        if (!value || !*value) continue;
        // The separator depends on what has been written, not on the table position, so skipped
        // keys leave no stray "&": with only the first and third keys set, one "&" stands between
        // the two pairs.
        if (!text.empty()) text += "&";
        text += std::string(k.configName) + "=" + kdx::crypto::PercentEncode(value);
    }
    return text;
}

int SetDoorConfig(CIDevice& device, ZBJson* request) {
    // Built once before the session starts, so each run of the lambda sends the same text. An
    // empty text is sent as well.
    const std::string text = DoorConfigWriteText(request);
    return WithSession(device, [&](const WebTarget& t, const std::string& cookie) {
        return NQNET_KDXNvRamSet(t.host.c_str(), t.port, t.https, cookie.c_str(), text.c_str());
    });
}

// ---- schedule reads --------------------------------------------------------------------------

bool GetCardSchedules(CIDevice& device, ZBJson* reply) {
    std::string text;
    // Same path as GetDoorConfig: read with the session, then parse. The number and the prefix
    // handed to the parser are what set this read apart from the holiday one.
    return ReadXml(device, &text,
                   [](const WebTarget& t, const std::string& cookie, char** xml) {
                       return NQNET_KDXGetCardSchedules(t.host.c_str(), t.port, t.https, cookie.c_str(), xml, nullptr);
                   }) &&
           ParseIndexedSettings(text, 15200, "schedule_", reply);
}

bool GetCardHolidays(CIDevice& device, ZBJson* reply) {
    std::string text;
    return ReadXml(device, &text,
                   [](const WebTarget& t, const std::string& cookie, char** xml) {
                       return NQNET_KDXGetCardHolidays(t.host.c_str(), t.port, t.https, cookie.c_str(), xml, nullptr);
                   }) &&
           ParseIndexedSettings(text, 15250, "holiday_", reply);
}

// ---- opening a door ---------------------------------------------------------------------------

int EGDevice::OpenDoor(int door, int* /*lockDuration*/) {
    const uint32_t id = GetID();
    std::string pin, password;
    // Both texts must convert before the station is contacted; if either is refused, the door
    // command is not sent and the result is -1.
    if (!StationText(GetDoorPinPassword(door), kPasswordChars, &pin, "door PIN", id) ||
        !StationText(GetWebPassword(), kPasswordChars, &password, "web password", id))
        return -1;
    // The lock duration parameter is not used, so a caller's variable keeps the value it had
    // before the call.
    return WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
        return NQNET_KDXOpenDoor(t.host.c_str(), t.port, t.https, cookie.c_str(), pin.c_str(), password.c_str(), door,
                                 1);
    });
}
