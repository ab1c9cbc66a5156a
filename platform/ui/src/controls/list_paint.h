#pragma once
// Drawing shared by the list box, the drop list and the combo box: fonts,
// colours asked of the window that answers for the list, the drop arrow
// button and the vertical scroll bar. Buffered painting and the focus
// rectangle are the standard controls' (control_util.h).
//
// Sections: fonts and colours / parts
#include "platform/ui/winuser.h"

namespace kdx::ui::lists {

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
// A push button face with a downward triangle; pressed looks flat and the
// arrow moves by a pixel.
void DrawDropButton(HDC dc, const RECT& rc, bool pressed, bool enabled);

// The vertical scroll bar of a list: arrow buttons at both ends, the track
// between and a thumb sized to the visible share.
struct ScrollBarLayout {
    RECT bar{}, up{}, down{}, track{}, thumb{};
    int first = 0;  // the top row
    int range = 0;  // the largest top row
    int count = 0, visible = 0;
    enum Part { None, Up, Down, PageUp, PageDown, Thumb };
    Part HitTest(POINT pt) const;
    // The top row for the thumb's top edge at pixel `y`.
    int TopForThumbAt(int y) const;
};
ScrollBarLayout LayoutScrollBar(const RECT& bar, int top, int visibleRows, int count);
void DrawScrollBar(HDC dc, const ScrollBarLayout& sb, ScrollBarLayout::Part pressed, bool enabled);

}  // namespace kdx::ui::lists
