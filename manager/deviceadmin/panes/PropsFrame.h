#pragma once
// The device property windows' pages as the main frame holds them: the
// device log page (page 11) and the alarm linkage page (page 31); they
// register the test verbs of these windows and of the configuration export
// dialog ("prop-...", DevicePanesTestCommands.h).
#include "manager/shell/panes/FrameHost.h"

MadePane MakeDeviceLogPane(FrameHost& frame);
MadePane MakeAlarmLinkagePane(FrameHost& frame);
