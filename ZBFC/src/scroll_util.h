#pragma once
// What the list and the tree do alike with their scroll bars: making them,
// offering them the hidden rows, following the thumb and the wheel.
#include "ZBFC/ZBScrollCtrl.h"

namespace zbfc {

constexpr UINT kWheelTimer = 1;  // the wheel animation, 20 ms
constexpr UINT kThumbTimer = 2;  // following the vertical thumb, 10 ms
constexpr int kWheelSteps = 10;  // steps of one notch
constexpr int kBarSize = 16;

// The bar of `orientation` (1 vertical), made with its (hidden) window when
// missing.
ZBScrollCtrl* EnsureScrollBar(ZBScrollCtrl*& bar, int orientation, HWND parent);

// Back to position 0, laid out again and hidden.
void HideScrollBar(ZBScrollCtrl* bar);

// Offers `hidden` units to the bar, one more each time it refuses with a
// remainder, at most `tries` more times; answers the last count offered.
int OfferRange(ZBScrollCtrl* bar, int hidden, int tries);

// Units per position of an offered amount: 0 below one position.
inline int PerStep(int offered, const ZBScrollCtrl* bar) { return bar->maxPos < 1 ? 0 : offered / bar->maxPos; }

// The bar of `orientation` (made when missing) moved to `place`, offered
// `hidden` units as OfferRange does, laid out and shown. Answers the units
// per position; `offset` becomes the units before the thumb.
int PlaceScrollBar(ZBScrollCtrl*& bar, int orientation, HWND parent, const ZBRect& place, int hidden, int tries,
                   int& offset);

// A vertical scroll message of a view whose first visible row follows its
// bar: codes 0 to 3 move at once (true: repaint), a thumb drag sets the
// target that the thumb timer copies, its end stops the timer.
bool FollowVScroll(HWND view, UINT code, UINT position, int rowsPerStep, int& firstVisible, int& targetRow,
                   int& thumbTracking);

// Starts the wheel animation of a view with a vertical bar (no keys held).
void StartWheel(HWND view, short delta, int& wheelDelta, int& tickCount);

// One step of the wheel animation: the first visible row and the bar move
// one position in the wheel's direction; false when there is no room.
bool WheelStep(int wheelDelta, int rowsPerStep, int& firstVisible, ZBScrollCtrl* bar);

// A tick of a view's two scroll timers: the wheel animation (ten steps, then
// it stops itself) or the thumb's target copied; true when the view changed.
bool ScrollTimerTick(HWND view, UINT id, int& tickCount, int wheelDelta, int rowsPerStep, int& firstVisible,
                     int targetRow, ZBScrollCtrl* bar);

}  // namespace zbfc
