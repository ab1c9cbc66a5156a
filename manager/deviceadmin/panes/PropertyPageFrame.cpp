/*
 * Owns the door-station property page of one pane: Make creates it and wires its callbacks, and
 * Load and Save pass on to it, doing nothing while there is no page.
 */
#include "manager/deviceadmin/panes/PropertyPageFrame.h"

#include "log/log.h"
#include "manager/devices/CEGDevice.h"
#include "manager/deviceadmin/config/IPCamProperty.h"

PropertyPageSlot::PropertyPageSlot(DeviceListHost& names) : names_(names) {}
PropertyPageSlot::~PropertyPageSlot() = default;

CWnd* PropertyPageSlot::Make(CWnd* view, CDevConfigPane& pane) {
    auto made = std::make_unique<CIPCamProperty>();
    // The pane is captured by reference, so it must outlive the page's use of this callback.
    made->m_applyChanges = [&pane](CEGDevice* device) {
        pane.ApplyDeviceChanges(device);
        return 0;
    };
    made->m_isNameFree = [this](const std::wstring& name) { return names_.DeviceNameFree(name); };
    if (!made->Create(CIPCamProperty::kTemplateId, view)) {
        WriteLog("The door-station property page was not made");
        return nullptr;
    }
    // Ownership is taken only after Create succeeded, so a failed page is freed on return.
    page = std::move(made);
    return page.get();
}

void PropertyPageSlot::Load(CIDevice* device) {
    // A device of another class reaches the page as null.
    if (page) page->LoadDevice(dynamic_cast<CEGDevice*>(device));
}

void PropertyPageSlot::Save(CIDevice*) {
    if (page) page->OnSave();
}
