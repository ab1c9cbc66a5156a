#pragma once
// How the schedule panes join the main frame: the holiday schedules (page
// 20), card validity schedules (page 19) and report schedules (page 18)
// panes in their slots, the attendance pane (pages 21 to 30, whose time
// frame and leave pages live here) when the frame has none yet, and the
// "sched-" verbs of the client's test hook.
class CMainFrame;

void CreateSchedulePanes(CMainFrame* frame);
