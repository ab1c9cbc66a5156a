#pragma once
// The door-station property page in a device configuration pane (the
// frame's page, or the modal configuration dialog's own): the pane's view
// makes the page at its first update, the pane binds it to the selected
// station and saves it through it.
#include <memory>

#include "manager/deviceadmin/panes/DevConfigPane.h"

class CIPCamProperty;

// The page of one pane; it lives as long as the pane (the test verbs keep a
// weak reference to the frame's).
class PropertyPageSlot : public DeviceSettingsPage {
public:
    // names: who says whether a station's new name is free.
    explicit PropertyPageSlot(DeviceListHost& names);
    ~PropertyPageSlot() override;

    CWnd* Make(CWnd* view, CDevConfigPane& pane) override;
    void Load(CIDevice* device) override;
    void Save(CIDevice* device) override;

    std::unique_ptr<CIPCamProperty> page;  // null until the view makes it

private:
    DeviceListHost& names_;
};
