#pragma once
// The device pages' panes as the main frame holds them: the search (page 3),
// configuration (page 4) and device groups (page 32) panes. The
// configuration pane also takes the navigation tree's configuration and
// several-doors commands and follows the frame's device list; the panes'
// test verbs ("dev-...") are registered with them.
#include "manager/shell/panes/FrameHost.h"

class CIDevice;

MadePane MakeDeviceSearchPane(FrameHost& frame);
MadePane MakeDeviceConfigPane(FrameHost& frame);
MadePane MakeDeviceGroupsPane(FrameHost& frame);
// Opens the configuration page with the device selected (the tree's
// configuration command).
void ShowDeviceConfiguration(FrameHost& frame, CIDevice* device);
