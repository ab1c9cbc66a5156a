#pragma once
// CDevConfigDlg: the device configuration as a modal dialog of its own, the
// window the frame's wait thread opens (menu command 32823 and the device
// tree's server and recorder configuration requests): a device configuration
// pane (dialog 159) over its whole client area with the device map, no
// station chosen and a door-station settings page of its own, so that the
// frame's configuration page and its edits stay as they are. Enter does not
// close it (the pane's Save button is the pane's own); Escape and the close
// box do.
//
// Threading: user-interface thread only.
#include <memory>

#include "manager/shell/panes/FrameHost.h"
#include "platform/mfc/CDialog.h"

class CDevConfigPane;

class CDevConfigDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 3159;

    CDevConfigDlg(FrameHost& frame, CWnd* parent);
    ~CDevConfigDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}

    CDevConfigPane* Pane() const { return pane_.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CDevConfigPane> pane_;
};
