// Sections: construction / start-up sequence / messages and timers / exit
#include "server-wine/app/WineServerDlg.h"

#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "server-wine/outside/CLanguage2.h"
#include "server-wine/outside/StartUpLog.h"
#include "server/app/Companions.h"
#include "server/app/ExitSignals.h"
#include "server/app/ServerMessages.h"

using kdx::wine::WinePeriodicTask;

namespace {
constexpr uint32_t kStrStarting = 331, kStrClosing = 332;
// This build's companions have names of their own, so that beside a running
// KDXServer neither finds nor notifies the other's.
constexpr char kGuardianProgram[] = "KDXServerGuardian";
constexpr wchar_t kGuardianWindow[] = L"KDXServerGuardian-zb";
constexpr char kReceiverProgram[] = "KDXRecordServer-wine";
constexpr wchar_t kReceiverWindow[] = L"KDXRecordServer-wine";

// The watchdog is started without arguments: it knows what it watches.
void StartGuardian() {
    if (FindWindowW(nullptr, kGuardianWindow)) return;
    std::string guardian;
    if (!ProgramBeside(kGuardianProgram, &guardian)) {
        Log("No watchdog %s beside the server; not started", kGuardianProgram);
        return;
    }
    Log("%s", kdx::Spawn(guardian, {guardian}) < 0 ? "The watchdog could not be started" : "Watchdog started");
}

std::string Text(uint32_t id) { return kdx::ToNarrow(CLanguage2::instance()->TranslateString(id), CP_ACP); }
}  // namespace

// ---- construction --------------------------------------------------------------------
CWineServerDlg::CWineServerDlg(kdx::wine::WineRuntime& runtime) : CServerWindowBase(IDD), runtime_(runtime) {
    runtime_.SetNotify(this);
}

CWineServerDlg::~CWineServerDlg() { runtime_.SetNotify(nullptr); }

BOOL CWineServerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A second start finds the running server by this title.
    SetWindowText(runtime_.Settings().shared.windowText.c_str());
    Log("%s", Text(kStrStarting).c_str());
    SetTimer(kTimerStartup, 200);
    SetExitWindow(m_hWnd);
    return TRUE;
}

void CWineServerDlg::StartupProgress(int percent) { Log("Start-up %d%%", percent); }

// ---- start-up sequence -----------------------------------------------------------------
void CWineServerDlg::StartupSequence() {
    KillTimer(kTimerStartup);
    runtime_.Start();
    for (const WinePeriodicTask& task : runtime_.PeriodicTasks()) SetTimer(task.timerId, task.periodMs);
    StartupProgress(100);
    StartGuardian();
    SetTimer(kTimerRecordServer, 1000);
    Log("KDXServer-wine is running");
}

// ---- messages and timers ------------------------------------------------------------------
LRESULT CWineServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (runtime_.OnLibraryMessage(message, wParam, lParam)) return CDialog::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_SHOW_TRAY_ICON:
        // Headless there is nothing to show; the second start still ends.
        Log("Asked to show itself (a second start)");
        return 0;
    case WM_EXIT_REQUESTED: OnExit(); return 0;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CWineServerDlg::OnStorageService() { StartUploadReceiver(kReceiverWindow, kReceiverProgram); }

void CWineServerDlg::OnClose() { ShowWindow(SW_HIDE); }

// ---- exit ------------------------------------------------------------------------------
void CWineServerDlg::OnExit() {
    if (exiting_) return;
    exiting_ = true;
    Log("%s", Text(kStrClosing).c_str());
    runtime_.Stop();  // log pulls, devices, listener, device search, library, e-mail addresses
    NotifyWatchdogQuit(kGuardianWindow);
    SetExitWindow(nullptr);
    CDialog::EndDialog(kIdCancel);
}
