#pragma once
// The own-account pane (page 12 for an operator without every right): the
// operator's name, the current password and a new one twice. A change ends
// the login: the frame gets the re-login command so the operator logs in
// again with the new password. UI thread only.
#include <cstdint>

#include "manager/shell/panes/InsideDialog.h"

class CAccountConfigDlg : public InsideDialog {
public:
    explicit CAccountConfigDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void Refresh() override;
    void OnModify();
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    uint32_t OwnId() const { return ownId_; }

private:
    uint32_t ownId_ = 0;
};
