/*
 * Draws a heading with a coloured bar under it and returns the bar's rectangle through rect, so a
 * caller can place what follows beneath it.
 */
#include "ZBFC/ZBCaptionCtrl.h"

#include "ZBFC/ZBDC.h"

void ZBCaptionCtrl::Draw(HDC dc, ZBRect& rect, const wchar_t* text, COLORREF color) {
    if (!text) text = L"";
    ZBDC out(dc);
    ZBFont font(17, 0, FW_HEAVY, L"Terminal");
    HGDIOBJ old = out.SelectObject(&font);
    const ZBSize size = out.GetTextExtent(text, -1);
    ZBRect textRect = rect;
    out.DrawTextW(text, -1, &textRect, DT_SINGLELINE);

    ZBRect bar;
    bar.left = rect.left;
    bar.top = rect.top + size.cy + 5;
    bar.bottom = bar.top + 3;
    // At least 150 wide: text of 130 gives 150, text of 131 gives 181.
    bar.right = bar.left + (size.cx + 20 > 150 ? size.cx + 50 : 150);
    out.FillSolidRect(bar, color);
    rect = bar;

    out.SelectObject(old);
    font.DeleteObject();
}

void ZBCaptionCtrl::Draw(HDC dc, int left, int top, int right, int bottom, const wchar_t* text, COLORREF color) {
    ZBRect rect(left, top, right, bottom);
    Draw(dc, rect, text, color);
}
