#pragma once
// The device property windows in the main frame: the device log page
// (page 11) and the alarm linkage page (page 31), and the test verbs of
// these windows and of the configuration export dialog ("prop-...").
// Compiled into the application library: it uses the frame.
class CMainFrame;

void CreateDeviceLogPane(CMainFrame* frame);
void CreateAlarmLinkagePane(CMainFrame* frame);
