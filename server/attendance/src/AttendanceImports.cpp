// The attendance tables' kinds of the configuration import. Each runs inside
// the import's transaction (DataImport.h) on the connection the attendance
// handlers use (AttendanceDb): the table is emptied through its own set
// operation and the block's records are added in order, or, for the tables
// of fixed rows, each record changes its row.
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "common/json/ZBJson.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/UserUnit.h"
#include "server/attendance/AttendanceData.h"
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/MailSettings.h"
#include "server/protocol/DataImport.h"

namespace {
template <typename Rec>
std::vector<Rec> Records(std::span<const uint8_t> block) {
    std::vector<Rec> out(block.size() / sizeof(Rec));
    if (!out.empty()) std::memcpy(out.data(), block.data(), out.size() * sizeof(Rec));
    return out;
}

// Emptied, then every record added (the table gives the ids it gives to an add).
template <typename Rec, BOOL (*Set)(const Rec*, int, CAdoDatabase&)>
bool ReplaceRows(std::span<const uint8_t> block) {
    if (!Set(nullptr, 2, AttendanceDb())) return false;
    for (const Rec& r : Records<Rec>(block))
        if (!Set(&r, 0, AttendanceDb())) return false;
    return true;
}

bool ReplaceReportSchedules(std::span<const uint8_t> block) {
    if (!DbSetReportSchedule(nullptr, 2, AttendanceDb())) return false;
    for (REPORT_SCHEDULE_UNIT& r : Records<REPORT_SCHEDULE_UNIT>(block))
        if (!DbSetReportSchedule(&r, 0, AttendanceDb())) return false;
    return true;
}

bool ReplacePersonSchedules(std::span<const uint8_t> block) {
    const std::vector<PERSON_SCHEDULE_UNIT> all = Records<PERSON_SCHEDULE_UNIT>(block);
    return DbSetPersonSchedule(nullptr, 2, AttendanceDb()) &&
           (all.empty() || DbSetPersonSchedules(all, 0, AttendanceDb()));
}

// The ten fixed rows: each record changes the row of its id.
template <typename Rec, BOOL (*Set)(const Rec&, CAdoDatabase&)>
bool ChangeFixedRows(std::span<const uint8_t> block) {
    for (const Rec& r : Records<Rec>(block))
        if (!Set(r, AttendanceDb())) return false;
    return true;
}

// Holidays are their dates: each record sets its date's remark, the others stay.
bool SetHolidays(std::span<const uint8_t> block) {
    for (const HOLIDAY_UNIT& h : Records<HOLIDAY_UNIT>(block))
        if (!DbSetHoliday(h, 0, AttendanceDb())) return false;
    return true;
}

bool SetMailServer(std::span<const uint8_t> block) {
    return DbSetSmtpServerInfo(Records<SMTP_SERVER_UNIT>(block).at(0), AttendanceDb());
}

bool ReplaceWorkShifts(std::span<const uint8_t> block) {
    std::vector<WorkShiftRow> shifts;
    if (!ParseWorkShiftList(block, &shifts) || !DbDeleteAllWorkShifts(AttendanceDb())) return false;
    for (const WorkShiftRow& shift : shifts)
        if (!DbSetWorkShift(shift, 0, AttendanceDb())) return false;
    return true;
}

constexpr int kAttendance = RIGHT_ATTENDANCE;
}  // namespace

// {"list": [work shifts as command 13 lists them]}, each keeping its id.
bool ParseWorkShiftList(std::span<const uint8_t> block, std::vector<WorkShiftRow>* shifts) {
    shifts->clear();
    ZBJson json(false);
    if (!json.parse(reinterpret_cast<const char*>(block.data()), block.size())) return false;
    auto* list = static_cast<ZBJsonArray*>(json.getArray("list"));
    if (!list) return false;
    for (int i = 0; i < list->getSize(); ++i) {
        ZBJson* item = list->getItem(unsigned(i));
        if (!item) return false;
        WorkShiftRow shift;
        shift.id = item->getNumber("id", -1);
        shift.name = item->getString("name", "");
        shift.periodUnit = item->getNumber("perid_unit", -1);
        shift.timeframeToDays = item->getString("timeframe_to_days", "");
        shifts->push_back(std::move(shift));
    }
    return true;
}

std::span<const ImportKind> AttendanceImportKinds() {
    static const ImportKind kinds[] = {
        {0x8, sizeof(PERSON_GROUP_UNIT), RIGHT_PERSONNEL, true, ReplaceRows<PERSON_GROUP_UNIT, DbSetPersonGroup>},
        {0x10, sizeof(TIMEFRAME_UNIT), kAttendance, true, ReplaceRows<TIMEFRAME_UNIT, DbSetTimeFrame>},
        {0x20, 0, kAttendance, true, ReplaceWorkShifts},
        {0x40, sizeof(PERSON_SCHEDULE_UNIT), kAttendance, true, ReplacePersonSchedules},
        {0x80, sizeof(HOLIDAY_UNIT), kAttendance, true, SetHolidays},
        {0x400, sizeof(SUPPLE_ATTEND_UNIT), kAttendance, true, ReplaceRows<SUPPLE_ATTEND_UNIT, DbSetSuppleAttend>},
        {0x800, sizeof(LEAVE_CATEGORY_UNIT), kAttendance, true, ReplaceRows<LEAVE_CATEGORY_UNIT, DbSetLeaveCategory>},
        {0x1000, sizeof(LEAVE_RECORD_UNIT), kAttendance, true, ReplaceRows<LEAVE_RECORD_UNIT, DbSetLeaveRecord>},
        {0x2000, sizeof(SPECIAL_SCHEDULE_UNIT), kAttendance, true,
         ReplaceRows<SPECIAL_SCHEDULE_UNIT, DbSetSpecialSchedule>},
        {0x4000, sizeof(OVERTIME_RECORD_UNIT), kAttendance, true,
         ReplaceRows<OVERTIME_RECORD_UNIT, DbSetOvertimeRecord>},
        {0x8000, sizeof(SMTP_SERVER_UNIT), kAttendance, true, SetMailServer},
        {0x20000, sizeof(HOLIDAY_SCHEDULE_UNIT), kAttendance, true,
         ChangeFixedRows<HOLIDAY_SCHEDULE_UNIT, DbSetHolidaySchedule>},
        {0x40000, sizeof(VALID_CARD_SCHEDULE_UNIT), kAttendance, true,
         ChangeFixedRows<VALID_CARD_SCHEDULE_UNIT, DbSetValidCardSchedule>},
        {0x80000, sizeof(REPORT_SCHEDULE_UNIT), kAttendance, true, ReplaceReportSchedules},
    };
    return kinds;
}
