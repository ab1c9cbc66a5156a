#pragma once
// CWinApp: the program's one application object. AfxWinMain runs it:
// InitInstance, then the message loop while a main window exists, then
// ExitInstance, whose result is the process's exit status. The loop hands
// each message to the PreTranslateMessage chain of its window first.
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return exitCode_; }
    // The message loop; returns at once when there is no main window.
    virtual int Run();

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    // The module whose resources (templates, strings) the framework reads;
    // null is the program itself.
    HINSTANCE m_hInstance = nullptr;
    int exitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
// A message box over the active window of this thread (else the main
// window), captioned with the application's name; the answer (IDOK, ...).
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId` of the resource module.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

namespace kdx::mfc {
// The same over a given window (null: none).
int MessageBoxOver(HWND owner, LPCWSTR text, UINT type);
}  // namespace kdx::mfc
// What the program's main calls; the result is the exit status.
int AfxWinMain();
