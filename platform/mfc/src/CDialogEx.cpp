/*
 * Gives a dialog and its static controls one background colour: SetBackgroundColor keeps a brush,
 * and OnCtlColor returns it when they are about to be painted.
 */
#include "platform/mfc/CDialogEx.h"

IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint) {
    // The old brush is released before the object takes a new one.
    brush_.DeleteObject();
    background_ = color;
    // 0xFFFFFFFF means no colour: the brush stays empty and OnCtlColor falls back to CDialog.
    if (color != 0xFFFFFFFF) brush_.CreateSolidBrush(color);
    if (repaint && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HBRUSH CDialogEx::OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) {
    if (brush_.m_hObject && (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC)) {
        // A control that colours itself (ON_WM_CTLCOLOR_REFLECT) keeps its own colours.
        LRESULT own = 0;
        if (ctlColor == CTLCOLOR_STATIC && wnd && FromHandlePermanent(wnd->m_hWnd) == wnd &&
            wnd->OnChildNotify(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(wnd->m_hWnd),
                               &own))
            return reinterpret_cast<HBRUSH>(own);
        ::SetBkColor(dc, background_);
        return brush_;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
