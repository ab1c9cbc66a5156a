#pragma once
// What the device code takes from the server's settings and from the
// runtime around it: the access-log pull period, the test-only target of the
// LAN search probe, and where log lines, client events and window messages go.
// Set once at start-up, before the first device object is made.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/wintypes.h"

struct DeviceSettings {
    uint32_t logPullSeconds = 300;
    // Empty: the probes go to their real targets. A dotted IPv4 address (for
    // tests on one machine): the probes go to it alone, from the loopback.
    std::string searchProbeAddress;
    // The account HTTP door stations are logged in with.
    std::string httpStationAccount = "kdxmgr";
};

void SetDeviceSettings(const DeviceSettings& settings);
DeviceSettings GetDeviceSettings();

// Where the device code's log lines go (default: the server's day log).
void SetDeviceLogSink(std::function<void(const std::string& line)> sink);
// Where client events go (default: NQEGPostEventToClients).
void SetClientEventSink(std::function<void(const std::string& json)> sink);
// Where the window messages of the device code go (1227); none by default.
void SetDeviceWindowPoster(std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> poster);
