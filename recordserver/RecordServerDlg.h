#pragma once
// CKDXRecordServerDlg: the upload receiver's window: the activity list and
// the service buttons (start, stop, settings, the record folder). It starts
// the runtime's threads and service when it opens, drives the free-space
// watch (timer 100), shows the rows the runtime queues (message 1229), hands
// ended FTP connections back (message 1228), and on close stops everything.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/mfc/afxwin.h"
#include "recordserver/RecordRuntime.h"

class CRectangleTipCtrl;

inline constexpr UINT WM_RELEASE_FTP_SOURCE = 1228;  // wParam: the FTP library's source number
inline constexpr UINT WM_ADD_ACTIVITY = 1229;
// Posted by the signal thread (SIGTERM, SIGINT): the close, unasked.
inline constexpr UINT WM_EXIT_REQUESTED = 0x8000 + 1;  // WM_APP + 1

class CKDXRecordServerDlg : public CDialog, private IRecordNotify {
public:
    static constexpr UINT IDD = 102;
    static constexpr int IDC_ACTIVITY_LIST = 1000, IDC_START_SERVICE = 1001, IDC_STOP_SERVICE = 1002,
                         IDC_SETTINGS = 1003, IDC_OPEN_FOLDER = 1004;
    static constexpr UINT_PTR kTimerDiskWatch = 100;
    static constexpr UINT kDiskWatchMs = 5000;
    static constexpr int kMaxActivityRows = 10000;

    struct Options {
        bool hasDisplay = false;  // questions are asked only where someone can answer
        int syncPeriodMs = 6000;  // the device list's period
        // The window's title (other processes find the receiver by it) and
        // the message boxes'.
        std::wstring caption = L"KDXRecordServer";
        CRectangleTipCtrl* tip = nullptr;
        // Started by a server: the window opens in the corner of the work
        // area, not centred over the server's dialogs (its configuration).
        bool besideServer = false;
        // The list is emptied when a row comes to more rows than this.
        int maxActivityRows = kMaxActivityRows;
        // Told the window once it exists (the signal thread's target).
        std::function<void(HWND)> windowMade;
    };

    CKDXRecordServerDlg(RecordRuntime& runtime, Options options);
    ~CKDXRecordServerDlg() override;

    // The activity list's rows, for tests: every cell of every row.
    std::vector<std::vector<std::wstring>> ActivityRows() const;

    // Main thread only: one row with the local time.
    void AddActivityRow(const std::wstring& client, const std::wstring& operation, const std::wstring& detail);

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnOK() override {}  // Enter never closes the window
    void OnCancel() override { OnClose(); }

private:
    // IRecordNotify
    void QueueActivityRow(const std::wstring& client, const std::wstring& operation,
                          const std::wstring& detail) override;
    void ReleaseSource(int source) override;
    void Log(const std::string& line) override;

    void BuildColumns();
    void PlaceInCorner();
    void DrainActivity();
    void StartService();
    void StopService();
    void OnSettings();
    void OnOpenFolder();
    void Close(bool ask);
    void UpdateButtons();

    struct ActivityEntry {
        std::wstring client, operation, detail;
    };

    RecordRuntime& runtime_;
    Options options_;
    bool closing_ = false;
    std::mutex activityLock_;
    std::deque<ActivityEntry> activity_;
    HWND list_ = nullptr;
};
