#pragma once
// The frame's companion dialog (270) beside the live-view panes: it only
// shows "Configuring..." centred in a 20-point Arial font.
#include "platform/mfc/afxwin.h"

class CVideoPaneContainer : public CDialog {
public:
    static constexpr UINT kTemplateId = 270;
    CVideoPaneContainer() : CDialog(kTemplateId) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
