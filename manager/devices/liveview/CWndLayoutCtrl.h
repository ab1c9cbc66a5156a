#pragma once
// The window-count picker: ten cells side by side for 1 .. 72 windows, the
// cells up to the chosen one highlighted like a level bar.
#include "platform/mfc/afxwin.h"

class CWndLayoutCtrl : public CStatic {
public:
    static constexpr COLORREF kBorder = RGB(200, 200, 200);
    static constexpr COLORREF kCellFill = RGB(186, 212, 255);
    static constexpr COLORREF kCellFrame = RGB(24, 131, 235);

    // The cells from the client rectangle; again after every size change.
    void CalcItemRects();
    // The window count of the selection; 4 for an index outside the table.
    int GetWindowCount() const;
    // Selects that count; any other count leaves the selection.
    void SetWindowCount(int count);
    int SelectedIndex() const { return m_selected; }
    const CRect& ItemRect(int i) const { return m_items[i]; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();

    int m_selected = 1;
    CRect m_items[10];
};
