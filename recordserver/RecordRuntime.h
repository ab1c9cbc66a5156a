#pragma once
// RecordRuntime: the upload receiver's services apart from its window: the
// FTP upload service, the device list and its sync thread, the push of the
// upload address to the devices and its thread, the filing of uploads, and
// the free-space watch of the upload drive. The window (CKDXRecordServerDlg)
// shows what happens through IRecordNotify and calls the rest.
//
// Threads and locks: the sync thread holds the device-map lock for a whole
// pass; the FTP library's threads call OnFtpEvent one at a time (the upload
// lock) and take the device-map lock inside it; the push queue's lock is
// taken last. StopService releases the device-map lock before it stops the
// FTP service, which waits for the callbacks in progress.
//
// Sections: notifications / the runtime / the FTP library's callback
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/wintypes.h"
#include "recordserver/ReceiverDevices.h"
#include "recordserver/RecordSettings.h"

class CAdoDatabase;

// ---- notifications -----------------------------------------------------------------------------

// What the runtime tells its window; called on any thread, never with a
// lock of the runtime held. Without a window (before it is made, after it
// has gone) rows and released sources are dropped and lines still logged.
class IRecordNotify {
public:
    virtual ~IRecordNotify() = default;
    // One row of the activity list (queued; the window adds it on its thread).
    virtual void QueueActivityRow(const std::wstring& client, const std::wstring& operation,
                                  const std::wstring& detail) = 0;
    // A source connection of the FTP library has ended: hand it back on the
    // window's thread (FTP_DeleteSourceConnect).
    virtual void ReleaseSource(int source) = 0;
    // One line of the receiver's log.
    virtual void Log(const std::string& line) = 0;
};

// ---- the runtime --------------------------------------------------------------------------------

class RecordRuntime {
public:
    // The language texts of the activity rows.
    static constexpr uint32_t kStrStartService = 104, kStrStopService = 105, kStrListenParameters = 106,
                              kStrUploadFile = 107;
    static constexpr size_t kMaxPendingPushes = kMaxDeviceRows;

    // reader: how this program reads its server's device table from db.
    RecordRuntime(const RecordSettings& settings, CAdoDatabase& db, DeviceReader reader = ReadDevices);
    ~RecordRuntime();  // StopThreads, StopService
    RecordRuntime(const RecordRuntime&) = delete;
    RecordRuntime& operator=(const RecordRuntime&) = delete;

    // Set before the threads start, cleared after they end.
    void SetNotify(IRecordNotify* notify) { notify_ = notify; }

    // The FTP library's set-up: account, certificate (when both files exist)
    // and this runtime as the target of its callback.
    void SetUpLibrary(const std::string& certFile, const std::string& keyFile);

    // Listens on the host and port in force and admits every device of the
    // map; queues each device's upload address. False (with an activity row)
    // when the service could not listen.
    bool StartService();
    // Withdraws every device and stops the service (also when not running).
    void StopService();
    bool ServiceRunning() const { return running_; }

    // The device-sync thread: a pass at once, then every syncPeriodMs.
    void StartSyncThread(int syncPeriodMs = 6000);
    // The upload-address push thread: one queued device every 100 ms.
    void StartPushThread();
    // Ends both threads and waits for them; the map is kept.
    void StopThreads();
    // Deletes every device object (the window's close).
    void ClearDevices();

    // The FTP library's events (any thread).
    void OnFtpEvent(DWORD peer, int event, int* value, char* name);

    // Timer 100: the free-space watch; a new drive is stored in config.ini.
    void CheckSaveDisk();

    wchar_t SaveDisk() const { return saveDisk_; }
    void SetSaveDisk(wchar_t letter) { saveDisk_ = letter; }
    const std::vector<wchar_t>& Drives() const { return drives_; }
    void SetDrives(std::vector<wchar_t> drives) { drives_ = std::move(drives); }
    // Listen values for the next StartService (and the pushes after it).
    void SetListen(const std::wstring& host, int port);
    std::wstring Host() const;
    int Port() const;

    // For the window and tests.
    std::mutex& DeviceMapLock() { return mapLock_; }
    DeviceMap& Devices() { return devices_; }
    size_t PendingPushes();
    void SetFreeSpace(FreeSpaceFn fn) { freeSpace_ = std::move(fn); }
    void SetConfigPath(std::wstring path) { configPath_ = std::move(path); }

private:
    void OnUpload(DWORD peer, int* value, char* name);
    void Row(const std::wstring& client, const std::wstring& operation, const std::wstring& detail);
    void Log(const std::string& line);
    void SyncOnce();
    void QueuePush(const DeviceRow& device);
    void Admit(const CIDevice& device);
    void PushThread();
    void SyncThread(int periodMs);
    // Waits up to ms or until the threads are told to end; false then.
    bool Wait(int ms);

    RecordSettings settings_;
    CAdoDatabase& db_;
    DeviceReader reader_;
    std::atomic<IRecordNotify*> notify_{nullptr};
    std::wstring configPath_;
    FreeSpaceFn freeSpace_ = SystemFreeSpace;

    mutable std::mutex listenLock_;  // host and port of settings_
    std::atomic<wchar_t> saveDisk_{0};
    std::vector<wchar_t> drives_;
    std::atomic<bool> running_{false};

    std::mutex mapLock_;
    DeviceMap devices_;

    std::mutex pushLock_;
    std::deque<DeviceRow> pushes_;

    std::mutex stopLock_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    std::thread syncThread_, pushThread_;
};

// ---- the FTP library's callback ---------------------------------------------------------------------

// The callback given to FTP_Startup: hands each event to the runtime that is
// set (one a process), one event at a time.
void CALLBACK OnFtpUpload(DWORD peer, int event, int* value, char* name);
void SetUploadRuntime(RecordRuntime* runtime);
