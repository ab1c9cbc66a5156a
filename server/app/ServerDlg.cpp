// Sections: construction / start-up sequence / listener / window messages and
// timers / companion programs / exit sequence
#include "server/app/ServerDlg.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/CLanguage.h"
#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "server/app/ServerApp.h"
#include "server/app/ServerMessages.h"
#include "server/app/StartupPainter.h"
#include "platform/ui/winuser_paint.h"
#include "server/db/AdoDatabase.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Devices.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/protocol/CommandDispatch.h"
#include "socket/NQSockwire.h"
#include "common/crypto/secretbox.h"

namespace {
constexpr uint32_t kStrStarting = 331, kStrClosing = 332, kStrPortInUse = 316, kStrStartFailed = 317;
constexpr size_t kMaxGuardianCommandLine = 510;

std::string Text(uint32_t id) { return kdx::WideToUtf8(CLanguage::instance()->TranslateString(id)); }

bool ProgramBeside(const char* name, std::string* path) {
    *path = kdx::ProgramDir() + name;
    std::error_code ec;
    return std::filesystem::exists(*path, ec);
}

// This program's path as the watchdog should start it again.
std::string SelfPath() {
    std::string beside;
    if (ProgramBeside("KDXServer", &beside)) return beside;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
}  // namespace

// ---- construction --------------------------------------------------------------------

CEntranceGuardServerDlg::CEntranceGuardServerDlg()
    : CDialog(IDD),
      deviceWork_([this](const DeviceWork& work) {
          std::lock_guard<std::recursive_mutex> lock(TheServerApp().deviceMapLock);
          auto it = devices_.find(work.deviceId);
          if (it == devices_.end()) return;  // deleted since it was queued
          if (work.action == "login") it->second->Login();
          else it->second->KeepAlive();
      }),
      diskWatch_({RecordDiskWatch::SystemFreeSpace, [this] { ForEachDevice(&IServerDevice::StopLogRecord); },
                  [this] { ForEachDevice(&IServerDevice::StartLogRecord); },
                  [](const std::string& line) { WriteLog("%s", line.c_str()); }}) {}

CEntranceGuardServerDlg::~CEntranceGuardServerDlg() { deviceWork_.Stop(); }

BOOL CEntranceGuardServerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CNQSockwire::InitSSL();
    SetWindowText(L"KDXServer");
    SetStatus(CLanguage::instance()->TranslateString(kStrStarting));
    SetTimer(kTimerStartup, 200);
    SetExitWindow(m_hWnd);
    return TRUE;
}

void CEntranceGuardServerDlg::SetStatus(const std::wstring& text) {
    status_ = text;
    WriteLog("%s", kdx::WideToUtf8(text).c_str());
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CEntranceGuardServerDlg::Progress(int n) {
    progress_ = n;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CEntranceGuardServerDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    PaintStartupWindow(dc, rc.right - rc.left, rc.bottom - rc.top, status_, progress_);
    EndPaint(m_hWnd, &ps);
}

// ---- start-up sequence -----------------------------------------------------------------

void CEntranceGuardServerDlg::StartupSequence() {
    CEntranceGuardServerApp& app = TheServerApp();
    KillTimer(kTimerStartup);

    if (!UpgradeSchema(app.TargetSchemaVersion, &app.StoredSchemaVersion))
        WriteLog("Schema upgrade failed; the database keeps its layout");
    if (!UpgradeOperatorPasswords()) WriteLog("Operator password upgrade failed");
    auto box = kdx::crypto::SecretBox::OpenOrCreate(kdx::MapPath(kdx::ProgramDirW() + L"Data\\secret.key"));
    if (!box) WriteLog("Data/secret.key cannot be made or read; device secrets cannot be stored");
    kdx::tables::SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox>(std::move(box)));
    // Device passwords and door PINs of an older table are sealed once.
    if (!UpgradeDeviceSecrets()) WriteLog("Device secret upgrade failed");
    // The copy made at the open may still hold what the upgrades replaced.
    DbBackup(SystemDataDb);
    Progress(10);

    diskWatch_.Choose(RecordDiskWatch::SystemEligibleDrives());
    if (wchar_t disk = diskWatch_.RecordDisk())
        WriteLog("Record disk %c (%s)", static_cast<char>(disk), kdx::DriveMountPoint(disk).c_str());
    else
        WriteLog("No record disk found");
    Progress(20);

    NQEGLibSetup();
    Progress(30);
    kdx::tables::SetEventSink([](const std::string& json) { NQEGPostEventToClients(json.c_str()); });
    CSessionList::Instance().SetStopClient(
        [](uintptr_t client) { NQEGStopClient(reinterpret_cast<CClient*>(client), -1); });
    NQEGSetCmdCallback(OnCmdCallback);
    RegisterPersonCommands();
    RegisterGroupCommands();
    WriteLog("Not in this build yet: the data and device message callbacks of the device-link library");

    CheckNetworkConfig(SystemDataDb, app.listen);
    Progress(40);
    StartStopListener(true);
    Progress(60);

    LoadOperatorSessions();
    WriteLog("Operators loaded: %zu session entries", CSessionList::Instance().Size());
    WriteLog("Not in this build yet: device objects, device discovery, the report thread and recent e-mail addresses");
    deviceWork_.Start();
    Progress(90);

    SetTimer(kTimerRecordDisk, 5000);
    Progress(100);
    PostMessage(WM_CLOSE);

    StartGuardian();
    PostMessage(WM_COMMAND, ID_TRAY_CONFIG, 0);
    SetTimer(kTimerRecordServer, 1000);
    SetTimer(kTimerChallenges, 5000);
    WriteLog("KDXServer is running");
}

// ---- listener --------------------------------------------------------------------------------

void CEntranceGuardServerDlg::StartStopListener(bool start) {
    const ListenSettings& listen = TheServerApp().listen;
    if (!start) {
        if (listenerRunning_) {
            NQEGServerStop();
            listenerRunning_ = false;
            WriteLog("Listener stopped");
        }
        return;
    }
    if (listenerRunning_) return;
    NQEGServerConfig cfg{};
    const std::string ip = kdx::ToNarrow(listen.ip, CP_ACP);
    if (ip.size() < sizeof cfg.bindAddress) std::snprintf(cfg.bindAddress, sizeof cfg.bindAddress, "%s", ip.c_str());
    cfg.listenPort = listen.port & 0xFFFF;
    cfg.notifyWindow = m_hWnd;
    const int result = NQEGServerRun(&cfg);
    const char* where = !cfg.bindAddress[0] || std::strcmp(cfg.bindAddress, "0.0.0.0") == 0
                            ? "all IPv4 addresses (0.0.0.0)"
                            : cfg.bindAddress;
    if (result == NQEG_OK) {
        listenerRunning_ = true;
        WriteLog("Listening on %s port %d (TLS)", where, cfg.listenPort);
        std::fprintf(stderr, "KDXServer listening on %s port %d (TLS)\n", where, cfg.listenPort);
    } else if (result == NQEG_ERR_LISTEN) {
        // Not counted as running: the next configuration change starts it again.
        WriteLog("%s (%s port %d)", Text(kStrPortInUse).c_str(), where, cfg.listenPort);
    } else {
        WriteLog("%s (%s port %d, code %d)", Text(kStrStartFailed).c_str(), where, cfg.listenPort, result);
    }
}

// ---- window messages and timers ------------------------------------------------------------------

LRESULT CEntranceGuardServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOW_TRAY_ICON:
        // Without a tray icon the window is the way in.
        WriteLog("Asked to show itself (a second start)");
        if (TheServerApp().hasDisplay) {
            ShowWindow(SW_SHOW);
            SetForegroundWindow(m_hWnd);
            InvalidateRect(m_hWnd, nullptr, FALSE);
            UpdateWindow(m_hWnd);
        }
        break;
    case WM_DEVICE_LOGIN:
    case WM_DEVICE_PING: {
        std::lock_guard<std::recursive_mutex> lock(TheServerApp().deviceMapLock);
        const auto id = static_cast<int32_t>(wParam);
        if (devices_.count(id) &&
            !deviceWork_.Push({id, message == WM_DEVICE_LOGIN ? "login" : "ping"}))
            WriteLog("Device work queue full; dropped work for device %d", id);
        break;
    }
    case WM_SOURCE_OPENED:
        NQEGSetSourceLimitedConn(static_cast<int>(wParam), TheServerApp().listen.transPerChannel);
        break;
    case WM_SOURCE_CLOSED:
        NQEGStopSource(static_cast<int>(wParam));
        break;
    case NQEG_WM_CLIENT_CLOSED:
        NQEGStopClient(reinterpret_cast<CClient*>(wParam), static_cast<int>(lParam));
        break;
    case NQEG_WM_EVENT_SUBSCRIBED:
        if (lParam) CSessionList::Instance().BindEventClient(reinterpret_cast<const char*>(lParam), wParam);
        break;
    case NQEG_WM_EVENT_CLOSED:
        NQEGStopClient(reinterpret_cast<CClient*>(wParam), -1);
        if (lParam) CSessionList::Instance().BindEventClient(reinterpret_cast<const char*>(lParam), 0);
        break;
    case WM_EXIT_REQUESTED:
        OnExit(false);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CEntranceGuardServerDlg::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case ID_TRAY_EXIT:
        OnExit(true);
        return TRUE;
    case ID_TRAY_CONFIG:
        // The configuration dialog needs a display; headless there is nothing to open.
        return TRUE;
    case ID_TRAY_STORAGE:
        OnStorageService();
        return TRUE;
    case kIdOk:
    case kIdCancel:
        // The main window ends only through Exit.
        return TRUE;
    default:
        return FALSE;
    }
}

void CEntranceGuardServerDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case kTimerStartup:
        StartupSequence();
        break;
    case kTimerRecordDisk:
        diskWatch_.Check();
        break;
    case kTimerRecordServer:
        KillTimer(kTimerRecordServer);
        PostMessage(WM_COMMAND, ID_TRAY_STORAGE, 0);
        break;
    case kTimerChallenges:
        CSessionList::Instance().ExpireChallenges(GetTickCount());
        break;
    case kTimerListenerRestart:
        StartStopListener(true);
        KillTimer(kTimerListenerRestart);
        break;
    default:
        break;
    }
}

void CEntranceGuardServerDlg::OnClose() { ShowWindow(SW_HIDE); }

void CEntranceGuardServerDlg::ForEachDevice(void (IServerDevice::*op)()) {
    std::lock_guard<std::recursive_mutex> lock(TheServerApp().deviceMapLock);
    for (auto& [id, device] : devices_) ((*device).*op)();
}

// ---- companion programs ---------------------------------------------------------------------------

void CEntranceGuardServerDlg::StartGuardian() {
    if (FindWindowW(nullptr, kGuardianWindowName)) return;
    std::string guardian;
    if (!ProgramBeside("NQGuardianer", &guardian)) {
        WriteLog("No watchdog NQGuardianer beside the server; not started");
        return;
    }
    const std::string args = "appname=" + SelfPath() + "@windowname=" + kdx::WideToUtf8(GetWindowText().str()) +
                             "@guardianwindowname=" + kdx::WideToUtf8(kGuardianWindowName) + "@";
    if (guardian.size() + 1 + args.size() > kMaxGuardianCommandLine) {
        WriteLog("Watchdog command line longer than %zu characters; not started", kMaxGuardianCommandLine);
        return;
    }
    if (kdx::Spawn(guardian, {guardian, args}) < 0) WriteLog("The watchdog could not be started");
    else WriteLog("Watchdog started");
}

void CEntranceGuardServerDlg::OnStorageService() {
    const std::wstring& title = TheServerApp().settings.recordServerTitle;
    if (HWND hwnd = FindWindowW(nullptr, title.c_str())) {
        SetForegroundWindow(hwnd);
        return;
    }
    std::string receiver;
    if (!ProgramBeside("KDXRecordServer", &receiver)) {
        WriteLog("No upload receiver KDXRecordServer beside the server; not started");
        return;
    }
    if (kdx::Spawn(receiver, {receiver}) < 0) WriteLog("The upload receiver could not be started");
}

// ---- exit sequence ------------------------------------------------------------------------------

void CEntranceGuardServerDlg::OnExit(bool /*ask*/) {
    // Headless there is nobody to ask; the question comes with the tray menu.
    if (exiting_) return;
    exiting_ = true;
    deviceWork_.Stop();
    SetStatus(CLanguage::instance()->TranslateString(kStrClosing));
    ShowWindow(SW_SHOW);
    UpdateWindow(m_hWnd);
    {
        std::lock_guard<std::recursive_mutex> lock(TheServerApp().deviceMapLock);
        for (auto& [id, device] : devices_) device->StopLogRecord();
        devices_.clear();
    }
    StartStopListener(false);
    NQEGLibClose();
    CSessionList::Instance().Clear();
    NotifyGuardianQuit();
    SetExitWindow(nullptr);
    CDialog::EndDialog(kIdCancel);
}

void CEntranceGuardServerDlg::NotifyGuardianQuit() {
    int sent = 0;
    for (; sent < 100; ++sent) {
        HWND guardian = FindWindowW(nullptr, kGuardianWindowName);
        if (!guardian) break;
        PostMessageW(guardian, WM_GUARDIAN_NOTIFY, kGuardianQuit, 0);
    }
    if (sent) WriteLog("Asked the watchdog to quit");
}
