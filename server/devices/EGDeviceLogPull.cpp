// The access-log pull of a text-protocol station: every pull period (300 s
// by default) or when asked, a "LOG" login on port 8081, the station's list
// of day files, and for each file the records behind those the server holds,
// appended to the device's record files.
//
// Sections: bounds / one pull / the thread
#include <sys/socket.h>

#include <chrono>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/LogWire.h"
#include "egserver/device/MctpProtocol.h"
#include "egserver/device/RecordFile.h"
#include "egserver/device/StationLink.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/EGDevice.h"
#include "server/devices/RecordFiles.h"

namespace logwire = kdx::logwire;
using kdx::cardwire::ReadU32;
using kdx::cardwire::WriteU32;
using kdx::device::StationLink;

// ---- bounds ----------------------------------------------------------------------------
namespace {
constexpr size_t kMaxDays = 3660;       // day files in one list: ten years
constexpr uint32_t kMaxBatch = 100000;  // records announced by one batch header
constexpr int kMaxConnects = 4;         // connections per pull before it waits for the next
constexpr int kRetryWaitMs = 5000;      // between them
constexpr size_t kStationTextMax = 19;  // of the record's 20-byte text field
}  // namespace

// ---- one pull --------------------------------------------------------------------------
class EGDevice::LogPull {
public:
    explicit LogPull(EGDevice& device) : d_(device) {}

    enum Outcome { kDone, kReconnect, kStopped };

    // One pull with its reconnects; returns when it is done, gave up or the
    // pull is stopped or held.
    void Run() {
        for (int connects = 0; connects < kMaxConnects; ++connects) {
            if (Interrupted()) return;
            if (connects > 0 && !d_.WaitLogPull(kRetryWaitMs)) return;
            if (!Connect()) continue;
            Outcome o = Pull();
            link_.Close();
            if (o != kReconnect) return;
        }
        DeviceLog("Device %u: the access-log pull gave up after %d connections; next pull in %u s", d_.GetID(),
                  kMaxConnects, GetDeviceSettings().logPullSeconds);
    }

private:
    bool Interrupted() const { return !d_.LogPullRunning() || d_.LogHeld(); }

    bool Connect() {
        const uint32_t id = d_.GetID();
        if (!StationText(d_.GetHost(), kHostChars, &host_, "address", id) ||
            !StationText(d_.GetWebUser(), kUserChars, &user_, "web user", id) ||
            !StationText(d_.GetWebPassword(), kPasswordChars, &password_, "web password", id))
            return false;
        return link_.Open(host_.c_str(), kStationLogPort, 5000, 5000, 5000) == 1;
    }

    Outcome Pull() {
        const uint32_t id = d_.GetID();
        const std::string folder = RecordFolder(id);
        if (!kdx::records::EnsureFolder(folder.substr(0, folder.size() - 1))) {
            DeviceLog("Device %u: the record folder %s cannot be made", id, folder.c_str());
            return kDone;
        }
        if (!link_.SendText(kdx::mctp::LoginBlock(kdx::mctp::Service::Log, user_.c_str(), password_.c_str())))
            return kReconnect;
        // The station's bytes come in large pieces through one buffer from
        // the login reply on (the day list follows it at once): a read per
        // byte or record cost a system call each.
        kdx::device::LinkBuffer in(link_);
        kdx::mctp::ReplyReader reply;
        switch (in.ReadReply(&reply, [this] { return Interrupted(); })) {
        case StationLink::kStopped: return kStopped;
        case StationLink::kFailed: return kReconnect;
        case StationLink::kClosed: return kReconnect;
        case StationLink::kReply: break;
        }
        int32_t n[2] = {0, 0};
        const int got = kdx::mctp::ParseLoginReply(reply.Text(), "AUTH_USERNAME", 99, n, 2);
        if (got < 2 || n[0] == 0) {
            DeviceLog("Device %u: the station %s the access-log login", id, got < 0 ? "did not answer" : "refused");
            return kDone;
        }

        struct Day {
            uint32_t date, index;
        };
        std::vector<Day> days;
        for (;;) {
            uint8_t e[logwire::kDayEntry];
            if (!in.ReadExact(e, sizeof e)) return kReconnect;
            const uint32_t index = ReadU32(e + 4);
            if (index == 0 && e[8] == 1) return kDone;  // the station holds no files
            if (days.size() == kMaxDays) {
                DeviceLog("Device %u: the station lists more than %zu day files; pull ended", id, kMaxDays);
                return kReconnect;
            }
            days.push_back({ReadU32(e), index});
            if (e[8] != 0) break;
        }
        // Only calendar days name record files: a station that lists junk
        // (date 0, Feb 30, all ones) gets its other days pulled.
        std::erase_if(days, [id](const Day& day) {
            if (kdx::records::IsRecordDay(day.date, day.index)) return false;
            DeviceLog("Device %u: the station lists day %u, file %u, which is no day; skipped", id, day.date,
                      day.index);
            return true;
        });
        uint64_t recordsLeft = kdx::device::kMaxPullRecords;
        for (const Day& day : days) {
            if (Interrupted()) return kStopped;
            Outcome o = PullDay(in, folder, day.date, day.index, &recordsLeft);
            if (o != kDone) return o;
        }
        return kDone;
    }

    Outcome PullDay(kdx::device::LinkBuffer& in, const std::string& folder, uint32_t date, uint32_t index,
                    uint64_t* recordsLeft) {
        const uint32_t id = d_.GetID();
        kdx::records::RecordFileWriter file;
        const std::string path = folder + kdx::records::RecordFileName(date, index);
        if (!file.Open(path)) {
            DeviceLog("Device %u: record file %s %s; pull ended", id, path.c_str(),
                      file.Busy() ? "is being written by another pull" : "cannot be opened");
            return kStopped;
        }
        // The records the file holds whole are not asked for again; a record
        // cut short by a broken transfer is.
        const uint64_t held = file.WholeUnits();
        uint8_t request[logwire::kRequest];
        WriteU32(request, date);
        WriteU32(request + 4, index);
        WriteU32(request + 8, held > UINT32_MAX / 48 ? UINT32_MAX / 48 * 48 : static_cast<uint32_t>(held * 48));
        if (!link_.SendExact(request, sizeof request)) return kReconnect;

        bool wrote = false;
        switch (kdx::device::ReceiveDayReply(
            in, file, kMaxBatch, kStationTextMax, [this] { return !d_.LogPullRunning(); }, &wrote, recordsLeft)) {
        case kdx::device::DayReply::kDone: return kDone;
        case kdx::device::DayReply::kStopped: return kStopped;
        case kdx::device::DayReply::kLinkFailed: return kReconnect;
        case kdx::device::DayReply::kBadCount:
            DeviceLog("Device %u: the station announced more than %u records in one batch; pull ended", id, kMaxBatch);
            return kReconnect;
        case kdx::device::DayReply::kFull:
            DeviceLog("Device %u: %llu records pulled; the rest at the next pull", id,
                      static_cast<unsigned long long>(kdx::device::kMaxPullRecords));
            return kStopped;
        case kdx::device::DayReply::kWriteFailed:
            DeviceLog("Device %u: record file %s cannot be written (disk full?); pull ended", id, path.c_str());
            return kStopped;
        }
        return kReconnect;
    }

    EGDevice& d_;
    StationLink link_;
    std::string host_, user_, password_;
};

// ---- the thread -------------------------------------------------------------------------
int EGDevice::LogPullThread() {
    LogPull pull(*this);
    bool first = true;
    while (LogPullRunning()) {
        // The first pull runs at once and counts as asked for, as the later
        // ones do from WaitNextPull on: a request made while it runs is
        // refused, not taken and then cleared here.
        SetPullNow(first);
        if (!first && !WaitNextPull()) break;
        first = false;
        if (!LogHeld()) pull.Run();
    }
    SetPullNow(false);
    return 0;
}
