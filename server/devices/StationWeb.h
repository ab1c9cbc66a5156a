#pragma once
// Private to server/devices: a station's web interface as the device
// operations reach it through the device-link library, and the rule for a
// station session that has ended.
#include <cstdint>
#include <functional>
#include <string>

class CIDevice;

struct WebTarget {
    std::string host;
    int port = 0;
    int https = 0;
};

// The station's address, web port and https flag; false (logged) when the
// address is refused (StationText).
bool GetWebTarget(const CIDevice& device, WebTarget* target);

// The text a synchronisation gives back for a station's failing result:
// "no center mode" (-5, -24), "invalid auth" (-2, -401), "connect failed".
inline const char* StationFailureText(int result) {
    if (result == -5 || result == -24) return "no center mode";
    if (result == -401 || result == -2) return "invalid auth";
    return "connect failed";
}

// -401 and -408: the station's session has ended.
inline bool SessionEnded(int result) { return result == -401 || result == -408; }

// Sends a request with the device's session and, while the station answers
// that the session has ended, logs in again and repeats it: at most
// kMaxRelogins times, pausing a little longer before each new login, so a
// station that keeps refusing sessions cannot hold the caller forever.
// Returns the request's last result; *loginFailed (optional) is set when a
// new login failed.
inline constexpr int kMaxRelogins = 3;
int WithSession(CIDevice& device, const std::function<int(const WebTarget&, const std::string& cookie)>& request,
                bool* loginFailed = nullptr);
