/*
 * Draws the plain shapes the controls share and gives them a double-buffered paint cycle. The
 * chevron and border functions make their pen or brush, use it and delete it within the call, so
 * nothing is left for the caller to free. BufferedPaint spans one paint message: its constructor
 * opens the paint and prepares a memory DC, and its destructor copies the result to the screen.
 */
#include "ZBFC/src/draw_util.h"

namespace zbfc {

void DrawChevron(HDC dc, const ZBRect& box, int size, Direction direction, COLORREF color) {
    if (size <= 0) return;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    const int cx = box.left + box.Width() / 2, cy = box.top + box.Height() / 2;
    // With size 8, half is 4 and depth 2: Down around (10, 10) runs (6, 8), (10, 12), (14, 8), and
    // the last stroke is aimed at (15, 7).
    const int half = size / 2, depth = size / 4;
    POINT p[3] = {};
    switch (direction) {
    case Direction::Up:
        p[0] = {cx - half, cy + depth};
        p[1] = {cx, cy - depth};
        p[2] = {cx + half, cy + depth};
        break;
    case Direction::Down:
        p[0] = {cx - half, cy - depth};
        p[1] = {cx, cy + depth};
        p[2] = {cx + half, cy - depth};
        break;
    case Direction::Left:
        p[0] = {cx + depth, cy - half};
        p[1] = {cx - depth, cy};
        p[2] = {cx + depth, cy + half};
        break;
    case Direction::Right:
        p[0] = {cx - depth, cy - half};
        p[1] = {cx + depth, cy};
        p[2] = {cx - depth, cy + half};
        break;
    }
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    LineTo(dc, p[1].x, p[1].y);
    // Lines leave out their end point: one pixel further closes the stroke.
    const int dx = p[2].x > p[1].x ? 1 : (p[2].x < p[1].x ? -1 : 0);
    const int dy = p[2].y > p[1].y ? 1 : (p[2].y < p[1].y ? -1 : 0);
    LineTo(dc, p[2].x + dx, p[2].y + dy);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void SetCheckPictures(bool show, ZBPicture*& unchecked, ZBPicture*& checked) {
    // Both pointers must be null or own their picture. Freeing first lets repeated calls reload
    // without leaking.
    delete unchecked;
    delete checked;
    unchecked = checked = nullptr;
    if (!show) return;
    unchecked = new ZBPicture;
    unchecked->Load(110, L"PNG", nullptr);
    checked = new ZBPicture;
    checked->Load(111, L"PNG", nullptr);
}

void DrawBorder(HDC dc, const ZBRect& rc, int width, COLORREF color) {
    if (width <= 0) return;
    HBRUSH brush = CreateSolidBrush(color);
    // The strips overlap in the corners, which does not show because all four use one solid
    // colour.
    RECT edges[4] = {{rc.left, rc.top, rc.right, rc.top + width},
                     {rc.left, rc.bottom - width, rc.right, rc.bottom},
                     {rc.left, rc.top, rc.left + width, rc.bottom},
                     {rc.right - width, rc.top, rc.right, rc.bottom}};
    for (const RECT& e : edges) FillRect(dc, &e, brush);
    DeleteObject(brush);
}

void SkipPaint(HWND window) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

BufferedPaint::BufferedPaint(HWND window, HFONT font) : window_(window), ps_{} {
    screen_ = BeginPaint(window_, &ps_);
    RECT rc{};
    GetClientRect(window_, &rc);
    client_ = rc;
    mem_ = new ZBMemDC(screen_, client_);
    oldFont_ = SelectObject(mem_->GetDC(), font);
    SetBkMode(mem_->GetDC(), TRANSPARENT);
}

BufferedPaint::~BufferedPaint() {
    // The copy must come before EndPaint, which ends the use of the screen DC.
    BitBlt(screen_, 0, 0, client_.Width(), client_.Height(), mem_->GetDC(), 0, 0, SRCCOPY);
    // The caller's font leaves the memory DC before that DC is deleted.
    SelectObject(mem_->GetDC(), oldFont_);
    delete mem_;
    EndPaint(window_, &ps_);
}

}  // namespace zbfc
