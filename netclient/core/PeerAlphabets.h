#pragma once
// The recorders' own 64-character alphabet of their TCP logins (user ":"
// password in the base64 layout). Nothing in the protocol documents fixes it;
// it is chosen once here, and a recorder (or a test peer) must use the same.
// The door stations' alphabet lives with the device-link code
// (egserver/device/StationSecrets.h).

namespace netclient {

inline constexpr char kRecorderBase64Alphabet[] = "9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA+/";
static_assert(sizeof(kRecorderBase64Alphabet) == 65);

}  // namespace netclient
