#pragma once
// The attendance pages' panes as the main frame holds them: the attendance
// pane (page 13, and pages 21 to 30 as its sub-pages) and the report mail
// server settings (page 17, in a centring container), with the attendance
// windows' test verbs.
#include "manager/shell/panes/FrameHost.h"

MadePane MakeSmtpServerPane(FrameHost& frame);
MadePane MakeAttendancePane(FrameHost& frame);
