#pragma once
// The library's plain geometry: ZBPoint, ZBSize and ZBRect have the memory
// layout of POINT, SIZE and RECT, so they pass to the system calls as they are.
//
// ZBRect counts its right and bottom edges as inside for PtInRect (unlike the
// system's PtInRect); the controls' hit tests rely on that.
#include "platform/base/wintypes.h"

struct ZBPoint {
    int x;
    int y;

    ZBPoint() {}  // both members left unset, as POINT
    ZBPoint(int px, int py) : x(px), y(py) {}
    ZBPoint(POINT p) : x(p.x), y(p.y) {}
    explicit ZBPoint(const POINT* p) : x(p->x), y(p->y) {}
    ZBPoint(const ZBPoint&) = default;
    ZBPoint(ZBPoint&&) = default;
    ZBPoint& operator=(POINT p) {
        x = p.x;
        y = p.y;
        return *this;
    }
    ZBPoint& operator=(const ZBPoint&) = default;
    ZBPoint& operator=(ZBPoint&&) = default;
};

struct ZBSize {
    int cx;
    int cy;

    ZBSize() : cx(0), cy(0) {}
    ZBSize(int v) : cx(v), cy(v) {}
    ZBSize(int w, int h) : cx(w), cy(h) {}
    ZBSize(SIZE s) : cx(s.cx), cy(s.cy) {}
    ZBSize(const ZBSize&) = default;
    ZBSize& operator=(const ZBSize&) = default;
    ZBSize& operator=(int v) {
        cx = cy = v;
        return *this;
    }
};

struct ZBRect {
    int left;
    int top;
    int right;
    int bottom;

    ZBRect() : left(0), top(0), right(0), bottom(0) {}
    ZBRect(int v) : left(v), top(v), right(v), bottom(v) {}
    ZBRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    ZBRect(RECT r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    ZBRect(const ZBRect&) = default;
    ZBRect& operator=(const ZBRect&) = default;
    ZBRect& operator=(const RECT& r) {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
        return *this;
    }
    ZBRect& operator=(int v) {
        left = top = right = bottom = v;
        return *this;
    }

    // The layout is RECT's, so a ZBRect may be handed to the system as one.
    operator RECT*() { return reinterpret_cast<RECT*>(this); }
    operator const RECT*() const { return reinterpret_cast<const RECT*>(this); }
    RECT ToRECT() const { return RECT{left, top, right, bottom}; }

    bool PtInRect(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    bool PtInRect(const POINT& p) const { return PtInRect(p.x, p.y); }
    bool PtInRect(const ZBPoint& p) const { return PtInRect(p.x, p.y); }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    void InflateRect(int dx, int dy) { DeflateRect(-dx, -dy); }
    ZBRect& operator+=(const ZBRect& o) {
        left += o.left;
        top += o.top;
        right += o.right;
        bottom += o.bottom;
        return *this;
    }
    ZBRect operator+(const ZBRect& o) const {
        ZBRect r(*this);
        r += o;
        return r;
    }
    int operator==(const ZBRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    int operator!=(const ZBRect& o) const { return !(*this == o); }
    int operator==(int v) const { return left == v && top == v && right == v && bottom == v; }
    int operator!=(int v) const { return !(*this == v); }
    // A negative width or height counts as valid: only zero extents are not.
    int isValid() const { return Width() != 0 && Height() != 0; }
};

static_assert(sizeof(ZBPoint) == sizeof(POINT) && sizeof(ZBSize) == sizeof(SIZE) && sizeof(ZBRect) == sizeof(RECT));
