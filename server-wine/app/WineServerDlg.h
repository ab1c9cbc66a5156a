#pragma once
// CWineServerDlg: the older build's main window, on the null display (the
// build runs headless). Its one-shot timer has the runtime bring the
// services up; then it runs the runtime's periodic tasks, starts the
// watchdog and the upload receiver, hands the library's notifications to the
// runtime, and on Exit (the tray command, or SIGTERM/SIGINT) runs the
// orderly shut-down.
#include "server/app/ServerProgramBase.h"
#include "server-wine/app/WineRuntime.h"

class CWineServerDlg : public CServerWindowBase, private kdx::wine::IWineNotify {
public:
    static constexpr UINT IDD = 102;
    explicit CWineServerDlg(kdx::wine::WineRuntime& runtime);
    ~CWineServerDlg() override;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;  // hides only

private:
    HWND NotificationWindow() const override { return m_hWnd; }
    void StartupProgress(int percent) override;

    // CServerWindowBase
    void StartupSequence() override;
    void OnExitCommand() override { OnExit(); }
    void OnStorageService() override;
    bool RunPeriodic(UINT_PTR id) override { return runtime_.RunPeriodic(id); }

    void OnExit();

    kdx::wine::WineRuntime& runtime_;
    bool exiting_ = false;
};
