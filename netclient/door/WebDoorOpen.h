#pragma once
// Opening a door through the door station's HTTP(S) API (the export
// NQNET_ClientKDXOpenDoor): the station's challenge open, the older
// remote-PIN request for stations whose API answers without a result code,
// and, for a station whose HTTP open-door function is off, an admin login,
// the function switched on for this one open and switched off again after it.
//
// Safe forms:
//   - HTTPS stations are checked against the certificate pinned for their
//     host and port (the library's pin store, core/ServerTrust.h; the first
//     contact pins what it meets). A call that starts on https never falls
//     back to http; one that starts on http may move up to https.
//   - The admin login's constant is a setting (SetStationLoginConstant),
//     by default the stations' value (egserver/device/StationSecrets.h).
//   - The PIN request sends the admin credentials as HTTP Basic
//     authorisation, never inside the URL; caller texts are percent-encoded.
//
// Results: 0 opened; -8 transfer failure, a reply without its fields, an
// unexpected message, an unusable host; -11 the open-door function is off
// and could not be switched on (or is still off); -14 the station refused
// the open. Each call is self-contained and blocks for at most a few
// 5-second transfers.
#include <string>

namespace netclient {

int OpenStationDoor(const char* host, int port, int https, const char* pin, const char* adminPassword, int type);

// The 17-character login constant of the stations' admin login; false for
// a null or empty value.
bool SetStationLoginConstant(const char* value);
std::string StationLoginConstant();

}  // namespace netclient
