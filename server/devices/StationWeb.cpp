/*
 * Runs web requests under a device's session, renewing it when the station reports it ended. The
 * address is resolved once, while the session text is read again for each attempt so that a new
 * login takes effect.
 */
#include "server/devices/StationWeb.h"

#include <chrono>
#include <thread>

#include "server/devices/CIDevice.h"
#include "server/devices/DeviceSupport.h"

bool GetWebTarget(const CIDevice& device, WebTarget* target) {
    if (!StationText(device.GetHost(), kHostChars, &target->host, "address", device.GetID())) return false;
    target->port = static_cast<int>(device.GetHttpPort());
    target->https = device.GetHttps() ? 1 : 0;
    return true;
}

int WithSession(CIDevice& device, const std::function<int(const WebTarget&, const std::string& cookie)>& request,
                bool* loginFailed) {
    if (loginFailed) *loginFailed = false;
    WebTarget target;
    if (!GetWebTarget(device, &target)) return -1;
    // With kMaxRelogins at 3 the request runs at most four times, with 0, 250 and 500 ms of pause
    // before the three logins.
    for (int relogins = 0;; ++relogins) {
        const int result = request(target, device.SessionText());
        if (!SessionEnded(result) || relogins == kMaxRelogins) return result;
        if (relogins > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250 * relogins));
        if (!device.Login()) {
            if (loginFailed) *loginFailed = true;
            return result;
        }
    }
}
