#include "platform/mfc/CWinApp.h"

#include <string>

#include "platform/res/winres.h"

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resources = nullptr;
bool g_resourcesSet = false;
}  // namespace

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName) { g_app = this; }
CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    while (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        if (CWnd::WalkPreTranslateTree(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return g_resourcesSet ? g_resources : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE module) {
    g_resources = module;
    g_resourcesSet = true;
}

int kdx::mfc::MessageBoxOver(HWND owner, LPCWSTR text, UINT type) {
    const wchar_t* caption = g_app && !g_app->m_pszAppName.IsEmpty() ? g_app->m_pszAppName.GetString() : nullptr;
    return ::MessageBoxW(owner, text, caption, type);
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    HWND owner = ::GetActiveWindow();
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->GetSafeHwnd() && ::IsWindowVisible(main->m_hWnd)) owner = main->m_hWnd;
    }
    return kdx::mfc::MessageBoxOver(owner, text, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    const wchar_t* text = nullptr;
    const int n = LoadStringW(AfxGetResourceHandle(), promptId, reinterpret_cast<LPWSTR>(&text), 0);
    std::wstring prompt = n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
    return AfxMessageBox(prompt.c_str(), type, helpId);
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
