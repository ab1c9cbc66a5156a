#pragma once
// Access-log pull from a text-protocol door station: pulls once at start,
// then every 300 s or when woken; appends each station record as a 704-byte
// unit to the host's record file of its day.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/records/DeviceLogUnit.h"
#include "common/thread/JThread.h"

namespace kdx::device {

class StationLink;
class LinkBuffer;

class CLogRecordReceive : public JThread {
public:
    static constexpr size_t kMaxDays = 3660;

    CLogRecordReceive(const char* host, int port, const char* user, const char* password, void* userdata);
    ~CLogRecordReceive() override;

    void WakeUp() { wake_.store(1); }
    // Copies the dates of the last pull; the count, or -2 after a refused login.
    int GetSyncDates(uint32_t* out);

protected:
    int Thread() override;

private:
    enum Attempt { kPullDone, kReconnect, kStopped };
    bool Connect(StationLink& link);
    Attempt PullOnce(StationLink& link);
    Attempt PullEntry(StationLink& link, LinkBuffer& in, const std::string& folder, uint32_t date, uint32_t index,
                      uint64_t* recordsLeft);
    void AddSyncDate(uint32_t date);

    std::string host_, user_, password_;
    int port_;
    void* userdata_;
    std::atomic<int> wake_{0};
    std::atomic<int> error_{0};
    std::mutex daysLock_;
    std::array<uint32_t, kMaxDays> days_{};
    size_t dayCount_ = 0;
};

}  // namespace kdx::device
