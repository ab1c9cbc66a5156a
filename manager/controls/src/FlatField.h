#pragma once
// The flat look the client's two edit fields share: the frame colour of
// each state, the framed fill, and the hover tracking.
#include "platform/mfc/afxwin.h"

namespace kdx::manager {

constexpr COLORREF kFieldFrame = 0xC89B87;
constexpr COLORREF kFieldFrameHover = 0xD89D1F;
constexpr COLORREF kFieldFrameFocused = 0x000000;
constexpr COLORREF kFieldFillGrey = 0xDEDEDE;

inline COLORREF FieldFrameColour(bool focused, bool hover) {
    return focused ? kFieldFrameFocused : (hover ? kFieldFrameHover : kFieldFrame);
}

// Frames `rc` in `frame`; fills it with `fill` unless `fill` is CLR_INVALID.
inline void DrawFieldFrame(HDC dc, const RECT& rc, COLORREF frame, COLORREF fill) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, frame);
    HBRUSH brush = fill == CLR_INVALID ? nullptr : ::CreateSolidBrush(fill);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    if (brush) ::DeleteObject(brush);
    ::DeleteObject(pen);
}

// The first move over the field asks for the leave notification (hover
// time 10 ms) and marks the field hovered; true when that changed it.
inline bool TrackFieldHover(HWND hwnd, int& hover) {
    if (hover) return false;
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 10};
    ::TrackMouseEvent(&tme);
    hover = 1;
    ::InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

}  // namespace kdx::manager
