#pragma once
// InsideDialog: the base of the client's embedded panes. A modeless dialog
// with a white, double-buffered background and an optional drop-shadow
// border; the main frame calls Refresh before it shows the pane.
#include "platform/mfc/CDialogEx.h"

class ZBShadowBorder;

class InsideDialog : public CDialogEx {
    DECLARE_DYNAMIC(InsideDialog)
public:
    explicit InsideDialog(UINT templateId, CWnd* parent = nullptr) : CDialogEx(templateId, parent) {}
    ~InsideDialog() override;

    BOOL OnInitDialog() override;
    // Reloads the pane's data from the server (an empty body where there is nothing to reload).
    virtual void Refresh() = 0;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

    ZBShadowBorder* m_shadowBorder = nullptr;
    // Set by a deriving pane before its window is made when it wants the shadow.
    int m_drawShadow = 0;
};
