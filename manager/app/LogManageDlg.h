#pragma once
// CLogManageDlg: the operation log as a modal dialog of its own (the frame's
// log command, for an operator with the log right): a fresh operation log
// pane (dialog 152) over its whole client area, which queries as it opens,
// so that the frame's operation-log page and its dates stay as they are.
// Escape and the close box close it.
//
// Threading: user-interface thread only.
#include <memory>

#include "platform/mfc/CDialog.h"

class CLogManage;

class CLogManageDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 3152;

    explicit CLogManageDlg(CWnd* parent);
    ~CLogManageDlg() override;

    BOOL OnInitDialog() override;

    CLogManage* Pane() const { return pane_.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CLogManage> pane_;
};
