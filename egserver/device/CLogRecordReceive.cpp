// Access-log pull over the station's "LOG" service.
//
// Sections: pull thread / one pull / exports
#include "egserver/device/CLogRecordReceive.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/DeviceHost.h"
#include "egserver/device/DeviceWorker.h"
#include "egserver/device/LogWire.h"
#include "egserver/device/MctpProtocol.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "egserver/device/StationLink.h"

namespace kdx::device {

namespace {
using cardwire::ReadU32;
constexpr int kMaxAttempts = 4;              // connections per pull before it gives up
constexpr uint32_t kMaxDayEntries = 100000;  // a longer day list is a broken reply
constexpr uint32_t kMaxBatch = 1000000;      // records announced by one batch header
}  // namespace

// ---- pull thread ----------------------------------------------------------------------
CLogRecordReceive::CLogRecordReceive(const char* host, int port, const char* user, const char* password, void* userdata)
    : host_(host ? std::string(host).substr(0, 253) : ""),
      user_(user ? std::string(user).substr(0, 31) : ""),
      password_(password ? std::string(password).substr(0, 64) : ""),
      port_(port),
      userdata_(userdata) {}

// The pull thread uses the members of this class, so it has to end here, before they are
// destroyed.
CLogRecordReceive::~CLogRecordReceive() { Stop(); }

// After a wake-up this waits up to 9 x 100 ms for the pull to finish, which Thread signals by
// clearing wake_. The first pull runs with wake_ at 0 unless WakeUp is called, so a call during it
// returns at once with the dates so far. The caller's array needs room for kMaxDays values, as no
// capacity is passed.
int CLogRecordReceive::GetSyncDates(uint32_t* out) {
    for (int i = 0; i < 9 && wake_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> g(daysLock_);
    if (out) std::memcpy(out, days_.data(), dayCount_ * sizeof(uint32_t));
    return error_.load() ? -2 : static_cast<int>(dayCount_);
}

void CLogRecordReceive::AddSyncDate(uint32_t date) {
    std::lock_guard<std::mutex> g(daysLock_);
    // Dates beyond kMaxDays are dropped. A day with several file indexes is entered once for each
    // file that received records.
    if (dayCount_ < kMaxDays) days_[dayCount_++] = date;
}

// Each round is one pull, preceded from the second round on by the wait for the period or a
// wake-up. The link is closed during that wait, so the station holds no idle connection.
int CLogRecordReceive::Thread() {
    ThreadStarted();
    StationLink link;
    bool first = true;
    while (!StopRequested()) {
        wake_.store(0);
        if (!first) {
            link.Close();
            bool woken = false;
            // 3000 steps of 100 ms make the 300 s period; the short steps let a stop or a wake-up
            // take effect within about 100 ms.
            for (int i = 0; i < 3000 && !woken; ++i) {
                if (WaitForStop(100)) return 0;
                woken = wake_.load() != 0;
            }
            // Set after a timed wait too, so that GetSyncDates also waits for a pull nobody asked
            // for. The date list is emptied only now, which keeps the last pull's dates readable
            // through the whole pause.
            wake_.store(1);
            std::lock_guard<std::mutex> g(daysLock_);
            dayCount_ = 0;
        }
        first = false;
        // A pull that loses its link reconnects; a station that keeps breaking
        // it gets a pause and the next period instead of a tight loop.
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            // Connect retries by itself until it succeeds or is stopped, so attempts count only
            // connections that were established.
            if (!Connect(link)) return 0;
            Attempt a = PullOnce(link);
            if (a == kStopped) return 0;
            if (a == kPullDone) break;
            if (WaitForStop(1000)) return 0;
        }
    }
    return 0;
}

// Connects with the non-blocking connect of the log service; false when stopped.
bool CLogRecordReceive::Connect(StationLink& link) {
    Backoff backoff;
    for (;;) {
        link.Close();
        if (StopRequested()) return false;
        CNQSockwire& s = link.Socket();
        if (!s.Create(host_.c_str(), port_, 5000, 5000, 5000)) {
            // A name that does not resolve is tried again, not given up on.
            if (WaitForStop(backoff.Next())) return false;
            continue;
        }
        s.SetNoBlock(1);
        bool writable = false;
        if (s.UnBlockConnect()) {
            // Five waits of one second bound the connect to about 5 s while a stop is still
            // noticed between them.
            for (int i = 0; i < 5 && !writable; ++i) {
                if (StopRequested()) return false;
                writable = s.SelectWrite(1000) > 0;
            }
        }
        // The login and the record transfer that follow run on a blocking socket.
        s.SetNoBlock(0);
        if (writable) {
            // Writability also reports a refused connect; the error tells.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(static_cast<int>(s.getSocket()), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                return true;
        }
        if (WaitForStop(5000)) return false;
    }
}

// ---- one pull ----------------------------------------------------------------------------
CLogRecordReceive::Attempt CLogRecordReceive::PullOnce(StationLink& link) {
    char folderBuf[256] = {};
    HostMessage(10, 0, folderBuf, userdata_);
    // The host may fill all 256 bytes, so the terminator is forced before the text is read.
    folderBuf[255] = 0;
    std::string folder = records::NormalizeFolder(folderBuf);

    if (!link.SendText(mctp::LoginBlock(mctp::Service::Log, user_.c_str(), password_.c_str()))) return kReconnect;
    // The station's bytes come in large pieces through one buffer from the
    // login reply on: the day list follows the reply at once, often in the
    // same segment.
    LinkBuffer in(link);
    mctp::ReplyReader reply;
    switch (in.ReadReply(&reply, [this] { return StopRequested(); })) {
    case StationLink::kStopped: return kStopped;
    case StationLink::kFailed: return kReconnect;
    case StationLink::kClosed: return WaitForStop(1000) ? kStopped : kReconnect;
    case StationLink::kReply: break;
    }
    int32_t n[2] = {0, 0};
    int got = mctp::ParseLoginReply(reply.Text(), "AUTH_USERNAME", 99, n, 2);
    // A reply that cannot be parsed ends this pull without a reconnect and leaves error_ as the
    // previous login set it.
    if (got < 0) return kPullDone;
    if (got < 2 || n[0] == 0) {
        // GetSyncDates reports -2 from here until a later login is accepted.
        error_.store(1);
        return kPullDone;
    }
    error_.store(0);

    struct Entry {
        uint32_t date, index;
    };
    std::vector<Entry> entries;
    for (;;) {
        uint8_t e[logwire::kDayEntry];
        // An entry carries the date at offset 0, the file index at 4 and an end flag at 8. The
        // whole list is read before any file is requested, because the requests and their replies
        // use the same connection.
        if (!in.ReadExact(e, sizeof e)) return kReconnect;
        uint32_t index = ReadU32(e + 4);
        if (index == 0 && e[8] == 1) return kPullDone;  // the station holds no files
        // Only calendar days name record files; junk from the station is skipped.
        if (records::IsRecordDay(ReadU32(e), index)) entries.push_back({ReadU32(e), index});
        // Tested after the entry is stored, since the entry with the end flag can itself name a
        // file.
        if (e[8] != 0) break;
        if (entries.size() >= kMaxDayEntries) return kReconnect;
    }
    // One record budget for the whole connection; PullEntry receives a pointer to it, so the days
    // share it.
    uint64_t recordsLeft = kMaxPullRecords;
    for (const Entry& e : entries) {
        Attempt a = PullEntry(link, in, folder, e.date, e.index, &recordsLeft);
        if (a != kPullDone) return a;
        if (StopRequested()) return kStopped;
    }
    return kPullDone;
}

// Brings one record file up to date: settles its path with the host, asks the station for what
// lies beyond the units already held, and appends the reply. Local failures return kPullDone so
// that the remaining days are still tried; only link trouble asks for a reconnect.
CLogRecordReceive::Attempt CLogRecordReceive::PullEntry(StationLink& link, LinkBuffer& in, const std::string& folder,
                                                        uint32_t date, uint32_t index, uint64_t* recordsLeft) {
    std::string name = records::RecordFileName(date, index);
    char answer[260] = {};
    std::snprintf(answer, sizeof answer, "%s", name.c_str());
    // The buffer goes out holding the default file name. Text left in it becomes the path; an
    // emptied buffer selects the folder obtained through message 10.
    HostMessage(11, static_cast<int>(sizeof answer), answer, userdata_);
    answer[sizeof answer - 1] = 0;
    std::string path;
    if (answer[0] == 0) {
        if (folder.empty() || !records::EnsureFolder(folder)) {
            NotifyLogFolderMissing();
            return kPullDone;
        }
        path = records::JoinPath(folder, name);
    } else {
        path = records::NormalizeFolder(answer);
    }
    records::RecordFileWriter file;
    if (!file.Open(path)) return kPullDone;

    uint64_t held = file.WholeUnits();
    uint8_t req[12];
    cardwire::WriteU32(req, date);
    cardwire::WriteU32(req + 4, index);
    // The resume position counts 48 bytes for each unit held, so 10 units give 480. The cap,
    // 4294967280, is the largest multiple of 48 in 32 bits and keeps the product from wrapping
    // into the middle of a record.
    cardwire::WriteU32(req + 8, held > UINT32_MAX / 48 ? UINT32_MAX / 48 * 48 : static_cast<uint32_t>(held * 48));
    if (!link.SendExact(req, sizeof req)) return kReconnect;

    bool wrote = false;
    Attempt result = kPullDone;
    switch (ReceiveDayReply(in, file, kMaxBatch, 20, {}, &wrote, recordsLeft)) {
    case DayReply::kFull:  // the rest at the next pull
    case DayReply::kDone:
    // A stop needs no result of its own, as PullOnce checks StopRequested after each entry.
    case DayReply::kStopped: break;
    case DayReply::kWriteFailed: return kPullDone;
    case DayReply::kLinkFailed:
    case DayReply::kBadCount: result = kReconnect; break;
    }
    // Reached after a broken link as well, so records written before the break still mark their
    // day as changed.
    if (wrote) AddSyncDate(date);
    return result;
}

}  // namespace kdx::device

// ---- exports ---------------------------------------------------------------------------------
extern "C" void* NQEGStartLogRecord(const char* host, int port, const char* user, const char* password,
                                    void* userdata) {
    auto* r = new kdx::device::CLogRecordReceive(host, port, user, password, userdata);
    if (r->Start() != 0) {
        delete r;
        return nullptr;
    }
    // The caller owns the handle and gives it back through NQEGStopLogRecord.
    return r;
}

extern "C" int NQEGStopLogRecord(void* handle) {
    if (!handle) return 0;
    auto* r = static_cast<kdx::device::CLogRecordReceive*>(handle);
    r->Stop();
    delete r;
    return 1;
}

extern "C" int NQEGLogRecordWakeUp(void* handle) {
    if (handle) static_cast<kdx::device::CLogRecordReceive*>(handle)->WakeUp();
    return 1;
}

extern "C" int NQEGLogRecordGetSyncDate(void* handle, uint32_t* out) {
    if (!handle) return 0;
    return static_cast<kdx::device::CLogRecordReceive*>(handle)->GetSyncDates(out);
}
