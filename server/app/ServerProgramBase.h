#pragma once
// The application and main-window bases both server programs build on
// (KDXServer: CEntranceGuardServerApp over CEntranceGuardServerDlg; the older
// build: its CEntranceGuardServerApp over CWineServerDlg). The bases hold
// the steps the two run alike; each program adds its own services, texts and
// windows (server/app/ServerProgram.h has the pieces that need no window).
//
// Sections: application / main window
#include "platform/mfc/afxwin.h"
#include "server/app/ExitSignals.h"

// ---- application ---------------------------------------------------------------------

class CServerAppBase : public CWinApp {
public:
    using CWinApp::CWinApp;
    ~CServerAppBase() override;

protected:
    // Holds the instance's name; false when another instance runs (it was
    // asked to show itself): the start ends.
    bool ClaimInstance(const std::wstring& instanceName, const std::wstring& windowText);

    // After the runtime's Prepare: status 1 when it failed, a quiet end when
    // an exit was asked meanwhile, else the main window runs until its exit
    // sequence ends it.
    template <class Window, class Runtime>
    BOOL RunMainWindow(bool prepared, Runtime& runtime) {
        if (!prepared) {
            exitCode_ = 1;
            return FALSE;
        }
        if (ExitRequested()) return FALSE;
        Window window(runtime);
        m_pMainWnd = &window;
        window.DoModal();
        m_pMainWnd = nullptr;
        return TRUE;
    }

private:
    HANDLE instanceMutex_ = nullptr;
};

// ---- main window --------------------------------------------------------------------

// The timers and commands both main windows answer alike: the one-shot
// start-up timer, the upload receiver's start a moment after it, the
// runtime's periodic tasks, Exit and the storage service from the tray, and
// OK and Cancel, which never end the window (only Exit does).
class CServerWindowBase : public CDialog {
public:
    using CDialog::CDialog;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    virtual void StartupSequence() = 0;
    virtual void OnExitCommand() = 0;     // the tray's Exit
    virtual void OnStorageService() = 0;  // the upload receiver
    // The runtime's periodic task of a timer id; false when none has it.
    virtual bool RunPeriodic(UINT_PTR id) = 0;
    // A command or timer of the program's own; false when it is none.
    virtual bool OnOwnCommand(UINT id) {
        (void)id;
        return false;
    }
    virtual bool OnOwnTimer(UINT_PTR id) {
        (void)id;
        return false;
    }
};
