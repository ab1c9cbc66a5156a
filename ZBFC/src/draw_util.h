#pragma once
// Small painting helpers shared by the controls (private to the library).
#include "ZBFC/ZBDC.h"
#include "ZBFC/ZBPicture.h"

namespace zbfc {

enum class Direction { Up, Down, Left, Right };

// A chevron of `size` pixels across (two strokes with a one-pixel pen of
// `color`), centred on `box` and pointing in `direction`.
void DrawChevron(HDC dc, const ZBRect& box, int size, Direction direction, COLORREF color);

// The check box pictures (PNG 110 unchecked, 111 checked): loaded when
// shown, freed when hidden.
void SetCheckPictures(bool show, ZBPicture*& unchecked, ZBPicture*& checked);

// A frame of `width` pixels in `color` along the inside of `rc` (nothing for
// a width of 0 or less).
void DrawBorder(HDC dc, const ZBRect& rc, int width, COLORREF color);

// A client point of one window in another window's client coordinates.
inline POINT MapPoint(HWND from, HWND to, POINT p) {
    ClientToScreen(from, &p);
    ScreenToClient(to, &p);
    return p;
}

inline LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Half of n, rounded up to an even number.
inline int HalfEven(int n) {
    const int h = n / 2;
    return h + (h & 1);
}

// A paint request answered with nothing painted (the list and the tree while
// their redrawing is off): the area is validated all the same, so the
// request is not sent again and again.
void SkipPaint(HWND window);

// The window's client area painted into a memory bitmap and copied in one
// BitBlt when the scope ends (the controls' double buffering).
class BufferedPaint {
public:
    BufferedPaint(HWND window, HFONT font);
    ~BufferedPaint();
    HDC dc() const { return mem_->GetDC(); }
    ZBDC& out() { return *mem_; }
    const ZBRect& client() const { return client_; }

private:
    HWND window_;
    PAINTSTRUCT ps_;
    HDC screen_;
    ZBRect client_;
    ZBMemDC* mem_;
    HGDIOBJ oldFont_;
};

}  // namespace zbfc
