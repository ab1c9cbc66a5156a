/*
 * Keeps one pane centred as the container is resized and paints the background and title around
 * it. WM_SIZE stores the pane's position in m_paneX and m_paneY, and Paint reads them to place the
 * title.
 */
#include "manager/controls/AlignCenterContainer.h"

#include "ZBFC/ZBCaptionCtrl.h"

IMPLEMENT_DYNAMIC(CAlignCenterContainer, CDialogEx)

void CAlignCenterContainer::PlacePane(int width) {
    if (!m_pane || !m_pane->GetSafeHwnd()) return;
    CRect client, window;
    m_pane->GetClientRect(&client);
    m_pane->GetWindowRect(&window);
    m_paneSize = client.Size();
    // A pane 400 wide in a container 1000 wide starts at 300; a pane wider than the container gets
    // a negative position and is cut at both sides.
    m_paneX = (width - client.Width()) / 2;
    m_paneY = kPaneTop;
    m_pane->MoveWindow(m_paneX, m_paneY, window.Width(), window.Height());
    // The pane's template may leave it hidden; the container is its page and shows it.
    if (!(m_pane->GetStyle() & WS_VISIBLE)) m_pane->ShowWindow(SW_SHOW);
}

void CAlignCenterContainer::Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    if (m_showTitle && m_pane && m_pane->GetSafeHwnd()) {
        const CString title = m_pane->GetWindowText();
        ZBCaptionCtrl::Draw(mem.m_hDC, m_paneX + 10, m_paneY - 30, m_paneX + 200, m_paneY, title, kTitleColor);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap must be deselected before its destructor runs, as GDI does not delete a selected
    // one.
    mem.SelectObject(old);
}

LRESULT CAlignCenterContainer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        const LRESULT r = CDialogEx::WindowProc(message, wParam, lParam);
        PlacePane(LOWORD(lParam));
        return r;
    }
    // Paint covers the whole client area, so skipping the erase avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    default: return CDialogEx::WindowProc(message, wParam, lParam);
    }
}
