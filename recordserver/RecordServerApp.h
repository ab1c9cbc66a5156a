#pragma once
// CKDXRecordServerApp: the upload receiver's application object. One instance
// runs per user (a second start shows the first one's window and ends); it
// starts the log, the language, the media client library and the FTP
// library, opens the server's database file for reading, runs the window
// and cleans up after it. InitInstance always answers FALSE: the program
// ends when the window closes.
#include <memory>

#include "platform/mfc/afxwin.h"

class CRectangleTipCtrl;

class CKDXRecordServerApp : public CWinApp {
public:
    CKDXRecordServerApp();
    ~CKDXRecordServerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // A display is shown (sdl); without one the program is headless.
    bool hasDisplay = false;
    // The process's one rectangle tip (the settings dialog's port box).
    std::unique_ptr<CRectangleTipCtrl> tipCtrl;

private:
    void RunWindow();

    HANDLE instanceMutex_ = nullptr;
    bool logStarted_ = false;
};
