#pragma once
// What the attendance management pane and its pages share besides the page
// table's rows (manager/app/ClientPages.cpp lists the pages, their
// ids being FramePage's): the pane's templates and the reload convention.
//
// Reload convention: a page whose row reloads it when it is shown handles
// WM_COMMAND kAttendanceReloadCommand (the id of its hidden refresh button)
// by fetching its data from the server again. The pane posts that command,
// so it runs after the page is active, from the message queue. The other
// pages reload only on their own commands.
#include "manager/shell/FrameMessages.h"
#include "platform/base/wintypes.h"

inline constexpr UINT kAttendanceReloadCommand = 1017;
inline constexpr UINT kAttendancePaneTemplate = 413;
inline constexpr UINT kAttendanceTabsId = 20001;
// The template of the stand-in for a page not linked into this build.
inline constexpr UINT kAttendancePlaceholderTemplate = 4139;
