/*
 * Gathers search records from two threads, the LAN search's callback and the server poller. Both
 * go through Accept, which stores a record under the mutex and posts its address to the window.
 * The pane passes that address to CopyPosted, which looks it up among the live records before
 * reading it.
 */
#include "manager/deviceadmin/panes/DeviceSearchResults.h"

#include <cstring>
#include <vector>

#include "log/LogQueue.h"
#include "manager/deviceadmin/panes/DeviceSearchRecords.h"
#include "manager/shell/FrameMessages.h"
#include "platform/ui/winuser.h"

// The flag is set under stopLock_ so that the poller cannot miss the wake-up between testing the
// flag and going to sleep. Both sources are stopped here, before the table they write to is
// destroyed.
DeviceSearchResults::~DeviceSearchResults() {
    {
        std::lock_guard<std::mutex> g(stopLock_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    if (poller_.joinable()) poller_.join();
    StopLan();
}

void DeviceSearchResults::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    byMac_.clear();
    liveSet_.clear();
    live_.clear();
}

bool DeviceSearchResults::StartLan(NQBroadcast::Options options) {
    StopLan();
    lan_ = std::make_unique<NQBroadcast>(std::move(options), [this](const uint8_t* d, size_t n) { OnLanReply(d, n); });
    return lan_->Start();
}

void DeviceSearchResults::StopLan() {
    if (lan_) lan_->Stop();
    lan_.reset();
}

// A datagram shorter than the record is dropped because the copy reads the full size; bytes beyond
// it are ignored.
void DeviceSearchResults::OnLanReply(const uint8_t* datagram, size_t length) {
    if (!datagram || length < sizeof(NetParam)) return;
    NetParam record;
    std::memcpy(&record, datagram, sizeof record);
    WriteLog("Device search reply from %.12s",
             std::string(record.message, strnlen(record.message, sizeof record.message)).c_str());
    Accept(record);
}

bool DeviceSearchResults::Accept(const NetParam& record) {
    if (!IsMakerRecord(record)) return false;
    std::lock_guard<std::mutex> g(lock_);
    // The limit counts each accepted answer, not each MAC, so repeated answers from one station
    // use it up too.
    if (live_.size() >= kMaxRecords) return false;
    auto shared = std::make_shared<NetParam>(record);
    // A repeated MAC replaces the map entry, while live_ keeps the older record alive for messages
    // still queued.
    byMac_[MacText(record)] = shared;
    live_.push_back(shared);
    liveSet_.insert(shared.get());
    if (notify_) ::PostMessageW(notify_, WM_SEARCH_RESULT, 0, reinterpret_cast<LPARAM>(shared.get()));
    return true;
}

bool DeviceSearchResults::CopyPosted(LPARAM posted, NetParam* out) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto* p = reinterpret_cast<const NetParam*>(posted);
    if (!liveSet_.count(p)) return false;
    if (out) *out = *p;
    return true;
}

size_t DeviceSearchResults::Size() const {
    std::lock_guard<std::mutex> g(lock_);
    return byMac_.size();
}

void DeviceSearchResults::StartPolling(Sender sender, std::chrono::milliseconds period) {
    // A second call, or one with an empty sender, does nothing.
    if (poller_.joinable() || !sender) return;
    poller_ = std::thread([this, sender = std::move(sender), period] { Poll(sender, period); });
}

bool DeviceSearchResults::SleepFor(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> g(stopLock_);
    // The predicate covers a stop that was set before the wait began.
    return !stopSignal_.wait_for(g, ms, [this] { return stop_.load(); });
}

void DeviceSearchResults::Poll(Sender sender, std::chrono::milliseconds period) {
    if (!SleepFor(period)) return;
    while (!stop_) {
        if (!serverSearch_ || !visible_) {
            if (!SleepFor(period)) return;
            continue;
        }
        std::string reply;
        // After a failed send the wait is doubled: 2 seconds with the default period.
        if (sender(4, "", &reply) < 0) {
            if (!SleepFor(period * 2)) return;
            continue;
        }
        std::vector<NetParam> records;
        if (ParseServerSearchReply(reply.c_str(), &records))
            for (const NetParam& r : records) Accept(r);
        if (!SleepFor(period)) return;
    }
}
