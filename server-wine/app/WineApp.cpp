// Sections: start-up / exit
#include "server-wine/app/WineApp.h"

#include <unistd.h>

#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/ui/winuser.h"
#include "server-wine/app/WineRuntime.h"
#include "server-wine/app/WineServerDlg.h"
#include "server-wine/outside/CLanguage2.h"
#include "server-wine/outside/StartUpLog.h"
#include "server/app/ExitSignals.h"
#include "server/app/ServerMessages.h"

CEntranceGuardServerApp::CEntranceGuardServerApp() : CServerAppBase(L"KDXServer") {}

// Defined here, where WineRuntime is a complete type; the header only declares it, and the
// unique_ptr member could not delete it there.
CEntranceGuardServerApp::~CEntranceGuardServerApp() = default;

// ---- start-up --------------------------------------------------------------------
namespace {
// The main window's class: the standard dialog class under its own name.
void RegisterDialogClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Fills wc with the system dialog class, window procedure included, so only the name changes
    // below. If the lookup fails, nothing is registered.
    if (!GetClassInfoExW(nullptr, L"#32770", &wc)) return;
    wc.lpszClassName = L"KDXSERVERAPP";
    RegisterClassExW(&wc);
}
}  // namespace

BOOL CEntranceGuardServerApp::InitInstance() {
    RegisterDialogClass();
    const std::wstring programDir = kdx::ProgramDirW();
    settings = LoadWineSettings(programDir);
    m_pszAppName = settings.shared.instanceName.c_str();

    // A refused claim leaves before the log and the runtime exist; ExitInstance copes with that,
    // as logStarted_ is still false and runtime is null.
    if (!ClaimInstance(settings.shared.instanceName, settings.shared.windowText)) return FALSE;

    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CLanguage2::instance()->SetInitLang(2, nullptr);
    CLanguage2::instance()->SetProgramID2(1);

    // The start-up log: everything this build logs goes there.
    logStarted_ = StartUpLog(kdx::ProgramDir() + "Trans_Log");
    Log("KDXServer-wine starting in %s (pid %d)", kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    runtime = std::make_unique<kdx::wine::WineRuntime>(settings);
    // Messages from Prepare go to the log as translated text, so the language and the log are set
    // up before this point.
    auto showMessage = [](int id) {
        Log("%s", kdx::ToNarrow(CLanguage2::instance()->TranslateString(static_cast<uint32_t>(id)), CP_ACP).c_str());
    };
    return RunMainWindow<CWineServerDlg>(runtime->Prepare(showMessage), *runtime);
}

// ---- exit --------------------------------------------------------------------------
int CEntranceGuardServerApp::ExitInstance() {
    // The runtime goes first, while the log and the language object that its messages use still
    // exist.
    runtime.reset();  // stops what the exit sequence did not (a start that ended early)
    if (logStarted_) {
        Log("KDXServer-wine stopped");
        StopStartUpLog();
        // Clearing the flag keeps a repeated call from stopping the log twice.
        logStarted_ = false;
    }
    CLanguage2::DeleteInstance();
    return exitCode_;
}
