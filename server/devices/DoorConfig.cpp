// Sections: reply codes / door settings / schedule reads / opening a door
#include "server/devices/DoorConfig.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/EGDevice.h"
#include "server/devices/StationWeb.h"

// ---- reply codes -----------------------------------------------------------------------

int ReadResCode(const std::string& replyText) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(replyText.c_str(), replyText.size()) != tinyxml2::XML_SUCCESS) return -1;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* code = root ? root->FirstChildElement("ResCode") : nullptr;
    if (!code) return -1;
    const char* text = code->GetText();
    if (!text) return -1;  // a malformed reply, not success
    return std::strcmp(text, "0") == 0 ? 0 : -std::atoi(text);
}

namespace {
// Runs one XML read with the device's session; the reply text parsed into
// doc. False when the station could not be read or its text is not XML.
bool ReadXml(CIDevice& device, tinyxml2::XMLDocument* doc,
             const std::function<int(const WebTarget&, const std::string&, char**)>& read) {
    std::string text;
    const int r = WithSession(device, [&](const WebTarget& t, const std::string& cookie) {
        char* xml = nullptr;
        const int result = read(t, cookie, &xml);
        text = xml ? xml : "";
        std::free(xml);
        return result == 0 && !xml ? -1 : result;
    });
    return r == 0 && doc->Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS && doc->RootElement();
}

// The texts of the root's children P<first> .. P<first + 9> as prefix_0..9.
void AddIndexed(const tinyxml2::XMLDocument& doc, int first, const char* prefix, ZBJson* reply) {
    for (int i = 0; i < 10; ++i) {
        const std::string code = "P" + std::to_string(first + i);
        const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(code.c_str());
        if (e && e->GetText()) reply->addString((prefix + std::to_string(i)).c_str(), e->GetText());
    }
}
}  // namespace

// ---- door settings ---------------------------------------------------------------------

const DoorConfigKey DoorConfigKeyMap[22] = {
    {"P15429", "type_0"},
    {"P15585", "enable_emergency_password_0"},
    {"P15435", "disable_emergency_password_0"},
    {"P15430", "duration_0"},
    {"forced_door_open_time", "forced_door_open_time_0"},
    {"Pforced_door_open_time", "forced_door_open_time_0"},
    {"P15211", "start_time_0"},
    {"P15212", "end_time_0"},
    {"P15571", "schedule_0"},
    {"P15506", "holiday_0"},
    {"P15213", "schedule_table_0"},
    {"P15455", "type_1"},
    {"P15586", "enable_emergency_password_1"},
    {"P15472", "disable_emergency_password_1"},
    {"P15456", "duration_1"},
    {"forced_door2_open_time", "forced_door_open_time_1"},
    {"Pforced_door2_open_time", "forced_door_open_time_1"},
    {"P15457", "start_time_1"},
    {"P15458", "end_time_1"},
    {"P15572", "schedule_1"},
    {"P15507", "holiday_1"},
    {"P15459", "schedule_table_1"},
};

bool GetDoorConfig(CIDevice& device, ZBJson* reply) {
    tinyxml2::XMLDocument doc;
    if (!ReadXml(device, &doc, [](const WebTarget& t, const std::string& cookie, char** xml) {
            return NQNET_KDXGetKeepDoorOpen(t.host.c_str(), t.port, t.https, cookie.c_str(), xml);
        }))
        return false;
    for (const DoorConfigKey& k : DoorConfigKeyMap) {
        const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(k.code);
        if (e && e->GetText()) reply->addString(k.key, e->GetText());
    }
    return true;
}

std::string DoorConfigWriteText(ZBJson* request) {
    std::string text;
    for (const DoorConfigKey& k : DoorConfigKeyMap) {
        const char* value = request ? request->getString(k.key, nullptr) : nullptr;
        if (!value || !*value) continue;
        if (!text.empty()) text += "&";
        text += std::string(k.code) + "=" + kdx::crypto::PercentEncode(value);
    }
    return text;
}

int SetDoorConfig(CIDevice& device, ZBJson* request) {
    const std::string text = DoorConfigWriteText(request);
    return WithSession(device, [&](const WebTarget& t, const std::string& cookie) {
        return NQNET_KDXNvRamSet(t.host.c_str(), t.port, t.https, cookie.c_str(), text.c_str());
    });
}

// ---- schedule reads --------------------------------------------------------------------------

bool GetCardSchedules(CIDevice& device, ZBJson* reply) {
    tinyxml2::XMLDocument doc;
    if (!ReadXml(device, &doc, [](const WebTarget& t, const std::string& cookie, char** xml) {
            return NQNET_KDXGetCardSchedules(t.host.c_str(), t.port, t.https, cookie.c_str(), xml, nullptr);
        }))
        return false;
    AddIndexed(doc, 15200, "schedule_", reply);
    return true;
}

bool GetCardHolidays(CIDevice& device, ZBJson* reply) {
    tinyxml2::XMLDocument doc;
    if (!ReadXml(device, &doc, [](const WebTarget& t, const std::string& cookie, char** xml) {
            return NQNET_KDXGetCardHolidays(t.host.c_str(), t.port, t.https, cookie.c_str(), xml, nullptr);
        }))
        return false;
    AddIndexed(doc, 15250, "holiday_", reply);
    return true;
}

// ---- opening a door ---------------------------------------------------------------------------

int EGDevice::OpenDoor(int door, int* /*lockDuration*/) {
    const uint32_t id = GetID();
    std::string pin, password;
    if (!StationText(GetDoorPinPassword(door), kPasswordChars, &pin, "door PIN", id) ||
        !StationText(GetWebPassword(), kPasswordChars, &password, "web password", id))
        return -1;
    return WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
        return NQNET_KDXOpenDoor(t.host.c_str(), t.port, t.https, cookie.c_str(), pin.c_str(), password.c_str(), door,
                                 1);
    });
}
