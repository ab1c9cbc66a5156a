#pragma once
// The attendance side of the client protocol: the work-shift and mail-server
// commands (12, 13, 15, 40, 41) and the attendance tables' kinds of the
// configuration import, over the tables of server/attendance.

// Puts the commands and the import kinds into their tables.
void RegisterAttendanceProtocol();
