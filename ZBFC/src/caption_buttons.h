#pragma once
// The caption buttons of the main window and the dialog (private to the
// library): their look by state, and the window icon at its hot-spot size.
#include "ZBFC/ZBMainWindow.h"

namespace zbfc {

enum class CaptionButton { Close, Maximize, Minimize };

// Fills the button's rectangle and draws its glyph (a 1-px pen) for the
// state; `active` picks the normal glyph's colour, `zoomed` the restore glyph.
void DrawCaptionButton(HDC dc, const ZBRect& r, CaptionButton kind, Button_state state, bool active, bool zoomed);

// The state a caption painter shows: disabled when not allowed, pressed when
// the button is both hot and pressed, hot when hot.
inline Button_state CaptionState(int code, int hot, int pressed, bool allowed) {
    if (!allowed) return ZB_BUTTON_DISABLED;
    if (hot == code && pressed == code) return ZB_BUTTON_PRESSED;
    return hot == code ? ZB_BUTTON_HOT : ZB_BUTTON_NORMAL;
}

// The caption button under a point (in the rectangles' coordinates), the
// minimise and maximise buttons only where allowed: ZBMainWindow's codes.
int CaptionButtonAt(const ZBPoint& p, const RECT& close, const RECT& max, const RECT& min, bool maxAllowed,
                    bool minAllowed);

// Maximised and largest tracking size: the screen and a frame on each side;
// smallest: 400 x 300.
void CaptionWindowSizes(MINMAXINFO* mmi, int frameWidth, int frameHeight);

// The size an icon is drawn at in a caption: its hot spot (half its size).
SIZE IconDrawSize(HICON icon);

// Title colours of the caption.
constexpr COLORREF kCaptionText = 0x000000;
constexpr COLORREF kCaptionTextInactive = 0xACA3A0;
constexpr COLORREF kFrameActive = 0xEB8318;
constexpr COLORREF kFrameInactive = 0xC8C8C8;

}  // namespace zbfc
