/*
 * Fills the local settings block from one ini section, giving absent numeric keys a built-in
 * default. The snapshot folder is first derived from the machine's drives, then replaced only by a
 * non-empty entry.
 */
#include "manager/shell/frame/LocalCfgFile.h"

#include <cwchar>

#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {

constexpr const wchar_t* kSection = L"LocalCfg";

// wcsncpy writes no terminator when the text fills the count, so the last element is set
// separately; longer text is cut to N - 1 characters.
template <size_t N>
void CopyBounded(wchar_t (&out)[N], const wchar_t* text) {
    std::wcsncpy(out, text, N - 1);
    out[N - 1] = L'\0';
}

}  // namespace

// The last fixed, remote or removable drive listed wins: with C: and D: fixed and E: a CD-ROM, the
// folder is on D:. C: remains when none qualifies or the list can't be read.
std::wstring DefaultSnapshotPath() {
    wchar_t drives[512] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives) - 1), drives);
    wchar_t letter = L'C';
    if (length > 0 && length < std::size(drives)) {
        for (const wchar_t* root = drives; *root; root += std::wcslen(root) + 1) {
            const UINT type = GetDriveTypeW(root);
            if (type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_REMOVABLE) letter = root[0];
        }
    }
    wchar_t path[16];
    std::swprintf(path, std::size(path), L"%lc:\\%ls", static_cast<wint_t>(letter), L"Snapshot\\");
    return path;
}

void ReadLocalCfg(LOCAL_CFG_UNIT& cfg, const std::wstring& iniPath) {
    const wchar_t* file = iniPath.c_str();
    CopyBounded(cfg.snapshotPath, DefaultSnapshotPath().c_str());
    wchar_t text[512] = {};
    if (GetPrivateProfileStringW(kSection, L"SnapshotPath", L"", text, 511, file) > 0 && text[0])
        CopyBounded(cfg.snapshotPath, text);
    const int limit = static_cast<int>(GetPrivateProfileIntW(kSection, L"PriStreamGridLimit", 0, file));
    // An entry of 0 counts as absent, so both give 4.
    cfg.priStreamGridLimit = limit != 0 ? limit : 4;
    cfg.alarmDuration = GetPrivateProfileIntW(kSection, L"AlarmDuration", 30, file);
    // The cast keeps the low byte only: 256 becomes 0.
    cfg.alarmPopWindow = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmTamblinWindow", 0, file));
    cfg.alarmSound = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmSound", 0, file));
    cfg.alarmRecord = static_cast<uint8_t>(GetPrivateProfileIntW(kSection, L"AlarmRecord", 0, file));
    text[0] = L'\0';
    GetPrivateProfileStringW(kSection, L"AlarmRecPath", L"", text, 260, file);
    CopyBounded(cfg.alarmRecPath, text);
}
