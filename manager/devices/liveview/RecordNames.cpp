/*
 * Builds the dated paths of recordings and snapshots from a caller's local time, touching no
 * files.
 */
#include "manager/devices/liveview/RecordNames.h"

#include <cwchar>

#include "common/Vocabulary.h"

namespace liveview {

// tm_year counts from 1900 and tm_mon from 0, so 124, 0, 5 gives "2024-01-05".
std::wstring DateFolder(const std::tm& t) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::wstring TimeText(const std::tm& t) {
    wchar_t buf[48];
    std::swprintf(buf, 48, L"%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

std::wstring MakeRecordPath(const RecordNameInput& in, const std::tm& now) {
    // The range check keeps an unknown reason from indexing the table; its empty word leaves two
    // underscores, as in "_2__2024_01_05".
    const wchar_t* reason =
        in.reason >= 0 && static_cast<size_t>(in.reason) < AlarmTypeNames.size() ? AlarmTypeNames[in.reason] : L"";
    return in.folder + DateFolder(now) + L"/" + SafePathComponent(in.deviceName) + L"(" + SafePathComponent(in.host) +
           L"_" + std::to_wstring(in.rtspPort) + L")_" + std::to_wstring(in.channel) + L"_" + reason + L"_" +
           TimeText(now) + L".avi";
}

// Adds the separator after the folder itself, unlike MakeRecordPath. The tick tells apart
// snapshots taken within one second.
std::wstring MakeSnapshotPath(const std::wstring& folder, const std::wstring& deviceName, const std::tm& now,
                              long tick) {
    return folder + L"/" + DateFolder(now) + L"/" + SafePathComponent(deviceName) + L"_" + TimeText(now) + L"_" +
           std::to_wstring(tick) + L".jpg";
}

}  // namespace liveview
