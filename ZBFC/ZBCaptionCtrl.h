#pragma once
// A one-line caption with a coloured bar under it (the client's embedded
// dialogs). The bar is 3 pixels high, 5 below the text, and 150 wide, or the
// text width + 50 when the text is wider than 130.
#include "ZBFC/ZBTypes.h"
#include "platform/gdi/wingdi.h"

class ZBCaptionCtrl {
public:
    // On return `rect` holds the bar.
    static void Draw(HDC dc, ZBRect& rect, const wchar_t* text, COLORREF color);
    static void Draw(HDC dc, int left, int top, int right, int bottom, const wchar_t* text, COLORREF color);
};
