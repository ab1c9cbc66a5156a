/*
 * Fills the report mail settings from the Report section of Data\config.ini under the program
 * folder. The structure's own initial values serve as defaults, so a missing or unusable number
 * leaves them in force.
 */
#include "server/attendance/ReportSettings.h"

#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {
int ReadInt(const std::wstring& file, const wchar_t* key, int fallback, int low, int high) {
    const auto v = int(GetPrivateProfileIntW(L"Report", key, fallback, file.c_str()));
    // An out-of-range number is replaced by the default, not clamped: RetryLimit=500 gives the
    // default, not 100.
    return v >= low && v <= high ? v : fallback;
}
}  // namespace

ReportSettings LoadReportSettings(const std::wstring& programDir) {
    ReportSettings s;
    const std::wstring file = programDir + L"Data\\config.ini";
    std::vector<wchar_t> buf(1024, L'\0');
    GetPrivateProfileStringW(L"Report", L"MailCAFile", L"", buf.data(), DWORD(buf.size()), file.c_str());
    const std::wstring ca(buf.data());
    // A value starting with a slash is taken as a full path; another is appended straight to
    // programDir, which must therefore end in a separator.
    if (!ca.empty()) s.mailCaFile = ca[0] == L'/' ? kdx::WideToUtf8(ca) : kdx::MapPath(programDir + ca);
    s.startTlsPort = ReadInt(file, L"StartTlsPort", s.startTlsPort, 1, 65535);
    s.retryLimit = ReadInt(file, L"RetryLimit", s.retryLimit, 1, 100);
    s.retryFirstSeconds = ReadInt(file, L"RetryFirstSeconds", s.retryFirstSeconds, 1, 86400);
    s.retryLongestSeconds = ReadInt(file, L"RetryLongestSeconds", s.retryLongestSeconds, 1, 86400);
    return s;
}
