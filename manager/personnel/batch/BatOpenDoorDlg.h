#pragma once
// The batch door-open dialog: every door station of the device map with a
// tick box and a result column, the door choice, the hold time and the open
// and close buttons. Either button starts the door worker on a thread of its
// own; each station's outcome comes back as WM_BATCH_DOOR_PROGRESS (code,
// row) and is written into its row. Closing the window stops the worker
// before its next station and waits for it. Modal; UI thread (the worker
// only reads the job it was given).
#include <atomic>
#include <memory>
#include <thread>

#include "manager/personnel/batch/BatchDoorOpen.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"

class CBatOpenDoorDlg : public CDialog {
public:
    explicit CBatOpenDoorDlg(CWnd* parent = nullptr);
    ~CBatOpenDoorDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Starts the worker for action 1 (open) or 2 (close).
    void Start(int action);
    CListCtrl& List() { return list_; }

private:
    void StopWorker();

    CListCtrl list_;
    BatchDoorJob job_;
    std::atomic<bool> running_{false};
    std::thread worker_;
};
