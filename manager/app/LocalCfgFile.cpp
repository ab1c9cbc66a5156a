#include "manager/app/LocalCfgFile.h"

#include <unistd.h>

#include <cstdlib>
#include <cwchar>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {

constexpr const wchar_t* kSection = L"LocalCfg";

template <size_t N>
void CopyBounded(wchar_t (&out)[N], const wchar_t* text) {
    std::wcsncpy(out, text, N - 1);
    out[N - 1] = L'\0';
}

}  // namespace

// The snapshot folder of a drive's root ("C:\Snapshot\") is the root file
// system's here, where an operator may not write: the program folder's
// "Snapshot" when the client may write there (as its Data and Log), else the
// one in the user's home folder. Written as this file system names it, as
// the operator reads it in the local settings.
std::wstring DefaultSnapshotPath() {
    if (::access(kdx::ProgramDir().c_str(), W_OK | X_OK) == 0) return kdx::Utf8ToWide(kdx::ProgramDir() + "Snapshot/");
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return kdx::Utf8ToWide(std::string(home) + "/Snapshot/");
    return kdx::Utf8ToWide(kdx::WritableFolder("Snapshot"));
}

void ReadLocalCfg(LOCAL_CFG_UNIT& cfg, const std::wstring& iniPath) {
    const wchar_t* file = iniPath.c_str();
    CopyBounded(cfg.snapshotPath, DefaultSnapshotPath().c_str());
    wchar_t text[512] = {};
    if (GetPrivateProfileStringW(kSection, L"SnapshotPath", L"", text, 511, file) > 0 && text[0])
        CopyBounded(cfg.snapshotPath, text);
    const int limit = static_cast<int>(GetPrivateProfileIntW(kSection, L"PriStreamGridLimit", 0, file));
    cfg.priStreamGridLimit = limit != 0 ? limit : 4;
    cfg.alarmDuration = GetPrivateProfileIntW(kSection, L"AlarmDuration", 30, file);
    cfg.alarmPopWindow = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmTamblinWindow", 0, file));
    cfg.alarmSound = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmSound", 0, file));
    cfg.alarmRecord = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmRecord", 0, file));
    text[0] = L'\0';
    GetPrivateProfileStringW(kSection, L"AlarmRecPath", L"", text, 260, file);
    CopyBounded(cfg.alarmRecPath, text);
}
