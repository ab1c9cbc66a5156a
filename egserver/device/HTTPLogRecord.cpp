/*
 * Pulls a door station's access log over HTTP on a worker thread and stores the new items in
 * record files by day. The start function creates the worker, whose loop pulls, waits and pulls
 * again until a stop is requested. Each pull asks the host for its folder, finds the last id
 * stored, requests a page from there and appends what is new. lastId_ and the cursor file follow
 * the stored items, so after a failed write the next pull goes on from the last item kept.
 */
#include "egserver/device/HTTPLogRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "egserver/device/StationHttp.h"
#include "egserver/device/StationReply.h"

namespace kdx::device {

namespace {
// The cursor file: one little-endian id per stored record; the last counts.
bool ReadCursor(const std::string& path, uint32_t* id) {
    // Only whole ids count: with 10 bytes the read starts at 10 - 2 - 4 = 4 and takes the second
    // id. A file under 4 bytes or an id of 0 is treated like a missing cursor.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 4 && ::pread(fd, id, 4, st.st_size - st.st_size % 4 - 4) == 4;
    ::close(fd);
    return ok && *id != 0;
}

bool AppendCursor(int fd, uint32_t id) { return ::write(fd, &id, 4) == 4; }
}  // namespace

HTTPLogRecord::HTTPLogRecord(const char* host, int port, bool https, const char* cookie, void* userdata)
    : host_(host ? host : ""), cookie_(cookie ? cookie : ""), port_(port), https_(https), userdata_(userdata) {}

HTTPLogRecord::~HTTPLogRecord() { Stop(); }

int HTTPLogRecord::Thread() {
    ThreadStarted();
    for (bool first = true; !StopRequested(); first = false) {
        if (!first) {
            // 3,000 waits of 100 ms make the 300 s, so a stop request is noticed during the pause
            // and not only after it.
            for (int i = 0; i < 3000; ++i)
                if (WaitForStop(100)) return 0;
        }
        PullOnce();
    }
    return 0;
}

uint32_t HTTPLogRecord::LastStoredId(const std::string& folder, const std::string& newestName) {
    uint32_t id = 0;
    // PullOnce goes on when a cursor append fails, so the file may lag: with 118 in the file and
    // 120 in lastId_, the answer is 120.
    if (ReadCursor(records::JoinPath(folder, kCursorFile), &id)) return std::max(id, lastId_);
    // The cursor is gone: the history stays, and the highest id it holds is
    // where the pull goes on.
    id = std::max(lastId_, records::HighestRecordId(folder));
    if (!newestName.empty() && records::IsSafeFileName(newestName)) {
        std::vector<DEVICE_LOG_UNIT> units;
        if (records::ReadRecordUnits(records::JoinPath(folder, newestName), &units))
            for (const auto& u : units) id = std::max(id, u.id);
    }
    return id;
}

void HTTPLogRecord::PullOnce() {
    char folderBuf[256] = {};
    char nameBuf[256] = {};
    HostMessage(10, 0, folderBuf, userdata_);
    HostMessage(12, static_cast<int>(sizeof nameBuf), nameBuf, userdata_);
    folderBuf[255] = 0;
    nameBuf[255] = 0;
    const std::string folder = records::NormalizeFolder(folderBuf);
    if (folder.empty() || !records::EnsureFolder(folder)) {
        NotifyLogFolderMissing();
        return;
    }
    const uint32_t last = LastStoredId(folder, nameBuf);
    lastId_ = last;

    StationRequest r;
    r.host = host_;
    r.port = port_;
    r.https = https_;
    r.target = "goform/config?cmd=get&type=mgr_log&id_begin=" + (last == 0 ? std::string("-1") : std::to_string(last));
    r.lines = {Line::Origin, Line::Form, Line::Accept};
    r.cookie = cookie_.c_str();
    StationReply reply = PerformStationRequest(r);
    if (!reply.ok) return;
    std::vector<DEVICE_LOG_UNIT> units;
    if (ParseLogPage(reply.body.data(), reply.body.size(), kItemsPerPull, &units) <= 0) return;

    const std::string cursorPath = records::JoinPath(folder, kCursorFile);
    // Opened before any record is written: if the cursor cannot be opened, nothing is stored.
    int cursor = ::open(cursorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (cursor < 0) return;
    // A cursor that was rebuilt starts with the id the records already hold.
    uint32_t probe = 0;
    if (!ReadCursor(cursorPath, &probe) && last != 0) AppendCursor(cursor, last);
    records::RecordFileWriter day;
    uint32_t dayDate = 0;
    // lastId_ rises inside this loop, so ids need to ascend: with lastId_ 50, the ids 50, 51, 51,
    // 52 store 51 and 52 once each. Id 0 skips the check and leaves the cursor alone.
    for (const DEVICE_LOG_UNIT& u : units) {
        // A station that counts id_begin itself, or repeats items, is not
        // stored twice.
        if (u.id != 0 && u.id <= lastId_) continue;
        if (!day.IsOpen() || dayDate != u.date) {
            dayDate = u.date;
            if (!day.Open(records::JoinPath(folder, records::RecordFileName(u.date, 0)))) break;
        }
        // The record is written before its id: an interruption between the two can repeat an item
        // but not skip it.
        if (!day.Append(u)) break;
        if (u.id != 0) {
            lastId_ = u.id;
            AppendCursor(cursor, u.id);
        }
    }
    ::close(cursor);
}

}  // namespace kdx::device

extern "C" void* NQNET_KDXStartHTTPLogRecord(bool, const char* host, int port, int https, const char* cookie,
                                             void* userdata) {
    auto* r = new kdx::device::HTTPLogRecord(host, port, https != 0, cookie, userdata);
    if (r->Start() != 0) {
        delete r;
        return nullptr;
    }
    // The handle holds a DeviceWorker pointer, so code that takes it back must cast the void
    // pointer to that same type.
    return static_cast<kdx::device::DeviceWorker*>(r);
}
