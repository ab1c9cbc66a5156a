// The attendance side of the client protocol put into its tables: the
// commands of this module and the attendance tables' import kinds.
#include "server/attendance/AttendanceData.h"
#include "server/protocol/DataImport.h"
#include "server/protocol/attendance/AttendanceProtocol.h"

void RegisterAttendanceCommands();

void RegisterAttendanceProtocol() {
    RegisterAttendanceCommands();
    RegisterImportKinds(AttendanceImportKinds());
}
