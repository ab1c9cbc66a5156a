#pragma once
// CDialogEx: a dialog that may paint its background in a colour of its own
// (SetBackgroundColor). The dialog's background, and the statics, check
// boxes and radio buttons on it (the controls that ask with
// WM_CTLCOLORSTATIC), take that colour; edits and lists keep their own.
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CGdiObject.h"

class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    CDialogEx() = default;
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

    void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);
    // CLR_INVALID without a colour of its own.
    COLORREF GetBackgroundColor() const { return background_; }

protected:
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    CBrush brush_;
    COLORREF background_ = 0xFFFFFFFF;
};
