/*
 * Keeps a view's first visible row and its scroll bar's position in step. Placing a bar yields the
 * rows per position, and the view passes that number back in with its scroll messages and timer
 * ticks. The state lives in the view's own variables, handed over by reference, so these functions
 * keep none between calls. A true result from the message and timer functions means the first
 * visible row was set and the view should repaint.
 */
#include "ZBFC/src/scroll_util.h"

#include <algorithm>

#include "platform/ui/winuser_controls.h"

namespace zbfc {

ZBScrollCtrl* EnsureScrollBar(ZBScrollCtrl*& bar, int orientation, HWND parent) {
    if (!bar) bar = new ZBScrollCtrl;
    // The window is checked apart from the object, so a bar that exists without a window gets one
    // here.
    if (!bar->GetHwnd()) {
        bar->orientation = orientation;
        bar->ZBWindow::Create(0, L"ZBScrollCtrl", L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent, nullptr, nullptr,
                              nullptr);
    }
    return bar;
}

void HideScrollBar(ZBScrollCtrl* bar) {
    bar->pos = 0;
    bar->Layout();
    ShowWindow(bar->GetHwnd(), SW_HIDE);
}

int OfferRange(ZBScrollCtrl* bar, int hidden, int tries) {
    int offered = hidden, range = offered;
    int answer = bar->SetRange(&range);
    for (int n = 0; answer > 0 && n < tries; ++n) {
        // The range is set afresh from the count before each offer. With 16 hidden and 2 tries the
        // offers are at most 16, 17 and 18, and the last is returned even if still refused.
        range = ++offered;
        answer = bar->SetRange(&range);
    }
    return offered;
}

int PlaceScrollBar(ZBScrollCtrl*& bar, int orientation, HWND parent, const ZBRect& place, int hidden, int tries,
                   int& offset) {
    EnsureScrollBar(bar, orientation, parent);
    bar->MoveWindow(place, TRUE);
    const int perStep = PerStep(OfferRange(bar, hidden, tries), bar);
    // For example, 16 units over 8 positions give 2 per position, so a thumb at 3 has 6 units
    // before it.
    offset = perStep * bar->pos;
    bar->Layout();
    ShowWindow(bar->GetHwnd(), SW_SHOW);
    return perStep;
}

bool FollowVScroll(HWND view, UINT code, UINT position, int rowsPerStep, int& firstVisible, int& targetRow,
                   int& thumbTracking) {
    if (code > SB_THUMBTRACK) return false;
    if (code == SB_THUMBPOSITION) {
        KillTimer(view, kThumbTimer);
        thumbTracking = 0;
        return false;
    }
    if (code == SB_THUMBTRACK) {
        targetRow = static_cast<int>(position) * rowsPerStep;
        // Setting the timer again would restart its 10 ms wait, so only the first message of a
        // drag starts it.
        if (!thumbTracking) {
            thumbTracking = 1;
            SetTimer(view, kThumbTimer, 10, nullptr);
        }
        return false;
    }
    firstVisible = static_cast<int>(position) * rowsPerStep;
    return true;
}

void StartWheel(HWND view, short delta, int& wheelDelta, int& tickCount) {
    KillTimer(view, kWheelTimer);
    // A running thumb timer would pull the first row back to the drag's target between wheel
    // steps.
    KillTimer(view, kThumbTimer);
    wheelDelta = delta;
    tickCount = 0;
    SetTimer(view, kWheelTimer, 20, nullptr);
}

bool WheelStep(int wheelDelta, int rowsPerStep, int& firstVisible, ZBScrollCtrl* bar) {
    if (!bar) return false;
    if (wheelDelta < 0) {
        // With 2 rows per step and 8 positions, row 16 is the last stop.
        if (firstVisible >= rowsPerStep * bar->maxPos) return false;
        firstVisible += rowsPerStep;
        ++bar->pos;
    } else if (wheelDelta > 0) {
        if (firstVisible < 1) return false;
        firstVisible = std::max(firstVisible - rowsPerStep, 0);
        bar->pos = std::max(bar->pos - 1, 0);
    } else {
        return false;
    }
    bar->Layout();
    return true;
}

bool ScrollTimerTick(HWND view, UINT id, int& tickCount, int wheelDelta, int rowsPerStep, int& firstVisible,
                     int targetRow, ZBScrollCtrl* bar) {
    if (id == kWheelTimer) {
        // Ticks 0 to 9 may each move a step, and the next one stops the timer. A step without room
        // still counts.
        if (tickCount++ >= kWheelSteps) {
            KillTimer(view, kWheelTimer);
            return false;
        }
        return WheelStep(wheelDelta, rowsPerStep, firstVisible, bar);
    }
    if (id != kThumbTimer || targetRow == firstVisible) return false;
    firstVisible = targetRow;
    return true;
}

}  // namespace zbfc
