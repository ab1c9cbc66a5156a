/*
 * Fills WineSettings from config.ini: the shared part through LoadServerSettings, then the first
 * account's name and password, where a missing or empty entry keeps the struct's default.
 */
#include "server-wine/app/WineSettings.h"

#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/profile.h"

namespace {
std::string ReadText(const std::wstring& file, const wchar_t* key, size_t maxChars, const std::string& fallback) {
    // The extra element holds the terminator, so a name of 40 characters read with maxChars 31 is
    // cut to 31.
    std::vector<wchar_t> buf(maxChars + 1, L'\0');
    GetPrivateProfileStringW(L"KDXServer", key, L"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    const std::wstring v(buf.data());
    return v.empty() ? fallback : kdx::ToNarrow(v, CP_ACP);
}
}  // namespace

WineSettings LoadWineSettings(const std::wstring& programDir) {
    WineSettings s;
    s.shared = LoadServerSettings(programDir);
    const std::wstring file = programDir + L"Data\\config.ini";
    s.adminName = ReadText(file, L"AdminName", 31, s.adminName);
    s.adminPassword = ReadText(file, L"AdminPassword", 63, s.adminPassword);
    return s;
}
