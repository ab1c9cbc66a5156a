#pragma once
// Private to server/devices: the module's log line, the record texts sent to
// a station, and the settings the runtime hands over.
#include <cstddef>
#include <cstdint>
#include <string>

// One line of the server's log (through the sink of DeviceSettings.h).
void DeviceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Longest record texts a station takes, in characters.
inline constexpr size_t kHostChars = 254;
inline constexpr size_t kUserChars = 31;
inline constexpr size_t kPasswordChars = 63;  // passwords and door PINs
inline constexpr size_t kNameChars = 127;

// A record text in the ANSI code page for the station. A longer text, or one
// the code page cannot hold, is refused: false and a log line that names the
// field and the device, never the value (it may be a secret).
bool StationText(const std::wstring& text, size_t maxChars, std::string* out, const char* what, uint32_t deviceId);

// Today's local date as yyyymmdd (the creation date of imported persons).
uint32_t TodayYmd();
