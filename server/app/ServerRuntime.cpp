// Sections: construction / before any window / start-up sequence / plug-in
// points / exit / periodic tasks / library notifications / device map
#include "server/app/ServerRuntime.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/CLanguage.h"
#include "common/crypto/secretbox.h"
#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/ui/winuser.h"
#include "server/app/ServerCertificate.h"
#include "server/app/ServerMessages.h"
#include "server/attendance/AttendanceData.h"
#include "server/attendance/RecentEmailList.h"
#include "server/attendance/ReportService.h"
#include "server/attendance/ServerReportStore.h"
#include "server/db/AdoDatabase.h"
#include "server/db/BackupSchedule.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Devices.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/protocol/CommandTable.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataCodes.h"
#include "server/protocol/DataDispatch.h"
#include "server/protocol/DataImport.h"
#include "server/protocol/TableJson.h"
#include "server/protocol/attendance/AttendanceProtocol.h"
#include "server/protocol/devices/DeviceProtocol.h"

// ---- construction -------------------------------------------------------------------

namespace {
constexpr uint32_t kStrPortInUse = 316, kStrStartFailed = 317, kStrDbRestored = kStrDbRestoreFromBackup;

std::string Text(uint32_t id) { return kdx::WideToUtf8(CLanguage::instance()->TranslateString(id)); }
}  // namespace

ServerRuntime::ServerRuntime(const ServerSettings& settings, uint32_t targetSchemaVersion, IServerNotify* notify)
    : RuntimeCore(
          notify,
          {"KDXServer", [](const std::string& line) { WriteLog("%s", line.c_str()); },
           [this](int result, const std::string& where, int port) {
               const uint32_t id = result == NQEG_ERR_LISTEN ? kStrPortInUse : kStrStartFailed;
               if (result == NQEG_ERR_LISTEN)
                   WriteLog("%s (%s port %d)", Text(id).c_str(), where.c_str(), port);
               else
                   WriteLog("%s (%s port %d, code %d)", Text(id).c_str(), where.c_str(), port, result);
               if (notify_) notify_->ShowMessage(static_cast<int>(id));
           }},
          {RecordDiskWatch::SystemFreeSpace, [this] { devices_.ForEach([](CIDevice& d) { d.StopLogRecord(); }); },
           [this] { devices_.ForEach([](CIDevice& d) { d.StartLogRecord(); }); },
           [](const std::string& line) { WriteLog("%s", line.c_str()); }}),
      settings_(settings),
      targetSchemaVersion_(targetSchemaVersion),
      deviceWork_([this](const DeviceWork& work) {
          // The reference keeps the device while it talks to its station;
          // the map's lock is not held meanwhile.
          DeviceMap::Ptr device = devices_.Find(static_cast<uint32_t>(work.deviceId));
          if (!device) return;  // deleted since it was queued
          if (work.action == "login")
              device->Login();
          else
              device->KeepSession();
      }) {}

ServerRuntime::~ServerRuntime() { Stop(); }

// ---- before any window ----------------------------------------------------------------

// Every door station holds a socket or two (its event link, its log pull, a
// login now and then): the default soft limit of a desktop session (1,024
// open files) would stop a server at a few hundred stations. The hard
// limit is what the system grants; every wait of the program polls, so no
// descriptor number is too high for it.
void ServerRuntime::RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        WriteLog("Open-file limit raised from %llu to %llu", static_cast<unsigned long long>(before),
                 static_cast<unsigned long long>(limit.rlim_max));
}

bool ServerRuntime::Prepare(const std::function<void(int stringId)>& showMessage,
                            const std::function<void(const std::string& text)>& showText) {
    RaiseOpenFileLimit();
    // The listener refuses to run without its certificate; a first start makes one.
    if (const std::string line = EnsureListenerCertificate(ServerDataFolder()); !line.empty())
        WriteLog("%s", line.c_str());

    const std::string mainFile = kdx::MapPath(kdx::ProgramDirW() + kSystemDataFile);
    const bool firstStart = !std::filesystem::exists(mainFile) && !std::filesystem::exists(mainFile + ".backup");
    SchemaDefaults defaults;
    defaults.adminName = settings_.adminName.c_str();
    defaults.adminPassword = settings_.adminPassword.c_str();
    defaults.listenIp = settings_.firstListenIp.c_str();
    defaults.listenPort = settings_.firstListenPort;
    SetSchemaDefaults(defaults);
    kdx::tables::TableSettings tableSettings;
    tableSettings.verifierIterations = settings_.verifierIterations;
    tableSettings.factoryPassword = settings_.adminPassword;
    kdx::tables::SetTableSettings(tableSettings);

    RecoveryOptions options;
    options.showMessage = showMessage;
    // The start reads each file's header; the whole-file check and the copy
    // follow on the backup thread once the server listens.
    options.checkAndBackUp = false;
    options.restored = [&](const std::string& file, const std::string& backupTime) {
        const std::string text = Text(kStrDbRestored) + "\n" + std::filesystem::path(file).filename().string() +
                                 ": the backup of " + (backupTime.empty() ? "unknown time" : backupTime) +
                                 " was used; changes made after it are lost.";
        WriteLog("%s", text.c_str());
        if (showText) showText(text);
    };
    if (!OpenServerDatabases(CreateSchema, options)) {
        WriteLog("The databases could not be opened; KDXServer ends");
        return false;
    }
    if (firstStart)
        WriteLog(
            "First start: created the databases in %s with the master operator \"%s\" and the listen "
            "settings %s:%d",
            std::filesystem::path(mainFile).parent_path().c_str(), settings_.adminName.c_str(),
            settings_.firstListenIp.c_str(), settings_.firstListenPort);
    return true;
}

// ---- start-up sequence -------------------------------------------------------------------

namespace {
// The listener library's trace lines go to the daily log: its own time
// stamp is dropped (the log stamps each entry), and control characters a
// peer may have put in a traced text are shown as '?' so that no line of
// the log can be forged.
void LibraryTraceToLog(const char* line) {
    std::string text(line);
    if (text.size() >= 10 && text[2] == '-' && text[5] == '-' && text.compare(8, 2, "  ") == 0) text.erase(0, 10);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    WriteLog("%s", text.c_str());
}
}  // namespace

void ServerRuntime::Start() {
    if (started_ || stopped_) return;
    RunUpgrades();
    StartDiskAndLibrary();
    SetUpLibrary();
    InstallDataAndMessageCallbacks();

    NQEGSetLogFunction(LibraryTraceToLog);
    NQEGSetPlainMode(settings_.plainMode ? 1 : 0);
    NQEGSetConnectionLimits(settings_.connectionsPerAddress, settings_.idleWithoutLoginSeconds * 1000);
    if (settings_.plainMode) WriteLog("Plain mode on: the relay services answer plain-text connections");
    CheckNetworkConfig(SystemDataDb, listener_.Settings());
    // The operators are known before the port opens: a client that reconnects
    // the moment it does would otherwise get a challenge that is kept nowhere
    // and be told its password is wrong.
    LoadOperatorSessions();
    WriteLog("Operators loaded: %zu session entries", CSessionList::Instance().Size());
    Progress(40);
    StartListener();
    Progress(60);

    LoadDevices();
    LoadRecentEmailAddresses();
    deviceWork_.Start();
    StartBackups();
    Progress(90);
    started_ = true;
}

void ServerRuntime::RunUpgrades() {
    if (!UpgradeSchema(targetSchemaVersion_, &storedSchemaVersion_))
        WriteLog("Schema upgrade failed; the database keeps its layout");
    if (!UpgradeOperatorPasswords()) WriteLog("Operator password upgrade failed");
    auto box = kdx::crypto::SecretBox::OpenOrCreate(kdx::MapPath(kdx::ProgramDirW() + L"Data\\secret.key"));
    if (!box) WriteLog("Data/secret.key cannot be made or read; device secrets cannot be stored");
    kdx::tables::SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox>(std::move(box)));
    // A failed database operation of a request: logged, and shown on a display.
    kdx::tables::SetDbFailureSink([this](int id) {
        WriteLog("%s", Text(static_cast<uint32_t>(id)).c_str());
        if (notify_) notify_->ShowMessage(id);
    });
    // Device passwords and door PINs of an older table are sealed once.
    // The first copy of the backup thread comes after this, so no backup
    // keeps what the upgrades replaced.
    if (!UpgradeDeviceSecrets()) WriteLog("Device secret upgrade failed");
}

// The backup copies, off the start path and off the requests: every file
// once now, then after each change of accounts or rights and hourly when
// anything changed.
void ServerRuntime::StartBackups() {
    BackupSchedule::Options options;
    options.copied = [](const std::string& file, bool written) {
        if (written) WriteLog("Backup of %s written", file.c_str());
    };
    backups_ = std::make_unique<BackupSchedule>(std::vector<CAdoDatabase*>{&SystemDataDb, &ClientLogDb, &LogIndexDb},
                                                std::move(options));
    BackupSchedule* schedule = backups_.get();
    SetDbAccountChangeSink([schedule](CAdoDatabase& db) { schedule->Request(db); });
    backups_->Start();
}

// The command callback and what the table operations need of the library.
void ServerRuntime::SetUpLibrary() {
    SetImportProgressSink([](int progress, const PersonelImportResult* result) {
        NQEGPostEventToClients(ImportProgressEventJson(progress, result).c_str());
    });
    CSessionList::Instance().SetStopClient(
        [](uintptr_t client) { NQEGStopClient(reinterpret_cast<CClient*>(client), -1); });
    NQEGSetCmdCallback(OnCmdCallback);
    SetLoginPeerSource(NQEGRequestPeerAddress);
    // The account list only reads the table: such commands run side by side.
    const int reads[] = {CMD_GET_USERS};
    NQEGSetSharedCommands(reads, 1);
    // A verifier's derivation (account writes) holds up no other request.
    kdx::tables::SetSlowWorkRunner([](const std::function<void()>& work) {
        NQEGOutsideRequestLock([](void* w) { (*static_cast<const std::function<void()>*>(w))(); },
                               const_cast<std::function<void()>*>(&work));
    });
    RegisterPersonCommands();
    RegisterGroupCommands();
}

// ---- plug-in points ---------------------------------------------------------------------
// Each is called at its place in the start-up or the exit; the pieces still
// to come fill them in here and leave the order alone.

// The data callback's back end (NQEGSetDataCallback, server/protocol) and the
// device message callback (NQEGSetMessageCallback, server/devices), set
// right after the command callback. Each module puts its rows into the data
// callback's table first (DataDispatch.h).
void ServerRuntime::InstallDataAndMessageCallbacks() {
    RegisterTableDataCodes();
    RegisterDataImport();
    RegisterDeviceProtocol(devices_, search_);
    RegisterAttendanceDataCodes();
    RegisterAttendanceProtocol();
    RegisterRecentEmailDataCodes();
    NQEGSetDataCallback(OnDataCallback);
    // The devices' keep-alive tick (1227) goes to the window, which hands it
    // back through OnLibraryMessage.
    SetDeviceWindowPoster([this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (HWND window = notify_ ? notify_->NotificationWindow() : nullptr)
            PostMessageW(window, message, wParam, lParam);
    });
    NQEGSetMessageCallback(DeviceMessageCallback);
}

// One device object per tbDevice row into the device map, after the
// operators; each starts its own threads (event link, log pull).
void ServerRuntime::LoadDevices() {
    DeviceSettings device;
    device.logPullSeconds = settings_.logPullSeconds;
    device.searchProbeAddress = settings_.searchProbeAddress;
    device.httpStationAccount = settings_.httpStationAccount;
    SetDeviceSettings(device);
    const int loaded = ::LoadDevices(devices_);
    if (loaded >= 0) WriteLog("Devices loaded: %d", loaded);
}

// The recent report mail addresses, after the devices; saved again by a
// periodic task (timer 101) and by Stop. A missing file is an empty list.
void ServerRuntime::LoadRecentEmailAddresses() {
    RecentEmailList& list = RecentEmailList::Instance();
    if (!list.Load(RecentEmailList::DefaultPath()))
        WriteLog("No recent e-mail addresses yet (%s)", RecentEmailList::DefaultPath().c_str());
    else
        WriteLog("Recent e-mail addresses: %zu", list.Size());
    recentEmailLoaded_ = true;
}

void ServerRuntime::SaveRecentEmailAddresses() {
    // A list never loaded must not replace the file.
    if (recentEmailLoaded_ && !RecentEmailList::Instance().Save(RecentEmailList::DefaultPath()))
        WriteLog("The recent e-mail addresses cannot be saved to %s", RecentEmailList::DefaultPath().c_str());
}

// The report thread starts last, after the window's own steps; the schedule
// check is a periodic task (timer 4). Reports read the record files of the
// devices in the map, in id order.
void ServerRuntime::StartReportThread() {
    if (!started_ || stopped_ || reports_) return;
    ReportHooks hooks;
    hooks.store = &ServerReportStore();
    hooks.accessFiles = [this](uint32_t from, uint32_t to) {
        std::vector<uint32_t> ids;
        devices_.ForEach([&ids](CIDevice& d) { ids.push_back(d.GetID()); });  // ascending id
        return DeviceRecordFiles(kdx::ProgramDir() + "KDXLog/", ids, from, to);
    };
    reports_ = std::make_unique<ReportService>(LoadReportSettings(kdx::ProgramDirW()), std::move(hooks));
    reports_->Start();
    WriteLog("Report thread started");
}

// Stopped first of all at the exit, before anything it may use goes away; a
// report in progress is finished first.
void ServerRuntime::StopReportThread() {
    if (reports_) reports_->Stop();
}

void ServerRuntime::CheckReportSchedules() {
    if (reports_) reports_->CheckReportSchedules();
}

// ---- exit ----------------------------------------------------------------------------

void ServerRuntime::BeginStop() {
    if (beginStopDone_) return;
    beginStopDone_ = true;
    StopReportThread();
    deviceWork_.Stop();
}

void ServerRuntime::Stop() {
    if (stopped_) return;
    BeginStop();
    stopped_ = true;
    search_.Stop();
    // Every log pull stops before any device object goes.
    StopAllDevices(devices_);
    StopListener();
    if (libraryUp_) {
        NQEGLibClose();
        libraryUp_ = false;
    }
    SaveRecentEmailAddresses();
    SetDbAccountChangeSink(nullptr);
    if (backups_) backups_->Stop();
    kdx::tables::SetDbFailureSink(nullptr);
    CSessionList::Instance().Clear();
}

// ---- periodic tasks ----------------------------------------------------------------------

namespace {
constexpr std::array<PeriodicTask, 4> kPeriodicTasks = {{
    {kTimerRecordDisk, 5000, &ServerRuntime::CheckRecordDisk},
    {kTimerChallenges, 5000, &ServerRuntime::ExpireChallenges},
    {kTimerReports, 5000, &ServerRuntime::CheckReportSchedules},
    {kTimerSaveEmail, 60000, &ServerRuntime::SaveRecentEmailAddresses},
}};
}  // namespace

std::span<const PeriodicTask> ServerRuntime::PeriodicTasks() const { return kPeriodicTasks; }

bool ServerRuntime::RunPeriodic(UINT_PTR timerId) {
    return RunPeriodicTask<ServerRuntime>(kPeriodicTasks, *this, timerId, Active());
}

void ServerRuntime::ExpireChallenges() {
    const uint32_t now = GetTickCount();
    LoginChallenges::Instance().Expire(now);
    CSessionList::Instance().ExpireIdleSessions(now);
}

// ---- library notifications ----------------------------------------------------------------

bool ServerRuntime::OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DEVICE_LOGIN:
    case WM_DEVICE_PING: {
        std::lock_guard<std::recursive_mutex> lock(devices_.Lock());
        const auto id = static_cast<int32_t>(wParam);
        if (devices_.Find(static_cast<uint32_t>(id)) &&
            !deviceWork_.Push({id, message == WM_DEVICE_LOGIN ? "login" : "ping"}))
            WriteLog("Device work queue full; dropped work for device %d", id);
        return true;
    }
    case NQEG_WM_EVENT_SUBSCRIBED:
        if (lParam) CSessionList::Instance().BindEventClient(reinterpret_cast<const char*>(lParam), wParam);
        return true;
    case NQEG_WM_EVENT_CLOSED: {
        // The cookie lives in the session, which the stop hands back to the
        // library's pool: the next subscriber's attach clears it.
        const std::string cookie = lParam ? reinterpret_cast<const char*>(lParam) : "";
        NQEGStopClient(reinterpret_cast<CClient*>(wParam), -1);
        if (lParam) CSessionList::Instance().BindEventClient(cookie.c_str(), 0);
        return true;
    }
    default: return HandleSourceAndClientMessage(message, wParam, lParam, listener_.Settings());
    }
}

// ---- device map ------------------------------------------------------------------------------

bool ServerRuntime::AddDevice(std::shared_ptr<CIDevice> device) { return devices_.Insert(std::move(device)); }
