#pragma once
// The attendance windows' verbs of the client's test hook
// (manager/shell/TestCommands.h), registered by the main frame when it
// makes the panes. Each drives the windows through the messages a click or a
// key sends and answers what the windows then show.
class CAttendanceManagePane;
class CSmtpServerConfigPane;

void RegisterAttendanceTestCommands(CAttendanceManagePane* attendance, CSmtpServerConfigPane* smtp);
