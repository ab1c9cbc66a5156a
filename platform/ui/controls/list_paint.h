#pragma once
// Drawing shared by the list box, the drop list and the combo box: painting
// through an off-screen bitmap, colours asked of the parent, the classic
// focus rectangle, the drop arrow button and the vertical scroll bar.
//
// Sections: buffered painting / fonts and colours / parts
#include "platform/ui/winuser.h"

namespace kdx::ui::lists {

// ---- buffered painting ------------------------------------------------------------
// BeginPaint, then a memory DC of the client size that is copied to the
// window when the object goes; dc() is where to draw.
class BufferedPaint {
public:
    explicit BufferedPaint(HWND hwnd);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;
    HDC dc() const { return mem_ ? mem_ : ps_.hdc; }
    const RECT& client() const { return client_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    RECT client_{};
    HDC mem_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

// ---- fonts and colours --------------------------------------------------------------
// The parent's font (a dialog's), else the GUI font.
HFONT DefaultFont(HWND parent);
// The cell height of a font (a list's default item height).
int FontHeight(HFONT font);
// Sends a WM_CTLCOLOR* message to `target` about `control`; when the answer
// is no brush, sets the text colour `textColor` and answers the system
// brush `background`. The DC's background mode is transparent afterwards.
HBRUSH AskColors(HWND target, UINT msg, HDC dc, HWND control, int background, int textColor);

// ---- parts ------------------------------------------------------------------------------
// The classic dotted focus rectangle, in `color`.
void DrawFocusRectangle(HDC dc, const RECT& rc, COLORREF color);
// A push button face with a downward triangle; pressed looks flat and the
// arrow moves by a pixel.
void DrawDropButton(HDC dc, const RECT& rc, bool pressed, bool enabled);

// The vertical scroll bar of a list: arrow buttons at both ends, the track
// between and a thumb sized to the visible share.
struct ScrollBarLayout {
    RECT bar{}, up{}, down{}, track{}, thumb{};
    int first = 0;   // the top row
    int range = 0;   // the largest top row
    enum Part { None, Up, Down, PageUp, PageDown, Thumb };
    Part HitTest(POINT pt) const;
    // The top row for the thumb's top edge at pixel `y`.
    int TopForThumbAt(int y) const;
};
ScrollBarLayout LayoutScrollBar(const RECT& bar, int top, int visibleRows, int count);
void DrawScrollBar(HDC dc, const ScrollBarLayout& sb, ScrollBarLayout::Part pressed, bool enabled);

} // namespace kdx::ui::lists
