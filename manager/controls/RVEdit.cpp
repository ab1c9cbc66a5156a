/*
 * Draws a flat field around a standard edit control, which keeps doing the typing, selection and
 * caret itself. Mouse and focus messages update m_pressed, m_hover and m_focused, and PaintFrame
 * derives the frame colour from the last two. Read-only mode rests on m_readOnly and m_storedText:
 * presses are swallowed in WindowProc, and a change that still gets through is undone on
 * EN_CHANGE.
 */
#include "manager/controls/RVEdit.h"

#include "manager/controls/src/FlatField.h"

IMPLEMENT_DYNAMIC(RVEdit, CEdit)

void RVEdit::SetReadOnlyMode(BOOL readOnly) {
    m_readOnly = readOnly ? 1 : 0;
    // The snapshot is taken on each call, in both directions. The control's own read-only style is
    // left alone, so the restoring in OnChildNotify depends on this text being current.
    m_storedText = GetWindowText();
    Invalidate();
}

void RVEdit::PreSubclassWindow() {
    // Set at this point, the styles reach a control attached from a dialog as well as one created
    // in code.
    ModifyStyle(0, WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE);
    CEdit::PreSubclassWindow();
}

BOOL RVEdit::PreTranslateMessage(MSG* msg) { return CEdit::PreTranslateMessage(msg); }

// With fill false just the frame is wanted, because WM_PAINT calls this over text that is already
// drawn.
void RVEdit::PaintFrame(HDC dc, bool fill) {
    GetClientRect(&m_client);
    const COLORREF fillColour = m_readOnly ? kdx::manager::kFieldFillGrey : RGB(255, 255, 255);
    kdx::manager::DrawFieldFrame(dc, m_client, kdx::manager::FieldFrameColour(m_focused, m_hover),
                                 fill ? fillColour : CLR_INVALID);
}

BOOL RVEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The control fills its client area with the colour it asks for: the
    // field's fill, so that its own painting keeps the look.
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
        const COLORREF fill = m_readOnly ? kdx::manager::kFieldFillGrey : RGB(255, 255, 255);
        // The control uses the brush after this call returns, so it is kept as a member, and it is
        // made again only when the mode has changed the colour.
        if (!fillBrush_.GetSafeHandle() || fillColour_ != fill) {
            fillBrush_.DeleteObject();
            fillBrush_.CreateSolidBrush(fill);
            fillColour_ = fill;
        }
        ::SetBkColor(reinterpret_cast<HDC>(wParam), fill);
        if (result) *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(fillBrush_));
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        // The comparison also ends the recursion: if putting the text back raises another
        // EN_CHANGE, the texts are equal by then.
        if (m_readOnly && GetWindowText() != m_storedText) SetWindowText(m_storedText);
        Invalidate();
        return FALSE;  // the parent still hears of it
    }
    return CEdit::OnChildNotify(message, wParam, lParam, result);
}

LRESULT RVEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        PaintFrame(reinterpret_cast<HDC>(wParam), true);
        return CEdit::WindowProc(message, wParam, lParam);
    case WM_PAINT: {
        // This platform's edit paints its whole client area: the frame goes
        // on top of what it drew.
        const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        CClientDC dc(this);
        PaintFrame(dc.m_hDC, false);
        return r;
    }
    case WM_LBUTTONDOWN:
        m_pressed = 1;
        // The base does not see the press, so it neither takes the focus nor starts a selection.
        if (m_readOnly) return 0;  // a read-only field only notes the press
        SetFocus();
        return CEdit::WindowProc(message, wParam, lParam);
    case WM_LBUTTONUP: m_pressed = 0; return CEdit::WindowProc(message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Read-only leaves m_focused as it was, so gaining the focus does not change the frame.
        if (!m_readOnly) {
            m_focused = message == WM_SETFOCUS;
            Invalidate();
        }
        return CEdit::WindowProc(message, wParam, lParam);
    case WM_MOUSEMOVE: {
        kdx::manager::TrackFieldHover(m_hWnd, m_hover);
        const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        // During a drag the base has just moved the caret; its place is read after that and set
        // again once the repaint is requested.
        if (m_pressed && !m_readOnly) {
            ::GetCaretPos(&m_caretPos);
            Invalidate();
            ::SetCaretPos(m_caretPos.x, m_caretPos.y);
            ::ShowCaret(m_hWnd);
        }
        return r;
    }
    case WM_MOUSELEAVE:
        m_hover = 0;
        Invalidate();
        return CEdit::WindowProc(message, wParam, lParam);
    default: return CEdit::WindowProc(message, wParam, lParam);
    }
}
