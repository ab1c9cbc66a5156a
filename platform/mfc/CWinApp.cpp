/*
 * Records the application object as it is constructed, then starts it: the message loop runs only
 * if InitInstance succeeds, and ExitInstance supplies the result in both cases.
 */
#include "platform/mfc/CWinApp.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName) { g_app = this; }
CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    while (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop.
        if (got <= 0) break;
        DispatchMessageW(&msg);
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
