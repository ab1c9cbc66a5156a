/*
 * Reads and stores the two door PINs in the device record, and sends the keep-door-open text
 * straight to the station's host and port, without a media session.
 */
#include "manager/devices/CEGDevice.h"

#include "platform/base/codepage.h"

CEGDevice::~CEGDevice() = default;

const std::wstring& CEGDevice::GetDoorPinPassword(int door) const {
    static const std::wstring kNone;
    return door == 0 ? unit_.Field47 : door == 1 ? unit_.Field48 : kNone;
}

void CEGDevice::SetDoorPinPassword(int door, const wchar_t* pin) {
    if (!pin || (door != 0 && door != 1)) return;
    std::wstring& field = door == 0 ? unit_.Field47 : unit_.Field48;
    if (field != pin) field = pin;
}

int CEGDevice::KeepDoorOpen(char* text, int size, int) {
    std::string host = kdx::ToNarrow(unit_.Host);
    // An overlong host is emptied, not cut to another name.
    if (host.size() > 254) host.clear();
    return NQNET_ClientKDXKeepDoorOpen(host.c_str(), int(unit_.RtspPort), text, size, 0);
}
