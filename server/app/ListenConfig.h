#pragma once
// What the server configuration dialog decides, apart from its controls:
// the port check, the forwarding limit rule, taking over the listen settings
// and the start-with-the-system switch.
#include <cstdint>
#include <string>

#include "server/app/NetworkConfig.h"

class CAdoDatabase;

inline constexpr int kMinListenPort = 554;
inline constexpr int kMaxListenPort = 65535;

// Digits only and kMinListenPort..kMaxListenPort; port receives the value.
bool ParseListenPort(const std::wstring& text, int* port);
// A limit of 0 or above 50 becomes 10.
uint32_t NormaliseForwardLimit(uint32_t limit);
// Takes wanted over into inForce (the limit normalised) and always writes the
// row; true when any of the three values changed (the listener then needs a
// restart).
bool ApplyListenSettings(CAdoDatabase& db, ListenSettings& inForce, const ListenSettings& wanted);

// The Run value "EntranceGuardServer" (an autostart entry here): set when it
// holds exactly programPath.
bool IsAutostartSet(const std::wstring& programPath);
// Sets it to programPath or removes it; failures are ignored.
void SetAutostart(bool on, const std::wstring& programPath);
