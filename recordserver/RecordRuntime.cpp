// Sections: set-up and service / threads / uploads / free-space watch / the
// FTP library's callback
#include "recordserver/RecordRuntime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/CLanguage.h"
#include "common/SharedText.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ftp/ftp.h"
#include "recordserver/UploadFiling.h"

namespace {
// The pause follows each round of PushThread, also one that found the queue empty, so at most
// about ten devices are told per second.
constexpr int kPushPauseMs = 100;
// What the library and the devices are given: the system code page, at most
// 254 characters; anything longer goes as the empty text.
constexpr size_t kMaxCallText = 254;
// The filing path written over the library's name: at most this many bytes.
constexpr size_t kMaxTargetBytes = 510;

// The buffer holds 255 bytes and a terminator, so the byte count can refuse a text that passes the
// character limit: 200 two-byte characters need 401 bytes and give the empty text.
std::string CallText(const std::wstring& text) {
    char buf[kMaxCallText + 2] = {};
    if (text.size() > kMaxCallText || !WideToAnsi(buf, sizeof buf, text.c_str())) return {};
    return buf;
}

std::string CallText(const std::string& ansi) { return ansi.size() > kMaxCallText ? std::string() : ansi; }

const std::wstring& Text(uint32_t id) { return CLanguage::instance()->TranslateString(id); }
}  // namespace

// ---- set-up and service ------------------------------------------------------------------------------

RecordRuntime::RecordRuntime(const RecordSettings& settings, CAdoDatabase& db, DeviceReader reader)
    : settings_(settings), db_(db), reader_(std::move(reader)), configPath_(RecordConfigPath()) {
    // Kept apart from the settings because CheckSaveDisk may change the drive while the program
    // runs.
    saveDisk_ = settings.saveDisk;
}

// The order matters. The sync thread may still admit devices, so the threads end before the
// service stops. Clearing the upload runtime last waits for a callback still running, after which
// none can reach this object.
RecordRuntime::~RecordRuntime() {
    StopThreads();
    StopService();
    SetUploadRuntime(nullptr);
}

void RecordRuntime::Row(const std::wstring& client, const std::wstring& operation, const std::wstring& detail) {
    // The pointer is loaded once, so the test and the call see the same value even if it is
    // changed in between. Without a receiver the row is dropped, whereas Log falls back to stderr.
    if (IRecordNotify* n = notify_.load()) n->QueueActivityRow(client, operation, detail);
}

void RecordRuntime::Log(const std::string& line) {
    if (IRecordNotify* n = notify_.load())
        n->Log(line);
    else
        std::fprintf(stderr, "KDXRecordServer: %s\n", line.c_str());
}

void RecordRuntime::SetUpLibrary(const std::string& certFile, const std::string& keyFile) {
    FTP_SetAccount(settings_.ftpUser.c_str(), settings_.ftpPassword.c_str());
    std::error_code ec;
    if (std::filesystem::exists(kdx::MapPathA(certFile), ec) && std::filesystem::exists(kdx::MapPathA(keyFile), ec)) {
        // A failure comes back as an event line for the log.
        if (FTP_SetCertificate(certFile.c_str(), keyFile.c_str())) Log("FTP service offers TLS (AUTH TLS)");
    } else {
        Log("No certificate " + certFile + "; the FTP service offers no TLS");
    }
    // Until this call OnFtpUpload finds no runtime and ignores events, so it belongs before the
    // service takes uploads.
    SetUploadRuntime(this);
}

// Only stores the values. StartService reads them when it starts, and PushThread reads them again
// for each device it tells.
void RecordRuntime::SetListen(const std::wstring& host, int port) {
    std::lock_guard lock(listenLock_);
    settings_.host = host;
    settings_.port = port;
}

// Returns a copy made under the lock; a reference could be read while SetListen writes.
std::wstring RecordRuntime::Host() const {
    std::lock_guard lock(listenLock_);
    return settings_.host;
}

int RecordRuntime::Port() const {
    std::lock_guard lock(listenLock_);
    return settings_.port;
}

bool RecordRuntime::StartService() {
    const std::wstring host = Host();
    const int port = Port();
    if (!FTP_StartServer(CallText(host).c_str(), port)) {
        Row(L"", Text(kStrStartService), L"");
        return false;
    }
    {
        std::lock_guard lock(mapLock_);
        // Set under the same lock as the walk over the devices. A sync pass therefore either ended
        // before, and its devices are admitted here, or comes later, sees the flag and admits its
        // own.
        running_ = true;
        for (auto& [id, device] : devices_) {
            Admit(*device);
            DeviceRow copy;
            device->CopyRecordTo(&copy);
            QueuePush(copy);
        }
    }
    Log("FTP service listening on " + CallText(host) + " port " + std::to_string(port));
    Row(L"", Text(kStrStartService), Text(kStrListenParameters) + host + L":" + std::to_wstring(port));
    return true;
}

void RecordRuntime::StopService() {
    {
        std::lock_guard lock(mapLock_);
        for (auto& [id, device] : devices_)
            FTP_DeleteDeviceConnect(id, device->GetHost().c_str(), static_cast<int>(device->GetRtspPort()), 1, nullptr);
        // From here on sync passes still update the map and queue pushes, but no longer admit or
        // withdraw; the next StartService admits the whole map.
        running_ = false;
    }
    // Outside the device-map lock: the stop waits for the callbacks in
    // progress, and an upload's callback takes that lock.
    FTP_StopServer();
    Row(L"", Text(kStrStopService), L"");
}

void RecordRuntime::Admit(const CIDevice& device) {
    // The library never hands the context back; a pointer would only outlive
    // a deleted device there.
    FTP_AddDeviceConnect(device.GetID(), device.GetHost().c_str(), static_cast<int>(device.GetRtspPort()), 1, nullptr);
}

// Makes no withdraw calls. Devices read by a later sync pass count as fresh again.
void RecordRuntime::ClearDevices() {
    std::lock_guard lock(mapLock_);
    devices_.clear();
}

// ---- threads ---------------------------------------------------------------------------------------------

void RecordRuntime::QueuePush(const DeviceRow& device) {
    std::lock_guard lock(pushLock_);
    // A device still waiting is told the newer record once, not twice: the
    // queue cannot grow beyond the devices while a slow one holds it up.
    for (DeviceRow& waiting : pushes_)
        if (waiting.ID == device.ID) {
            // Replaced in place, so the device keeps its turn in the queue.
            waiting = device;
            return;
        }
    // A full queue drops the device for now; a later sync pass offers it again.
    if (pushes_.size() < kMaxPendingPushes) pushes_.push_back(device);
}

size_t RecordRuntime::PendingPushes() {
    std::lock_guard lock(pushLock_);
    return pushes_.size();
}

void RecordRuntime::SyncOnce() {
    std::vector<ReceiverRow> rows;
    // Held across the read and the update, so look-ups by uploads and the service's start and stop
    // see the map before or after a whole pass.
    std::lock_guard lock(mapLock_);
    const int read = reader_(db_, &rows, [this](const std::string& line) { Log(line); });
    SyncHooks hooks;
    hooks.queuePush = [this](const DeviceRow& d) { QueuePush(d); };
    // While the service is stopped both hooks stay empty, and SyncDevices skips them.
    if (running_) {
        // New devices are admitted at once and departed ones withdrawn, so
        // the service follows the table as the pushes do.
        hooks.admit = [this](const CIDevice& d) { Admit(d); };
        hooks.withdraw = [](const CIDevice& d) {
            FTP_DeleteDeviceConnect(d.GetID(), d.GetHost().c_str(), static_cast<int>(d.GetRtspPort()), 1, nullptr);
        };
    }
    SyncDevices(devices_, rows, read, hooks);
}

// True when the time ran out and the thread should go on, false as soon as a stop is asked for.
// The predicate also covers a stop set before the wait began, so that notice is not lost.
bool RecordRuntime::Wait(int ms) {
    std::unique_lock lock(stopLock_);
    return !stopWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void RecordRuntime::SyncThread(int periodMs) {
    // The first pass runs at once, not after the first period.
    do SyncOnce();
    while (Wait(periodMs));
}

void RecordRuntime::PushThread() {
    do {
        DeviceRow device;
        bool have = false;
        {
            // The lock covers only taking the entry out, so a slow device does not block QueuePush
            // during the network call.
            std::lock_guard lock(pushLock_);
            if (!pushes_.empty()) {
                device = std::move(pushes_.front());
                pushes_.pop_front();
                have = true;
            }
        }
        // In a do loop this jumps to the condition, so an empty queue still waits and still
        // notices a stop.
        if (!have) continue;
        const std::string deviceHost = CallText(device.Host), user = CallText(device.User),
                          password = CallText(device.Password), host = CallText(Host());
        const std::string ftpUser = CallText(settings_.ftpUser), ftpPassword = CallText(settings_.ftpPassword);
        // Not examined and not retried: the next sync queues the device again.
        NQNET_ClientSetKDXRecordServerUrl(deviceHost.c_str(), static_cast<uint16_t>(device.RtspPort), user.c_str(),
                                          password.c_str(), host.c_str(), static_cast<uint16_t>(Port()),
                                          ftpUser.c_str(), ftpPassword.c_str());
    } while (Wait(kPushPauseMs));
}

void RecordRuntime::StartSyncThread(int syncPeriodMs) {
    if (!syncThread_.joinable()) syncThread_ = std::thread([this, syncPeriodMs] { SyncThread(syncPeriodMs); });
}

void RecordRuntime::StartPushThread() {
    if (!pushThread_.joinable()) pushThread_ = std::thread([this] { PushThread(); });
}

void RecordRuntime::StopThreads() {
    {
        std::lock_guard lock(stopLock_);
        // Set under the lock that Wait uses; otherwise a thread between its test and its sleep
        // could miss the wake-up and stay for the full period.
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (syncThread_.joinable()) syncThread_.join();
    if (pushThread_.joinable()) pushThread_.join();
    std::lock_guard lock(stopLock_);
    // Reset only after both joins, so the threads can be started again.
    stopping_ = false;
}

// ---- uploads -------------------------------------------------------------------------------------------

void RecordRuntime::OnFtpEvent(DWORD peer, int event, int* value, char* name) {
    switch (event) {
    case FTP_EVENT_UPLOAD:
        if (value && name) OnUpload(peer, value, name);
        break;
    case FTP_EVENT_SOURCE_CLOSED:
        if (value)
            if (IRecordNotify* n = notify_.load()) n->ReleaseSource(*value);
        break;
    case FTP_EVENT_ERROR:
        if (name) Log(std::string("FTP: ") + name);
        break;
    default: break;
    }
}

void RecordRuntime::OnUpload(DWORD peer, int* value, char* name) {
    *value = -1;
    // The answer starts as a refusal, and each early return below leaves it so. It turns to 0 only
    // once the name holds the full path.
    const std::string peerText = PeerText(peer);
    uint32_t id = 0;
    {
        // Released before the path is built; only the id is carried on.
        std::lock_guard lock(mapLock_);
        if (!FindDeviceByPeer(devices_, peerText, &id)) return;
    }
    int year = 0, month = 0, day = 0;
    if (!UploadNameShaped(name) || !ParseUploadDate(name, &year, &month, &day)) return;
    const size_t nameLength = std::strlen(name);
    std::vector<wchar_t> wide(nameLength + 1, L'\0');
    if (nameLength > kMaxCallText || !AnsiToWide(wide.data(), wide.size(), name)) return;
    // Read once, so the check and the path use the same drive even if CheckSaveDisk changes it
    // meanwhile. A zero drive refuses the upload.
    const wchar_t disk = saveDisk_;
    std::wstring path;
    if (!disk || !BuildUploadPath(disk, id, year, month, day, wide.data(), &path)) return;
    char target[kMaxTargetBytes + 1] = {};
    if (!WideToAnsi(target, sizeof target, path.c_str())) return;
    // The name is input and output: it is overwritten last, after its date and text have been
    // used. The caller's buffer must hold up to 511 bytes, terminator included.
    std::memcpy(name, target, std::strlen(target) + 1);
    *value = 0;
    Row(kdx::ToWide(peerText), Text(kStrUploadFile), path);
}

// ---- free-space watch --------------------------------------------------------------------------------

void RecordRuntime::CheckSaveDisk() {
    const wchar_t current = saveDisk_;
    const wchar_t next = CheckUploadDisk(current, drives_, freeSpace_, [this](const std::string& line) { Log(line); });
    // Zero means no change, so nothing is saved or logged.
    if (!next) return;
    saveDisk_ = next;
    SaveUploadDisk(configPath_, next);
    Log(std::string("Upload disk changed from ") + static_cast<char>(current ? current : '-') + " to " +
        static_cast<char>(next));
}

// ---- the FTP library's callback ---------------------------------------------------------------------

namespace {
// Makes the callbacks run one at a time, and keeps a runtime from going while
// one of them runs.
std::mutex g_uploadLock;
// Not owned; read and written only under the lock above.
RecordRuntime* g_runtime = nullptr;
}  // namespace

void CALLBACK OnFtpUpload(DWORD peer, int event, int* value, char* name) {
    std::lock_guard lock(g_uploadLock);
    if (g_runtime) g_runtime->OnFtpEvent(peer, event, value, name);
}

// Blocks until a running callback returns. It must not be called from inside one, since the mutex
// is not recursive.
void SetUploadRuntime(RecordRuntime* runtime) {
    std::lock_guard lock(g_uploadLock);
    g_runtime = runtime;
}
