#pragma once
// The alarm linkage page: what the client does when a device raises an
// alarm (record its video for 10, 30 or 60 seconds into a folder, pop up its
// live picture, play the alarm sound). The settings are the frame's block
// (LOCAL_CFG_UNIT); the page edits them and writes them to Data\config.ini.
#include <string>

#include "manager/shell/panes/InsideDialog.h"

struct LOCAL_CFG_UNIT;
class CImageBtn;

class CAlarmLinkageDlg : public InsideDialog {
public:
    explicit CAlarmLinkageDlg(CWnd* parent = nullptr);
    ~CAlarmLinkageDlg() override;

    BOOL OnInitDialog() override;
    void Refresh() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Binds the page to the frame's settings and shows them.
    void Load(LOCAL_CFG_UNIT* cfg);
    // False when a check refused the values (the message was shown).
    bool OnSave();
    void OnBrowse();

    // Where the settings are written; empty: Data\config.ini beside the program.
    std::wstring m_configPath;

private:
    void ShowSettings();

    LOCAL_CFG_UNIT* cfg_ = nullptr;
    CImageBtn* saveButton_ = nullptr;
};

// The folder text as it is stored: trailing backslashes cut, exactly one added.
std::wstring AlarmFolderText(std::wstring folder);
