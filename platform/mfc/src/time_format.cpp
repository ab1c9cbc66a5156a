/*
 * Formats a broken-down time by a strftime-like pattern with fixed English names, and converts
 * between dates and day counts. The two conversions undo each other by the same arithmetic, in
 * which years start in March.
 */
#include "platform/mfc/src/time_format.h"

#include <cwchar>
#include <string>

namespace kdx::mfc {

namespace {
const wchar_t* const kDays[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonths[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                    L"July",    L"August",   L"September", L"October", L"November", L"December"};

void Number(std::wstring& out, int value, int width, bool noZeros) {
    wchar_t buf[16];
    // The width counts only for padding: 5 with width 2 gives "05", with noZeros "5", and 123 is
    // never cut.
    std::swprintf(buf, 16, L"%0*d", noZeros ? 1 : width, value);
    out += buf;
}
}  // namespace

CString FormatTm(const wchar_t* pattern, const std::tm& tm) {
    std::wstring out;
    if (!pattern) return CString();
    for (const wchar_t* p = pattern; *p; ++p) {
        // A lone '%' at the end of the pattern is copied as it stands.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        bool noZeros = false;
        if (*p == L'#' && p[1]) {
            noZeros = true;
            ++p;
        }
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        switch (*p) {
        case L'a': out += std::wstring(kDays[tm.tm_wday % 7], 3); break;
        case L'A': out += kDays[tm.tm_wday % 7]; break;
        case L'b': out += std::wstring(kMonths[tm.tm_mon % 12], 3); break;
        case L'B': out += kMonths[tm.tm_mon % 12]; break;
        // The combined codes format a fixed pattern by a nested call, so a '#' before them has no
        // effect.
        case L'c': out += FormatTm(L"%m/%d/%y %H:%M:%S", tm).str(); break;
        case L'x': out += FormatTm(L"%m/%d/%y", tm).str(); break;
        case L'X': out += FormatTm(L"%H:%M:%S", tm).str(); break;
        case L'd': Number(out, tm.tm_mday, 2, noZeros); break;
        case L'H': Number(out, tm.tm_hour, 2, noZeros); break;
        case L'I': Number(out, hour12, 2, noZeros); break;
        case L'j': Number(out, tm.tm_yday + 1, 3, noZeros); break;
        case L'm': Number(out, tm.tm_mon + 1, 2, noZeros); break;
        case L'M': Number(out, tm.tm_min, 2, noZeros); break;
        case L'S': Number(out, tm.tm_sec, 2, noZeros); break;
        case L'p': out += tm.tm_hour < 12 ? L"AM" : L"PM"; break;
        case L'w': Number(out, tm.tm_wday, 1, true); break;
        case L'y': Number(out, (tm.tm_year + 1900) % 100, 2, noZeros); break;
        case L'Y': Number(out, tm.tm_year + 1900, 1, true); break;
        case L'%': out += L'%'; break;
        default:
            out += L'%';
            out += *p;
            break;
        }
    }
    return CString(std::move(out));
}

// Days from 1970-01-01 and back, over 400-year eras of 146,097 days.
long long DaysFromCivil(int year, int month, int day) {
    // January and February count to the year before, which puts the leap day last. For 1 January
    // 1970, y is 1969.
    const long long y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first: year -1 falls in era -1
    // as its year 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days since 1 March: 1 January is month 10, (153 * 10 + 2) / 5 = 306.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long days, int* year, int* month, int* day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    // Takes out the leap days before dividing, so that the last day of a leap year stays in its
    // year. Day 135080 gives 134991 / 365 = 369.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 are January and February, which belong to the next calendar year.
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

}  // namespace kdx::mfc
