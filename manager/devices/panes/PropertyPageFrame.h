#pragma once
// The door-station property page in a device configuration pane (the
// frame's page, or the modal configuration dialog's own): the pane's view
// makes the page at its first update, the pane binds it to the selected
// station and saves it through it.
#include <memory>

#include "manager/shell/panes/FrameHost.h"

class CDevConfigPane;
class CIPCamProperty;

// Where a pane's page lives once made (it goes with the slot).
struct PropertyPageSlot {
    PropertyPageSlot();
    ~PropertyPageSlot();
    std::unique_ptr<CIPCamProperty> page;
};

// Sets the pane's page hooks; call before the pane's window is made.
void HookPropertyPage(FrameHost& frame, CDevConfigPane* pane, std::shared_ptr<PropertyPageSlot> slot);
