#pragma once
// Checks of IPv4 texts.
#include "platform/base/wintypes.h"

// True when the text equals one of this computer's IPv4 addresses in dotted form,
// as its network interfaces report them.
BOOL IsLocalIPv4(const wchar_t* address);
// True when every byte is '0' to '9' (also for the empty text).
bool IsAllDigits(const char* text);
// True for exactly four decimal numbers of at most 255 separated by '.'.
bool IsValidIPv4(const char* text);
