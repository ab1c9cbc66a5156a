// Sections: construction / before any window / start-up sequence / exit /
// periodic tasks / library notifications / device map and log
// pulls / device search
#include "server-wine/app/WineRuntime.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/crypto/secretbox.h"
#include "egserver/NQEGServer.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "server-wine/app/WineAttendanceTables.h"
#include "server-wine/outside/CLanguage2.h"
#include "server-wine/outside/Smtp.h"
#include "server-wine/outside/StartUpLog.h"
#include "server-wine/storage/WineSchema.h"
#include "server-wine/tables/WineTables.h"
#include "server/app/ServerCertificate.h"
#include "server/app/ServerMessages.h"
#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

// ---- construction -------------------------------------------------------------------
namespace {
// A library callback such as the data callback carries no pointer to an object, so the runtime is
// found through this one variable. The constructor sets it and the destructor clears it; a second
// runtime alive at the same time would take over the callbacks of the first.
WineRuntime* g_runtime = nullptr;  // for the library's callbacks

// Without a runtime the answer is 0 and the out word stays untouched.
int DataThunk(int value, void* data, int code, int* out) {
    return g_runtime ? g_runtime->OnData(value, data, code, out) : 0;
}
void MessageThunk(int message, int param, void* data, void* userdata) {
    if (g_runtime) g_runtime->OnDeviceMessage(message, param, data, userdata);
}
// A null record is passed on as it is: OnDiscoveryRecord takes it as the end of the search.
void DiscoveryThunk(void*, int, const DISCOVERY_DEVICE_RECORD* record, void*) {
    if (g_runtime) g_runtime->OnDiscoveryRecord(record);
}
void LogLine(const std::string& line) { Log("%s", line.c_str()); }

constexpr std::chrono::seconds kDiscoverySearchTime{3};
}  // namespace

// The base is built before devices_ and deviceMapLock_, so the two disk lambdas may only be
// stored, not called, during construction. They stop and start the log pulls of the whole map.
// reportStore_ keeps a reference to recentEmails_, which must therefore stay declared before it in
// the class.
WineRuntime::WineRuntime(const WineSettings& settings, IWineNotify* notify)
    : RuntimeCore(notify,
                  {"KDXServer-wine", LogLine,
                   [](int result, const std::string& where, int port) {
                       const uint32_t id = result == NQEG_ERR_LISTEN ? 316 : 317;
                       Log("%s (%s port %d, code %d)",
                           kdx::ToNarrow(CLanguage2::instance()->TranslateString(id), CP_ACP).c_str(), where.c_str(),
                           port, result);
                   }},
                  {RecordDiskWatch::SystemFreeSpace, [this] { ForEachDevice(&WineDevice::StopLogRecord); },
                   [this] { ForEachDevice(&WineDevice::StartLogRecord); }, LogLine}),
      settings_(settings),
      reportStore_(g_ServerDataDb, recentEmails_) {
    g_runtime = this;
}

// Stop comes first, while g_runtime is still set, so callbacks that arrive during the shutdown
// still reach a whole object. After an earlier Stop the call returns at once.
WineRuntime::~WineRuntime() {
    Stop();
    g_runtime = nullptr;
}

// ---- before any window ----------------------------------------------------------------
namespace {
// The one NetworkCfg row; an empty table or a failed read keeps the defaults.
void LoadListen(ZBSqlite3Database& db, ListenSettings* listen) {
    // Each row overwrites the fields set before it, so if the table held several rows the last one
    // read would count.
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [NetworkCfg]")) return;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        listen->ip = kdx::ToWide(rs.Current().GetItem("ListenIP"), CP_ACP);
        listen->port = static_cast<int>(rs.Current().GetNumber("ListenPort"));
        listen->transPerChannel = static_cast<int>(rs.Current().GetNumber("TransPerChannel"));
    }
}
}  // namespace

// Only a failure to open the database files returns false. A missing key box or unopened
// attendance tables are logged and the start goes on with those functions reduced.
bool WineRuntime::Prepare(const std::function<void(int stringId)>& showMessage) {
    const std::string dataDir = ServerDataFolder();
    if (const std::string line = EnsureListenerCertificate(dataDir); !line.empty()) Log("%s", line.c_str());
    auto box = kdx::crypto::SecretBox::OpenOrCreate(dataDir + "/secret.key");
    if (!box) Log("%s/secret.key cannot be made or read; device and mail passwords cannot be stored", dataDir.c_str());
    // Both SetSecretBox calls get the same box, or the same empty pointer when the key could not
    // be made or read.
    std::shared_ptr<kdx::crypto::SecretBox> shared(std::move(box));
    SetSecretBox(shared);
    // The mail password the attendance tables seal is the one the report mail opens.
    kdx::tables::SetSecretBox(shared);

    WineOpenHooks hooks;
    hooks.show = showMessage;
    hooks.log = LogLine;
    hooks.firstRows.listenIp = settings_.shared.firstListenIp;
    hooks.firstRows.listenPort = settings_.shared.firstListenPort;
    const uint32_t rounds = settings_.shared.verifierIterations;
    // The sign of the count decides: 3 is logged and returns true, 0 returns true without a line,
    // and a negative count returns false to the open.
    hooks.afterOpen = [rounds](ZBSqlite3Database& db) {
        const int converted = UpgradePlainPasswords(db, rounds);
        if (converted > 0) Log("Operator passwords replaced by verifiers: %d", converted);
        return converted >= 0;
    };
    if (!OpenWineDatabases(hooks)) {
        Log("The database files could not be opened; KDXServer-wine ends");
        return false;
    }
    if (!OpenAttendanceTables()) Log("The attendance tables cannot be opened; their data commands answer failure");
    return true;
}

bool WineRuntime::OpenAttendanceTables() {
    // Deleting a group moves its persons to group 0: the column the older
    // person rows lack is added (the build's own person code never names it).
    _RecordsetPtr rs;
    // SQLite refuses to add a column that exists, so the name is looked up first and ALTER TABLE
    // runs only when no row comes back. Existing persons then read as group 0 through the default.
    // A failed lookup or a failed ALTER ends the method before the attendance tables are opened.
    if (!g_ServerDataDb.Query(rs, "SELECT name FROM pragma_table_info('tbPersonel') WHERE name = 'fdGroupID'") ||
        (rs.Empty() && !g_ServerDataDb.Execute("ALTER TABLE [tbPersonel] ADD COLUMN [fdGroupID] INTEGER DEFAULT 0")))
        return false;
    // The callback captures this, so the tables have to be closed before the runtime goes; Stop
    // does that as its last step.
    return OpenWineAttendanceTables(g_ServerDataDb.FilePath(), [this](int operation, const std::string& detail) {
        InsertOperationLogForCommander(operation, detail);
    });
}

// ---- start-up sequence -------------------------------------------------------------------
void WineRuntime::Start() {
    // One start per object: a second call does nothing, and after Stop the runtime cannot be
    // started again.
    if (started_ || stopped_) return;
    StartDiskAndLibrary();
    // The older interface: the library keeps the logins; no command callback.
    NQEGSetOlderInterface(1);
    // Both callbacks are in place before StartListener, so the first request or log pull already
    // finds its handler.
    NQEGSetDataCallback(DataThunk);
    NQEGSetMessageCallback(MessageThunk);

    // This is a reference to the listener's own settings: what LoadListen and CheckListenAddress
    // put there is what StartListener uses, with no copying back.
    ListenSettings& listen = listener_.Settings();
    LoadListen(g_ServerDataDb, &listen);
    // A true result means the address in listen is to be stored, so that the next start reads it
    // from the table. The UPDATE has no WHERE and touches only ListenIP.
    if (CheckListenAddress(listen))
        g_ServerDataDb.Execute("UPDATE [NetworkCfg] SET [ListenIP] = ?", {kdx::ToNarrow(listen.ip, CP_ACP)});
    Progress(40);
    StartListener();

    // A search holds the library's requests until it ends: a few seconds
    // take every station's answer on a LAN.
    Discovery_SetSearch(LanDiscoverySearch(settings_.shared.searchProbeAddress, kDiscoverySearchTime));
    Discovery_Startup(DiscoveryThunk);
    Progress(50);
    LoadDevices();
    Progress(60);

    // The list is filled before started_ is set. Stop saves it only when started_ is true;
    // otherwise a runtime that ended without starting, for example after a failed Prepare, would
    // write an empty list over the file.
    recentEmails_.Load(RecentEmailFile());
    if (!NewestPersonId(g_ServerDataDb, &newestPersonId_)) Log("The newest person id cannot be read");
    const std::string admin = SuperAdministratorName(g_ServerDataDb);
    Log("Recent e-mail addresses: %zu; newest person id: %u; super administrator: %s", recentEmails_.Size(),
        newestPersonId_, admin.empty() ? "(none yet: the first login makes one)" : admin.c_str());
    Progress(70);
    Progress(90);
    started_ = true;
    // Last, because the hooks of the report thread read the device map and the address list filled
    // above.
    StartReportThread();
}

// The report thread reads the record files of the devices in the map, in id
// order; its mail goes through SendReportMail with the TLS choices of
// [Report] (the CA file, the STARTTLS port).
void WineRuntime::StartReportThread() {
    if (reports_) return;
    const ReportSettings settings = LoadReportSettings(kdx::ProgramDirW());
    RV_SmtpSetTlsOptions(settings.mailCaFile, settings.startTlsPort);
    ReportHooks hooks;
    hooks.store = &reportStore_;
    // Only the folder names are gathered under the map lock. The folders are searched after it is
    // released, so slow disk reads do not hold up requests that look for a device.
    hooks.accessFiles = [this](uint32_t from, uint32_t to) {
        std::vector<std::string> folders;
        {
            std::lock_guard<std::mutex> lock(deviceMapLock_);
            for (auto& [id, device] : devices_) folders.push_back(RecordFolder(device->Row().name));
        }
        return WineRecordFiles(folders, from, to);
    };
    hooks.mail = [this](const REPORT_SCHEDULE_UNIT& schedule, CReportJob& job, const std::set<std::string>& done,
                        std::vector<std::string>* delivered) {
        return MailReportJob(schedule, job, done, delivered, g_ServerDataDb, recentEmails_);
    };
    reports_ = std::make_unique<ReportService>(settings, std::move(hooks));
    reports_->Start();
    Log("Report thread started");
}

void WineRuntime::CheckReportSchedules() {
    if (reports_) reports_->CheckReportSchedules();
}

// A failed read leaves the map empty and the start goes on without devices. The map lock is held
// while the pulls start; this cannot block a pull that asks for its folder, since OnDeviceMessage
// does not take that lock.
void WineRuntime::LoadDevices() {
    std::vector<WineDeviceRow> rows;
    if (!LoadDeviceRows(g_ServerDataDb, &rows)) {
        Log("The device rows cannot be read");
        return;
    }
    std::lock_guard<std::mutex> lock(deviceMapLock_);
    for (WineDeviceRow& row : rows) {
        auto device = std::make_shared<WineDevice>(std::move(row));
        device->StartLogRecord();
        // The id is read from the device because row was moved into it above.
        devices_[device->Row().id] = std::move(device);
    }
    Log("Devices loaded: %zu", devices_.size());
}

// ---- exit ----------------------------------------------------------------------------
void WineRuntime::Stop() {
    // The order matters: the report thread ends first since its hooks use the map, the addresses
    // and the database; the pulls and devices follow, then the listener and the search, and the
    // library closes only after all its users.
    if (stopped_) return;
    stopped_ = true;
    if (reports_) {
        reports_->Stop();
        Log("Report thread stopped");
    }
    std::map<uint32_t, std::shared_ptr<WineDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        // The swap empties the shared map in one step: from here FindDevice returns null, and the
        // pulls can be stopped without holding the lock.
        devices.swap(devices_);
    }
    // Every log pull stops before any device object goes.
    for (auto& [id, device] : devices) device->StopLogRecord();
    const size_t count = devices.size();
    // This drops the references taken from the map. A caller that still holds a shared pointer
    // from FindDevice keeps that device alive until it lets go.
    devices.clear();
    if (started_) Log("Log pulls stopped, devices ended: %zu", count);
    StopListener();
    Discovery_Cleanup();
    if (libraryUp_) {
        NQEGLibClose();
        libraryUp_ = false;
        Log("Device search ended, device-link library closed");
    }
    if (started_) {
        SaveRecentEmails();
        Log("Recent e-mail addresses saved");
    }
    CloseWineAttendanceTables();
}

// ---- periodic tasks ----------------------------------------------------------------------
namespace {
// Periods are in milliseconds: 5000 is five seconds, 60000 one minute. The window sets one timer
// for each row, and RunPeriodic matches the timer id against the same table.
constexpr std::array<WinePeriodicTask, 3> kPeriodicTasks = {{
    {kTimerReports, 5000, &WineRuntime::CheckReportSchedules},
    {kTimerRecordDisk, 5000, &WineRuntime::CheckRecordDisk},
    {kTimerSaveEmail, 60000, &WineRuntime::SaveRecentEmails},
}};
}  // namespace

std::span<const WinePeriodicTask> WineRuntime::PeriodicTasks() const { return kPeriodicTasks; }

bool WineRuntime::RunPeriodic(UINT_PTR timerId) {
    return RunPeriodicTask<WineRuntime>(kPeriodicTasks, *this, timerId, Active());
}

// The file name is appended directly, so ProgramDir has to end with a separator. Load and save
// both take the path from here.
std::string WineRuntime::RecentEmailFile() const { return kdx::ProgramDir() + "RecentEmailAddr.dat"; }

void WineRuntime::SaveRecentEmails() {
    if (!recentEmails_.Save(RecentEmailFile())) Log("RecentEmailAddr.dat cannot be written");
}

// ---- library notifications ----------------------------------------------------------------
bool WineRuntime::OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // wParam carries the client as a pointer. Returning true makes the window skip its own message
    // switch and go straight to the dialog's default handling.
    case NQEG_WM_EVENT_CLOSED: NQEGStopClient(reinterpret_cast<CClient*>(wParam), -1); return true;
    default: return HandleSourceAndClientMessage(message, wParam, lParam, listener_.Settings());
    }
}

// ---- device map and log pulls ------------------------------------------------------------------
std::shared_ptr<WineDevice> WineRuntime::FindDevice(uint32_t id) {
    std::lock_guard<std::mutex> lock(deviceMapLock_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

size_t WineRuntime::DeviceCount() {
    std::lock_guard<std::mutex> lock(deviceMapLock_);
    return devices_.size();
}

// Works on a copy of the references, so op runs without the map lock and may take its time. A
// device added after the copy is not visited.
void WineRuntime::ForEachDevice(void (WineDevice::*op)()) {
    std::vector<std::shared_ptr<WineDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(deviceMapLock_);
        for (auto& [id, device] : devices_) devices.push_back(device);
    }
    for (auto& device : devices) ((*device).*op)();
}

// "<record disk>:\KDXLog\<device name>\" on this file system, the name made
// one safe folder component; empty without a record disk.
std::string WineRuntime::RecordFolder(const std::string& deviceName) const {
    // The disk is asked on each call, so a change of record disk shows in the next answer. With
    // disk D and a folder name Gate the text handed to MapPath is D:\KDXLog\Gate, without a
    // closing separator; OnDeviceMessage adds the one before the file name.
    const wchar_t disk = diskWatch_.RecordDisk();
    if (!disk) return {};
    const std::wstring name = kdx::tables::DeviceFolderName(kdx::ToWide(deviceName, CP_ACP));
    return kdx::MapPath(std::wstring(1, disk) + L":\\KDXLog\\" + name);
}

// Runs on a pull's thread, with the device as userdata and data as the buffer for the answer.
// Message numbers other than 10 and 11 leave the buffer as it was.
void WineRuntime::OnDeviceMessage(int message, int param, void* data, void* userdata) {
    auto* device = static_cast<WineDevice*>(userdata);
    if (!device || !data) return;
    const std::string folder = RecordFolder(device->Row().name);
    if (message == 10) {
        // The record folder (256 bytes); empty: the pull keeps nothing.
        char* out = static_cast<char*>(data);
        // Clearing first supplies the terminating zero, as memcpy copies none. A folder of 254
        // bytes still fits; one of 255 leaves the answer empty.
        std::memset(out, 0, 256);
        if (!folder.empty() && folder.size() < 255) std::memcpy(out, folder.c_str(), folder.size());
        return;
    }
    if (message == 11 && param > 0) {
        // The file of one day: "%08d_%d.log" in the device's folder.
        char* answer = static_cast<char*>(data);
        const size_t size = static_cast<size_t>(param);
        unsigned date = 0, index = 0;
        // The buffer holds the proposed name on entry and the path on return, so the name is
        // copied out before the clearing. strnlen keeps the read inside the buffer if no zero is
        // found.
        const std::string proposed(answer, strnlen(answer, size));
        std::memset(answer, 0, size);
        // From "20240305_2.log" come date 20240305 and index 2; "20240305.log" yields one number
        // only and gets an empty answer. The file name is rebuilt from the two numbers, so no
        // other part of the proposed text reaches the path.
        if (folder.empty() || std::sscanf(proposed.c_str(), "%8u_%u", &date, &index) != 2) return;
        if (!kdx::MakeDirs(folder, 0700)) return;
        // Two numbers of at most ten digits, the underscore and ".log" make 25 characters, so 32
        // bytes are enough.
        char name[32];
        std::snprintf(name, sizeof name, "%08u_%u.log", date, index);
        const std::string path = folder + "/" + name;
        // The path must be shorter than the buffer so that a zero remains behind it; a longer one
        // is not cut but answered as empty.
        if (path.size() < size) std::memcpy(answer, path.c_str(), path.size());
    }
}

// ---- device search ----------------------------------------------------------------------------
void WineRuntime::OnDiscoveryRecord(const DISCOVERY_DEVICE_RECORD* record) {
    // found_ and searchFinished_ change under one lock, so a waiter on searchDone_ that checks the
    // flag under foundLock_ cannot miss the end, and sees the records reported before it.
    std::lock_guard<std::mutex> lock(foundLock_);
    if (!record) {
        searchFinished_ = true;
        searchDone_.notify_all();
        return;
    }
    // More than the reply can carry is not kept.
    if (found_.size() < kOlderSearchRecords) found_.push_back(*record);
}

}  // namespace kdx::wine
