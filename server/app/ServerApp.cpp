// Sections: version and signals / start-up / exit
#include "server/app/ServerApp.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "common/CLanguage.h"
#include "common/tip/RectangleTip.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "server/app/ServerDlg.h"
#include "server/app/ServerMessages.h"
#include "server/app/ServerRuntime.h"
#include "server/db/AdoDatabase.h"

// ---- version and signals -------------------------------------------------------

uint32_t PackFileVersion(uint32_t ms, uint32_t ls) {
    return ((ms & 0xFFFF0000u) << 8) | ((ms & 0xFFFFu) << 16) | ((ls >> 8) & 0xFFFF00u) | (ls & 0xFFFFu);
}

namespace {
std::atomic<bool> g_exitRequested{false};
std::atomic<HWND> g_exitWindow{nullptr};
std::atomic<bool> g_signalRun{false};
std::thread g_signalThread;
}  // namespace

void StartSignalThread() {
    // Blocked here, before any other thread exists, so that every thread
    // inherits the mask and only the signal thread takes these signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_signalRun = true;
    g_signalThread = std::thread([set] {
        while (g_signalRun) {
            timespec wait{0, 200 * 1000 * 1000};
            int sig = sigtimedwait(&set, nullptr, &wait);
            if (sig != SIGTERM && sig != SIGINT) continue;
            WriteLog("Signal %d: exit requested", sig);
            g_exitRequested = true;
            if (HWND hwnd = g_exitWindow.load()) PostMessageW(hwnd, WM_EXIT_REQUESTED, 0, 0);
        }
    });
}

void StopSignalThread() {
    g_signalRun = false;
    if (g_signalThread.joinable()) g_signalThread.join();
}

void SetExitWindow(HWND hwnd) {
    g_exitWindow = hwnd;
    if (hwnd && g_exitRequested) PostMessageW(hwnd, WM_EXIT_REQUESTED, 0, 0);
}

bool ExitRequested() { return g_exitRequested; }

// ---- start-up --------------------------------------------------------------------

namespace {
CEntranceGuardServerApp* g_serverApp = nullptr;
}  // namespace

CEntranceGuardServerApp& TheServerApp() { return *g_serverApp; }

CEntranceGuardServerApp::CEntranceGuardServerApp() : CWinApp(L"KDXServer") { g_serverApp = this; }
CEntranceGuardServerApp::~CEntranceGuardServerApp() {
    if (instanceMutex_) CloseHandle(instanceMutex_);
    g_serverApp = nullptr;
}

BOOL CEntranceGuardServerApp::InitInstance() {
    const std::wstring programDir = kdx::ProgramDirW();
    settings = LoadServerSettings(programDir);
    m_pszAppName = settings.instanceName.c_str();

    instanceMutex_ = CreateMutexW(nullptr, TRUE, settings.instanceName.c_str());
    if (!instanceMutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND running = FindWindowW(nullptr, settings.windowText.c_str());
        if (running) PostMessageW(running, WM_SHOW_TRAY_ICON, 0, 0);
        std::fprintf(stderr, "%s is already running%s\n", kdx::WideToUtf8(settings.instanceName).c_str(),
                     running ? "; asked it to show itself" : "");
        return FALSE;
    }

    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    CLanguage* lang = CLanguage::instance();
    lang->SetSecondProgramId(CLanguage::kClientProgram);
    lang->SetInitLang(CLanguage::kServerProgram, nullptr);

    TargetSchemaVersion = PackFileVersion(KDX_SERVER_VERSION_MS, KDX_SERVER_VERSION_LS);

    logStarted_ = StartLogWriter(L"ServerLog");
    SetDbLogSink([](const std::string& line) { WriteLog("%s", line.c_str()); });
    WriteLog("KDXServer starting in %s (pid %d)", kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    tipCtrl = std::make_unique<CRectangleTipCtrl>();

    runtime = std::make_unique<ServerRuntime>(settings, TargetSchemaVersion);
    auto showMessage = [](int id) {
        WriteLog("%s", kdx::WideToUtf8(CLanguage::instance()->TranslateString(static_cast<uint32_t>(id))).c_str());
    };
    if (!runtime->Prepare(showMessage)) {
        exitCode_ = 1;
        return FALSE;
    }

    if (ExitRequested()) return FALSE;

    CEntranceGuardServerDlg dlg(*runtime);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return TRUE;
}

// ---- exit --------------------------------------------------------------------------

int CEntranceGuardServerApp::ExitInstance() {
    runtime.reset();  // stops what the exit sequence did not (a start that ended early)
    if (logStarted_) {
        WriteLog("KDXServer stopped");
        StopLogWriter();
        logStarted_ = false;
    }
    CLanguage::DeleteInstance();
    return exitCode_;
}
