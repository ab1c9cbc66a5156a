// Sections: sizes / position / scrolling
#include "platform/mfc/CScrollView.h"

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/MessageMap.h"

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault{0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

// ---- sizes ------------------------------------------------------------------------------------------------
void CScrollView::SetScrollSizes(int, SIZE total, const SIZE& page, const SIZE& line) {
    // The mapping mode argument is ignored; sizes are used as device pixels, and negative ones
    // count as 0.
    total_ = CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0));
    // A page or line size of 0, 0 asks for a default: a total of 1000 gives a page of 100 and a
    // line of 10.
    page_ = page.cx || page.cy ? CSize(page) : CSize(total_.cx / 10, total_.cy / 10);
    line_ = line.cx || line.cy ? CSize(line) : CSize(page_.cx / 10, page_.cy / 10);
    // A total of 50 gives a page of 5 and a line of 0; without this minimum of 1 the arrows would
    // not move the view.
    page_ = CSize(std::max<LONG>(page_.cx, 1), std::max<LONG>(page_.cy, 1));
    line_ = CSize(std::max<LONG>(line_.cx, 1), std::max<LONG>(line_.cy, 1));
    // Before the window exists the sizes are only stored; OnSize applies them later.
    if (m_hWnd) UpdateBars();
}

void CScrollView::UpdateBars() {
    // Showing or hiding a bar resizes the client area, which calls OnSize and so this method
    // again. The flag stops that loop.
    if (updating_ || !m_hWnd) return;
    updating_ = true;
    // Showing one bar narrows the room for the other: settle in two passes.
    for (int pass = 0; pass < 2; ++pass) {
        CRect client;
        GetClientRect(&client);
        const CPoint at = GetDeviceScrollPosition();
        for (int bar : {SB_HORZ, SB_VERT}) {
            const int size = bar == SB_HORZ ? total_.cx : total_.cy;
            const int view = bar == SB_HORZ ? client.Width() : client.Height();
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = 0;
            // The range includes its last value. With size 500 and view 200, nMax 499 and page 200
            // let the bar reach 300, the same limit as the clamp below.
            info.nMax = std::max(size - 1, 0);
            info.nPage = static_cast<UINT>(std::max(view, 0));
            info.nPos = std::clamp<int>(bar == SB_HORZ ? at.x : at.y, 0, std::max(size - view, 0));
            ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
        }
        // The contents follow a position the new size took back.
        const CPoint now = GetDeviceScrollPosition();
        // If a larger window pulls the position back from 300 to 250, the picture moves down by 50
        // to match.
        if (now != at) ScrollWindow(at.x - now.x, at.y - now.y);
    }
    updating_ = false;
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    UpdateBars();
}

// ---- position ----------------------------------------------------------------------------------------------
CPoint CScrollView::GetDeviceScrollPosition() const {
    return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

void CScrollView::OnPrepareDC(CDC* dc, void* printInfo) {
    const CPoint at = GetDeviceScrollPosition();
    // The negative origin puts the point at the scroll position in the window's top left corner,
    // so drawing code can use whole-document coordinates.
    dc->SetViewportOrg(-at.x, -at.y);
    CView::OnPrepareDC(dc, printInfo);
}

void CScrollView::ScrollToPosition(POINT position) {
    const CPoint at = GetDeviceScrollPosition();
    // The target becomes a distance from the current position, and OnScrollBy keeps it within the
    // limits.
    OnScrollBy(CSize(position.x - at.x, position.y - at.y), TRUE);
}

// ---- scrolling ------------------------------------------------------------------------------------------------
BOOL CScrollView::OnScrollBy(CSize by, BOOL doScroll) {
    CRect client;
    GetClientRect(&client);
    const CPoint at = GetDeviceScrollPosition();
    const CPoint to(std::clamp<int>(at.x + by.cx, 0, std::max<int>(total_.cx - client.Width(), 0)),
                    std::clamp<int>(at.y + by.cy, 0, std::max<int>(total_.cy - client.Height(), 0)));
    // FALSE means the view is already at its limit. With doScroll FALSE the method only tests
    // whether a move is possible.
    if (to == at) return FALSE;
    if (doScroll) {
        ::SetScrollPos(m_hWnd, SB_HORZ, to.x, TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, to.y, TRUE);
        // The positions are set before this point because painting reads them back in OnPrepareDC.
        // Contents move against the scroll direction, and UpdateWindow paints the uncovered strip
        // at once.
        ScrollWindow(at.x - to.x, at.y - to.y);
        UpdateWindow();
    }
    return TRUE;
}

BOOL CScrollView::OnScrollBar(int bar, UINT code) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_ALL also fetches nTrackPos, the full 32-bit thumb position; the one in the scroll
    // message has only 16 bits.
    info.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, bar, &info);
    const bool horz = bar == SB_HORZ;
    const int line = horz ? line_.cx : line_.cy;
    const int page = horz ? page_.cx : page_.cy;
    int to = info.nPos;
    switch (code) {
    case SB_LINEUP: to -= line; break;
    case SB_LINEDOWN: to += line; break;
    case SB_PAGEUP: to -= page; break;
    case SB_PAGEDOWN: to += page; break;
    case SB_TOP: to = 0; break;
    // This lies beyond the last reachable position; OnScrollBy cuts it back.
    case SB_BOTTOM: to = info.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = info.nTrackPos; break;
    default: return FALSE;
    }
    const int by = to - info.nPos;
    return OnScrollBy(horz ? CSize(by, 0) : CSize(0, by));
}

void CScrollView::OnHScroll(UINT code, UINT, CScrollBar* bar) {
    // A non-null bar is a separate scroll bar control, not the window's own, so the base class
    // handles it.
    if (bar) {
        CView::OnHScroll(code, 0, bar);
        return;
    }
    OnScrollBar(SB_HORZ, code);
}

void CScrollView::OnVScroll(UINT code, UINT, CScrollBar* bar) {
    if (bar) {
        CView::OnVScroll(code, 0, bar);
        return;
    }
    OnScrollBar(SB_VERT, code);
}

BOOL CScrollView::OnMouseWheel(UINT, short delta, CPoint) {
    // Three lines a notch, down for a negative delta.
    const int lines = -delta / 120 * 3;
    // Less than a full notch divides to 0 and does not scroll: 120 gives -3 lines, -240 gives 6,
    // and 60 gives none.
    if (lines == 0) return FALSE;
    return OnScrollBy(CSize(0, lines * line_.cy));
}
