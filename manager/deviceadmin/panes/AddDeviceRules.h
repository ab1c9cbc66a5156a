#pragma once
// The add-device dialog's model list and its OK validation, apart from the
// dialog so that the panes and the tests share them.
#include <cstdint>
#include <string>

#include "manager/devices/DeviceMap.h"

struct AddDeviceModel {
    const wchar_t* text;
    uint32_t tag;
    uint32_t type;  // the device type stored
    bool rtspPortEditable;
};
// The combo's entries in their order.
const AddDeviceModel* AddDeviceModels(size_t* count);
const AddDeviceModel* AddDeviceModelByTag(uint32_t tag);

// What the operator entered.
struct AddDeviceInput {
    std::wstring name;
    std::wstring user, password;
    std::wstring webUser, webPassword;
    int addressMode = 1;  // 1 IP, 2 host name
    std::wstring hostName;
    std::wstring rtspPort = L"554";
    std::wstring pin1, pin2;
};

// The first failed rule: the message (a client string, or a public one when
// publicString is set), the character it names (0: none) and the field that
// gets the focus.
struct AddDeviceCheck {
    enum Field { kNone, kName, kUser, kPassword, kWebUser, kWebPassword, kHostName, kRtspPort, kPin1 };
    int textId = 0;  // 0: everything passed
    bool publicString = false;
    wchar_t badChar = 0;
    Field field = kNone;
    bool ok() const { return textId == 0; }
};

// Runs the rules in their order; map (may be null) is checked for the name
// under the device-map lock.
AddDeviceCheck CheckAddDevice(const AddDeviceInput& input, const DeviceMap* map);
// The web port a connection mode shows: "443" for HTTPS (1), "80" for HTTP.
const wchar_t* WebPortForMode(int https);
// Whether another device may be added to a map of that size.
inline bool DeviceMapHasRoom(size_t size) { return size < 1024; }

// The door stations' factory login that prefills the add-device dialog and
// the devices the search pane adds: [DeviceDefaults] "user" and "password"
// of the client's settings file, "admin" and empty when not set.
struct DeviceDefaultLogin {
    std::wstring user = L"admin";
    std::wstring password;
};
DeviceDefaultLogin ReadDeviceDefaultLogin(const std::wstring& configPath);
// The add-device dialog's proposed name: "Device %d" with highestIdTenth + 1.
std::wstring DefaultDeviceName(uint32_t highestIdTenth);
