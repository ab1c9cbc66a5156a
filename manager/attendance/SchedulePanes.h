#pragma once
// The schedule pages' panes as the main frame holds them: the holiday
// schedules (page 20), card validity schedules (page 19) and report
// schedules (page 18); the holidays pane registers the "sched-" verbs of the
// client's test hook (AttendanceTestCommands.h).
#include "manager/shell/panes/FrameHost.h"

MadePane MakeReportSchedulesPane(FrameHost& frame);
MadePane MakeCardValidityPane(FrameHost& frame);
MadePane MakeHolidaysPane(FrameHost& frame);
