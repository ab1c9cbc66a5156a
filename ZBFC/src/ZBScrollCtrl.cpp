/*
 * Implements a scroll control whose thumb is a child window. The position is a whole number from 0
 * to maxPos, drawn at the track start plus step * pos pixels, and the thumb takes the length that
 * maxPos * step leaves free. A press on the thumb is forwarded to the control, which captures the
 * mouse, runs the drag and sends the release back to the thumb. Changes of position reach the
 * parent as WM_VSCROLL or WM_HSCROLL through Notify. The layout must be current before thumbRect
 * is used for hit testing.
 */
#include "ZBFC/ZBScrollCtrl.h"

#include <algorithm>

#include "ZBFC/src/draw_util.h"
#include "platform/ui/winuser_controls.h"

namespace {
constexpr COLORREF kArrow = 0x998986;
constexpr COLORREF kThumbPressed = 0x6A6A6A;
constexpr COLORREF kThumbHover = 0x888888;
constexpr COLORREF kThumbNormal = 0xE7DFDE;
constexpr COLORREF kWhite = 0xFFFFFF;

int XOf(LPARAM l) { return GET_X_LPARAM(l); }
int YOf(LPARAM l) { return GET_Y_LPARAM(l); }
// Right and bottom edges lie outside, so a point on a shared edge belongs to one rectangle only.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

// ---- the thumb -------------------------------------------------------------------------------------
ZBScrollBar::ZBScrollBar() : hover(0), pressed(0), orientation(1) {
    redraw_ = 1;
    borderWidth_ = 0;
}

LRESULT ZBScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
        if (!hover) {
            TrackLeave(10);
            hover = 1;
            Invalidate(FALSE);
        }
        return 1;
    case WM_LBUTTONDOWN: {
        pressed = 1;
        // Hover is cleared so that the first move after the release sets it again and restarts the
        // leave tracking.
        hover = 0;
        Invalidate(FALSE);
        // The press starts a drag in the control (in its coordinates).
        HWND owner = GetParent(window_);
        const POINT p = zbfc::MapPoint(window_, owner, POINT{XOf(lParam), YOf(lParam)});
        ::SendMessageW(owner, WM_LBUTTONDOWN, wParam, zbfc::PointParam(p));
        return 1;
    }
    case WM_LBUTTONUP:
        // During a drag the control holds the capture, so this message comes from its OnLButtonUp.
        pressed = 0;
        Invalidate(FALSE);
        return 1;
    case WM_MOUSELEAVE:
        hover = 0;
        Invalidate(FALSE);
        return 1;
    default: return 0;
    }
}

LRESULT ZBScrollBar::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    const ZBRect& rc = paint.client();
    paint.out().FillSolidRect(rc, kWhite);
    ZBRect bar = rc;
    // The bar is narrowed across the scroll direction, which leaves white margins along its long
    // sides. A nonzero orientation means vertical.
    if (orientation)
        bar.DeflateRect(2, 0);
    else
        bar.DeflateRect(0, 2);
    paint.out().FillSolidRect(bar, pressed ? kThumbPressed : (hover ? kThumbHover : kThumbNormal));
    return 1;
}

// ---- the control ------------------------------------------------------------------------------------
ZBScrollCtrl::ZBScrollCtrl()
    : thumb(nullptr),
      maxPos(0),
      pos(0),
      thumbHeight(0),
      thumbWidth(0),
      step(5),
      dragging(0),
      track{},
      dragStartX(0),
      dragStartY(0),
      dragStartPos(0),
      thumbRect{},
      orientation(1),
      minThumb(10),
      pressedArrow(-1) {
    redraw_ = 1;
    borderWidth_ = 0;
}

ZBScrollCtrl::~ZBScrollCtrl() {
    delete thumb;  // still here when the object goes before its window
    thumb = nullptr;
}

LRESULT ZBScrollCtrl::WindowProc(UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        thumb = new ZBScrollBar;
        // The thumb copies orientation at this point only, so it has to be set before the
        // control's window is created. The thumb starts with no size and gets one from Layout.
        thumb->orientation = orientation;
        thumb->Create(0, L"ZBScrollBar", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_, nullptr, nullptr, nullptr);
        return 0;
    case WM_SIZE: Layout(); return 1;
    case WM_PAINT: return OnPaint();
    case WM_ERASEBKGND:
    case WM_SETCURSOR: return 1;
    // Child windows are already destroyed when this message arrives, so only the thumb object is
    // left to delete. Clearing the pointer keeps the destructor from deleting it twice.
    case WM_NCDESTROY:
        delete thumb;
        thumb = nullptr;
        return 0;
    case WM_MOUSEMOVE: return OnMouseMove(XOf(lParam), YOf(lParam));
    case WM_LBUTTONDOWN: return OnLButtonDown(XOf(lParam), YOf(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(XOf(lParam), YOf(lParam));
    case WM_MOUSELEAVE:
        tracking_ = 0;
        Invalidate(FALSE);
        return 1;
    default: return 0;
    }
}

// The arrows are squares as wide as the control, and the track is what lies between them. A
// vertical control of 20 by 240 gets arrows at 0 to 20 and 220 to 240 and a track of 200.
void ZBScrollCtrl::ComputeArrows() {
    ZBRect rc;
    GetClientRect(rc);
    const int w = rc.Width(), h = rc.Height();
    if (orientation) {
        upArrow = ZBRect(0, 0, w, w);
        downArrow = ZBRect(0, h - w, w, h);
        track = RECT{0, w, w, h - w};
    } else {
        leftArrow = ZBRect(0, 0, h, h);
        rightArrow = ZBRect(w - h, 0, w, h);
        track = RECT{h, 0, w - h, h};
    }
}

// Returns the pixels left for movement when the thumb has its smallest size: 200 - 10 = 190 for a
// track of 200.
int ZBScrollCtrl::GetTrackLength() {
    ComputeArrows();
    const int length = orientation ? track.bottom - track.top : track.right - track.left;
    return length - minThumb;
}

// Lowers the step until at least 10 pixels remain for the thumb, or the step is 1, and returns the
// thumb length. A track of 200 with maximum 50 and step 5 goes to 4, as 250 is above 190, then to
// 3, as 200 still is; the thumb gets 200 - 150 = 50. A lowered step is not raised again for a
// longer track.
int ZBScrollCtrl::FitThumb(int trackLength, int maximum, int* stepInOut) {
    if (*stepInOut <= 0) {
        *stepInOut = 5;
        return 0;
    }
    while (*stepInOut > 1 && trackLength - 10 < maximum * *stepInOut) --*stepInOut;
    return trackLength - maximum * *stepInOut;
}

// Scales the count down to a number of positions that fit the track and writes it back. For 1000
// with 190 usable pixels, k becomes 6 and d 166, so the caller must treat one position as several
// units. It returns 0 when the range is accepted or there is nothing to do, and -1 when the track
// is too short. The thumb is not laid out again here.
int ZBScrollCtrl::SetRange(int* count) {
    if (!count || *count == 0) return 0;
    const int usable = GetTrackLength();
    if (usable < 1) return -1;
    int k = 1;
    while (*count / k > usable) ++k;
    const int d = *count / k;
    // A remainder above 5 refuses the range, with maxPos and the count untouched, and is returned:
    // 1519 gives d = 189, and 1519 % 189 = 7.
    if (d > 0 && *count % d > 5) return *count % d;
    maxPos = d;
    *count = d;
    if (thumb) ShowWindow(thumb->GetHwnd(), d >= 1 ? SW_SHOW : SW_HIDE);
    return 0;
}

// Updates the thumb along the scroll direction only; its extent across comes from Layout, which
// must have run before.
void ZBScrollCtrl::MoveThumb() {
    if (orientation) {
        thumbRect.top = track.top + step * pos;
        thumbRect.bottom = thumbRect.top + thumbHeight;
    } else {
        thumbRect.left = track.left + step * pos;
        thumbRect.right = thumbRect.left + thumbWidth;
    }
    if (thumb)
        ::MoveWindow(thumb->GetHwnd(), thumbRect.left, thumbRect.top, thumbRect.right - thumbRect.left,
                     thumbRect.bottom - thumbRect.top, TRUE);
    ::InvalidateRect(window_, &track, FALSE);
}

int ZBScrollCtrl::Layout() {
    ComputeArrows();
    ZBRect rc;
    GetClientRect(rc);
    if (orientation) {
        const int length = FitThumb(track.bottom - track.top, maxPos, &step);
        thumbHeight = length;
        thumbRect = RECT{0, track.top + step * pos, rc.Width(), track.top + step * pos + length};
        // The thumb overshoots when pos is above maxPos, as after a smaller range. With step 3,
        // pos 60 and maxPos 50 it overshoots by 30; a drag of -30 from the current position gives
        // 60 - 10 = 50. That path also moves the thumb and tells the parent.
        if (thumbRect.bottom > track.bottom) {
            dragStartPos = pos;
            DragThumbV(track.bottom - thumbRect.bottom, TRUE);
            return 1;
        }
    } else {
        const int length = FitThumb(track.right - track.left, maxPos, &step);
        thumbWidth = length;
        thumbRect = RECT{track.left + step * pos, 0, track.left + step * pos + length, rc.Height()};
        if (thumbRect.right > track.right) {
            dragStartPos = pos;
            DragThumbH(track.right - thumbRect.right);
            return 1;
        }
    }
    MoveThumb();
    return 1;
}

void ZBScrollCtrl::Notify(int code) {
    // Only 16 bits of the position fit in the message. The last parameter is the address of this
    // object, not a window handle as with system scroll bars, so the parent must cast it
    // accordingly.
    const WPARAM w = (static_cast<WPARAM>(static_cast<WORD>(pos)) << 16) | static_cast<WORD>(code);
    ::SendMessageW(GetParent(window_), orientation ? WM_VSCROLL : WM_HSCROLL, w, reinterpret_cast<LPARAM>(this));
}

// The delta counts from the start of the drag, not from the last move, so rounding does not add
// up. With step 3 and a start at 10, a move of 8 pixels gives 12. Nothing is sent while the
// position stays the same.
void ZBScrollCtrl::DragThumbV(int delta, BOOL fromLayout) {
    int target = (step ? delta / step : 0) + dragStartPos;
    target = delta <= 0 ? std::max(target, 0) : std::min(target, maxPos);
    if (target == pos) return;
    pos = target;
    MoveThumb();
    Notify(fromLayout ? SB_PAGEDOWN : SB_THUMBTRACK);
}

void ZBScrollCtrl::DragThumbH(int delta) {
    int target = (step ? delta / step : 0) + dragStartPos;
    target = delta <= 0 ? std::max(target, 0) : std::min(target, maxPos);
    if (target == pos) return;
    pos = target;
    MoveThumb();
    Notify(SB_THUMBTRACK);
}

LRESULT ZBScrollCtrl::OnMouseMove(int x, int y) {
    if (!tracking_) {
        TrackLeave(100);
        tracking_ = 1;
        Invalidate(FALSE);
    }
    if (dragging) {
        if (orientation)
            DragThumbV(y - dragStartY, FALSE);
        else
            DragThumbH(x - dragStartX);
    }
    return 1;
}

LRESULT ZBScrollCtrl::OnLButtonDown(int x, int y) {
    // With the capture, moves and the release still arrive when the pointer leaves the control
    // during a drag.
    SetCapture();
    if (Inside(thumbRect, x, y)) {
        dragging = 1;
        dragStartPos = pos;
        dragStartX = x;
        dragStartY = y;
        // A press forwarded by the thumb has already set its flag; this covers a press that
        // reaches the control directly.
        if (thumb && !thumb->pressed) {
            thumb->pressed = 1;
            thumb->Invalidate(FALSE);
        }
        return 1;
    }
    const bool vertical = orientation != 0;
    // SetRange may have changed maxPos since the last layout, so step and length are worked out
    // again before a position is derived from them.
    const int length = FitThumb(vertical ? track.bottom - track.top : track.right - track.left, maxPos, &step);
    if (vertical)
        thumbHeight = length;
    else
        thumbWidth = length;
    const int p = vertical ? y : x;
    const int trackStart = vertical ? track.top : track.left;
    const int thumbStart = vertical ? thumbRect.top : thumbRect.left;
    const int thumbEnd = vertical ? thumbRect.bottom : thumbRect.right;
    const ZBRect& first = vertical ? upArrow : leftArrow;
    const ZBRect& second = vertical ? downArrow : rightArrow;
    int code;
    if (first.PtInRect(x, y)) {
        // The numbers 0 to 3 stand for up, down, left and right and must match the index values in
        // OnPaint.
        pressedArrow = vertical ? 0 : 2;
        pos = std::max(pos - 1, 0);
        code = SB_LINEUP;
    } else if (second.PtInRect(x, y)) {
        pressedArrow = vertical ? 1 : 3;
        pos = std::min(pos + 1, maxPos);
        code = SB_LINEDOWN;
    } else if (p < thumbStart) {
        // Before the thumb, its start jumps to the pointer. With the track at 20 and step 3, a
        // press at 50 gives position 10, which is pixel 50 again.
        pos = std::max(step ? (p - trackStart) / step : 0, 0);
        code = SB_PAGEUP;
    } else if (p >= thumbEnd) {
        // Behind the thumb, its end jumps to the pointer. With the track at 20, step 3 and length
        // 50, a press at 150 gives (150 - 50 - 20) / 3 = 26, so the thumb spans 98 to 148.
        pos = std::min(step ? (p - length - trackStart) / step : 0, maxPos);
        code = SB_PAGEDOWN;
    } else {
        return 1;
    }
    MoveThumb();
    if (pressedArrow >= 0) ::InvalidateRect(window_, pressedArrow == 0 || pressedArrow == 2 ? first : second, FALSE);
    // Sent even when the position was already at its limit, unlike during a drag.
    Notify(code);
    return 1;
}

LRESULT ZBScrollCtrl::OnLButtonUp(int x, int y) {
    ReleaseCapture();
    if (dragging) {
        dragging = 0;
        if (thumb) {
            // The capture kept the release from the thumb, so it is passed on in the thumb's
            // coordinates to end its pressed look.
            const POINT p = zbfc::MapPoint(window_, thumb->GetHwnd(), POINT{x, y});
            ::SendMessageW(thumb->GetHwnd(), WM_LBUTTONUP, 0, zbfc::PointParam(p));
        }
        Notify(SB_THUMBPOSITION);
    }
    if (pressedArrow >= 0) {
        pressedArrow = -1;
        Invalidate(FALSE);
    }
    return 1;
}

LRESULT ZBScrollCtrl::OnPaint() {
    zbfc::BufferedPaint paint(window_, *font_);
    HDC dc = paint.dc();
    paint.out().FillSolidRect(paint.client(), kWhite);
    struct Arrow {
        const ZBRect* box;
        zbfc::Direction dir;
        int index, dx, dy;
    };
    const Arrow arrows[2][2] = {
        {{&leftArrow, zbfc::Direction::Left, 2, -1, 0}, {&rightArrow, zbfc::Direction::Right, 3, 1, 0}},
        {{&upArrow, zbfc::Direction::Up, 0, 0, -1}, {&downArrow, zbfc::Direction::Down, 1, 0, 1}}};
    // Only the pair for the current orientation is drawn, since ComputeArrows fills no other. The
    // pressed arrow shifts one pixel in its own direction; the thumb paints itself in its child
    // window.
    for (const Arrow& a : arrows[orientation ? 1 : 0]) {
        ZBRect box = *a.box;
        if (pressedArrow == a.index) box.OffsetRect(a.dx, a.dy);
        zbfc::DrawChevron(dc, box, zbfc::HalfEven(std::min(box.Width(), box.Height())), a.dir, kArrow);
    }
    return 1;
}
