#pragma once
// The device panes in the main frame: the search (page 3), configuration
// (page 4) and device groups (page 32) panes made with the frame as parent,
// their slots filled, the device tree's configuration command routed to the
// configuration pane, and the panes' test verbs ("dev-...") registered.
class CMainFrame;
class CIDevice;

void CreateDevicePanes(CMainFrame* frame);
// Opens the configuration page with the device selected (the tree's
// configuration command).
void ShowDeviceConfiguration(CMainFrame* frame, CIDevice* device);
// The frame's device list changed: the configuration pane's station list
// follows it (UI thread).
void DevicePanesListChanged();
