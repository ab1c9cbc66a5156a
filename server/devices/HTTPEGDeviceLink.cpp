// The two threads of an HTTP door station: the event link (the device-link
// library's websocket subscription with the device's session, renewed every
// minute) and the access-log pull (the station's log pages behind a cursor).
//
// Sections: the event link / the cursor / one pull / the pull thread
#include <chrono>
#include <cstring>
#include <vector>

#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "egserver/device/StationReply.h"
#include "platform/base/files.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/HTTPEGDevice.h"
#include "server/devices/HttpRequests.h"
#include "server/devices/HttpStationForms.h"
#include "server/devices/RecordFiles.h"
#include "server/devices/StationWeb.h"

namespace {
constexpr int kRenewMs = 60000;     // the station session is renewed this often
constexpr int kLoginWaitMs = 1000;  // before a new login; doubles while refused
constexpr int kLoginWaitMaxMs = 15000;
constexpr int kSubscribeRetryMs = 5000;
constexpr int kPagesPerRound = 20;      // log pages per pull round; a longer backlog goes on at once
constexpr size_t kItemsPerPage = 1000;  // items read from one page at most
constexpr char kCursorFile[] = "endid";
}  // namespace

// ---- the event link -------------------------------------------------------------------------

int HTTPEGDevice::AlarmLinkThread() {
    int loginWait = kLoginWaitMs;
    bool linked = Login();
    while (EventLinkRunning()) {
        if (!linked) {
            if (!WaitEventLink(loginWait)) break;
            linked = Login();
            loginWait = linked ? kLoginWaitMs : std::min(loginWait * 2, kLoginWaitMaxMs);
            continue;
        }
        WebTarget t;
        void* sub = nullptr;
        if (GetWebTarget(*this, &t)) {
            const std::string cookie = SessionText(), sid = SessionId();
            sub = NQNET_KDXStartWebSocketEventNotify(t.host.c_str(), t.port, t.https, cookie.c_str(), sid.c_str(),
                                                     static_cast<CIDevice*>(this));
        }
        if (!sub) {
            OnMessageCallback(kMsgLinkState, kLinkDown, nullptr, this);
            WaitEventLink(kSubscribeRetryMs);
            continue;
        }
        // The subscription reconnects on its own while the session holds; a
        // session that ends (here or on another thread) builds it anew.
        auto renewed = std::chrono::steady_clock::now();
        bool kept = true;
        while (EventLinkRunning() && SessionValid() && kept) {
            if (!WaitEventLink(500)) break;
            if (std::chrono::steady_clock::now() - renewed >= std::chrono::milliseconds(kRenewMs)) {
                kept = KeepSession();
                renewed = std::chrono::steady_clock::now();
            }
        }
        NQNET_KDXStopEventNotify(sub);
        if (!EventLinkRunning()) break;
        OnMessageCallback(kMsgLinkState, 11, nullptr, this);
        linked = false;
        loginWait = kLoginWaitMs;
    }
    return 0;
}

// ---- the cursor --------------------------------------------------------------------------------
// "endid" in the record folder: the station log id of the last record
// stored, little-endian; only its last four bytes count (older files held
// one id per record). Rewritten whole, beside and renamed over, so a crash
// leaves the old cursor or the new one.
namespace {
uint32_t ReadCursor(const std::string& path) {
    std::string bytes;
    if (!kdx::ReadFileBounded(path, bytes, 64u << 20) || bytes.size() < 4) return 0;
    uint32_t id = 0;
    std::memcpy(&id, bytes.data() + (bytes.size() - bytes.size() % 4 - 4), 4);
    return id;
}

bool WriteCursor(const std::string& path, uint32_t id) {
    return kdx::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(&id), 4));
}
}  // namespace

// ---- one pull ----------------------------------------------------------------------------------

bool HTTPEGDevice::PullLogPages() {
    const uint32_t id = GetID();
    const std::string folder = RecordFolder(id);
    if (!kdx::records::EnsureFolder(folder)) {
        DeviceLog("Device %u: the record folder cannot be made; no access-log pull", id);
        return false;
    }
    const std::string cursorPath = kdx::records::JoinPath(folder, kCursorFile);
    // A lost or emptied cursor never costs history: the records hold their
    // ids, and the pull goes on behind the highest one.
    uint32_t last = ReadCursor(cursorPath);
    const uint32_t held = kdx::records::HighestRecordId(folder);
    if (held > last) last = held;
    WebTarget t;
    if (!GetWebTarget(*this, &t)) return false;

    kdx::records::RecordFileWriter day;
    uint32_t dayDate = 0;
    for (int page = 0; page < kPagesPerRound; ++page) {
        if (!LogPullRunning() || LogHeld()) return false;
        std::string body;
        if (HttpGetLogPage(t, SessionText(), last, &body) != 0) return false;
        std::vector<DEVICE_LOG_UNIT> units;
        if (kdx::device::ParseLogPage(body.data(), body.size(), kItemsPerPage, &units) <= 0) return false;
        const uint32_t before = last;
        bool stored = true;
        for (DEVICE_LOG_UNIT& u : units) {
            // An item without id or date is not a record; a repeated one is
            // not stored twice.
            if (u.id == 0 || u.date == 0 || u.id <= last) continue;
            MapLogItem(&u);
            if (!day.IsOpen() || dayDate != u.date) {
                day.Close();
                dayDate = u.date;
                if (!day.Open(kdx::records::JoinPath(folder, kdx::records::RecordFileName(u.date, 0)))) {
                    stored = false;
                    break;
                }
            }
            if (!day.Append(u)) {
                stored = false;
                break;
            }
            last = u.id;
        }
        if (last != before && !WriteCursor(cursorPath, last))
            DeviceLog("Device %u: the access-log cursor cannot be written", id);
        if (!stored) {
            DeviceLog("Device %u: a record file cannot be written; the pull goes on at the next period", id);
            return false;
        }
        if (last == before) return false;  // the station has nothing newer
    }
    return true;  // the round's bound was reached with more to read
}

// ---- the pull thread ------------------------------------------------------------------------------

int HTTPEGDevice::LogPullThread() {
    bool first = true, again = false;
    while (LogPullRunning()) {
        if (!again) {
            SetPullNow(first);  // the first pull counts as asked for (EGDevice::LogPullThread)
            if (!first && !WaitNextPull()) break;
        }
        first = false;
        // Without a session there is nothing to ask; the event link logs in.
        while (LogPullRunning() && !SessionValid()) WaitLogPull(100);
        if (!LogPullRunning()) break;
        // A backlog longer than one round goes on at once.
        again = !LogHeld() && PullLogPages();
    }
    SetPullNow(false);
    return 0;
}
