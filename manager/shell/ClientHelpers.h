#pragma once
// Small functions shared by the client's panes and dialogs: the program
// folder and version, input character rules, the password rule, address and
// date conversions, list parsers, the restart through the helper program
// "Reboot" and the start-with-the-system check. Helpers the client shares
// with the server (SplitString, SplitToInts, EqualIgnoringLeadingZeros,
// CreateDirectoryForPath, RandomAlnum10) live in common/.
//
// Sections: folders and version / input rules / conversions / parsers / program
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/mfc/COleDateTime.h"

struct MSG;

// ---- folders and version ---------------------------------------------------------------------

// The program folder with a trailing backslash (the system's path style).
std::wstring GetAppDirectory();
std::wstring GetModuleDirectory();
// The program's file version packed as major << 24 | minor << 16 | build << 8
// | revision. Always true here (the version is built into the program).
bool ProgramVersionNumber(uint32_t* out);
// Makes the folder of path (up to its last '/', else its last '\').
bool CreateDirectoryForPathW(const wchar_t* path);
// A text from the server or the operator made into one path component:
// separators, drive colons, control characters and the characters file
// systems refuse become '_', "." and ".." (and the empty text) become "_",
// and the result keeps at most kMaxPathComponent characters.
inline constexpr size_t kMaxPathComponent = 64;
std::wstring SafePathComponent(const std::wstring& text);

// ---- input rules ------------------------------------------------------------------------------

// The first of / ? : \ % # ' * < > | " in text, or 0 (device names).
wchar_t FindInvalidNameChar(const wchar_t* text);
// The first character that is not A-Z, a-z, 0-9, '/', '+', '-' or '_', or 0.
wchar_t FindInvalidAccountChar(const wchar_t* text);
// The first character that is not A-Z, a-z, 0-9 or one of ! # % _ , * & - | ( . @
wchar_t FindInvalidPasswordChar(const wchar_t* text);
bool IsHexText(const wchar_t* text);
// The password rule: at least 8 bytes in the ANSI code page, only letters,
// digits and the 20 specials " ./'`@*-=,|&?!%()~_#", and three of the four
// classes.
bool PasswordPassesRule(const wchar_t* password);
// The rule with its message box when it fails.
bool CheckPasswordRule(const wchar_t* password);

// ---- conversions ------------------------------------------------------------------------------

std::wstring IpToText(uint32_t address);
uint32_t DottedToNumber(const wchar_t* text);
bool IsValidIpText(const wchar_t* text);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// Local time through mktime with daylight saving off; -1 for an invalid date.
int64_t OleDateToTime(const COleDateTime& date);
// "C0A80101:1F90" -> "192.168.1.1:8080"; a text without ':' unchanged.
std::wstring HexAddressToText(const std::wstring& text);

// ---- parsers ------------------------------------------------------------------------------------

// Comma-separated "%d@%d" items (unreadable ones skipped), at most 32 pairs;
// every pair is cleared first. The count read.
int ParseIdPairList(const char* text, uint32_t pairs[32][2]);
// Comma-separated "id@start@end" items (hhmm); those of the given id as times
// of day on 30 December 1899 into out (at most maxRanges). The count stored.
int ParseTimeRanges(const char* text, COleDateTime out[][2], int maxRanges, int id);
// The lines of text (split at CR LF, at most 127 bytes each) that hold '@'.
void ParseEmailLines(std::vector<std::wstring>& out, const char* text);

// ---- keys -----------------------------------------------------------------------------------------

// Whether msg is an Enter or Escape key-down for a drop list that is open
// (sent to the box or to its edit). The embedded pages swallow those keys so
// that they never close themselves; an open list must still get them, to
// take or drop its choice and close.
bool IsKeyForOpenDropList(const MSG* msg);
// An Enter or Escape key-down that an embedded page swallows, as it never
// closes itself: every one but those for an open drop list.
bool IsEnterOrEscape(const MSG* msg);

// ---- program ------------------------------------------------------------------------------------

// Starts "Reboot" beside the program with "<folder>Reboot.exe appname=<path>@windowname=<title>@";
// the caller then closes the client. False when it could not be started.
bool RestartApplication(const std::wstring& mainWindowTitle);
// RestartApplication, saying over owner when the helper did not start: the
// caller must then keep the client open (closed, it would never come back).
bool RestartApplicationOrTell(HWND owner, const std::wstring& mainWindowTitle);
// The start-with-the-system entry "KDXManager" names this program exactly.
bool IsAutoStartEnabled();
