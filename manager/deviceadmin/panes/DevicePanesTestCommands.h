#pragma once
// The device pages' verbs of the client's test hook (manager/shell/TestCommands.h),
// registered by the page factories when they make the panes. Built with
// KDX_TEST_VERBS only; without them the stand-ins
// (manager/app/TestVerbsOff.cpp) register nothing.
#include <memory>

class FrameHost;
class CAlarmLinkageDlg;
class CBatOpenDoorDlg;
class CDevConfigDlg;
class CDevConfigPane;
class CDeviceGroupPane;
class CDeviceLogManagerDlg;
class CDeviceSearchDlg;
class PropertyPageSlot;

// The device pages' windows as the factories keep them; the verbs read them
// when they run (a dialog's pointer is set only while it is open).
struct DevicePaneWindows {
    CDevConfigPane* config = nullptr;
    CDevConfigDlg* configDialog = nullptr;
    CDeviceGroupPane* groups = nullptr;
    CDeviceSearchDlg* search = nullptr;
    CBatOpenDoorDlg* doors = nullptr;
};

// "dev-..." and the frame tree's item verbs.
void RegisterDevicePaneTestCommands(FrameHost* frame, const DevicePaneWindows* windows);
// "prop-page-..." and "prop-sched-...": the frame's configuration page's settings page.
void RegisterPropertyPageTestCommands(CDevConfigPane* pane, const std::shared_ptr<PropertyPageSlot>& slot);
// "prop-log-...", the dialogs' "prop-..." verbs, "prop-alarm-...".
void RegisterDeviceLogTestCommands(CDeviceLogManagerDlg* page);
void RegisterAlarmLinkageTestCommands(CAlarmLinkageDlg* page);
