#pragma once
// WineRuntime: the older server build's services, apart from any window.
//
// It owns the two SQLite files (opened with retries and restore, backed
// up), the listener's certificate, the record disk and its watch, the
// device-link library with its older operator interface (set-up, the data
// and message callbacks, listener run and stop, close), the LAN device
// search, the device map, the recent e-mail addresses and the report thread
// (the shared report job and thread over this build's tables, mailing
// through SendReportMail). The data commands
// the build serves are answered by OnData (WineDataCallback.cpp).
//
// It knows no window: the library posts its notifications to the window
// that IWineNotify names, and that window hands them back through
// OnLibraryMessage; start-up progress goes out through IWineNotify too.
//
// Threading: Prepare, Start, Stop, the listener calls, the periodic tasks and
// OnLibraryMessage run on the main thread. OnData runs on the library's
// request threads, one call at a time (its request lock); OnDeviceMessage on
// the log pulls' threads. The device map has its own lock (DeviceMapLock),
// taken before a device's own and never held while a station is called:
// callers copy the device's shared reference and let the lock go.
//
// Sections: notification interface / periodic tasks / the runtime
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "egserver/NQEGOlder.h"
#include "platform/base/wintypes.h"
#include "server-wine/app/RecentEmails.h"
#include "server-wine/app/WineDevice.h"
#include "server-wine/app/WineReports.h"
#include "server-wine/app/WineSettings.h"
#include "server-wine/outside/Discovery.h"
#include "server/app/NetworkConfig.h"
#include "server/app/RecordDiskWatch.h"
#include "server/app/ServerProgram.h"
#include "server/attendance/ReportService.h"

namespace kdx::wine {

// ---- notification interface -------------------------------------------------
// KDXServer's: this build's window shows no messages of its own.
using IWineNotify = ::IServerNotify;

// ---- periodic tasks -------------------------------------------------------------
class WineRuntime;
using WinePeriodicTask = PeriodicTaskOf<WineRuntime>;

// ---- the runtime -----------------------------------------------------------------
// The notification interface, the listener, the record disk and the start
// and exit flags are RuntimeCore's (server/app/ServerProgram.h).
class WineRuntime : public RuntimeCore {
public:
    explicit WineRuntime(const WineSettings& settings, IWineNotify* notify = nullptr);
    // Runs Stop when it has not run.
    ~WineRuntime();
    const WineSettings& Settings() const { return settings_; }

    // Before any window: the listener's certificate, the device-secret box
    // and the two files (retries, restore, backup; plain passwords left in
    // tbUser become verifiers before the backup). showMessage gets the
    // string ids the open shows. False: the program ends.
    bool Prepare(const std::function<void(int stringId)>& showMessage);

    // The start-up sequence, progress 10 to 90: record disk, library set-up
    // with its callbacks and the older interface, listen settings, listener,
    // device search (50), devices, the recent e-mail addresses, the newest
    // person id and the super administrator (70); the report thread last.
    void Start();
    // The exit: the report thread (a report in progress is finished), every
    // log pull, then every device, the listener, the device search, the
    // library; the recent e-mail addresses saved. Runs once.
    void Stop();

    std::span<const WinePeriodicTask> PeriodicTasks() const;
    bool RunPeriodic(UINT_PTR timerId);
    void SaveRecentEmails();
    // Queues the report schedules that are due (timer 4).
    void CheckReportSchedules();

    // The library's window notifications; true when the message was one.
    bool OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The data callback (value, data, code, in/out answer word).
    int OnData(int value, void* data, int code, int* out);
    // The log pulls' questions (10: the record folder, 11: a record file).
    void OnDeviceMessage(int message, int param, void* data, void* userdata);
    // What the device search reports (the Discovery callback).
    void OnDiscoveryRecord(const DISCOVERY_DEVICE_RECORD* record);

    std::mutex& DeviceMapLock() { return deviceMapLock_; }
    std::shared_ptr<WineDevice> FindDevice(uint32_t id);
    size_t DeviceCount();
    RecentEmailList& RecentEmails() { return recentEmails_; }

private:
    // Data commands (WineDataCallback.cpp).
    void DataLogin(NQEG_LOGIN_RECORD* login, int* out);
    void DataOperators(void* data, int* out);
    void DataSetOperator(int value, void* data, int* out);
    void DataSearch(void* data, int* out);
    void DataAddDevice(const NQEG_DEVICE_ENTRY* entry, int* out);
    void DataModifyDevice(uint32_t id, const NQEG_DEVICE_ENTRY* entry, int* out);
    void DataDeleteDevice(uint32_t id, int* out);
    void DataOperationLog(void* data, int* out);
    void DataQueryPersons(int value, void* data, int* out);
    void DataSetPerson(int value, void* data, int* out);
    void DataRecordFiles(int value, void* data, int* out);
    void DataDeviceCards(uint32_t id, void* data, int* out);
    void DataSyncDates(uint32_t id, void* data, int* out);
    void DataRecentEmails(int value, void* data, int code, int* out);
    void DataSchedulesToDevice(uint32_t id, int* out);
    // The attendance and report-schedule codes, answered by KDXServer's
    // handlers over the connection of WineAttendanceTables.h.
    void DataAttendance(int value, void* data, int code, int* out);
    // The configuration import (WineImport.cpp): the kind's rights decide.
    int DataImport(int value, void* data, int* out);
    // After a device import: the device objects and their log pulls follow
    // the device table.
    void ReplaceDeviceObjects();
    // An operation-log row under the commander of the request being served.
    int InsertOperationLogForCommander(int operate, const std::string& detail);
    // KDXServer's attendance tables over the server data file
    // (WineAttendanceTables.h).
    bool OpenAttendanceTables();

    void LoadDevices();
    void StartReportThread();
    void ForEachDevice(void (WineDevice::*op)());
    std::string RecordFolder(const std::string& deviceName) const;
    std::string RecentEmailFile() const;

    WineSettings settings_;

    std::mutex deviceMapLock_;
    std::map<uint32_t, std::shared_ptr<WineDevice>> devices_;
    RecentEmailList recentEmails_;
    uint32_t newestPersonId_ = 0;
    WineReportStore reportStore_;
    std::unique_ptr<ReportService> reports_;
    // The first answers of the two-step gets, which bound their second calls.
    size_t personQueryCount_ = 0;
    size_t recentEmailCount_ = 0;

    // The device search: one at a time (searchLock_); the records the
    // search reports wait in found_ until it says it is done.
    std::mutex searchLock_;
    std::mutex foundLock_;
    std::condition_variable searchDone_;
    bool searchFinished_ = false;
    std::deque<DISCOVERY_DEVICE_RECORD> found_;
};

}  // namespace kdx::wine
