/*
 * Paints its one line of text itself on WM_PAINT and leaves other messages to CDialog; the local
 * font is deselected before it goes out of scope.
 */
#include "manager/devices/liveview/CVideoPaneContainer.h"

LRESULT CVideoPaneContainer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return CDialog::WindowProc(message, wParam, lParam);
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CFont font;
    font.CreatePointFont(200, L"Arial");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(L"Configuring...", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
    return 0;
}
