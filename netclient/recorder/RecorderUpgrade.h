#pragma once
// The recorder's firmware upload and upgrade and its record query (exports in
// NQNetClient.h). The upgrade polls the recorder every 3 s for up to three
// hours and asks for the reboot 10 s after it reported the end; the tests
// shorten these waits.
namespace netclient::recorder {

struct UpgradeWaits {
    int pollMs = 3000;
    int beforeRebootMs = 10000;
    int afterRebootMs = 3000;
    int polls = 3600;
};
void SetUpgradeWaits(const UpgradeWaits& waits);

}  // namespace netclient::recorder
