// Sections: version / start-up / exit
#include "server/app/ServerApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/CLanguage.h"
#include "common/OwnerOnly.h"
#include "common/tip/RectangleTip.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/mfc/CDialog.h"
#include "server/app/ServerDlg.h"
#include "server/app/ServerMessages.h"
#include "server/app/ServerRuntime.h"
#include "server/db/AdoDatabase.h"

// ---- version -------------------------------------------------------------------

uint32_t PackFileVersion(uint32_t ms, uint32_t ls) {
    return ((ms & 0xFFFF0000u) << 8) | ((ms & 0xFFFFu) << 16) | ((ls >> 8) & 0xFFFF00u) | (ls & 0xFFFFu);
}

// ---- start-up --------------------------------------------------------------------

namespace {
CEntranceGuardServerApp* g_serverApp = nullptr;
}  // namespace

CEntranceGuardServerApp& TheServerApp() { return *g_serverApp; }

CEntranceGuardServerApp::CEntranceGuardServerApp() : CServerAppBase(L"KDXServer") { g_serverApp = this; }
CEntranceGuardServerApp::~CEntranceGuardServerApp() { g_serverApp = nullptr; }

BOOL CEntranceGuardServerApp::InitInstance() {
    const std::wstring programDir = kdx::ProgramDirW();
    settings = LoadServerSettings(programDir);
    m_pszAppName = settings.instanceName.c_str();

    if (!ClaimInstance(settings.instanceName, settings.windowText)) return FALSE;

    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    CLanguage* lang = CLanguage::instance();
    lang->SetSecondProgramId(CLanguage::kClientProgram);
    lang->SetInitLang(CLanguage::kServerProgram, nullptr);
    AfxSetDialogTextHook([](HWND dialog, UINT id) { CLanguage::instance()->TranslateDialog(dialog, id); });
    // The reports it mails (headings, file names) in one language.
    lang->LoadChineseUnlessChosen();

    TargetSchemaVersion = PackFileVersion(KDX_SERVER_VERSION_MS, KDX_SERVER_VERSION_LS);

    // The server's files are the owner's alone (main set the mask): the
    // data, the logs, the access-log record files (card numbers, names) and
    // the portraits. What earlier versions or another umask left wider is
    // narrowed, folders with everything in them.
    for (const char* folder : {"ServerLog", "KDXLog"}) {
        const std::string path = kdx::MapPath(kdx::ProgramDirW() + kdx::Utf8ToWide(folder));
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) continue;
    }
    for (const char* name : {"Data", "data", "DATA", "ServerLog", "KDXLog", "Headportrait", "RecentEmailAddr.dat"})
        kdx::NarrowToOwner(kdx::ProgramDir() + name);
    logStarted_ = StartLogWriter(L"ServerLog");
    SetDbLogSink([](const std::string& line) { WriteLog("%s", line.c_str()); });
    WriteLog("KDXServer starting in %s (pid %d)", kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    tipCtrl = std::make_unique<CRectangleTipCtrl>();

    runtime = std::make_unique<ServerRuntime>(settings, TargetSchemaVersion);
    // The database open's messages: logged, and shown on a display (no
    // window exists yet, so the box has no owner).
    auto showMessage = [this](int id) {
        const std::wstring& text = CLanguage::instance()->TranslateString(static_cast<uint32_t>(id));
        WriteLog("%s", kdx::WideToUtf8(text).c_str());
        if (hasDisplay) MessageBoxW(nullptr, text.c_str(), settings.instanceName.c_str(), MB_OK | MB_ICONERROR);
    };
    auto showText = [this](const std::string& text) {
        if (hasDisplay)
            MessageBoxW(nullptr, kdx::Utf8ToWide(text).c_str(), settings.instanceName.c_str(), MB_OK | MB_ICONWARNING);
    };
    return RunMainWindow<CEntranceGuardServerDlg>(runtime->Prepare(showMessage, showText), *runtime);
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
