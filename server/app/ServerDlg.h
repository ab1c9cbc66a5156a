#pragma once
// CEntranceGuardServerDlg: the server's main window. Its one-shot timer has
// the runtime (ServerRuntime) bring the services up; afterwards the window is
// hidden and runs the tray icon and menu, the configuration dialog, the
// timers of the runtime's periodic tasks, the companion programs, and on Exit
// the orderly shut-down around the runtime's stop. The device-link library's
// notifications arrive here and go to the runtime.
#include <cstdint>

#include "server/app/ServerProgramBase.h"
#include "platform/shell/shellapi.h"
#include "server/app/ServerConfig.h"
#include "server/app/ServerRuntime.h"

class CEntranceGuardServerDlg : public CServerWindowBase, private IServerNotify {
public:
    static constexpr UINT IDD = 102;
    static constexpr int IDC_PROGRESS = 1001;
    explicit CEntranceGuardServerDlg(ServerRuntime& runtime);
    ~CEntranceGuardServerDlg() override;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;  // hides only
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    // IServerNotify
    HWND NotificationWindow() const override { return m_hWnd; }
    void StartupProgress(int percent) override { Progress(percent); }
    void ShowMessage(int stringId) override;
    void CloseServerMessages();

    // CServerWindowBase
    void StartupSequence() override;
    void OnExitCommand() override { OnExit(true); }
    void OnStorageService() override;
    bool RunPeriodic(UINT_PTR id) override { return runtime_.RunPeriodic(id); }
    bool OnOwnCommand(UINT id) override;
    bool OnOwnTimer(UINT_PTR id) override;

    void Progress(int n);
    void OnPaint();
    void SetStatus(const std::wstring& text);
    void StartGuardian();
    void OnExit(bool ask);
    void NotifyGuardianQuit();
    void OnConfig();
    NOTIFYICONDATAW TrayRecord() const;
    void AddTrayIcon();
    void RemoveTrayIcon();
    void OnTrayNotify(LPARAM mouseMessage);

    ServerRuntime& runtime_;
    bool exiting_ = false;
    int showingMessages_ = 0;  // server message boxes up (they nest)
    bool startedUp_ = false;
    // The notification-area icon is there (a desktop offers one); without it
    // the window stays shown and is the way in.
    bool trayIcon_ = false;
    bool trayTried_ = false;
    UINT taskbarCreated_ = 0;
    CServerConfig config_;
    std::wstring status_;
    int progress_ = 0;
};
