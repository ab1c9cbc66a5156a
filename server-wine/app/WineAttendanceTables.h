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
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "server-wine/tables/WineRecords.h"

namespace kdx::wine {

// Opens the connection on file (UTF-8 path) and points the attendance
// handlers at it and at log (operation code, detail text in the ANSI code
// page). False when the file cannot be opened; the handlers then stay on
// KDXServer's file, which this program never opens, and answer failure.
bool OpenWineAttendanceTables(const std::string& file, std::function<void(int, const std::string&)> log);
// The handlers back on their defaults, the connection closed.
void CloseWineAttendanceTables();

// Runs apply inside one transaction on that connection: true only when
// apply returned true and the transaction committed, else it is undone.
bool InAttendanceTransaction(const std::function<bool()>& apply);

// The configuration import's work-shift block ({"list": [...]}, the newer
// shifts) as this build's older shifts: each keeps its id, name and period
// unit; its one time frame becomes the frame bit and its days the dates. An
// older shift holds one time frame, so a shift with several (or a frame
// past 31, or a name over 63 bytes) makes the whole block false, as does a
// block that is no such list.
bool OlderWorkShifts(std::span<const uint8_t> block, std::vector<WORK_SHIFT_RECORD>* out);

}  // namespace kdx::wine
