// The 3-D edges and state drawing of the user-interface layer, in the system
// colours of the Windows defaults.
#include "platform/gdi/src/internal.h"

#include <cwchar>

namespace {

// The line is a filled rectangle, so x1 and y1 are exclusive and the DC's pen plays no part.
void Line(HDC hdc, int x0, int y0, int x1, int y1, int sysColor) {
    RECT r{x0, y0, x1, y1};
    FillRect(hdc, &r, GetSysColorBrush(sysColor));
}

// One 1-pixel ring (or the sides of it that `flags` asks for) in a top-left
// and a bottom-right colour.
void Ring(HDC hdc, const RECT& r, int topLeft, int bottomRight, UINT flags) {
    // The order decides the corners: bottom and right are drawn last, so with all four sides the
    // bottom-left and top-right pixels get the bottom-right colour.
    if (flags & BF_TOP) Line(hdc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_LEFT) Line(hdc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    if (flags & BF_BOTTOM) Line(hdc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_RIGHT) Line(hdc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
    if (!kdx::gdi::LookupDc(hdc) || !rc) return FALSE;
    // Works on a copy; the caller's rectangle changes only through BF_ADJUST at the end.
    RECT r = kdx::gdi::Coords(*rc);
    struct Border {
        UINT bit;
        int topLeft, bottomRight;
    };
    // Outer ring first, then the inner one inside it.
    const Border outer[] = {{BDR_RAISEDOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
                            {BDR_SUNKENOUTER, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}};
    const Border inner[] = {{BDR_RAISEDINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
                            {BDR_SUNKENINNER, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
    // A full raised edge on 0 to 20 draws the outer ring there and the inner one on 1 to 19,
    // leaving 2 to 18 for the middle.
    for (const Border* ring : {outer, inner}) {
        bool drawn = false;
        for (int i = 0; i < 2; ++i)
            if (edge & ring[i].bit) {
                Ring(hdc, r, ring[i].topLeft, ring[i].bottomRight, flags);
                drawn = true;
                // One style per ring: if both bits are set, the raised entry comes first and wins.
                break;
            }
        // A ring that was not asked for takes up no space.
        if (!drawn) continue;
        // Only sides that were drawn move inwards, so the middle still reaches the edge on the
        // others.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rc = r;
    return TRUE;
}

BOOL DrawStateW(HDC hdc, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy, UINT flags) {
    if (!kdx::gdi::LookupDc(hdc)) return FALSE;
    using kdx::gdi::Coord;
    x = Coord(x), y = Coord(y), cx = Coord(cx), cy = Coord(cy);
    // The low four bits select what to draw; the state flags lie above them.
    UINT kind = flags & 0x000F;
    if (kind == DST_ICON)  // callers disable text only; icons draw as they are
        return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
    if (kind != DST_TEXT && kind != DST_PREFIXTEXT) return FALSE;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    if (!text) return FALSE;
    // A length of 0 means that the text ends at its null character.
    int len = wdata ? static_cast<int>(wdata) : static_cast<int>(std::wcslen(text));
    UINT fmt = DT_SINGLELINE | DT_NOCLIP | (kind == DST_TEXT ? DT_NOPREFIX : 0);
    // A zero extent is measured from the text; one given by the caller is kept.
    if (cx == 0 || cy == 0) {
        RECT m{0, 0, 0, 0};
        DrawTextW(hdc, text, len, &m, fmt | DT_CALCRECT);
        if (cx == 0) cx = m.right;
        if (cy == 0) cy = m.bottom;
    }
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Disabled text looks engraved: a highlight copy one pixel down and to the right, then the
    // shadow copy over it. The reverse order would let the highlight cover the shadow.
    if (flags & DSS_DISABLED) {
        // This first call returns the caller's colour; the second returns the highlight, so its
        // answer is not kept.
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT r{x + 1, y + 1, x + 1 + cx, y + 1 + cy};
        DrawTextW(hdc, text, len, &r, fmt);
        SetTextColor(hdc, GetSysColor(COLOR_BTNSHADOW));
        r = {x, y, x + cx, y + cy};
        DrawTextW(hdc, text, len, &r, fmt);
        SetTextColor(hdc, old);
    } else {
        RECT r{x, y, x + cx, y + cy};
        DrawTextW(hdc, text, len, &r, fmt);
    }
    SetBkMode(hdc, oldMode);
    return TRUE;
}
