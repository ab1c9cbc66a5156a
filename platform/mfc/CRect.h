/*
 * Gives the plain Windows coordinate structures value semantics: construction, comparison,
 * offsetting and, for rectangles, edge arithmetic and set operations. Points and sizes convert
 * into each other field by field, so a size can act as a displacement. Rectangle edits mostly
 * compute four new edges and store them through SetRect, with deflating written as inflating by
 * negated amounts. The rectangle operators build on the named methods, so a change to
 * IntersectRect, UnionRect or OffsetRect shows up in them too. Nothing checks for integer
 * overflow.
 */
#pragma once
// CPoint, CSize and CRect: POINT, SIZE and RECT with the arithmetic the
// programs use. They add no members, so each converts to and from its
// Windows structure and a CRect* passes wherever a RECT* is asked for.
#include <algorithm>

#include "platform/base/wintypes.h"

// CPoint names CSize as a return type before CSize is defined, so that operator is only declared
// in the class and gets its body further down.
class CSize;
class CRect;

class CPoint : public POINT {
public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(int x_, int y_) : POINT{x_, y_} {}
    constexpr CPoint(POINT p) : POINT(p) {}
    constexpr CPoint(SIZE s) : POINT{s.cx, s.cy} {}
    // The packed coordinates of a mouse message (signed 16 bits each).
    explicit constexpr CPoint(LPARAM packed)
        : POINT{static_cast<short>(packed & 0xFFFF), static_cast<short>((packed >> 16) & 0xFFFF)} {}

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void SetPoint(int x_, int y_) {
        x = x_;
        y = y_;
    }
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    CPoint& operator+=(POINT p) {
        Offset(p);
        return *this;
    }
    CPoint& operator-=(POINT p) {
        Offset(-p.x, -p.y);
        return *this;
    }
    CPoint& operator+=(SIZE s) {
        Offset(s.cx, s.cy);
        return *this;
    }
    CPoint& operator-=(SIZE s) {
        Offset(-s.cx, -s.cy);
        return *this;
    }
    constexpr CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    constexpr CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    constexpr CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    constexpr CPoint operator-() const { return CPoint(-x, -y); }
    // The distance between two points.
    inline CSize operator-(POINT p) const;
};

class CSize : public SIZE {
public:
    constexpr CSize() : SIZE{0, 0} {}
    constexpr CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    constexpr CSize(SIZE s) : SIZE(s) {}
    constexpr CSize(POINT p) : SIZE{p.x, p.y} {}

    void SetSize(int cx_, int cy_) {
        cx = cx_;
        cy = cy_;
    }
    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    CSize& operator+=(SIZE s) {
        cx += s.cx;
        cy += s.cy;
        return *this;
    }
    CSize& operator-=(SIZE s) {
        cx -= s.cx;
        cy -= s.cy;
        return *this;
    }
    constexpr CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    constexpr CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    constexpr CSize operator-() const { return CSize(-cx, -cy); }
};

inline CSize CPoint::operator-(POINT p) const { return CSize(x - p.x, y - p.y); }

// Left and top lie inside the rectangle, right and bottom just outside it. Constructors and
// setters keep the edges as given, even reversed ones; only NormalizeRect puts them in order.
class CRect : public RECT {
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}
    // A null pointer gives the all-zero rectangle. UnionRect relies on this for its own arguments.
    CRect(LPCRECT r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    constexpr CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    constexpr CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    // Refers to this rectangle's own left and top, so writing through it moves that corner and
    // resizes the rectangle. It depends on RECT storing left and top next to each other, in the
    // order of x and y; BottomRight does the same with right and bottom. The const overloads
    // return copies.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    constexpr CPoint TopLeft() const { return CPoint(left, top); }
    constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction towards zero: edges 0 and 5 give 2, edges -5 and 0 give
    // -2.
    constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty means no area, null means all four edges are zero: {5, 5, 5, 9} is empty but not null.
    // Reversed edges also count as empty.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With edges 0 and 10, coordinate 9 is inside and 10 is not, so rectangles that share an edge
    // never both claim a point. A reversed rectangle contains no point.
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr bool EqualRect(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }

    void SetRect(int l, int t, int r, int b) { *static_cast<RECT*>(this) = RECT{l, t, r, b}; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Unlike the pointer constructor, this dereferences r at once, so r must not be null.
    void CopyRect(LPCRECT r) { *static_cast<RECT*>(this) = *r; }
    // Both sides move, so the width grows by twice dx: edges 10 and 20 with dx 3 become 7 and 23.
    // Negative amounts shrink, and shrinking too far reverses the edges.
    void InflateRect(int dx, int dy) { SetRect(left - dx, top - dy, right + dx, bottom + dy); }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) { SetRect(left - l, top - t, right + r, bottom + b); }
    // The fields of r serve as four separate margins, not as a position; a positive value pushes
    // its side outwards.
    void InflateRect(LPCRECT r) { InflateRect(r->left, r->top, r->right, r->bottom); }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(LPCRECT r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
    void OffsetRect(int dx, int dy) { SetRect(left + dx, top + dy, right + dx, bottom + dy); }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Width() is evaluated before SetRect stores anything, so the size survives: edges 10 and 30
    // moved to 100 become 100 and 120.
    void MoveToX(int x) { SetRect(x, top, x + Width(), bottom); }
    void MoveToY(int y) { SetRect(left, y, right, y + Height()); }
    void MoveToXY(int x, int y) {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // FALSE (and empty) when they do not overlap.
    BOOL IntersectRect(LPCRECT a, LPCRECT b) {
        // The overlap runs from the larger left and top to the smaller right and bottom: {0, 0,
        // 10, 10} with {5, 5, 20, 20} gives {5, 5, 10, 10}. Neither pointer may be null.
        SetRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                std::min(a->bottom, b->bottom));
        // Rectangles that merely touch end up here: {0, 0, 10, 10} with {10, 0, 20, 10} gives {10,
        // 0, 10, 10}, which is reset to zeros.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        return TRUE;
    }
    // An empty rectangle does not count.
    BOOL UnionRect(LPCRECT a, LPCRECT b) {
        // Working on copies lets a or b point at this very rectangle, which is overwritten below.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty()) {
            *this = rb;
        } else if (rb.IsRectEmpty()) {
            *this = ra;
        } else {
            // The result is the bounding box, gaps included: {0, 0, 2, 2} with {8, 8, 10, 10}
            // gives {0, 0, 10, 10}.
            SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                    std::max(ra.bottom, rb.bottom));
        }
        // Reached when both inputs are empty; the copied one may still have nonzero edges, so they
        // are cleared.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        return TRUE;
    }

    // Compares edges, not area, so two empty rectangles at different places are unequal.
    friend constexpr bool operator==(const CRect& a, const CRect& b) { return a.EqualRect(b); }
    CRect& operator+=(POINT p) {
        OffsetRect(p);
        return *this;
    }
    CRect& operator-=(POINT p) {
        OffsetRect(-p.x, -p.y);
        return *this;
    }
    CRect& operator&=(const RECT& r) {
        const CRect self(*this);
        IntersectRect(&self, &r);
        return *this;
    }
    CRect& operator|=(const RECT& r) {
        const CRect self(*this);
        UnionRect(&self, &r);
        return *this;
    }
    CRect operator+(POINT p) const {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    CRect operator&(const RECT& other) const {
        CRect r;
        r.IntersectRect(this, &other);
        return r;
    }
    CRect operator|(const RECT& other) const {
        CRect r;
        r.UnionRect(this, &other);
        return r;
    }
};
