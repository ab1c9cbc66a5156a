// Sections: shared data / CControlBar / layout in the frame / painting /
//           CDockBar
#include "platform/mfc/CControlBar.h"

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/MessageMap.h"

// Places bars along the edges of a frame, paints their borders and grip, and stacks bars inside
// dock bars. On WM_SIZEPARENT a visible docked bar measures itself, takes a strip off the shared
// AFX_SIZEPARENTPARAMS rectangle and leaves the rest to the next bar. A CDockBar takes part as one
// bar whose thickness is the sum of its bars, then spreads them in LayoutBars. The links run both
// ways, m_arrBars against m_pDockBar, and docking, removal and both destructors keep them in step.
// m_dwStyle holds the CBRS_ bits, which decide edge, borders and grip.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

// ---- shared data ----------------------------------------------------------------------------
AUX_DATA afxData;
COLORREF AUX_DATA::clrBtnFace() const { return ::GetSysColor(COLOR_BTNFACE); }
COLORREF AUX_DATA::clrBtnShadow() const { return ::GetSysColor(COLOR_BTNSHADOW); }
COLORREF AUX_DATA::clrBtnHilite() const { return ::GetSysColor(COLOR_BTNHIGHLIGHT); }
COLORREF AUX_DATA::clrWindowFrame() const { return ::GetSysColor(COLOR_WINDOWFRAME); }

namespace {
constexpr int kGripper = 8;  // the grip's room at the bar's leading edge
}

// ---- CControlBar ----------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, &CControlBar::OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
    // The frame and the dock bar refer to the bar by pointer, so a dying bar must leave both.
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
}

BOOL CControlBar::CreateBar(LPCWSTR className, DWORD style, CWnd* parent, UINT id, const RECT& rect) {
    m_dwStyle = style & CBRS_ALL;
    // The window gets no CBRS_ bits: they mean other things to a control.
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD;
    if (!CreateEx(0, className ? className : kdx::mfc::kControlBarClass, nullptr, windowStyle, rect, parent, id))
        return FALSE;
    // Only a frame as parent becomes the dock site and lists the bar; CDockBar::Create undoes
    // both.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) {
        m_pDockSite = frame;
        frame->AddControlBar(this);
    }
    SetOwner(parent);
    return TRUE;
}

BOOL CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The bar's own map goes first. Commands and notifications it leaves go to the owner, so a
    // button in a bar reaches the handlers there, and the message counts as handled whatever the
    // owner answers.
    if (CWnd::OnWndMsg(message, wParam, lParam, result)) return TRUE;
    if (message != WM_COMMAND && message != WM_NOTIFY) return FALSE;
    CWnd* owner = GetOwner();
    // The last test stops a bar that is its own owner from sending to itself without end.
    if (!owner || !owner->m_hWnd || owner->m_hWnd == m_hWnd) return FALSE;
    *result = owner->SendMessage(message, wParam, lParam);
    return TRUE;
}

void CControlBar::PostNcDestroy() {
    // Nothing may touch the object after this; a bar with m_bAutoDelete set must come from new.
    if (m_bAutoDelete) delete this;
}

void CControlBar::SetBarStyle(DWORD style) {
    if (m_dwStyle == (style & CBRS_ALL)) return;
    m_dwStyle = style & CBRS_ALL;
    if (m_hWnd) Invalidate();
}

void CControlBar::SetBorders(int left, int top, int right, int bottom) {
    m_cxLeftBorder = left;
    m_cyTopBorder = top;
    m_cxRightBorder = right;
    m_cyBottomBorder = bottom;
}

void CControlBar::EnableDocking(DWORD dockStyle) { m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY; }

BOOL CControlBar::IsFloating() const { return m_pDockBar && m_pDockBar->m_bFloating; }

BOOL CControlBar::IsHorz() const {
    const DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
    // No edge at all counts as horizontal.
    return align == 0 || (align & CBRS_ORIENT_HORZ) != 0;
}

BOOL CControlBar::IsVisible() const {
    // A docked bar goes by its own WS_VISIBLE bit, so it stays visible here even while the frame
    // is hidden; a floating one also needs its top-level window shown.
    if (!m_hWnd || !(GetStyle() & WS_VISIBLE)) return FALSE;
    if (IsFloating()) return ::IsWindowVisible(::GetAncestor(m_hWnd, GA_ROOT));
    return TRUE;
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    if (m_pDockSite) return m_pDockSite;
    return GetParentFrame();
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // The insets are measured on an empty rectangle, whose width and height turn negative, so
    // subtracting them adds the room. Side borders of 6 each give left 6, right -6, width -12 and
    // cx = 0 + 12. A stretched direction keeps its 32767.
    CSize size(stretch && horz ? 32767 : 0, stretch && !horz ? 32767 : 0);
    CRect inside(0, 0, 0, 0);
    CalcInsideRect(inside, horz);
    if (!(stretch && horz)) size.cx -= inside.Width();
    if (!(stretch && !horz)) size.cy -= inside.Height();
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void CControlBar::CalcInsideRect(CRect& rect, BOOL horz) const {
    const DWORD style = m_dwStyle;
    if (style & CBRS_BORDER_LEFT) rect.left += afxData.cxBorder2;
    if (style & CBRS_BORDER_TOP) rect.top += afxData.cyBorder2;
    if (style & CBRS_BORDER_RIGHT) rect.right -= afxData.cxBorder2;
    if (style & CBRS_BORDER_BOTTOM) rect.bottom -= afxData.cyBorder2;
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
    // The grip takes room at the start of the bar, left when horizontal and top when vertical, and
    // none while floating, matching DrawGripper.
    if ((style & CBRS_GRIPPER) && !IsFloating()) {
        if (horz) {
            rect.left += kGripper;
        } else {
            rect.top += kGripper;
        }
    }
}

// ---- layout in the frame --------------------------------------------------------------------------------
LRESULT CControlBar::OnSizeParent(WPARAM query, LPARAM lParam) {
    // The bars get the same structure in turn, so their order decides who gets the outer strip.
    // With rect 800 by 600, a top bar 30 high gets y 0 to 30 and leaves top = 30; a left bar after
    // it starts below.
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    const DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
    // A hidden, edgeless or floating bar takes no room and leaves the structure as it was.
    if (!(GetStyle() & WS_VISIBLE) || align == 0 || IsFloating()) return 0;
    const bool horz = (align & CBRS_ORIENT_HORZ) != 0;
    CRect rest(layout->rect);
    CSize size;
    if (m_dwStyle & CBRS_SIZE_DYNAMIC) {
        DWORD mode = (layout->bStretch ? LM_STRETCH : 0) | (horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
        size = CalcDynamicLayout(-1, mode);
    } else {
        size = CalcFixedLayout(layout->bStretch, horz);
    }
    // Cuts the 32767 of a stretched bar to the room left; the inner max keeps the limit from going
    // below 0 once earlier bars have used it up.
    size.cx = std::clamp<LONG>(size.cx, 0, std::max<LONG>(rest.Width(), 0));
    size.cy = std::clamp<LONG>(size.cy, 0, std::max<LONG>(rest.Height(), 0));
    CRect place(rest);
    switch (align & CBRS_ALIGN_ANY) {
    case CBRS_ALIGN_TOP:
        place.bottom = place.top + size.cy;
        layout->rect.top += size.cy;
        break;
    case CBRS_ALIGN_BOTTOM:
        place.top = place.bottom - size.cy;
        layout->rect.bottom -= size.cy;
        break;
    case CBRS_ALIGN_LEFT:
        place.right = place.left + size.cx;
        layout->rect.left += size.cx;
        break;
    case CBRS_ALIGN_RIGHT:
        place.left = place.right - size.cx;
        layout->rect.right -= size.cx;
        break;
    default: return 0;
    }
    // Thickness adds up over the bars, while the length is that of the longest.
    if (horz) {
        layout->sizeTotal.cy += size.cy;
        layout->sizeTotal.cx = std::max(layout->sizeTotal.cx, size.cx);
        if (!layout->bStretch) place.right = place.left + size.cx;
    } else {
        layout->sizeTotal.cx += size.cx;
        layout->sizeTotal.cy = std::max(layout->sizeTotal.cy, size.cy);
        if (!layout->bStretch) place.bottom = place.top + size.cy;
    }
    // A nonzero query only measures; no window moves.
    if (!query) {
        CRect now;
        GetWindowRect(&now);
        GetParent()->ScreenToClient(&now);
        // Both rectangles are in the parent's client coordinates by now; a bar already in place is
        // left alone, which spares it a repaint.
        if (now != place) {
            SetWindowPos(static_cast<HWND>(nullptr), place.left, place.top, place.Width(), place.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Invalidate();
        }
    }
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM) {
    if (!IsVisible()) return 0;
    CFrameWnd* target = GetDockingFrame();
    if (!target) target = dynamic_cast<CFrameWnd*>(GetOwner());
    if (target) OnUpdateCmdUI(target, static_cast<BOOL>(disableIfNoHandler));
    return 0;
}

// ---- painting -----------------------------------------------------------------------------------------
BOOL CControlBar::OnEraseBkgnd(CDC* dc) {
    CRect rect;
    GetClientRect(&rect);
    dc->FillSolidRect(&rect, afxData.clrBtnFace());
    return TRUE;
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

void CControlBar::DoPaint(CDC* dc) {
    CRect rect;
    GetClientRect(&rect);
    // DrawBorders shrinks rect by the borders it draws, so the grip lands inside them; the order
    // matters.
    DrawBorders(dc, rect);
    DrawGripper(dc, rect);
}

void CControlBar::DrawBorders(CDC* dc, CRect& rect) {
    const DWORD style = m_dwStyle;
    const COLORREF shadow = afxData.clrBtnShadow(), hilite = afxData.clrBtnHilite();
    // Each bordered side: a shadow line outside, a highlight line inside.
    auto side = [&](DWORD bit, int thickness, auto draw) {
        if (!(style & bit) || thickness <= 0) return;
        draw(0, shadow);
        if (thickness > 1) draw(1, hilite);
    };
    side(CBRS_BORDER_TOP, afxData.cyBorder2,
         [&](int i, COLORREF c) { dc->FillSolidRect(rect.left, rect.top + i, rect.Width(), 1, c); });
    side(CBRS_BORDER_BOTTOM, afxData.cyBorder2,
         [&](int i, COLORREF c) { dc->FillSolidRect(rect.left, rect.bottom - 2 + i, rect.Width(), 1, c); });
    side(CBRS_BORDER_LEFT, afxData.cxBorder2,
         [&](int i, COLORREF c) { dc->FillSolidRect(rect.left + i, rect.top, 1, rect.Height(), c); });
    side(CBRS_BORDER_RIGHT, afxData.cxBorder2,
         [&](int i, COLORREF c) { dc->FillSolidRect(rect.right - 2 + i, rect.top, 1, rect.Height(), c); });
    if (style & CBRS_BORDER_LEFT) rect.left += afxData.cxBorder2;
    if (style & CBRS_BORDER_TOP) rect.top += afxData.cyBorder2;
    if (style & CBRS_BORDER_RIGHT) rect.right -= afxData.cxBorder2;
    if (style & CBRS_BORDER_BOTTOM) rect.bottom -= afxData.cyBorder2;
}

void CControlBar::DrawGripper(CDC* dc, const CRect& rect) {
    if (!(m_dwStyle & CBRS_GRIPPER) || IsFloating()) return;
    const COLORREF shadow = afxData.clrBtnShadow(), hilite = afxData.clrBtnHilite();
    if (IsHorz()) {
        // The grip is 3 wide and 2 in from the edge, within the 8 that kGripper reserves; max
        // keeps a bar lower than 6 from a negative height.
        const int x = rect.left + 2, top = rect.top + 3, h = std::max<int>(rect.Height() - 6, 0);
        dc->Draw3dRect(x, top, 3, h, hilite, shadow);
    } else {
        const int y = rect.top + 2, left = rect.left + 3, w = std::max<int>(rect.Width() - 6, 0);
        dc->Draw3dRect(left, y, w, 3, hilite, shadow);
    }
}

// ---- CDockBar --------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
ON_WM_SIZE()
ON_MESSAGE(WM_SIZEPARENT, &CDockBar::OnSizeParentDock)
END_MESSAGE_MAP()

CDockBar::~CDockBar() {
    // Bars may live longer than the dock bar; without this their destructors would call
    // RemoveControlBar on a dead object.
    for (CControlBar* bar : m_arrBars)
        if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
}

LRESULT CDockBar::OnSizeParentDock(WPARAM query, LPARAM lParam) {
    // The dock bar takes its own strip first, for LayoutBars needs the new client area.
    OnSizeParent(query, lParam);
    // The bars inside may have changed while the dock bar kept its size.
    if (!query) LayoutBars();
    return 0;
}

BOOL CDockBar::Create(CWnd* parent, DWORD style, UINT id) {
    SetBorders(0, 0, 0, 0);
    if (!CreateBar(nullptr, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent, id)) return FALSE;
    // A dock bar is no bar of the frame's list: it holds them.
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    // Cleared so that the destructor does not remove it again; GetDockingFrame then finds the
    // frame through GetParentFrame.
    m_pDockSite = nullptr;
    return TRUE;
}

int CDockBar::GetDockedVisibleCount() const {
    int n = 0;
    for (CControlBar* bar : m_arrBars)
        if (bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE)) ++n;
    return n;
}

void CDockBar::DockControlBar(CControlBar* bar, LPCRECT rect) {
    if (!bar) return;
    if (bar->m_pDockBar && bar->m_pDockBar != this) bar->m_pDockBar->RemoveControlBar(bar);
    auto at = m_arrBars.end();
    if (rect) {
        // Ordered by the given rectangle's leading edge against the bars there.
        const bool horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || m_bFloating;
        for (auto it = m_arrBars.begin(); it != m_arrBars.end(); ++it) {
            if (*it == bar) continue;
            CRect other;
            (*it)->GetWindowRect(&other);
            // Bars lie one below another in a horizontal or floating dock bar, so the top edge
            // decides there and the left edge in a vertical one. The given rectangle has to be in
            // screen coordinates, as those from GetWindowRect are.
            if (horz ? rect->top < other.top : rect->left < other.left) {
                at = it;
                break;
            }
        }
    }
    m_arrBars.erase(std::remove(m_arrBars.begin(), m_arrBars.end(), bar), m_arrBars.end());
    if (at > m_arrBars.end()) at = m_arrBars.end();
    m_arrBars.insert(at, bar);
    // Set before LayoutBars, because a bar asks IsFloating through it while it is measured.
    bar->m_pDockBar = this;
    if (::GetParent(bar->m_hWnd) != m_hWnd) ::SetParent(bar->m_hWnd, m_hWnd);
    // The bar takes the edge's orientation (a floating one keeps its own).
    if (!m_bFloating)
        bar->m_dwStyle = (bar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (m_dwStyle & CBRS_ALIGN_ANY);
    else
        bar->m_dwStyle |= CBRS_FLOATING;
    LayoutBars();
}

// Undoes only the links: the window keeps its parent and the other bars their places until the
// next layout. A bar that is not in the list does no harm, and its link to another dock bar is
// kept.
void CDockBar::RemoveControlBar(CControlBar* bar) {
    m_arrBars.erase(std::remove(m_arrBars.begin(), m_arrBars.end(), bar), m_arrBars.end());
    if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
}

CSize CDockBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // Adds up the thickness of the visible bars: rows of 30 and 26 in a horizontal dock bar give
    // cy 56, with a stretched cx of 32767 for OnSizeParent to cut.
    CSize total(0, 0);
    for (CControlBar* bar : m_arrBars) {
        if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE)) continue;
        if (m_bFloating) {
            // Floating, the bars are stacked too, but the total is as wide as the widest of them.
            CSize s = bar->CalcDynamicLayout(-1, bar->IsHorz() ? LM_HORZ : 0);
            total.cx = std::max(total.cx, s.cx);
            total.cy += s.cy;
            continue;
        }
        const DWORD mode = horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK;
        CSize s = (bar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? bar->CalcDynamicLayout(-1, mode | LM_STRETCH)
                                                       : bar->CalcFixedLayout(TRUE, horz);
        if (horz) {
            total.cy += s.cy;
        } else {
            total.cx += s.cx;
        }
    }
    // A dock bar with no visible bars stays at 0 by 0, so it takes no strip from the frame.
    if (!m_bFloating && total != CSize(0, 0)) {
        if (horz && stretch) total.cx = 32767;
        if (!horz && stretch) total.cy = 32767;
    }
    return total;
}

void CDockBar::OnSize(UINT, int, int) { LayoutBars(); }

void CDockBar::LayoutBars() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Measures with the same modes as CalcFixedLayout; if the two differed, the bars would not
    // fill the room the dock bar was given.
    const bool horz = m_bFloating || (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    int offset = 0;
    for (CControlBar* bar : m_arrBars) {
        if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE)) continue;
        CRect place;
        if (m_bFloating) {
            CSize s = bar->CalcDynamicLayout(-1, bar->IsHorz() ? LM_HORZ : 0);
            place = CRect(0, offset, client.Width(), offset + s.cy);
            offset += s.cy;
        } else if (horz) {
            const DWORD mode = LM_HORZ | LM_HORZDOCK | LM_STRETCH;
            CSize s = (bar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? bar->CalcDynamicLayout(-1, mode)
                                                           : bar->CalcFixedLayout(TRUE, TRUE);
            // Each row spans the full width; heights 30 and 26 give rows at y 0 to 30 and 30 to
            // 56.
            place = CRect(0, offset, client.Width(), offset + s.cy);
            offset += s.cy;
        } else {
            const DWORD mode = LM_VERTDOCK | LM_STRETCH;
            CSize s = (bar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? bar->CalcDynamicLayout(-1, mode)
                                                           : bar->CalcFixedLayout(TRUE, FALSE);
            // Columns run from left to right, each the full height of the dock bar.
            place = CRect(offset, 0, offset + s.cx, client.Height());
            offset += s.cx;
        }
        CRect now;
        bar->GetWindowRect(&now);
        ScreenToClient(&now);
        if (now != place)
            bar->SetWindowPos(static_cast<HWND>(nullptr), place.left, place.top, place.Width(), place.Height(),
                              SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
