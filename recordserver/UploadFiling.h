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

// Whether an upload's name has the shape the stations give their files,
// "<kind>_<number>_<date>_<rest>" (snap_0001_2024-05-07_1.jpg): every part
// there, and nothing but ASCII letters, digits, "_", "-" and "." (not first,
// not last). A name with another character (a blank, a control or format
// character such as a zero-width space, a right-to-left mark or a byte order
// mark, any other non-ASCII character) could show as another name or hide
// its end in the activity list and on disk, so it is refused.
bool UploadNameShaped(const char* name);

// The date between the name's second and third underscore: the year in four
// digits, the month and the day in one or two ("2024-05-07", "2024-5-7"),
// digits only. False when there is no third underscore, anything else stands
// there (a sign, a blank, more digits), or the three are no day of the
// calendar between kMinUploadYear and kMaxUploadYear (month 13, April 31,
// February 29 of a common year): the numbers become a folder name, so only a
// real date may.
inline constexpr int kMinUploadYear = 1970, kMaxUploadYear = 2099;
bool ParseUploadDate(const char* name, int* year, int* month, int* day);

// "%c:\KDXRecord\%u\%4d-%02d-%02d\" and the name; false when the whole path
// would have more than kMaxUploadPath characters.
inline constexpr size_t kMaxUploadPath = 254;
bool BuildUploadPath(wchar_t disk, uint32_t deviceId, int year, int month, int day, const std::wstring& name,
                     std::wstring* path);
