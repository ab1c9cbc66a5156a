#pragma once
// What the device-side clients need of the library around them: the host's
// message callback, the notification post of the log pulls, the station
// settings (administrator account, login constant) and the per-station
// certificate pins. The library's lifecycle code hands its callback and
// notify window over through the two setters below.
#include <string>

#include "egserver/NQEGServer.h"

namespace kdx::device {

// ---- host callback and notifications ------------------------------------------
void SetHostMessageCallback(MessageCallback cb);
// Calls the host's message callback when one is set.
void HostMessage(int message, int param, void* data, void* userdata);
using HostNotifier = void (*)(UINT message, WPARAM wParam, LPARAM lParam);
void SetHostNotifier(HostNotifier fn);
// WM_USER+520 with -3: a log pull found no usable record folder.
void NotifyLogFolderMissing();

// ---- settings -------------------------------------------------------------------
std::string AdminAccount();
std::string LoginConstant();
// "admin_account" or "login_constant"; false for another name or a null value.
bool SetStationSetting(const char* name, const char* value);

// ---- certificate pins ------------------------------------------------------------
// Events of the pin callback.
enum PinEvent { kPinLearned = 1, kPinMismatch = 2 };
using PinCallback = void (*)(const char* host, int port, const char* sha256Hex, int event, void* context);
void SetPinCallback(PinCallback cb, void* context);
// Sets (or with null/empty removes) the pin of one station.
bool SetStationPin(const char* host, int port, const char* sha256Hex);
// The station's pin ("" when none).
std::string StationPin(const std::string& host, int port);
// Makes sure a pin exists for the station: on first contact the certificate
// the station presents is pinned and reported (kPinLearned). False when the
// station could not be reached over TLS.
bool EnsureStationPin(const std::string& host, int port, std::string* pin);
// After a TLS failure against a pinned station: when the station now presents
// another certificate, reports kPinMismatch and returns true.
bool CheckPinMismatch(const std::string& host, int port);

}  // namespace kdx::device
