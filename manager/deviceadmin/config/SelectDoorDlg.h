#pragma once
// The door choice before the live view's door commands: door 1 or door 2 of
// one station and, for the keep-open command, the hold-open time (5 to 480
// seconds). Purposes: 0 remote opening, 2 keep the door open, 3 end of
// keep-open.
#include <string>

#include "platform/mfc/CDialog.h"

class CSelectDoorDlg : public CDialog {
public:
    CSelectDoorDlg(int purpose, int doorCount, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    std::wstring m_holdText = L"60";
    int m_door = 0;  // 0 or 1 once OK was pressed

private:
    int purpose_;
    int doorCount_;
};

// The hold-open time alone (template 475): one integer in seconds, 5 unless
// the caller sets another. No range is checked here; text that is no integer
// gets the framework's prompt and the dialog stays. No command of the client
// opens it: the door choice above asks for the time with the door.
class CHoldTimeDlg : public CDialog {
public:
    explicit CHoldTimeDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    int m_holdTime = 5;
};

// The live-view pane's door choice (CVideoPane::m_chooseDoor): runs the
// dialog over the main window; false when it was cancelled.
bool ChooseDoorByDialog(int purpose, int doorCount, int* door, int* holdSeconds);
