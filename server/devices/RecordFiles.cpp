/*
 * Finds a device's access-log files by reading its folder anew on each request. The folder path is
 * built from the device id, LogFiles lists the regular files in it, and the three lookups filter
 * that list by date range, by newest date and index, or by exact name. Nothing is cached or locked
 * here, so a file may grow or vanish after it was listed.
 */
#include "server/devices/RecordFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "egserver/device/RecordFile.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "server/devices/CIDevice.h"
#include "server/devices/DeviceSupport.h"

namespace {
struct FileInfo {
    std::string name;
    uint64_t size = 0;
};

// The regular files of a folder whose names hold ".log2", sorted by name.
// Folders and links named like record files are not record files.
std::vector<FileInfo> LogFiles(const std::string& folder) {
    std::vector<FileInfo> files;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as one without files, so the lookups report nothing
    // found rather than an error.
    if (!d) return files;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // The extension may stand anywhere in the name, so callers still parse or compare the
        // whole name.
        if (name.find(kdx::records::kRecordExtension) == std::string::npos) continue;
        struct stat st {};
        if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, static_cast<uint64_t>(st.st_size)});
    }
    ::closedir(d);
    // readdir gives no fixed order. This one is by text: "20240105_10.log2" comes before
    // "20240105_2.log2".
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return files;
}

template <size_t N>
bool Fit(char (&field)[N], uint32_t* length, const std::string& text) {
    // N includes the NUL, so a path field of 260 takes at most 259 bytes. On false, field and
    // length stay as they were.
    if (text.size() >= N) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    *length = static_cast<uint32_t>(text.size());
    return true;
}
}  // namespace

std::string RecordRoot() { return kdx::ProgramDir() + "KDXLog/"; }

std::string RecordFolderName(uint32_t deviceId) { return std::to_string(deviceId); }

std::string RecordFolder(uint32_t deviceId) { return RecordRoot() + RecordFolderName(deviceId) + "/"; }

void GetRecordFolder(const CIDevice& device, std::string* out) { *out = RecordFolder(device.GetID()); }

int ListRecordFiles(uint32_t deviceId, const std::wstring& deviceName, uint32_t from, uint32_t to,
                    std::vector<RecordFileEntry>* out, uint32_t* totalSize) {
    const std::string folder = RecordFolder(deviceId);
    const std::string name = kdx::ToNarrow(deviceName, CP_ACP);
    for (const FileInfo& f : LogFiles(folder)) {
        uint32_t date = 0, index = 0;
        // Date 0 passes the range check below only when from is 0.
        if (!kdx::records::ParseRecordFileName(f.name, &date, &index)) date = 0;
        if (date < from || date > to) continue;
        RecordFileEntry e{};
        if (!Fit(e.path, &e.pathLength, folder + f.name)) {
            DeviceLog("Record file %s%s: the path is too long for the log query; left out", folder.c_str(),
                      f.name.c_str());
            continue;
        }
        // The entry was zeroed, so a name of 128 bytes or more leaves an empty text.
        if (!Fit(e.name, &e.nameLength, name)) e.nameLength = 0;
        e.size = static_cast<uint32_t>(f.size);
        out->push_back(e);
        if (totalSize) *totalSize += e.size;
    }
    return 0;
}

int GetNewestRecordFileName(uint32_t deviceId, std::string* name) {
    uint32_t bestDate = 0, bestIndex = 0;
    bool found = false;
    for (const FileInfo& f : LogFiles(RecordFolder(deviceId))) {
        uint32_t date = 0, index = 0;
        if (f.size == 0 || !kdx::records::ParseRecordFileName(f.name, &date, &index)) continue;
        // Compares numbers because the list is in text order: for one date, index 10 must beat
        // index 2.
        if (!found || date > bestDate || (date == bestDate && index > bestIndex)) {
            bestDate = date;
            bestIndex = index;
            found = true;
        }
    }
    if (!found) return 0;
    *name = kdx::records::RecordFileName(bestDate, bestIndex);
    return 1;
}

int FindRecordFile(const std::string& fileName, uint32_t deviceId, std::string* path) {
    const std::string folder = RecordFolder(deviceId);
    // The name is compared with listed entries before it becomes part of a path, so a text
    // containing a slash matches nothing.
    for (const FileInfo& f : LogFiles(folder))
        if (f.name == fileName) {
            *path = folder + f.name;
            return 1;
        }
    return 0;
}
