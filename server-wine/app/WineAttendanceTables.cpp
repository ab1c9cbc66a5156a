#include "server-wine/app/WineAttendanceTables.h"

#include <utility>

#include "platform/base/codepage.h"
#include "server/attendance/AttendanceData.h"
#include "server/db/AdoDatabase.h"

namespace kdx::wine {
namespace {
CAdoDatabase g_attendanceDb;
}  // namespace

bool OpenWineAttendanceTables(const std::string& file, std::function<void(int, const std::string&)> log) {
    if (!DbOpen(g_attendanceDb, BuildConnectionString(kdx::Utf8ToWide(file)))) return false;
    AttendanceDataHost host;
    host.db = &g_attendanceDb;
    host.logOperation = [log = std::move(log)](int operation, const wchar_t* detail) {
        log(operation, kdx::ToNarrow(detail ? detail : L"", CP_ACP));
    };
    SetAttendanceDataHost(std::move(host));
    return true;
}

void CloseWineAttendanceTables() {
    SetAttendanceDataHost({});
    DbClose(g_attendanceDb);
}

}  // namespace kdx::wine
