// HTTPEGDevice: login with the station's web account, the session keep-alive, the
// log pull's hold, door opening. The link and pull threads are in
// HTTPEGDeviceLink.cpp, cards, groups, schedules and uploads in
// HTTPEGDeviceCards.cpp.
#include "server/devices/HTTPEGDevice.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/crypto/codec.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/HttpRequests.h"
#include "server/devices/HttpStationForms.h"
#include "server/devices/StationWeb.h"

// ---- certificate pins ----------------------------------------------------------------------
// HTTPS stations are pinned on first contact by the device-link library; the
// server keeps the pins across restarts, one "host port sha256" line each,
// and logs a station that presents another certificate (refused).
namespace {
std::mutex g_pinLock;

std::string PinFile() { return kdx::ProgramDir() + "Data/station_pins"; }

void OnStationPin(const char* host, int port, const char* sha256, int event, void*) {
    if (!host || !sha256) return;
    if (event == 2) {
        DeviceLog("Station %s:%d presented another certificate than the one pinned; its requests are refused", host,
                  port);
        return;
    }
    if (event != 1) return;
    std::lock_guard<std::mutex> g(g_pinLock);
    std::string pins;
    kdx::ReadFileBounded(PinFile(), pins, 1u << 20);
    pins += std::string(host) + " " + std::to_string(port) + " " + sha256 + "\n";
    if (!kdx::WriteFileAtomic(PinFile(), pins, 0600))
        DeviceLog("Station %s:%d: its certificate pin cannot be kept", host, port);
    else
        DeviceLog("Station %s:%d: certificate pinned (sha256 %s)", host, port, sha256);
}

void InstallStationPins() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string pins;
        if (kdx::ReadFileBounded(PinFile(), pins, 1u << 20)) {
            std::istringstream in(pins);
            std::string host, sha;
            int port = 0;
            while (in >> host >> port >> sha) NQNET_KDXSetStationPin(host.c_str(), port, sha.c_str());
        }
        NQNET_KDXSetPinCallback(OnStationPin, nullptr);
    });
}
}  // namespace

// ---- the object ------------------------------------------------------------------------------

HTTPEGDevice::HTTPEGDevice(const DEVICE_UNIT& record) : CIDevice(record) { InstallStationPins(); }

HTTPEGDevice::~HTTPEGDevice() { StopThreads(); }

std::string HTTPEGDevice::SessionId() const {
    std::lock_guard<std::mutex> g(sidLock_);
    return sid_;
}

bool HTTPEGDevice::Login() {
    if (!BeginLogin()) return true;  // another thread is logging in
    const uint32_t id = GetID();
    WebTarget target;
    std::string password;
    // Always the stations' management account (the setting, "kdxmgr" unless
    // set) with the record's web password: the record's web user is the
    // operator's own account on the station's web pages, not the server's.
    const std::string account = GetDeviceSettings().httpStationAccount;
    const bool texts =
        StationText(GetWebPassword(), kPasswordChars, &password, "web password", id) && GetWebTarget(*this, &target);
    char* cookie = nullptr;
    char* sid = nullptr;
    const int result = texts ? NQNET_KDXLogin(target.host.c_str(), target.port, target.https, account.c_str(),
                                              password.c_str(), &cookie, &sid)
                             : -1;
    NoteLoginResult(result, account);
    if (result != 0) SetSessionText("");
    if (cookie) {
        SetSessionText(cookie);
        std::free(cookie);
    }
    bool ok = false;
    if (sid) {
        {
            std::lock_guard<std::mutex> g(sidLock_);
            sid_ = sid;
        }
        std::free(sid);
        SetSessionValid(true);
        ok = true;
    }
    EndLogin();
    return ok;
}

bool HTTPEGDevice::KeepSession() {
    // The station answers an ended session with 401; a new login (bounded)
    // and the keep-alive again with the new session id.
    const int r = WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
        return HttpGetPhoneStatus(t, cookie,
                                  "sid=" + kdx::crypto::PercentEncode(SessionId()) + "&update_session=false");
    });
    return r == 0;
}

bool HTTPEGDevice::StartEventNotify() {
    // The event link holds the station's subscription for the object's
    // life; a second one would deliver every event twice.
    return EventLinkRunning();
}

int HTTPEGDevice::OpenDoor(int door, int* lockDuration) {
    constexpr int kNoPin = -18;
    const uint32_t id = GetID();
    std::string pin, password;
    if ((door != 0 && door != 1) || !StationText(GetDoorPinPassword(door), kPasswordChars, &pin, "door PIN", id) ||
        pin.empty())
        return kNoPin;
    if (!StationText(GetWebPassword(), kPasswordChars, &password, "web password", id)) return -1;
    WebTarget t;
    if (!GetWebTarget(*this, &t)) return -1;
    const std::string cookie = SessionText();
    std::string config;
    int mode = 1;
    if (HttpGetConfig(t, cookie, "door", &config) == 0) ReadDoorOpenConfig(config, &mode, lockDuration);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int r = mode == 2 ? NQNET_KDXOpenDoorByBase(t.host.c_str(), t.port, t.https, cookie.c_str(), pin.c_str(),
                                                password.c_str())
                      : NQNET_KDXOpenDoorByChallengeCode(t.host.c_str(), t.port, t.https, cookie.c_str(), pin.c_str(),
                                                         password.c_str());
    if (mode == 0 && r == -19) r = -11;
    return r;
}
