#pragma once
// The listen settings: the one row of NetworkCfg, the values in force, and
// the start-up check of the listen address.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

class CAdoDatabase;

struct ListenSettings {
    std::wstring ip;  // dotted IPv4; empty binds every address
    int port = 0;
    int transPerChannel = 0;
};

// Reads every row of NetworkCfg into settings (the last row wins). 0 when the
// query fails, else 1 (also for an empty table, which changes nothing).
int LoadNetworkCfg(CAdoDatabase& db, ListenSettings& settings);
// Writes the row back; the values enter as bound parameters.
bool SaveNetworkCfg(CAdoDatabase& db, const ListenSettings& settings);

// This computer's own IPv4 addresses in interface order, loopback left out.
std::vector<std::wstring> OwnIPv4Addresses();

// The start-up check: "0.0.0.0" (every address, as the setting says), an
// address this computer has, and 127.0.0.1 stay; any other is replaced by the
// first own address, which is written back. With no own address to take, the
// listener stays on 127.0.0.1 (nothing written): an address that is no longer
// ours never widens the listener to every network. Each change is logged.
// True when the settings changed and are to be written back.
bool CheckListenAddress(ListenSettings& settings,
                        const std::function<std::vector<std::wstring>()>& ownAddresses = OwnIPv4Addresses);
// The check on the stored row: read, checked, written back when it changed.
void CheckNetworkConfig(CAdoDatabase& db, ListenSettings& settings,
                        const std::function<std::vector<std::wstring>()>& ownAddresses = OwnIPv4Addresses);

// Starts the device-link library's listener on the settings, its
// notifications posted to notifyWindow: NQEGServerRun's result. *where
// names the address as the log says it ("all IPv4 addresses (0.0.0.0)" for
// every address).
int RunListener(const ListenSettings& settings, HWND notifyWindow, std::string* where);
