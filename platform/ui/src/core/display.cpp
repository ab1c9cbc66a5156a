// The null display, the display slot, and the system metrics that follow from
// the screen it reports.
#include <mutex>

#include "platform/ui/display_backend.h"
#include "platform/ui/winuser.h"

namespace kdx::ui {
namespace {

class NullDisplay final : public DisplayBackend {
public:
    const char* Name() const override { return "null"; }
    SIZE ScreenSize() const override { return SIZE{1920, 1080}; }
};

std::unique_ptr<DisplayBackend>& Slot() {
    static auto* slot = new std::unique_ptr<DisplayBackend>(std::make_unique<NullDisplay>());
    return *slot;
}

}  // namespace

void SetDisplayBackend(std::unique_ptr<DisplayBackend> backend) {
    if (backend) Slot() = std::move(backend);
}

DisplayBackend& Display() { return *Slot(); }

}  // namespace kdx::ui

// The frame sizes are those of the original's classic look, which the
// system's layout code was measured against.
int GetSystemMetrics(int index) {
    const SIZE screen = kdx::ui::Display().ScreenSize();
    switch (index) {
    case SM_CXSCREEN: return screen.cx;
    case SM_CYSCREEN: return screen.cy;
    case SM_CXFULLSCREEN: return screen.cx;
    case SM_CYFULLSCREEN: return screen.cy - 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CYCAPTION: return 23;
    case SM_CYMENU: return 20;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE: return 22;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CXMAXIMIZED: return screen.cx + 2 * 4;
    case SM_CYMAXIMIZED: return screen.cy + 2 * 4;
    default: return 0;
    }
}
