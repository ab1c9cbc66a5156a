/*
 * Makes the device pages for the frame and wires them to the device map and the device tree. Each
 * Make function hands a new window to the frame, points it at the map before creating it, and
 * returns it in a MadePane, which stays unfilled when creation fails. The tree's handlers lead to
 * the configuration page and the several-doors dialog. g_windows records the windows as they are
 * made: the test commands read it, and ShowDeviceConfiguration finds the pane through it.
 */
#include "manager/deviceadmin/panes/DevicePanesFrame.h"

#include <memory>

#include "log/log.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/DevConfigDlg.h"
#include "manager/deviceadmin/panes/DevConfigPane.h"
#include "manager/deviceadmin/panes/DeviceGroupPane.h"
#include "manager/deviceadmin/panes/DevicePanesTestCommands.h"
#include "manager/deviceadmin/panes/DeviceSearchDlg.h"
#include "manager/deviceadmin/panes/PropertyPageFrame.h"
#include "manager/devices/tree/DragDeviceTreeCtrl.h"
#include "manager/personnel/batch/BatOpenDoorDlg.h"
#include "manager/shell/FrameMessages.h"

namespace {
DevicePaneWindows g_windows;  // the test verbs read them
}  // namespace

// Set while the tree's device configuration shows the page with its device:
// the page opened any other way starts with no station shown.
namespace {
bool g_configForDevice = false;
}  // namespace

void ShowDeviceConfiguration(FrameHost& frame, CIDevice* device) {
    if (!g_windows.config) return;
    g_windows.config->m_deviceToShow = device;
    // SendMessage returns only after the frame has handled the message, so the flag is still set
    // while the page is being shown and beforeShow keeps m_deviceToShow. With a posted message the
    // flag would already be cleared.
    g_configForDevice = true;
    frame.Window().SendMessage(WM_SHOW_PANE, kPageDeviceConfig, 0);
    g_configForDevice = false;
}

void RunDeviceConfigDialog(FrameHost& frame, int mode) {
    CDevConfigDlg dialog(frame, &frame.Window());
    // The dialog lives on the stack, so this pointer is valid only during DoModal and is cleared
    // right after it.
    g_windows.configDialog = &dialog;
    WriteLog("Device configuration dialog opened (mode %d)", mode);
    const INT_PTR result = dialog.DoModal();
    g_windows.configDialog = nullptr;
    WriteLog("Device configuration dialog closed (%d)", static_cast<int>(result));
}

MadePane MakeDeviceSearchPane(FrameHost& frame) {
    MadePane made;
    auto* search = frame.Own(new CDeviceSearchDlg(frame));
    search->m_deviceMap = &TheDeviceMap();
    if (search->Create(CDeviceSearchDlg::kTemplateId, &frame.Window())) {
        g_windows.search = search;
        made.tab = made.pane = search;
    } else {
        WriteLog("The device search pane was not made");
    }
    return made;
}

MadePane MakeDeviceConfigPane(FrameHost& frame) {
    MadePane made;
    FrameHost* host = &frame;
    auto page = std::make_shared<PropertyPageSlot>(frame);
    auto* config = frame.Own(new CDevConfigPane(frame, page));
    config->m_deviceMap = &TheDeviceMap();
    RegisterPropertyPageTestCommands(config, page);
    if (config->Create(CDevConfigPane::kTemplateId, &frame.Window())) {
        g_windows.config = config;
        made.tab = made.pane = config;
        made.beforeShow = [config](int) {
            // Opened from the tree, the page keeps the device just set; otherwise both the pending
            // and the current station are dropped.
            if (g_configForDevice) return;
            config->m_deviceToShow = nullptr;
            config->SelectDevice(nullptr);
        };
        // The pane's station list follows the device map.
        frame.WhenDeviceListChanges([config] { config->DeviceListChanged(); });
    } else {
        WriteLog("The device configuration pane was not made");
    }
    // The handlers are set only if the frame has a tree. They hold host as a plain pointer, so the
    // frame must outlive them.
    if (CDragDeviceTreeCtrl* tree = frame.DeviceTree()) {
        tree->onDeviceConfig = [host](CIDevice* device) { ShowDeviceConfiguration(*host, device); };
        tree->onSeveralDoors = [](CWnd* owner) {
            CBatOpenDoorDlg dialog(owner);
            g_windows.doors = &dialog;
            const INT_PTR result = dialog.DoModal();
            g_windows.doors = nullptr;
            WriteLog("Several-doors dialog ended with %d", static_cast<int>(result));
        };
    }
    RegisterDevicePaneTestCommands(host, &g_windows);
    return made;
}

MadePane MakeDeviceGroupsPane(FrameHost& frame) {
    MadePane made;
    auto* groups = frame.Own(new CDeviceGroupPane(frame));
    groups->m_deviceMap = &TheDeviceMap();
    if (groups->Create(CDeviceGroupPane::kTemplateId, &frame.Window())) {
        g_windows.groups = groups;
        made.tab = made.pane = groups;
    } else {
        WriteLog("The device groups pane was not made");
    }
    return made;
}
