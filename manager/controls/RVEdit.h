#pragma once
// A standard edit control that paints the client's flat frame and fill
// around the control's own editing, and in read-only mode refuses edits by
// putting its stored text back.
#include "platform/mfc/afxwin.h"

class RVEdit : public CEdit {
    DECLARE_DYNAMIC(RVEdit)
public:
    // Read-only mode keeps the current text as the one to restore.
    void SetReadOnlyMode(BOOL readOnly);

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CString m_storedText;
    int m_readOnly = 0;
    CFont m_font;
    CRect m_client;
    int m_pressed = 0, m_hover = 0, m_focused = 0;
    CPoint m_caretPos;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintFrame(HDC dc, bool fill);

private:
    CBrush fillBrush_;
    COLORREF fillColour_ = 0;
};
