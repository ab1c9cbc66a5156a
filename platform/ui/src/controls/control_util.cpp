// Shared pieces of the standard controls (see control_util.h).
#include "platform/ui/src/controls/control_util.h"

#include <string>

#include "platform/ui/src/paint/paint_internal.h"

namespace kdx::ui::ctl {

// The parent's handler runs before this returns and may destroy the control, so callers that go on
// using it have to check.
void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMsg, bool* transparent) {
    const bool window = ctlColorMsg == WM_CTLCOLOREDIT || ctlColorMsg == WM_CTLCOLORLISTBOX;
    // The default colours go into the DC before the parent is asked, so whatever the parent sets
    // there stays. Edit and list boxes default to window colours, the rest to button colours.
    SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    HBRUSH b = nullptr;
    if (HWND parent = GetParent(control))
        b = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // A NULL_BRUSH answer asks for no background at all, which a caller cannot see from the fill,
    // as that brush paints nothing.
    if (transparent) *transparent = b && b == static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // No parent, or one that gives no brush, falls back to the system brush matching the default
    // background colour.
    if (!b) b = GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
    return b;
}

// True means the message is answered and `out` holds the result; false leaves `out` and `font`
// untouched. The font is stored, not copied, and stays the property of whoever set it.
bool CommonMessage(HWND h, UINT m, WPARAM w, LPARAM l, HFONT* font, LRESULT* out) {
    switch (m) {
    case WM_SETFONT:
        *font = reinterpret_cast<HFONT>(w);
        if (LOWORD(l)) InvalidateRect(h, nullptr, FALSE);
        *out = 0;
        return true;
    case WM_GETFONT: *out = reinterpret_cast<LRESULT>(*font); return true;
    case WM_SETTEXT:
        *out = DefWindowProcW(h, m, w, l);
        // The default procedure stores the text, but the control draws it, so it must be asked to
        // repaint.
        InvalidateRect(h, nullptr, FALSE);
        return true;
    case WM_ERASEBKGND: *out = 1; return true;
    default: return false;
    }
}

HFONT DefaultGuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
HFONT FontOr(HFONT set) { return set ? set : DefaultGuiFont(); }

BufferedPaint::BufferedPaint(HWND h) : h_(h) {
    paint_ = BeginPaint(h, &ps_);
    GetClientRect(h, &client_);
    // An empty client area gets no buffer; the destructor then just ends the painting.
    if (!paint_ || client_.right <= 0 || client_.bottom <= 0) return;
    mem_ = CreateCompatibleDC(paint_);
    bitmap_ = CreateCompatibleBitmap(paint_, client_.right, client_.bottom);
    // If either half fails, both are released and cleared, so a non-null mem_ means a complete
    // buffer.
    if (!mem_ || !bitmap_) {
        if (mem_) DeleteDC(mem_);
        if (bitmap_) DeleteObject(bitmap_);
        mem_ = nullptr;
        bitmap_ = nullptr;
        return;
    }
    oldBitmap_ = SelectObject(mem_, bitmap_);
    // Starts from what is on the screen, so that parts the control does not draw come back
    // unchanged when the buffer is copied.
    BitBlt(mem_, 0, 0, client_.right, client_.bottom, paint_, 0, 0, SRCCOPY);
}

BufferedPaint::~BufferedPaint() {
    if (mem_) {
        // The copy to the window happens here, so drawing has to be finished before the object
        // goes out of scope. The bitmap is then deselected before it is deleted.
        BitBlt(paint_, 0, 0, client_.right, client_.bottom, mem_, 0, 0, SRCCOPY);
        SelectObject(mem_, oldBitmap_);
        DeleteDC(mem_);
        DeleteObject(bitmap_);
    }
    if (paint_) EndPaint(h_, &ps_);
}

void FillColor(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Selects a pen and a brush of one colour until the scope ends; the DC has to outlive it.
SolidColorScope::SolidColorScope(HDC dc, COLORREF c)
    : dc_(dc),
      pen_(CreatePen(PS_SOLID, 1, c)),
      brush_(CreateSolidBrush(c)),
      oldPen_(SelectObject(dc, pen_)),
      oldBrush_(SelectObject(dc, brush_)) {}

SolidColorScope::~SolidColorScope() {
    // The old objects go back first, since a pen or brush should not be deleted while a DC still
    // holds it.
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
}

void DrawFocusRectangle(HDC dc, const RECT& r) {
    // Every other pixel, as the system's dotted focus frame.
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    // Right and bottom lie outside the rectangle, hence the - 1. For 0 to 10 the dots fall on 0,
    // 2, 4, 6 and 8. Pixels are set, not inverted, so drawing twice does not remove the frame.
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, c);
        SetPixel(dc, x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, c);
        SetPixel(dc, r.right - 1, y, c);
    }
}

void Edge(HDC dc, const RECT& r, int topLeft, int bottomRight) { TwoColourEdge(dc, r, topLeft, bottomRight); }

void DrawCheckBox(HDC dc, const RECT& box, int check, bool grey, bool enabled) {
    Edge(dc, box, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    RECT in = box;
    InflateRect(&in, -1, -1);
    Edge(dc, in, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    InflateRect(&in, -1, -1);
    // An indeterminate box goes on to draw the tick as well, in grey on the button face.
    FillRect(dc, &in, GetSysColorBrush(grey || check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
    if (check == BST_UNCHECKED) return;
    // The tick: a short stroke down-right, then a long one up-right, 3 pixels thick.
    const COLORREF c = GetSysColor(!enabled || check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    const int x = in.left + 1, y = in.top + 3;
    // Counted from x, y, the first pass sets (0,2), (1,3), (2,4) and then climbs from (3,3) to
    // (7,-1); the next two passes repeat it one pixel lower each.
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < 3; ++i) SetPixel(dc, x + i, y + 2 + i + t, c);
        for (int i = 0; i < 5; ++i) SetPixel(dc, x + 3 + i, y + 3 - i + t, c);
    }
}

void DrawLabel(HDC dc, const wchar_t* text, RECT r, UINT format, bool enabled) {
    SetBkMode(dc, TRANSPARENT);
    if (enabled) {
        DrawTextW(dc, text, -1, &r, format);
        return;
    }
    // Disabled text looks engraved: a light copy one pixel down and right, then the grey text over
    // it. Drawn the other way round, the light copy would cover the grey.
    const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    DrawTextW(dc, text, -1, &shifted, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text, -1, &r, format);
    SetTextColor(dc, old);
}

SIZE PictureSize(HANDLE image, bool icon) {
    if (icon) {
        // The system icon size stands when the icon cannot be read or has no colour bitmap, as
        // with a monochrome one.
        SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
        ICONINFO ii{};
        if (GetIconInfo(static_cast<HICON>(image), &ii)) {
            BITMAP bm{};
            if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm)) size = SIZE{bm.bmWidth, bm.bmHeight};
            // GetIconInfo makes new bitmaps for the caller, which would leak if they were not
            // deleted here.
            if (ii.hbmColor) DeleteObject(ii.hbmColor);
            if (ii.hbmMask) DeleteObject(ii.hbmMask);
        }
        return size;
    }
    BITMAP bm{};
    if (!GetObjectW(image, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void DrawPictureCentred(HDC dc, const RECT& r, HANDLE image, bool icon) {
    if (!image) return;
    const SIZE size = PictureSize(image, icon);
    // A picture 32 wide in a rectangle from 0 to 100 starts at 34; one 120 wide starts at -10 and
    // sticks out on both sides.
    const int x = (r.left + r.right - size.cx) / 2, y = (r.top + r.bottom - size.cy) / 2;
    if (icon) {
        DrawIconEx(dc, x, y, static_cast<HICON>(image), size.cx, size.cy, 0, nullptr, DI_NORMAL);
        return;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, image);
    BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    // Releases the caller's bitmap from the temporary DC, so it can be selected elsewhere again.
    SelectObject(mem, old);
    DeleteDC(mem);
}

std::wstring TextOf(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    // The reported length can be larger than the text, so the string is cut to the count really
    // copied.
    const int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

}  // namespace kdx::ui::ctl

BOOL DrawFrameControl(HDC dc, LPRECT rc, UINT type, UINT state) {
    // Handles check boxes and nothing else: the low byte of the state names the kind of button,
    // the higher bits its condition. Other requests draw nothing and answer FALSE.
    if (!dc || !rc || type != DFC_BUTTON || (state & 0xFF) != DFCS_BUTTONCHECK) return FALSE;
    // The box has a fixed size at the top left corner of the rectangle, however large that is.
    const RECT box{rc->left, rc->top, rc->left + kdx::ui::ctl::kCheckBoxSize, rc->top + kdx::ui::ctl::kCheckBoxSize};
    const bool inactive = (state & DFCS_INACTIVE) != 0;
    // A pressed box gets the grey background of an inactive one, but its tick keeps the normal
    // colour.
    kdx::ui::ctl::DrawCheckBox(dc, box, (state & DFCS_CHECKED) ? BST_CHECKED : BST_UNCHECKED,
                               inactive || (state & DFCS_PUSHED) != 0, !inactive);
    return TRUE;
}
