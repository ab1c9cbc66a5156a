#pragma once
// One scroll bar's geometry and classic look, shared by the system scroll
// bars of a window's frame (scroll_bars.cpp) and the bars the list controls
// draw themselves (list_paint.cpp).
#include "platform/ui/winuser.h"

namespace kdx::ui::scroll {

enum class Part { None, LineUp, LineDown, PageUp, PageDown, Thumb };

// `LineUp` is left for a horizontal bar, `LineDown` right.
struct Geometry {
    bool vertical = true;
    RECT bar{}, lineUp{}, lineDown{}, track{}, thumb{};
    int min = 0, maxPos = 0;  // positions the thumb can stand for
    bool thumbShown = false;
    Part HitTest(POINT pt) const;
    // The position for the thumb's leading edge at pixel `at` (y or x).
    int PosForThumbAt(int at) const;
};

// The range min..max with `page` units visible and the position `pos`
// (kept within min..max - page + 1). A thumb shows when the range is larger
// than a page and the track leaves it at least 8 pixels.
Geometry Layout(const RECT& bar, bool vertical, int min, int max, int page, int pos);

// Arrow buttons, the track and the thumb; `pressed` is drawn pushed in.
// Disabled arrows and a bar without a thumb are drawn greyed; with both
// arrows disabled the thumb is left out.
void Draw(HDC dc, const Geometry& g, Part pressed, bool lineUpEnabled, bool lineDownEnabled);

// A raised push-button face (pressed: flat with a shadow frame) and a small
// filled triangle pointing up, down, left or right, as the drop buttons use.
enum class Arrow { Up, Down, Left, Right };
void ButtonFace(HDC dc, const RECT& rc, bool pressed);
void Triangle(HDC dc, const RECT& rc, Arrow direction, int shift, bool enabled);

}  // namespace kdx::ui::scroll
