// EGDevice: login at the station's web interface, the log pull's hold and
// the library's event subscription. The link and pull threads are in
// EGDeviceLink.cpp and EGDeviceLogPull.cpp, the card, schedule and door
// operations in their own files.
#include "server/devices/EGDevice.h"

#include <cstdlib>

#include "egserver/device/NQEGDeviceApi.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/StationWeb.h"

EGDevice::~EGDevice() {
    StopThreads();
    // The library's subscription reports with this object as its userdata.
    StopEventNotify();
}

bool EGDevice::Login() {
    if (!BeginLogin()) return true;  // another thread is logging in
    SetSessionText("");
    const uint32_t id = GetID();
    WebTarget target;
    std::string user, password;
    const bool texts = StationText(GetWebPassword(), kPasswordChars, &password, "web password", id) &&
                       StationText(GetWebUser(), kUserChars, &user, "web user", id) && GetWebTarget(*this, &target);
    char* cookie = nullptr;
    const int result = texts ? NQNET_KDXLogin(target.host.c_str(), target.port, target.https, user.c_str(),
                                              password.c_str(), &cookie, nullptr)
                             : -1;
    NoteLoginResult(result, user);
    bool ok = false;
    if (cookie) {
        SetSessionText(cookie);
        std::free(cookie);
        SetSessionValid(true);
        ok = true;
    }
    EndLogin();
    return ok;
}

bool EGDevice::StartEventNotify() {
    std::string host, user, password;
    const uint32_t id = GetID();
    if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
        !StationText(GetUser(), kUserChars, &user, "stream user", id) ||
        !StationText(GetPassword(), kPasswordChars, &password, "stream password", id))
        return false;
    StopEventNotify();
    eventNotifyHandle_ = NQNET_KDXStartTCPEventNotify(host.c_str(), static_cast<int>(GetRtspPort()), user.c_str(),
                                                      password.c_str(), static_cast<CIDevice*>(this));
    return eventNotifyHandle_ != nullptr;
}
