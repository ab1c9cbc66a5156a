#pragma once
// CEGDevice: the client's door station, the one concrete device class. It
// adds the door PIN texts and the keep-door-open command to CIDevice.
#include "manager/devices/CIDevice.h"

class CEGDevice : public CIDevice {
public:
    CEGDevice() = default;
    ~CEGDevice() override;

    // Door 0 (Field47) or 1 (Field48); another door reads empty.
    virtual const std::wstring& GetDoorPinPassword(int door) const;
    // Stores when different; no dirty bit.
    virtual void SetDoorPinPassword(int door, const wchar_t* pin);

    // Sends the keep-door-open setting text (size bytes with its terminator)
    // to the station's text-protocol service at Host:RtspPort. 0 done,
    // negative on failure (the library's results).
    int KeepDoorOpen(char* text, int size, int unused);
};
