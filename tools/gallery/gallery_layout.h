#pragma once
// Where the gallery puts its text line, and how the line is drawn: shared by
// the gallery and the probe that checks its screenshot.
#include <string>

#include "platform/gdi/wingdi.h"

namespace gallery {

// The main window: overlapped, at a fixed place (no window manager under Xvfb).
constexpr int kWindowX = 40, kWindowY = 40, kWindowW = 660, kWindowH = 440;
// The text line, in the main window's client coordinates, with a 1-pixel border.
constexpr int kEditX = 20, kEditY = 360, kEditW = 420, kEditH = 30;
// Its client area on the screen: the frame is 4 pixels, the caption 23.
constexpr int kEditScreenX = kWindowX + 4 + kEditX + 1, kEditScreenY = kWindowY + 4 + 23 + kEditY + 1;
constexpr int kEditClientW = kEditW - 2, kEditClientH = kEditH - 2;
constexpr int kTextLeft = 4;

inline HFONT LineFont() {
    static HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
    return f;
}

// Draws the line's client area: white, the text at the left, vertically centred.
// Returns the x of the text's end (where the caret goes).
inline int DrawLine(HDC dc, const std::wstring& text) {
    const RECT all{0, 0, kEditClientW, kEditClientH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(dc, LineFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    TextOutW(dc, kTextLeft, (kEditClientH - tm.tmHeight) / 2, text.c_str(), static_cast<int>(text.size()));
    SIZE ext{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
    SelectObject(dc, old);
    return kTextLeft + ext.cx;
}

}  // namespace gallery
