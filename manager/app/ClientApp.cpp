// Sections: start-up / shut-down
#include "manager/app/ClientApp.h"

#include "manager/app/ClientDoc.h"
#include "manager/app/FrameTestCommands.h"
#include "manager/shell/panes/EntranceGuardClientView.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CDocTemplate.h"

#include <cstdio>

#include "common/CLanguage.h"
#include "common/ExitSignals.h"
#include "common/tip/RectangleTip.h"
#include "log/log.h"
#include "manager/app/AdminPasswordDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/app/MainFrame.h"
#include "manager/shell/ManagerResource.h"
#include "manager/shell/RememberMe.h"
#include "manager/shell/ServerErrors.h"
#include "manager/app/ServerLoginDlg.h"
#include "manager/shell/Skin.h"
#include "manager/app/SmallDialogs.h"
#include "platform/base/codepage.h"
#include "platform/base/ipc.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/afxole.h"
#include "platform/net/winsock.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/window_list_hold.h"
#include "platform/ui/window_surface.h"
#include "socket/NQSockwire.h"

ClientNotifyCallback CEntranceGuardClientApp::deviceNotify = nullptr;

namespace {
CEntranceGuardClientApp* g_clientApp = nullptr;

void OnClientNotify(NQNET_HANDLE session, uint32_t notifyClass, uint32_t detail, uintptr_t userValue) {
    if (ClientNotifyCallback next = CEntranceGuardClientApp::deviceNotify)
        next(session, notifyClass, detail, userValue);
}

std::wstring ReadConfigText(const std::wstring& file, const wchar_t* section, const wchar_t* key, DWORD chars) {
    std::wstring buf(chars + 1, L'\0');
    GetPrivateProfileStringW(section, key, L"", buf.data(), chars + 1, file.c_str());
    buf.resize(std::wcslen(buf.c_str()));
    return buf;
}
}  // namespace

CEntranceGuardClientApp& TheClientApp() { return *g_clientApp; }

CEntranceGuardClientApp::CEntranceGuardClientApp() : CWinApp(L"KDXManager") { g_clientApp = this; }

CEntranceGuardClientApp::~CEntranceGuardClientApp() {
    if (instanceMutex_) CloseHandle(instanceMutex_);
    g_clientApp = nullptr;
}

std::wstring CEntranceGuardClientApp::ConfiguredAppName(const std::wstring& configPath) {
    const std::wstring name = ReadConfigText(configPath, L"STRING", L"KDXManager", 126);
    return name.empty() ? L"KDXManager" : name;
}

BOOL CEntranceGuardClientApp::PreTranslateMessage(MSG* msg) {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetMainWnd()); frame && frame->OfferKeyToMenuBar(msg)) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

// ---- start-up --------------------------------------------------------------------------------

BOOL CEntranceGuardClientApp::InitInstance() {
    CNQSockwire::InitSSL();
    WSADATA wsa{};
    if (WSAStartup(0x0202, &wsa) != 0) return FALSE;
    tipCtrl = new CRectangleTipCtrl();

    const std::wstring config = ClientConfigPath();
    appName = ConfiguredAppName(config);
    m_pszAppName = appName.c_str();

    // One client per name: a second start raises the first one's window.
    instanceMutex_ = CreateMutexW(nullptr, TRUE, appName.c_str());
    if (!instanceMutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::wstring title = ReadConfigText(config, L"KDXManager", L"window text", 127);
        if (title.empty()) title = L"KDXManager";
        HWND running = FindWindowW(nullptr, title.c_str());
        // The running client's title is the name followed by one space.
        if (!running) running = FindWindowW(nullptr, (title + L" ").c_str());
        if (running) {
            ShowWindow(running, SW_SHOW);
            SetForegroundWindow(running);
        }
        std::fprintf(stderr, "%s is already running%s\n", kdx::WideToUtf8(appName).c_str(),
                     running ? "; raised its window" : "");
        return FALSE;
    }

    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();

    logStarted_ = StartLogWriter(L"Log");
    WriteLog("KDXManager starting in %s (pid %d)", kdx::ProgramDir().c_str(), static_cast<int>(getpid()));

    CLanguage* lang = CLanguage::instance();
    lang->SetPublicStringFile(GetAppDirectory() + L"language\\public_string.lan");
    lang->SetInitLang(CLanguage::kClientProgram, nullptr);
    AfxSetDialogTextHook([](HWND dialog, UINT id) { CLanguage::instance()->TranslateDialog(dialog, id); });
    lang->LoadChineseUnlessChosen();
    // Without its file the windows mix the built-in texts of two languages.
    if (!lang->IsLanguageLoaded())
        WriteLog("No language file in %slanguage: the windows show the built-in texts", kdx::ProgramDir().c_str());

    SetSkinImageFolder(GetAppDirectory() + L"image\\");

    if (!AfxOleInit()) {
        MessageBoxW(nullptr, PublicStringOr(0, L"OLE could not be initialised.").c_str(), appName.c_str(), MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();

    Gdiplus::GdiplusStartupInput gdiplusInput;
    if (Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplusInput, nullptr) != Gdiplus::Ok) {
        gdiplusToken_ = 0;
        MessageBoxW(nullptr, L"GDI+ Initialize Failed", appName.c_str(), MB_OK);
        return FALSE;
    }

    NQNET_Startup(0, 0, &OnClientNotify, 0);
    NQNET_SetWaitTime(5, -1, 10);
    netStarted_ = true;
    // A CA file for the server's certificate, when the site has one; else the
    // fingerprint pinned at the first login.
    const std::wstring caFile = ReadConfigText(config, L"KDXManager", L"server ca file", 254);
    if (!caFile.empty()) {
        const std::string path = kdx::MapPath(caFile);
        if (NQNET_EGServerSetCAFile(path.c_str()))
            SetServerCAFileForEvents(path);
        else
            WriteLog("The server CA file %s cannot be read", path.c_str());
    }

    for (HANDLE& e : frameEvents) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    frameFlags[0] = frameFlags[1] = 0;

    g_pEntranceGuardServer = new (std::nothrow) CEntranceGuardServer();
    if (!g_pEntranceGuardServer) return FALSE;

    zbApp_.InitInstance(nullptr, nullptr, nullptr, 0);

    // Until the frame exists a signal ends the login's loop.
    const DWORD uiThread = GetCurrentThreadId();
    kdx::SetExitTarget([uiThread] { PostThreadMessageW(uiThread, WM_QUIT, 0, 0); });

    StartLoginTestCommands();
    // The login, and the forced change of the factory password.
    const std::wstring factory = FactoryPassword(config);
    for (;;) {
        if (RunLoginDialog(nullptr, 1) != IDOK) {
            WriteLog("Login cancelled");
            return FALSE;
        }
        // The server marks a session of its own factory password as well,
        // whatever the client's setting says that password is.
        if (LastLoginPassword() != factory && !g_pEntranceGuardServer->PasswordChangeRequired()) break;
        WriteLog("The factory password was entered: a new one is required");
        if (RunAdminPasswordDialog(LastLoginPassword()) == IDOK) break;
    }
    // An automatic login runs no message loop, so the quit a signal posted
    // during it is still queued: the main window is not made for a client
    // asked to end.
    if (kdx::ExitSignalled()) {
        WriteLog("Exit requested during the login: the main window is not opened");
        return FALSE;
    }

    SetRegistryKey(L"KDXManager");
    LoadStdProfileSettings(4);

    // The template makes the document, the frame and its view; the command
    // line may only ask for that (a file argument has nothing to open).
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CEntranceGuardClientDoc),
                                          RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CEntranceGuardClientView)));
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    // The frame is made hidden and shown once, maximised, with its tabs: shown
    // by the template at its normal size it would lay out and paint every
    // page for each tab added and again for the maximising.
    m_nCmdShow = SW_HIDE;
    CMainFrame* frame = nullptr;
    {
        // The frame makes some eighty top-level windows (pages, pop-ups), each
        // of which wrote the window list other processes read once again.
        kdx::ui::WindowListHold listOnce;
        if (!ProcessShellCommand(commandLine)) return FALSE;
        frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
        if (!frame) return FALSE;
        frame->AddPaneTabs();
        frame->SetWindowText((appName + L" ").c_str());
        // Its children paint one after another (in the layout of the
        // maximising and then here); the screen gets the window composed once.
        kdx::ui::PresentHold once;
        frame->ShowWindow(SW_SHOWMAXIMIZED);
        frame->UpdateWindow();
    }
    frame->FinishSetUp();

    WriteLog("System Login");
    return TRUE;
}

// ---- shut-down --------------------------------------------------------------------------------

int CEntranceGuardClientApp::ExitInstance() {
    // A quit taken before the frame's own shut-down (a signal between the
    // login and the frame's set-up leaves one queued ahead of it) still ends
    // the frame as a close does: its threads stopped, its windows destroyed.
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && frame->GetSafeHwnd()) frame->ShutDown(FALSE);
    kdx::SetExitTarget({});
    if (g_pEntranceGuardServer) g_pEntranceGuardServer->StopEventSubscription();
    if (gdiplusToken_) Gdiplus::GdiplusShutdown(gdiplusToken_);
    gdiplusToken_ = 0;
    if (netStarted_) NQNET_Cleanup();
    netStarted_ = false;
    for (HANDLE& e : frameEvents) {
        if (e) CloseHandle(e);
        e = nullptr;
    }
    WSACleanup();
    // The proxy goes before the log writer stops, so the end of the event
    // subscription is in the log.
    delete g_pEntranceGuardServer;
    g_pEntranceGuardServer = nullptr;
    CloseErrorBox();
    if (logStarted_) {
        WriteLog("KDXManager stopped");
        StopLogWriter();
        logStarted_ = false;
    }
    delete tipCtrl;
    tipCtrl = nullptr;
    zbApp_.ExitInstance();
    CLanguage::DeleteInstance();
    CWinApp::ExitInstance();
    return 0;
}
