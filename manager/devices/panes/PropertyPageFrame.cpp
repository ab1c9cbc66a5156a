/*
 * Ties a configuration pane to its door-station property page through three callbacks that make,
 * load and save it. They share one slot, which stays empty until the page's window has been
 * created.
 */
#include "manager/devices/panes/PropertyPageFrame.h"

#include "log/log.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/config/IPCamProperty.h"
#include "manager/devices/panes/DevConfigPane.h"

// Defined here, where CIPCamProperty is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete the page.
PropertyPageSlot::PropertyPageSlot() = default;
PropertyPageSlot::~PropertyPageSlot() = default;

void HookPropertyPage(FrameHost& host, CDevConfigPane* pane, std::shared_ptr<PropertyPageSlot> slot) {
    FrameHost* frame = &host;
    pane->makeSettingsPage = [frame, pane, slot](CWnd* view) -> CWnd* {
        auto page = std::make_unique<CIPCamProperty>();
        page->m_applyChanges = [pane](CEGDevice* device) {
            pane->ApplyDeviceChanges(device);
            return 0;
        };
        page->m_isNameFree = [frame](const std::wstring& name) { return frame->DeviceNameFree(name); };
        if (!page->Create(CIPCamProperty::kTemplateId, view)) {
            WriteLog("The door-station property page was not made");
            return nullptr;
        }
        slot->page = std::move(page);
        return slot->page.get();
    };
    pane->loadSettings = [slot](CIDevice* device) {
        // A device that is not a CEGDevice reaches LoadDevice as null.
        if (slot->page) slot->page->LoadDevice(dynamic_cast<CEGDevice*>(device));
    };
    pane->saveSettings = [slot](CIDevice*) {
        if (slot->page) slot->page->OnSave();
    };
}
