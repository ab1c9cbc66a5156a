#pragma once
// What the date and time picker tells the month calendar it drops down:
// the calendar is a popup whose owner is the top-level window, so its
// notifications would go there; they go to the picker instead.
#include "platform/ui/winuser.h"

namespace kdx::ui {

struct DropCalendarParams {
    static constexpr unsigned kMagic = 0x4D43444Eu;  // tells it from a program's own create parameter
    unsigned magic = kMagic;
    HWND picker = nullptr;
};

}  // namespace kdx::ui
