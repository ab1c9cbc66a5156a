#pragma once
// KDXServer's attendance and report-schedule tables (kdx_attendance) over
// this build's server data file: a second connection to the file through
// the platform's database layer, which the attendance data handlers then
// use, their operation-log rows going to this build's log.
//
// Kept apart from the rest of the program: the two builds' database
// headers are not meant to meet in one file.
// Threads: open and close on the main thread, before the listener runs and
// after it stopped.
#include <functional>
#include <string>

namespace kdx::wine {

// Opens the connection on file (UTF-8 path) and points the attendance
// handlers at it and at log (operation code, detail text in the ANSI code
// page). False when the file cannot be opened; the handlers then stay on
// KDXServer's file, which this program never opens, and answer failure.
bool OpenWineAttendanceTables(const std::string& file, std::function<void(int, const std::string&)> log);
// The handlers back on their defaults, the connection closed.
void CloseWineAttendanceTables();

}  // namespace kdx::wine
