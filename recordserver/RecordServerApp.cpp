// Sections: start-up / the window / exit
#include "recordserver/RecordServerApp.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/CLanguage.h"
#include "common/ExitSignals.h"
#include "common/OwnerOnly.h"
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
#include "recordserver/ServerWatch.h"
#include "server/db/tables/TableSettings.h"

// ---- start-up -----------------------------------------------------------------------------------

void StartReceiverLanguage() {
    CLanguage* lang = CLanguage::instance();
    lang->SetInitLang(CLanguage::kRecordServerProgram, nullptr);
    lang->LoadChineseUnlessChosen();
}

CKDXRecordServerApp::CKDXRecordServerApp(const ReceiverProgram& program)
    : CWinApp(program.name.c_str()), program_(program) {}

CKDXRecordServerApp::~CKDXRecordServerApp() {
    serverWatch_.reset();
    if (instanceMutex_) CloseHandle(instanceMutex_);
}

BOOL CKDXRecordServerApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    const std::string name = kdx::WideToUtf8(program_.name);
    instanceMutex_ = CreateMutexW(nullptr, TRUE, program_.name.c_str());
    if (!instanceMutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND running = FindWindowW(nullptr, program_.name.c_str());
        if (running) {
            ShowWindow(running, SW_SHOW);
            SetForegroundWindow(running);
        }
        std::fprintf(stderr, "%s is already running%s\n", name.c_str(), running ? "; its window was shown" : "");
        return FALSE;
    }

    // The receiver's files are the owner's alone (main set the mask); a log
    // folder an earlier version or another umask left wider is narrowed.
    kdx::NarrowToOwner(kdx::ProgramDir() + kdx::WideToUtf8(program_.logFolder));
    logStarted_ = StartLogWriter(program_.logFolder.c_str());
    SetDbLogSink([](const std::string& line) { WriteLog("%s", line.c_str()); });
    WriteLog("%s starting in %s (pid %d)", name.c_str(), kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    // Started by a server, the receiver goes with it: the server's exit
    // becomes this program's SIGTERM (the orderly close, unasked).
    serverWatch_ = std::make_unique<ServerWatch>([name] {
        WriteLog("The server that started %s has ended; closing", name.c_str());
        kill(getpid(), SIGTERM);
    });

    StartReceiverLanguage();

    NQNET_Startup(0, 0, nullptr, 0);
    FTP_Startup(OnFtpUpload);
    tipCtrl = std::make_unique<CRectangleTipCtrl>();

    // Messages of the start can be answered only where somebody sees them.
    auto show = [this, &name](int id) {
        const std::wstring& text = CLanguage::instance()->TranslateString(static_cast<uint32_t>(id));
        WriteLog("%s", kdx::ToNarrow(text).c_str());
        std::fprintf(stderr, "%s: %s\n", name.c_str(), kdx::WideToUtf8(text).c_str());
        if (hasDisplay) AfxMessageBox(text.c_str(), MB_OK);
    };
    switch (OpenReceiverDatabase(SystemDataDb, kdx::ProgramDirW(), show, program_.databaseFile)) {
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
    if (box) {
        kdx::tables::SetSecretBox(box);
        if (program_.useSecretBox) program_.useSecretBox(box);
    }

    auto log = [](const std::string& line) { WriteLog("%s", line.c_str()); };
    const RecordSettings settings = LoadRecordSettings(RecordConfigPath(), box.get(), log);

    CKDXRecordServerDlg::Options options;
    options.hasDisplay = hasDisplay;
    options.tip = tipCtrl.get();
    options.caption = program_.name;
    options.besideServer = serverWatch_->StartedByServer();
    // A signal closes the window unasked, also one that came before it was made.
    options.windowMade = [](HWND hwnd) { kdx::SetExitTarget([hwnd] { PostMessageW(hwnd, WM_EXIT_REQUESTED, 0, 0); }); };
    // The uploads filed so far, narrowed as the log is; a large tree is
    // walked beside the service rather than before it.
    std::atomic<bool> stopNarrowing{false};
    std::thread narrowing;
    if (settings.saveDisk) {
        const std::string uploads = kdx::MapPath(std::wstring(1, settings.saveDisk) + L":\\KDXRecord");
        narrowing = std::thread([uploads, &stopNarrowing] { kdx::NarrowToOwner(uploads, &stopNarrowing); });
    }
    struct JoinNarrowing {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~JoinNarrowing() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joinNarrowing{stopNarrowing, narrowing};
    RecordRuntime runtime(settings, SystemDataDb, program_.readDevices);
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
    serverWatch_.reset();
    DbClose(SystemDataDb);
    if (logStarted_) {
        WriteLog("%s stopped", kdx::WideToUtf8(program_.name).c_str());
        StopLogWriter();
        logStarted_ = false;
    }
    CLanguage::DeleteInstance();
    return exitCode_;
}
