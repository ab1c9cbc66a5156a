#pragma once
// Loading a report run's inputs from the server into the attendance engine
// (user-interface thread): person schedules, persons, groups, supplementary
// attendance, leave categories and records, overtime, work shifts, time
// frames, the period's access records and special schedules, each bounded.
// A failed call is reported once (reportError with its code) and the run is
// not started; no schedule at all or more records than a limit end the
// preparation without a message. The data fetched so far stays.
#include <functional>

#include "manager/attendance/PersonAttendance.h"

class CEntranceGuardServer;

// Fills persons with every person (the proxy's person query); its result
// code, negative on failure.
using AttendancePersonLoader = std::function<int(std::vector<CPersonAttendanceInfo>& persons)>;

// today, start and end are yyyymmdd. True when a run may start.
bool PrepareAttendance(CPersonAttendance& engine, CEntranceGuardServer& server,
                       const AttendancePersonLoader& loadPersons, uint32_t today, uint32_t start, uint32_t end,
                       const std::function<void(int code)>& reportError);
