#include "server-wine/app/WineAttendanceTables.h"

#include <cstring>
#include <utility>

#include "platform/base/codepage.h"
#include "server/attendance/AttendanceData.h"
#include "server/attendance/AttendanceEngine.h"
#include "server/attendance/AttendanceTables.h"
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

bool InAttendanceTransaction(const std::function<bool()>& apply) {
    kdx::db::Transaction tx(AttendanceDb().connection());
    return tx.result() == kdx::db::kOk && apply() && tx.Commit() == kdx::db::kOk;
}

bool OlderWorkShifts(std::span<const uint8_t> block, std::vector<WORK_SHIFT_RECORD>* out) {
    out->clear();
    std::vector<WorkShiftRow> shifts;
    if (!ParseWorkShiftList(block, &shifts)) return false;
    for (const WorkShiftRow& shift : shifts) {
        WORK_SHIFT_RECORD r{};
        if (shift.name.size() >= sizeof r.name) return false;
        const WORK_SHIFT_PATTERN pattern =
            MakeWorkShiftPattern(shift.id, shift.periodUnit, shift.name, shift.timeframeToDays);
        if (pattern.pairCount > 1) {
            DbLog("work shift \"" + shift.name + "\" has several time frames, which an older shift cannot hold");
            return false;
        }
        if (pattern.pairCount == 1) {
            if (pattern.pairs[0].timeFrameId > 31) return false;
            r.timeFrames = 1u << pattern.pairs[0].timeFrameId;
            r.dates = pattern.pairs[0].dayMask;
        }
        // An id below 1 is given by the table, as a newer add gives one.
        r.id = shift.id > 0 ? uint32_t(shift.id) : 0;
        std::memcpy(r.name, shift.name.data(), shift.name.size());
        // The older readers take the unit's low byte as signed.
        r.periodUnit = uint8_t(shift.periodUnit);
        out->push_back(r);
    }
    return true;
}

}  // namespace kdx::wine
