#pragma once
// The synchronisation of persons, groups, schedules and holidays and ".sec"
// files to door stations, or the deletion of cards from them, through the
// server. The operator ticks stations (or device groups) and presses
// Execute; a worker thread runs the per-station steps and every outcome
// becomes a row "station / message". Stations that answer later are waited
// for up to 5 seconds each; their answer arrives as WM_IMPORT_PROGRESS.
//
// CPreSyncDlg asks which kinds of data a synchronisation covers.
//
// Threads: the window thread and one worker; the worker reads the chosen
// stations (copied at Execute), the person rows (fixed while the dialog
// lives) and the texts (fetched at opening), and hands its rows over through
// a mutex-guarded queue.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/personnel/SyncRules.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/afxwin.h"

class CPreSyncDlg : public CDialog {
public:
    explicit CPreSyncDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL m_groups = FALSE;  // groups, card schedules and holidays
    BOOL m_persons = TRUE;  // person data
    BOOL m_sec = FALSE;     // a ".sec" data file
};

class CSyncDataDlg : public CDialog {
public:
    // persons: not owned; the opener frees them after the dialog.
    CSyncDataDlg(std::vector<PERSONEL_INFO*> persons, bool deleteMode, CWnd* parent = nullptr);
    ~CSyncDataDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnExecute();
    void OnStop();
    void OnSelectAll();
    void OnChooseSecFile();

    BOOL m_groups = FALSE;
    BOOL m_sec = FALSE;
    bool Running() const { return !idle_.load(); }
    // The result rows shown so far: "station: message".
    std::vector<std::wstring> ResultRows() const;
    DeviceTreeCtrl& Tree() { return tree_; }

private:
    struct Station {
        uint32_t id = 0;
        std::wstring name;
        uint32_t model = 0;
    };
    void FillPersonList();
    void Layout(int width, int height);
    void ReadOptions();
    void StartWorker();
    void StopWorker();
    void WorkerLoop();
    void RunOnce();
    void SyncStation(const Station& station, const std::string& secFile);
    // Waits up to 5 s for the station's late answer of the given kind (or
    // takes the one that came before the server's reply did).
    void WaitForAnswer(int kind, const Station& station, const std::wstring& timeoutText);
    void AnswerRow(int kind, const std::wstring& name, LPARAM result);
    void AddRow(const std::wstring& station, const std::wstring& message, bool post = true);
    void DrainRows();
    void OnImportProgress(WPARAM device, LPARAM result);
    std::wstring NoCentreModeText(const std::wstring& name) const;

    std::vector<PERSONEL_INFO*> rows_;  // the person list, in row order
    const bool deleteMode_;
    std::wstring secPath_;
    std::string secPassword_;
    DeviceTreeCtrl tree_;
    CListCtrl persons_;
    CListCtrl results_;

    // The texts the worker uses, fetched on the window thread.
    struct Words {
        std::wstring loginFailed, transport, groupsDone, invalidAuth, noCentre, synced, noAnswer, secNoAnswer, secDone,
            secFailed, importFailed;
        SyncWords lists;
    } words_;

    std::vector<Station> chosen_;
    std::atomic<bool> run_{false}, idle_{true}, stop_{false}, started_{false};
    std::atomic<bool> groupsOption_{false}, secOption_{false};
    std::atomic<int> answerWait_{0};  // 0 none, 1 a ".sec" import, 2 a person import
    // A station's answer that came while nothing waited: a quick station
    // answers through the server's events before the server's reply to the
    // upload reaches the worker. Guarded, with the start of a wait, by answerLock_.
    std::mutex answerLock_;
    std::map<uint32_t, LPARAM> earlyAnswers_;
    std::mutex startLock_;
    std::condition_variable startSignal_;
    std::thread worker_;
    mutable std::mutex rowsLock_;
    std::deque<std::pair<std::wstring, std::wstring>> pending_;
};

// Runs the synchronisation dialog modally with the persons (not owned).
void RunSyncDataDialog(CWnd* parent, const std::vector<PERSONEL_INFO*>& persons, bool deleteMode, bool groups,
                       bool sec);
