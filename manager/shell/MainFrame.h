#pragma once
// CMainFrame: the client's main window. For now the smallest frame that lets
// the program run after the login: shown maximised, holding nothing yet,
// receiving the device and server events (WM_DEVICE_EVENT + device id, logged
// until the frame's event handling exists), the re-login and About commands,
// and closed in order (the exit signals close it like the operator does).
#include "platform/mfc/afxwin.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame's own set-up after it is shown (the application's last
    // start-up step): the window is registered for the event thread and the
    // exit signals, and the event subscription is asked to run.
    void FinishSetUp();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Device events received so far (read by tests through the log).
    int deviceEvents = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnClose() override;
    void OnRelogin();
    void OnAbout();
    void OnExit();
    DECLARE_MESSAGE_MAP()
};
