#pragma once
// DeviceTreeCtrl: the small device list of the dialogs and panes that work
// on several devices. It shows the door stations (and optionally the device
// groups) of the device map, and in check mode a "Select All" root whose
// check, like a group's, is copied to everything below it.
//
// Threading: user-interface thread only; LoadDevices holds the device-map
// lock while it walks the map.
#include <cstdint>
#include <vector>

#include "manager/devices/DeviceMap.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CTreeCtrl.h"

class CIDevice;

class DeviceTreeCtrl : public CTreeCtrl {
public:
    static constexpr uint32_t kSelectAllString = 100081;

    // Switches check boxes on and inserts the "Select All" root once.
    void EnableCheckRoot(int ignored = 0);
    // Rebuilds the list from map (null: only the image list); always 0.
    int LoadDevices(const DeviceMap* map, int withGroups);

    HTREEITEM RootItem() const { return m_root; }
    bool CheckMode() const { return m_checkMode != 0; }
    // The devices whose check boxes are set (the root is not a device).
    std::vector<CIDevice*> CheckedDevices() const;
    // Copies item's check state to its children and their children (the
    // root or a group); a device item changes only itself.
    void PropagateCheck(HTREEITEM item);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void BuildImages();
    HTREEITEM Parent() const;

    CImageList m_images;
    uint8_t m_withGroups = 0;
    uint8_t m_checkMode = 0;
    HTREEITEM m_root = nullptr;
};

// The public "Select All" text of the loaded language, or "Select All".
std::wstring SelectAllText();
