#pragma once
// Where an upload is filed: the upload drive, the folder KDXRecord, the
// device's folder, the date folder taken from the file name, and the name.
//
//   D:\KDXRecord\20\2024-05-07\snap_0001_2024-05-07_1.jpg
//
// The device's folder is its id in decimal: a name an operator typed never
// becomes part of a path, and two devices with one name never share a folder.
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

// "%d.%d.%d.%d" of the peer address, first octet in the most significant byte.
std::string PeerText(DWORD peer);

// The date between the name's second and third underscore, read as
// "%d-%d-%d" (blanks and a sign before each number allowed, as scanf reads
// them). False when there is no third underscore, the part has 100 bytes or
// more, a number is missing, or the three are no day of the calendar
// between kMinUploadYear and kMaxUploadYear (month 13, April 31, February 29
// of a common year, a negative number): the numbers become a folder name, so
// only a real date may.
inline constexpr int kMinUploadYear = 1970, kMaxUploadYear = 2099;
bool ParseUploadDate(const char* name, int* year, int* month, int* day);

// "%c:\KDXRecord\%u\%4d-%02d-%02d\" and the name; false when the whole path
// would have more than kMaxUploadPath characters.
inline constexpr size_t kMaxUploadPath = 254;
bool BuildUploadPath(wchar_t disk, uint32_t deviceId, int year, int month, int day, const std::wstring& name,
                     std::wstring* path);
