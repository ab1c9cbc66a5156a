#pragma once
// The device pages' panes as the main frame holds them: the search (page 3),
// configuration (page 4) and device groups (page 32) panes. The
// configuration pane also takes the navigation tree's configuration and
// several-doors commands, gives the frame its modal configuration dialog and
// follows the frame's device list; the panes' test verbs ("dev-...") are
// registered with them.
#include "manager/shell/panes/FrameHost.h"

class CIDevice;

MadePane MakeDeviceSearchPane(FrameHost& frame);
MadePane MakeDeviceConfigPane(FrameHost& frame);
MadePane MakeDeviceGroupsPane(FrameHost& frame);
// Opens the configuration page with the device selected (the tree's
// configuration command).
void ShowDeviceConfiguration(FrameHost& frame, CIDevice* device);
// Runs the modal device configuration dialog (CDevConfigDlg) over the frame
// with the device map and no station chosen; mode is the request's (1
// devices, 2 server, 3 network recorder), logged.
void RunDeviceConfigDialog(FrameHost& frame, int mode);
