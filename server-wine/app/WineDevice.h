#pragma once
// One door station of the older build: its tbDevice row, its access-log
// pull and the calls the data commands make towards it. Every station is
// handled as a text-protocol station (there is no HTTP variant); its card
// and schedule service is port 8082, its log service port 8081.
//
// Threading: the row is read and replaced under the object's row lock; the
// station calls take copies and may run on any thread. The log pull's thread
// reports through the message callback with this object as its userdata and
// reads the row while it runs, so the pull's own lock (its start, stop and
// sync) is taken before the row lock and never the other way round. The
// pull is stopped (and joined) before the object goes.
#include <cstdint>
#include <mutex>
#include <string>

#include "common/records/PersonelUnit.h"
#include "server-wine/tables/WineTables.h"

namespace kdx::wine {

inline constexpr int kCardPort = 8082;
inline constexpr int kLogPort = 8081;

class WineDevice {
public:
    // cardPort: the station's card and schedule service (tests give the
    // simulator's port).
    explicit WineDevice(WineDeviceRow row, int cardPort = kCardPort);
    // Stops the log pull.
    ~WineDevice();
    WineDevice(const WineDevice&) = delete;
    WineDevice& operator=(const WineDevice&) = delete;

    WineDeviceRow Row() const;
    // A changed address or account restarts a running log pull.
    void SetRow(const WineDeviceRow& row);

    void StartLogRecord();
    void StopLogRecord();
    bool LogPullRunning() const;
    // Data command 22: wakes the pull and copies the days it synchronised
    // (at most 3,660); 0 without a pull, -2 after a refused login.
    int SyncDates(uint32_t* out);

    // Data command 20: the station's cards into out (at most capacity). The
    // count, or the station's negative status.
    int GetCards(PERSONEL_UNIT* out, int capacity);
    // One schedule record of kind 24, 25 or 26 (followOn 0 for the first of
    // a kind); the result of the send, *status the station's status.
    int SendSchedule(const void* record, int kind, int followOn, int* status);

private:
    // With pullLock_ held.
    void StartPull();
    void StopPull();

    mutable std::mutex pullLock_;  // the pull's handle and its life
    mutable std::mutex lock_;      // the row
    WineDeviceRow row_;
    const int cardPort_;
    void* logPull_ = nullptr;
};

// The older interface's eight-argument schedule send, over the library's
// seven-argument one: the result is the library's, also stored in *status.
int NQEGSetGroupSchedule(const char* host, int port, const char* user, const char* password, const void* record,
                         int kind, int followOn, int* status);

}  // namespace kdx::wine
