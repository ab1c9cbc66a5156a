#pragma once
// CWinApp: the program's one application object. AfxWinMain runs it:
// InitInstance, then the message loop while a main window exists, then
// ExitInstance, whose result is the process's exit status.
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
    int exitCode_ = 0;
};

CWinApp* AfxGetApp();
// What the program's main calls; the result is the exit status.
int AfxWinMain();
