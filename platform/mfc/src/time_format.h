#pragma once
// strftime-style formatting of a broken-down time for COleDateTime and
// CTime: the same codes and English names whatever the process's locale.
#include <ctime>

#include "platform/mfc/CString.h"

namespace kdx::mfc {
// %a %A %b %B %c %d %H %I %j %m %M %p %S %w %x %X %y %Y %%; '#' after '%'
// drops leading zeros of a number. Unknown codes are copied as they stand.
CString FormatTm(const wchar_t* pattern, const std::tm& tm);
// The civil date of a day count from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(long long days, int* year, int* month, int* day);
long long DaysFromCivil(int year, int month, int day);
}  // namespace kdx::mfc
