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
    // The file stays as this build keeps it: no journal-mode change (the
    // build's restore copies the bare file), and a missing one is not made.
    kdx::db::OpenOptions options;
    options.create = false;
    options.wal = false;
    if (g_attendanceDb.connection().Open(file, options) != kdx::db::kOk) {
        DbLog("the attendance tables cannot be opened: " + g_attendanceDb.connection().LastError());
        return false;
    }
    g_attendanceDb.path = kdx::Utf8ToWide(file);
    g_attendanceDb.open = true;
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
