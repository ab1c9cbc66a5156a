#pragma once
// The client's idle lock time: whole minutes from 1 to 1440, kept as "Lock"
// in section "Login" of the client's config.ini (default 30).
#include <string>

inline constexpr int kLockMinutesMin = 1;
inline constexpr int kLockMinutesMax = 1440;
inline constexpr int kLockMinutesDefault = 30;

// The minutes of text when it is decimal digits only and in range, else 0.
int ParseLockMinutes(const std::wstring& text);
int ReadLockMinutes(const std::wstring& iniFile);
// Writes minutes when they differ from the stored value; true when written.
bool StoreLockMinutes(const std::wstring& iniFile, int minutes);
