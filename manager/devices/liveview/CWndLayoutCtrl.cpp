/*
 * Draws a row of ten cells and keeps the chosen one as an index into liveview::kWindowCounts.
 * WM_SIZE recomputes the cell rectangles, which painting and hit testing both read, so they must
 * be calculated before either is useful. A click changes only the index and repaints; the owner
 * asks for the result through GetWindowCount.
 */
#include "manager/devices/liveview/CWndLayoutCtrl.h"

#include <string>

#include "manager/devices/liveview/LiveLayout.h"

void CWndLayoutCtrl::CalcItemRects() {
    CRect client;
    GetClientRect(&client);
    // Integer division leaves any remainder unused at the right. A client 302 wide gives w = 30,
    // so the cells span 1 to 30, 31 to 60 and so on, one pixel apart.
    const int w = (client.Width() - 2) / 10;
    for (int i = 0; i < 10; ++i) m_items[i] = CRect(i * w + 1, client.top + 1, (i + 1) * w, client.bottom - 1);
}

int CWndLayoutCtrl::GetWindowCount() const {
    return m_selected >= 0 && m_selected < 10 ? liveview::kWindowCounts[m_selected] : 4;
}

void CWndLayoutCtrl::SetWindowCount(int count) {
    for (int i = 0; i < 10; ++i)
        if (liveview::kWindowCounts[i] == count) m_selected = i;
}

void CWndLayoutCtrl::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CFont font;
    font.CreatePointFont(100, L"Arial");
    CFont* oldFont = dc.SelectObject(&font);
    CPen border(PS_SOLID, 1, kBorder);
    CPen* oldPen = dc.SelectObject(&border);
    dc.Rectangle(&client);
    CBrush fill(kCellFill);
    CPen frame(PS_SOLID, 1, kCellFrame);
    CBrush* oldBrush = dc.SelectObject(&fill);
    // The returned pen is ignored because oldPen already holds the original, which is restored
    // before the local pens are destroyed.
    dc.SelectObject(&frame);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < 10; ++i) {
        CRect cell = m_items[i];
        if (i > m_selected)
            dc.FillSolidRect(&cell, ::GetSysColor(COLOR_BTNFACE));
        else
            dc.Rectangle(&cell);
        const std::wstring text = std::to_wstring(liveview::kWindowCounts[i]);
        dc.DrawText(text.c_str(), static_cast<int>(text.size()), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

LRESULT CWndLayoutCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_SIZE: {
        const LRESULT r = CStatic::WindowProc(message, wParam, lParam);
        CalcItemRects();
        return r;
    }
    case WM_LBUTTONDOWN: {
        const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A click between cells matches none and leaves the selection as it was.
        for (int i = 0; i < 10; ++i)
            if (m_items[i].PtInRect(pt)) {
                m_selected = i;
                break;
            }
        Invalidate();
        return 0;
    }
    default: return CStatic::WindowProc(message, wParam, lParam);
    }
}
