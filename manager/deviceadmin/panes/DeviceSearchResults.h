#pragma once
// The device search pane's result table and its two sources: the LAN search
// (NQBroadcast's probe on UDP 6789, every reply handed to OnLanReply) and
// the polling of the server's search results. Each accepted record is kept
// under its MAC text and posted to the pane's window with WM_SEARCH_RESULT
// (lParam the record); the pane reads it back with CopyPosted, which
// answers only for records of the current search, so a message still queued
// from an earlier search or for a replaced MAC never reaches freed memory.
//
// Threading: OnLanReply runs on the LAN search thread and the polling loop
// on its own thread; both touch only the table, under its mutex, and post.
// Everything else is called on the pane's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "common/records/NetParam.h"
#include "platform/base/wintypes.h"
#include "server/devices/LanSearch.h"

class DeviceSearchResults {
public:
    // Sends one command to the server: its result (negative: failure) and
    // the reply text.
    using Sender = std::function<int(int cmd, const char* data, std::string* reply)>;
    // At most this many records are kept per search.
    static constexpr size_t kMaxRecords = 1024;

    explicit DeviceSearchResults(HWND notify) : notify_(notify) {}
    ~DeviceSearchResults();
    DeviceSearchResults(const DeviceSearchResults&) = delete;
    DeviceSearchResults& operator=(const DeviceSearchResults&) = delete;

    // The start of a search: forgets every record.
    void Clear();
    // Stops the previous LAN search and starts a new one.
    bool StartLan(NQBroadcast::Options options);
    void StopLan();
    // Starts the polling thread once; it polls while the server search is
    // chosen and the pane is shown.
    void StartPolling(Sender sender, std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    void SetServerSearch(bool on) { serverSearch_ = on; }
    void SetVisible(bool on) { visible_ = on; }
    bool Polling() const { return poller_.joinable(); }

    // A LAN reply (datagram of at least the record's size).
    void OnLanReply(const uint8_t* datagram, size_t length);
    // Stores a record of the maker and posts it; false when dropped.
    bool Accept(const NetParam& record);
    // The posted record, when it belongs to the current search.
    bool CopyPosted(LPARAM posted, NetParam* out) const;
    size_t Size() const;

private:
    void Poll(Sender sender, std::chrono::milliseconds period);
    bool SleepFor(std::chrono::milliseconds ms);  // false when stopping

    HWND notify_;
    mutable std::mutex lock_;  // byMac_, live_
    std::map<std::string, std::shared_ptr<NetParam>> byMac_;
    std::set<const NetParam*> liveSet_;
    std::vector<std::shared_ptr<NetParam>> live_;  // every record posted in this search
    std::unique_ptr<NQBroadcast> lan_;
    std::thread poller_;
    std::atomic<bool> serverSearch_{true}, visible_{true}, stop_{false};
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
};
