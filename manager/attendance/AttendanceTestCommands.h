#pragma once
// The attendance windows' verbs of the client's test hook
// (manager/shell/TestCommands.h), registered by the main frame when it
// makes the panes. Each drives the windows through the messages a click or a
// key sends and answers what the windows then show.
// Built with KDX_TEST_VERBS only; without them the stand-ins register nothing.
class CAttendanceManagePane;
class CSmtpServerConfigPane;
class FrameHost;

void RegisterAttendanceTestCommands(CAttendanceManagePane* attendance, CSmtpServerConfigPane* smtp);
// The "sched-" verbs of the schedule pages and the shift editors' verbs.
void RegisterScheduleTestCommands(FrameHost* frame);
