/*
 * Lets the user resize a window by dragging the border strip of its client area. StartResize picks
 * the zone under the pointer and records the pointer and window rectangle, Resize follows the
 * moves, and EndResize finishes. Each move is computed from the recorded press state, not from the
 * previous move, so skipped moves leave no error behind. Between drags Resize only updates the
 * cursor.
 */
#include "ZBFC/ZBSizeBox.h"

#include "ZBFC/ZBWindow.h"

namespace {
// Drags of the left or top edge stop where the pointer passes this screen
// coordinate (the corners that move the opposite edge too do not).
constexpr int kEdgeDragLimit = 1024;
}  // namespace

ZBSizeBox::ZBSizeBox()
    : pressPoint_{0, 0},
      zone_(kNone),
      resizing_(0),
      gripWidth_(8),
      pressRect_{0, 0, 0, 0},
      minWidth_(400),
      minHeight_(300),
      maxWidth_(GetSystemMetrics(SM_CXSCREEN)),
      maxHeight_(GetSystemMetrics(SM_CYSCREEN)),
      cursor_(nullptr) {}

// Right is tested before left and bottom before top, so those win where a window is too small to
// keep the strips apart. With a grip of 8 and a client width of 100, x below 8 is left and x above
// 92 is right.
int ZBSizeBox::ZoneAt(const ZBRect& client, const ZBPoint& p, HCURSOR* cursor) const {
    const int g = gripWidth_;
    const bool left = p.x<client.left + g, right = p.x> client.right - g;
    const bool top = p.y<client.top + g, bottom = p.y> client.bottom - g;
    int zone = kNone;
    const wchar_t* shape = IDC_ARROW;
    if (right) {
        zone = bottom ? kBottomRight : top ? kTopRight : kRight;
        shape = bottom ? IDC_SIZENWSE : top ? IDC_SIZENESW : IDC_SIZEWE;
    } else if (left) {
        zone = bottom ? kBottomLeft : top ? kTopLeft : kLeft;
        shape = bottom ? IDC_SIZENESW : top ? IDC_SIZENWSE : IDC_SIZEWE;
    } else if (bottom || top) {
        zone = bottom ? kBottom : kTop;
        shape = IDC_SIZENS;
    }
    *cursor = LoadCursorW(nullptr, shape);
    return zone;
}

int ZBSizeBox::StartResize(ZBWindow* window, ZBPoint& point) {
    HWND hwnd = window->GetHwnd();
    POINT screen{point.x, point.y};
    ClientToScreen(hwnd, &screen);
    pressPoint_ = screen;
    GetWindowRect(hwnd, &pressRect_);
    ZBRect client;
    window->GetClientRect(client);
    if (!client.PtInRect(point)) return 1;
    HCURSOR cursor = nullptr;
    const int zone = ZoneAt(client, point, &cursor);
    if (zone == kNone) return 1;
    zone_ = zone;
    cursor_ = cursor;
    PostMessageW(hwnd, WM_SETCURSOR, 0, 0);
    resizing_ = 1;
    // Capture keeps the moves coming once the pointer is outside the window, as it is when
    // enlarging.
    SetCapture(hwnd);
    return 1;
}

int ZBSizeBox::Resize(ZBWindow* window, ZBPoint& point) {
    HWND hwnd = window->GetHwnd();
    if (!resizing_) {
        ZBRect client;
        window->GetClientRect(client);
        if (!client.PtInRect(point)) return 1;
        ZoneAt(client, point, &cursor_);
        PostMessageW(hwnd, WM_SETCURSOR, 0, 0);
        return 1;
    }
    if (zone_ == kNone) return 1;
    // Converts the caller's point in place; it holds screen coordinates afterwards.
    window->ClientToScreen(&point);
    const int dx = point.x - pressPoint_.x, dy = point.y - pressPoint_.y;
    RECT now{};
    GetWindowRect(hwnd, &now);
    // Starting from the present rectangle keeps the undragged edges where they are. For the right
    // edge, a press at x 500 with the edge at 505 and the pointer now at 530 gives 535.
    RECT r = now;
    const int z = zone_;
    if (z == kLeft || z == kTopLeft || z == kBottomLeft) r.left = pressRect_.left + dx;
    if (z == kRight || z == kTopRight || z == kBottomRight) r.right = pressRect_.right + dx;
    if (z == kTop || z == kTopLeft || z == kTopRight) r.top = pressRect_.top + dy;
    if (z == kBottom || z == kBottomLeft || z == kBottomRight) r.bottom = pressRect_.bottom + dy;
    if ((z == kLeft || z == kTopLeft) && point.x > kEdgeDragLimit) return 1;
    if ((z == kTop || z == kTopRight) && point.y > kEdgeDragLimit) return 1;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A size out of range is dropped, not clamped: the window keeps its last accepted size until
    // the pointer returns.
    if (w > maxWidth_ || w < minWidth_ || h > maxHeight_ || h < minHeight_) return 1;
    if (w == now.right - now.left && h == now.bottom - now.top) return 1;
    MoveWindow(hwnd, r.left, r.top, w, h, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

int ZBSizeBox::EndResize() {
    // Cleared before the capture is let go, so messages caused by the release no longer find a
    // drag in progress.
    resizing_ = 0;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    ReleaseCapture();
    return 1;
}
