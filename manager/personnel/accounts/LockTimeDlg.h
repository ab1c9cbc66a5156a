#pragma once
// Two small modal dialogs: the idle lock time in minutes (1 to 1440, kept as
// [Login] Lock of the client's config.ini) and the confirmation of a text too
// long for a message box. UI thread only.
#include <string>

#include "platform/mfc/CDialog.h"

class CLoginTimeoutConfigDlg : public CDialog {
public:
    explicit CLoginTimeoutConfigDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::wstring m_minutes;  // preset by the opener, read after IDOK
};

class CBackupRemindDlg : public CDialog {
public:
    explicit CBackupRemindDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    std::wstring m_message;
};

// The frame's lock-time command: asks the server for its login duration (a
// failure is reported and nothing is shown), then edits [Login] Lock of
// iniFile. Answers the lock minutes now in force, or 0 when nothing changed.
int RunLockTimeCommand(CWnd* parent, const std::wstring& iniFile);
