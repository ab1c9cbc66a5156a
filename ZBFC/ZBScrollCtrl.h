#pragma once
// The library's own scroll bar: two arrow buttons, a track and a thumb that
// is a child window of its own (ZBScrollBar). It holds positions 0..maximum
// and reports every change to its parent as WM_VSCROLL (vertical) or
// WM_HSCROLL (horizontal) with wParam = (position << 16) | code and
// lParam = the ZBScrollCtrl*. Codes: 0 first arrow, 1 second arrow, 2 track
// before the thumb, 3 track after it (also Layout pulling the position
// back), 4 end of a thumb drag, 5 thumb moved during a drag.
//
// The track has `step` pixels per position (5, shrinking so that the thumb
// keeps at least 10 pixels; it never grows again). Owners read and change
// the maximum and the position directly, then call Layout.
#include "ZBFC/ZBWindow.h"

class ZBScrollBar : public ZBWindow {
public:
    ZBScrollBar();
    ~ZBScrollBar() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    int hover;
    int pressed;
    int orientation;  // 1 vertical, 0 horizontal
};

class ZBScrollCtrl : public ZBWindow {
public:
    ZBScrollCtrl();
    ~ZBScrollCtrl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnPaint();

    // Offers `*count` hidden units: 0 = accepted (*count becomes the number
    // of positions), a positive remainder = refused, -1 = track too short.
    int SetRange(int* count);
    int Layout();
    int GetTrackLength();  // track pixels minus the minimum thumb length
    int FitThumb(int trackLength, int maximum, int* step);
    void DragThumbV(int delta, BOOL fromLayout);
    void DragThumbH(int delta);

    ZBScrollBar* thumb;
    int maxPos;
    int pos;
    int thumbHeight;
    int thumbWidth;
    int step;
    int dragging;
    RECT track;
    int dragStartX;
    int dragStartY;
    int dragStartPos;
    ZBRect upArrow;
    ZBRect downArrow;
    ZBRect leftArrow;
    ZBRect rightArrow;
    RECT thumbRect;
    int orientation;  // set before the window is created
    int minThumb;
    int pressedArrow;  // -1 none; 0 up, 1 down, 2 left, 3 right

private:
    void ComputeArrows();
    void MoveThumb();
    void Notify(int code);
    LRESULT OnMouseMove(int x, int y);
    LRESULT OnLButtonDown(int x, int y);
    LRESULT OnLButtonUp(int x, int y);
};
