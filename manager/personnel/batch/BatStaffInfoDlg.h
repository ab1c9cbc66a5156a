#pragma once
// The batch change of the ticked persons: each of group, card-validity
// schedule, card type, enabled state and validity end is changed only when
// its box is ticked; one command 37 carries them all. Modal; UI thread.
#include <vector>

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"

struct PERSONEL_INFO;

class CBatStaffInfoDlg : public CDialog {
public:
    // persons: not owned.
    CBatStaffInfoDlg(const std::vector<PERSONEL_INFO*>& persons, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;  // Save
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The number of persons changed (0 until a save went through).
    int m_changed = 0;

private:
    void ShowValue(int checkId);

    std::vector<PERSONEL_INFO*> persons_;
    CListCtrl list_;
};
