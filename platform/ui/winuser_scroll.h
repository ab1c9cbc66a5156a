#pragma once
// The system scroll bars of a window (WS_HSCROLL / WS_VSCROLL), drawn in its
// frame by the default window procedure once the window gives them a range:
// SetScrollInfo and friends keep the range, page and position; a press on a
// bar sends the window WM_HSCROLL / WM_VSCROLL with the SB_ codes
// (winuser_controls.h), the thumb SB_THUMBTRACK while dragged and
// SB_THUMBPOSITION when let go, then SB_ENDSCROLL. The window scrolls its own
// content and sets the new position.
//
// A window that never calls these functions keeps its frame as it was (the
// list box and the edit draw their own bars).
#include "platform/ui/winuser.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// The WH_MSGFILTER code of the loop a press on a scroll bar runs.
constexpr int MSGF_SCROLLBAR = 5;

constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;
constexpr UINT ESB_DISABLE_LEFT = 0x0001;
constexpr UINT ESB_DISABLE_RIGHT = 0x0002;
constexpr UINT ESB_DISABLE_UP = 0x0001;
constexpr UINT ESB_DISABLE_DOWN = 0x0002;

// The position is kept within nMin .. nMax - max(nPage - 1, 0). The bar shows
// while the range is larger than a page (always with SIF_DISABLENOSCROLL,
// then disabled when it is not); the answer is the new position. SB_CTL is
// not built (there is no "ScrollBar" control).
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the old position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
