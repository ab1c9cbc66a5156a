#include "common/tip/RectangleTip.h"

#include "platform/gdi/wingdi.h"
#include "platform/ui/winuser_paint.h"

// ---- the frame window ------------------------------------------------------------------

LRESULT CRectangleTipWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: ApplyRegion(); return TRUE;
    case WM_SIZE: ApplyRegion(); break;
    case WM_PAINT: OnPaint(); return 0;
    case WM_TIMER:
        if (wParam == kBlinkTimer) {
            blinkPhase = !blinkPhase;
            // Before the repaint: a paint already under way keeps the
            // region it began with.
            ApplyRegion();
            RepaintUnderneath();
            return 0;
        }
        break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// The region, not the painting, makes the frame: a ring 2 pixels wide that
// moves one pixel inwards on every other blink, which makes it pulse.
void CRectangleTipWnd::ApplyRegion() {
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int d = blinkPhase ? 0 : 1;
    RECT outer{rc.left + d, rc.top + d, rc.right - d, rc.bottom - d};
    RECT inner{outer.left + 2, outer.top + 2, outer.right - 2, outer.bottom - 2};
    HRGN ring = CreateRectRgn(outer.left, outer.top, outer.right, outer.bottom);
    HRGN hole = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    DeleteObject(hole);
    ::SetWindowRgn(m_hWnd, ring, FALSE);  // the window owns the region from here
}

// The region changes without a redraw (it is set while erasing); what the
// ring leaves behind is the parent's to paint again, or the old ring would
// stay and the frame would only grow.
void CRectangleTipWnd::RepaintUnderneath() {
    HWND parent = ::GetParent(m_hWnd);
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    if (parent) {
        ::ScreenToClient(parent, &tl);
        ::ScreenToClient(parent, &br);
        RECT area{tl.x, tl.y, br.x, br.y};
        ::RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CRectangleTipWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    HBRUSH brush = CreateSolidBrush(frameColour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    ::EndPaint(m_hWnd, &ps);
}

// ---- the controller ------------------------------------------------------------------------

CRectangleTipCtrl::~CRectangleTipCtrl() {
    if (tip_) {
        if (tip_->m_hWnd) tip_->DestroyWindow();
        delete tip_;
    }
}

void CRectangleTipCtrl::ShowTip(BOOL show, CWnd* parent, CWnd* target, LPARAM) {
    if (!tip_) tip_ = new CRectangleTipWnd;
    if (tip_->m_hWnd) tip_->DestroyWindow();
    HWND parentWnd = parent && parent->m_hWnd ? parent->m_hWnd : ::GetDesktopWindow();
    if (!tip_->CreateEx(WS_EX_TOOLWINDOW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parentWnd)) return;

    if (show && target && target->m_hWnd) {
        RECT rc{};
        ::GetWindowRect(target->m_hWnd, &rc);
        POINT topLeft{rc.left, rc.top}, bottomRight{rc.right, rc.bottom};
        ::ScreenToClient(parentWnd, &topLeft);
        ::ScreenToClient(parentWnd, &bottomRight);
        ::MoveWindow(tip_->m_hWnd, topLeft.x - 2, topLeft.y - 2, bottomRight.x - topLeft.x + 4,
                     bottomRight.y - topLeft.y + 4, TRUE);
        tip_->SetTimer(CRectangleTipWnd::kBlinkTimer, CRectangleTipWnd::kBlinkMs);
        tip_->ShowWindow(SW_SHOW);
        return;
    }
    if (show)
        tip_->SetTimer(CRectangleTipWnd::kBlinkTimer, CRectangleTipWnd::kBlinkMs);
    else
        tip_->KillTimer(CRectangleTipWnd::kBlinkTimer);
    tip_->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
