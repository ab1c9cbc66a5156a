#pragma once
// The schedule pages' panes as the main frame holds them: the holiday
// schedules (page 20), card validity schedules (page 19) and report
// schedules (page 18), with the "sched-" verbs of the client's test hook,
// which also reach the attendance pane's time frame and leave pages (pages
// 21 to 30) through the frame.
#include "manager/shell/panes/FrameHost.h"

MadePane MakeReportSchedulesPane(FrameHost& frame);
MadePane MakeCardValidityPane(FrameHost& frame);
MadePane MakeHolidaysPane(FrameHost& frame);
