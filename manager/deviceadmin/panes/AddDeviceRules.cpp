/*
 * Holds the model table, the defaults for a new device and the checks an entry must pass, without
 * touching any window. CheckAddDevice goes through its rules in a fixed order and returns at the
 * first failure, so the operator sees one message at a time. An untouched result, with textId 0,
 * means that everything passed. Apart from the device map, which is read under its lock, the
 * functions share no changing state.
 */
#include "manager/deviceadmin/panes/AddDeviceRules.h"

#include <mutex>

#include "manager/devices/CIDevice.h"
#include "manager/shell/ClientHelpers.h"
#include "platform/base/profile.h"

namespace {

// The array's order is the combo's order. The tags are unique but the types are not (KDX5100 and
// KDX5150 are both 0x103), so an entry is found by its tag.
const AddDeviceModel kModels[] = {
    {L"KDX5200", 2, 0x203, true},  {L"KDX5220", 4, 0x403, true},  {L"KDX5100", 1, 0x103, false},
    {L"KDX5150", 3, 0x103, false}, {L"KDX5120", 5, 0x503, false}, {L"KDX5370", 6, 0x603, true},
    {L"KDX5350", 7, 0x703, true},  {L"KDX5360", 8, 0x803, true},
};

std::wstring Trim(const std::wstring& s) {
    const size_t b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return {};
    const size_t e = s.find_last_not_of(L" \t\r\n");
    return s.substr(b, e - b + 1);
}

// True for an empty string, which is why an empty PIN passes below while the port is tested for
// emptiness separately.
bool AllDigits(const std::wstring& s) {
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// The id must not be 0, because ok() reads 0 as success.
AddDeviceCheck Fail(int id, AddDeviceCheck::Field field, wchar_t c = 0, bool pub = false) {
    AddDeviceCheck r;
    r.textId = id;
    r.field = field;
    r.badChar = c;
    r.publicString = pub;
    return r;
}

}  // namespace

const AddDeviceModel* AddDeviceModels(size_t* count) {
    if (count) *count = std::size(kModels);
    return kModels;
}

const AddDeviceModel* AddDeviceModelByTag(uint32_t tag) {
    for (const auto& m : kModels)
        if (m.tag == tag) return &m;
    return nullptr;
}

const wchar_t* WebPortForMode(int https) { return https ? L"443" : L"80"; }

AddDeviceCheck CheckAddDevice(const AddDeviceInput& in, const DeviceMap* map) {
    using F = AddDeviceCheck::Field;
    const std::wstring name = Trim(in.name);
    if (name.empty()) return Fail(145, F::kName);
    // The finder's result is both the test and the character shown in the message; 0 lets the
    // check go on.
    if (wchar_t c = FindInvalidNameChar(name.c_str())) return Fail(250, F::kName, c);
    if (in.user.empty()) return Fail(215, F::kUser);
    if (wchar_t c = FindInvalidAccountChar(in.user.c_str())) return Fail(250, F::kUser, c);
    if (wchar_t c = FindInvalidPasswordChar(in.password.c_str())) return Fail(250, F::kPassword, c);
    if (in.webUser.empty()) return Fail(215, F::kWebUser);
    if (wchar_t c = FindInvalidAccountChar(in.webUser.c_str())) return Fail(250, F::kWebUser, c);
    if (wchar_t c = FindInvalidPasswordChar(in.webPassword.c_str())) return Fail(250, F::kWebPassword, c);
    if (map) {
        // Held for the whole walk over the map and released before the remaining rules. The mutex
        // is recursive, so a caller that already holds it can call this.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        // Compares the trimmed name exactly, so "Gate" and "gate" are different names. Devices of
        // type 2 do not count.
        for (const auto& [id, device] : *map)
            if (device && device->GetType() != 2 && device->GetName() == name) return Fail(143, F::kName);
    }
    if (in.addressMode == 2 && Trim(in.hostName).empty()) return Fail(535, F::kHostName);
    // The order matters: std::stoul throws on an empty or non-numeric text and on overflow, so it
    // runs after those tests, on five digits at most. "553" is refused, "554" and "65535" pass.
    const bool portOk = !in.rtspPort.empty() && in.rtspPort.size() <= 5 && AllDigits(in.rtspPort) &&
                        std::stoul(in.rtspPort) >= 554 && std::stoul(in.rtspPort) <= 65535;
    if (!portOk) return Fail(100055, F::kRtspPort, 0, true);
    if (in.pin1.size() > 8 || !AllDigits(in.pin1)) return Fail(100059, F::kPin1, 0, true);
    return {};
}

DeviceDefaultLogin ReadDeviceDefaultLogin(const std::wstring& configPath) {
    DeviceDefaultLogin login;
    // Longer settings are cut to 127 characters.
    wchar_t text[128] = {};
    GetPrivateProfileStringW(L"DeviceDefaults", L"user", L"admin", text, 128, configPath.c_str());
    login.user = text;
    GetPrivateProfileStringW(L"DeviceDefaults", L"password", L"", text, 128, configPath.c_str());
    login.password = text;
    return login;
}

// For example, 4 gives "Device 5".
std::wstring DefaultDeviceName(uint32_t highestIdTenth) { return L"Device " + std::to_wstring(highestIdTenth + 1); }
