#pragma once
// File names of the live view's local recordings and snapshots. Device names
// and addresses come from the server, so each is reduced to one safe path
// component before it becomes part of a path.
#include <ctime>
#include <string>

#include "manager/shell/ClientHelpers.h"

namespace liveview {

// "<year>-<mm>-<dd>" and "<yyyy>_<mm>_<dd>_<hh>_<mm>_<ss>" of a local time.
std::wstring DateFolder(const std::tm& t);
std::wstring TimeText(const std::tm& t);

struct RecordNameInput {
    std::wstring folder;  // the alarm-recording folder, used as it stands
    std::wstring deviceName;
    std::wstring host;
    unsigned rtspPort = 0;
    unsigned channel = 0;
    int reason = 9;  // index into the alarm-type names (9 manual, 1 schedule)
};

// <folder><date>/<name>(<host>_<port>)_<channel>_<reason>_<time>.avi; the
// folder is followed directly by the date folder, as the settings store it
// with its trailing separator. An unknown reason index gives an empty word.
std::wstring MakeRecordPath(const RecordNameInput& in, const std::tm& now);

// <folder>/<date>/<name>_<time>_<tick>.jpg
std::wstring MakeSnapshotPath(const std::wstring& folder, const std::wstring& deviceName, const std::tm& now,
                              long tick);

}  // namespace liveview
