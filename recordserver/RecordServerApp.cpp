// Sections: start-up / the window / exit
#include "recordserver/RecordServerApp.h"

#include <unistd.h>

#include <filesystem>

#include "common/CLanguage.h"
#include "common/ExitSignals.h"
#include "common/crypto/secretbox.h"
#include "common/tip/RectangleTip.h"
#include "log/log.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/ftp/ftp.h"
#include "recordserver/RecordDatabase.h"
#include "recordserver/RecordRuntime.h"
#include "recordserver/RecordServerDlg.h"
#include "server/db/tables/TableSettings.h"

namespace {
constexpr wchar_t kAppName[] = L"KDXRecordServer";
}  // namespace

// ---- start-up -----------------------------------------------------------------------------------

CKDXRecordServerApp::CKDXRecordServerApp() : CWinApp(kAppName) {}

CKDXRecordServerApp::~CKDXRecordServerApp() {
    if (instanceMutex_) CloseHandle(instanceMutex_);
}

BOOL CKDXRecordServerApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    instanceMutex_ = CreateMutexW(nullptr, TRUE, kAppName);
    if (!instanceMutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND running = FindWindowW(nullptr, kAppName);
        if (running) {
            ShowWindow(running, SW_SHOW);
            SetForegroundWindow(running);
        }
        std::fprintf(stderr, "KDXRecordServer is already running%s\n", running ? "; its window was shown" : "");
        return FALSE;
    }

    logStarted_ = StartLogWriter(L"RecordServerLog");
    SetDbLogSink([](const std::string& line) { WriteLog("%s", line.c_str()); });
    WriteLog("KDXRecordServer starting in %s (pid %d)", kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    CLanguage::instance()->SetInitLang(CLanguage::kRecordServerProgram, nullptr);

    NQNET_Startup(0, 0, nullptr, 0);
    FTP_Startup(OnFtpUpload);
    tipCtrl = std::make_unique<CRectangleTipCtrl>();

    // Messages of the start can be answered only where somebody sees them.
    auto show = [this](int id) {
        const std::wstring& text = CLanguage::instance()->TranslateString(static_cast<uint32_t>(id));
        WriteLog("%s", kdx::ToNarrow(text).c_str());
        std::fprintf(stderr, "KDXRecordServer: %s\n", kdx::WideToUtf8(text).c_str());
        if (hasDisplay) AfxMessageBox(text.c_str(), MB_OK);
    };
    switch (OpenReceiverDatabase(SystemDataDb, kdx::ProgramDirW(), show)) {
    case ReceiverDbOutcome::kOpened: RunWindow(); break;
    case ReceiverDbOutcome::kFailed: exitCode_ = 1; break;
    case ReceiverDbOutcome::kBackupFailed:
        WriteLog("The backup copy of the database could not be made; ending");
        exitCode_ = 1;
        break;
    }

    tipCtrl.reset();
    NQNET_Cleanup();
    FTP_Cleanup();
    return FALSE;
}

// ---- the window --------------------------------------------------------------------------------------

void CKDXRecordServerApp::RunWindow() {
    if (kdx::ExitSignalled()) return;
    // The server's box for device secrets, made by the server; without it
    // the sealed device passwords read as empty.
    const std::string keyFile = kdx::MapPath(kdx::ProgramDirW() + L"Data\\secret.key");
    std::shared_ptr<kdx::crypto::SecretBox> box;
    std::error_code ec;
    if (std::filesystem::exists(keyFile, ec)) box = kdx::crypto::SecretBox::OpenOrCreate(keyFile);
    if (box) kdx::tables::SetSecretBox(box);

    auto log = [](const std::string& line) { WriteLog("%s", line.c_str()); };
    const RecordSettings settings = LoadRecordSettings(RecordConfigPath(), box.get(), log);

    CKDXRecordServerDlg::Options options;
    options.hasDisplay = hasDisplay;
    options.tip = tipCtrl.get();
    // A signal closes the window unasked, also one that came before it was made.
    options.windowMade = [](HWND hwnd) { kdx::SetExitTarget([hwnd] { PostMessageW(hwnd, WM_EXIT_REQUESTED, 0, 0); }); };
    RecordRuntime runtime(settings, SystemDataDb);
    CKDXRecordServerDlg dlg(runtime, options);  // the runtime reports to it from now on
    // The server's own certificate (made at its first start) is the one the
    // devices' TLS uploads meet.
    const std::wstring data = kdx::ProgramDirW() + L"Data\\";
    runtime.SetUpLibrary(kdx::ToNarrow(data + L"server.crt"), kdx::ToNarrow(data + L"server.key"));
    m_pMainWnd = &dlg;
    dlg.DoModal();
    kdx::SetExitTarget({});
    m_pMainWnd = nullptr;
}

// ---- exit ------------------------------------------------------------------------------------------------

int CKDXRecordServerApp::ExitInstance() {
    DbClose(SystemDataDb);
    if (logStarted_) {
        WriteLog("KDXRecordServer stopped");
        StopLogWriter();
        logStarted_ = false;
    }
    CLanguage::DeleteInstance();
    return exitCode_;
}
