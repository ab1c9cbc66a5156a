/*
 * Draws the caption buttons, finds the one under a point, and supplies the size limits and icon
 * size a caption window needs. The functions keep no state between calls: the caller passes in the
 * rectangles, button states and permissions each time.
 */
#include "ZBFC/src/caption_buttons.h"

#include <algorithm>

namespace zbfc {

void DrawCaptionButton(HDC dc, const ZBRect& r, CaptionButton kind, Button_state state, bool active, bool zoomed) {
    const bool close = kind == CaptionButton::Close;
    COLORREF fill = 0xFFFFFF, pen = active ? kCaptionText : kCaptionTextInactive;
    switch (state) {
    case ZB_BUTTON_HOT:
        fill = close ? 0x2740D4 : 0xDE953A;
        pen = 0xFFFFFF;
        break;
    case ZB_BUTTON_PRESSED:
        fill = close ? 0x152AA6 : 0xC27C26;
        pen = 0xFFFFFF;
        break;
    case ZB_BUTTON_DISABLED: pen = 0xDEDEDE; break;
    default: break;
    }
    ZBDC(dc).FillSolidRect(r, fill);
    HPEN glyph = CreatePen(PS_SOLID, 1, pen);
    HGDIOBJ oldPen = SelectObject(dc, glyph);
    // The hollow brush makes Rectangle draw outlines only, so the fill stays visible.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int l = r.left, t = r.top, w = r.Width(), h = r.Height();
    if (close) {
        // For a button of 46 x 30, s is 15. LineTo leaves out its end point, so both strokes cover
        // columns 1 to 14 and the cross is symmetric.
        const int s = std::min(h / 2, (w - 2) / 2);
        const int x0 = l + (w - s) / 2, y0 = t + (h - s) / 2;
        MoveToEx(dc, x0 + 1, y0 + 1, nullptr);
        LineTo(dc, x0 + s, y0 + s);
        MoveToEx(dc, x0 + 1, y0 + s - 1, nullptr);
        LineTo(dc, x0 + s, y0);
    } else {
        const int s = std::min((2 * w - 4) / 4, 2 * h / 4);
        if (kind == CaptionButton::Maximize) {
            // With s = 15 the box is 15 wide and 12 high, moved down by 1 to look centred.
            const int x0 = l + (w - s) / 2, y0 = t + (h - s) / 2 + s / 8, b = y0 + s - s / 4;
            if (zoomed) {
                Rectangle(dc, x0 + 1, y0 - 1, x0 + s + 1, b - 1);
                Rectangle(dc, x0 - 2, y0 + 2, x0 + s - 2, b + 2);
            } else {
                Rectangle(dc, x0, y0, x0 + s, b);
            }
        } else {
            MoveToEx(dc, l + (w - s) / 2, t + h / 2, nullptr);
            LineTo(dc, r.right - (w - s) / 2, t + h / 2);
        }
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(glyph);
}

int CaptionButtonAt(const ZBPoint& p, const RECT& close, const RECT& max, const RECT& min, bool maxAllowed,
                    bool minAllowed) {
    // The first match wins; a point on a button that is not allowed falls through to the later
    // tests.
    if (minAllowed && ZBRect(min).PtInRect(p)) return ZBMainWindow::kMinimize;
    if (maxAllowed && ZBRect(max).PtInRect(p)) return ZBMainWindow::kMaximize;
    if (ZBRect(close).PtInRect(p)) return ZBMainWindow::kClose;
    return ZBMainWindow::kNone;
}

void CaptionWindowSizes(MINMAXINFO* mmi, int frameWidth, int frameHeight) {
    if (!mmi) return;
    // A 1920 x 1080 screen with frames of 8 gives 1936 x 1096.
    const POINT largest{GetSystemMetrics(SM_CXSCREEN) + 2 * frameWidth,
                        GetSystemMetrics(SM_CYSCREEN) + 2 * frameHeight};
    mmi->ptMaxSize = largest;
    mmi->ptMaxTrackSize = largest;
    mmi->ptMinTrackSize = POINT{400, 300};
}

SIZE IconDrawSize(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return SIZE{0, 0};
    // GetIconInfo creates both bitmaps for the caller, who must delete them. The hot spot of a 32
    // x 32 icon gives 16 x 16.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return SIZE{static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
}

}  // namespace zbfc
