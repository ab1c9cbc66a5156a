// Keep-door-open setting over the station's text protocol: one command per
// connection (the exchange itself: KeepControl.h).
#include "egserver/device/KeepControl.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationLink.h"

extern "C" int NQNET_KDXKeepDoorOpen(const char* host, int port, char* text, int size, int get) {
    using kdx::device::StationLink;
    if (!text || size < 1) return -3;
    StationLink link;
    int opened = link.Open(host, port, 3000, 3000, 5000);
    if (opened == 0) return -3;
    if (opened < 0) return -10;
    link.Socket().SetNoDelay(1);
    return kdx::device::KeepControlExchange(link.Socket(), text, size, get != 0);
}
