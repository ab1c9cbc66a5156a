/*
 * Wraps the device library's calls for one station: reading cards, sending schedules and running
 * the log pull. The card and schedule calls work from a copy of the row, so the row lock is not
 * held while the station answers. The public pull methods take the pull lock and then work on the
 * handle, where null means that no pull runs.
 */
#include "server-wine/app/WineDevice.h"

#include "egserver/device/NQEGDeviceApi.h"

namespace kdx::wine {

WineDevice::WineDevice(WineDeviceRow row, int cardPort) : row_(std::move(row)), cardPort_(cardPort) {}

WineDevice::~WineDevice() { StopLogRecord(); }

WineDeviceRow WineDevice::Row() const {
    std::lock_guard<std::mutex> lock(lock_);
    return row_;
}

void WineDevice::SetRow(const WineDeviceRow& row) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Only a change of address or account needs a new login; a new name or door pin leaves the
        // pull running.
        changed = row.host != row_.host || row.user != row_.user || row.password != row_.password;
        row_ = row;
    }
    if (!changed) return;
    // Taken after the row lock is released, which keeps the lock order. StartPull reads the row
    // afresh, so when two changes overlap the last restart uses the newest row.
    std::lock_guard<std::mutex> pull(pullLock_);
    if (!logPull_) return;
    StopPull();
    StartPull();
}

void WineDevice::StartLogRecord() {
    std::lock_guard<std::mutex> pull(pullLock_);
    StartPull();
}

void WineDevice::StopLogRecord() {
    std::lock_guard<std::mutex> pull(pullLock_);
    StopPull();
}

void WineDevice::StartPull() {
    // A second start keeps the running pull, so its handle is not overwritten and lost.
    if (logPull_) return;
    const WineDeviceRow row = Row();
    logPull_ = ::NQEGStartLogRecord(row.host.c_str(), kLogPort, row.user.c_str(), row.password.c_str(), this);
}

void WineDevice::StopPull() {
    // Joins the pull's thread, which may be asking this object for its row.
    if (logPull_) ::NQEGStopLogRecord(logPull_);
    logPull_ = nullptr;
}

bool WineDevice::LogPullRunning() const {
    std::lock_guard<std::mutex> pull(pullLock_);
    return logPull_ != nullptr;
}

int WineDevice::SyncDates(uint32_t* out) {
    // The woken pull asks this object for its row while the answer waits.
    std::lock_guard<std::mutex> pull(pullLock_);
    if (!logPull_) return 0;
    ::NQEGLogRecordWakeUp(logPull_);
    return ::NQEGLogRecordGetSyncDate(logPull_, out);
}

int WineDevice::GetCards(PERSONEL_UNIT* out, int capacity) {
    const WineDeviceRow row = Row();
    int status = 0;
    const int n = ::NQEGGetPersonCardsEx(row.host.c_str(), cardPort_, row.user.c_str(), row.password.c_str(), out,
                                         capacity, &status);
    // A negative status wins over the count: status -2 with n 0 returns -2.
    return status < 0 ? status : n;
}

int WineDevice::SendSchedule(const void* record, int kind, int followOn, int* status) {
    const WineDeviceRow row = Row();
    // Eight arguments reach the wrapper below, not the library's seven-argument function.
    return NQEGSetGroupSchedule(row.host.c_str(), cardPort_, row.user.c_str(), row.password.c_str(), record, kind,
                                followOn, status);
}

int NQEGSetGroupSchedule(const char* host, int port, const char* user, const char* password, const void* record,
                         int kind, int followOn, int* status) {
    // The leading :: is needed, since the wrapper of the same name hides the library's function
    // here.
    const int result = ::NQEGSetGroupSchedule(host, port, user, password, record, kind, followOn);
    if (status) *status = result;
    return result;
}

}  // namespace kdx::wine
