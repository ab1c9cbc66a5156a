#pragma once
// CEntranceGuardServerDlg: the server's main window. A one-shot timer brings
// the server up; afterwards the window is hidden and runs the periodic
// timers, the library's window messages and, on Exit, the orderly shut-down.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/mfc/afxwin.h"
#include "platform/shell/shellapi.h"
#include "server/app/DeviceWorkQueue.h"
#include "server/app/RecordDiskWatch.h"
#include "server/app/ServerConfig.h"

// What the shell asks of a device object (start and stop of its log pull;
// its destructor stops its threads).
class IServerDevice {
public:
    virtual ~IServerDevice() = default;
    virtual void StopLogRecord() = 0;
    virtual void StartLogRecord() = 0;
    // The device work queue's items: a login, a keep-alive of its session.
    virtual void Login() = 0;
    virtual void KeepAlive() = 0;
};

class CEntranceGuardServerDlg : public CDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr int IDC_PROGRESS = 1001;
    CEntranceGuardServerDlg();
    ~CEntranceGuardServerDlg() override;

    // The record disk letter, for the device code's record file paths.
    wchar_t RecordDisk() const { return diskWatch_.RecordDisk(); }
    bool ListenerRunning() const { return listenerRunning_; }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;  // hides only
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void StartupSequence();
    void Progress(int n);
    void OnPaint();
    void SetStatus(const std::wstring& text);
    void StartStopListener(bool start);
    void StartGuardian();
    void OnStorageService();
    void OnExit(bool ask);
    void NotifyGuardianQuit();
    void ForEachDevice(void (IServerDevice::*op)());
    void OnConfig();
    NOTIFYICONDATAW TrayRecord() const;
    void AddTrayIcon();
    void RemoveTrayIcon();
    void OnTrayNotify(LPARAM mouseMessage);

    bool exiting_ = false;
    bool startedUp_ = false;
    bool listenerRunning_ = false;
    // The notification-area icon is there (a desktop offers one); without it
    // the window stays shown and is the way in.
    bool trayIcon_ = false;
    bool trayTried_ = false;
    UINT taskbarCreated_ = 0;
    CServerConfig config_;
    std::wstring status_;
    int progress_ = 0;
    std::map<int32_t, std::unique_ptr<IServerDevice>> devices_;  // under the app's device-map lock
    DeviceWorkQueue deviceWork_;
    RecordDiskWatch diskWatch_;
};
