// Card-validity schedules (tbValidCardSchedule) and holiday schedules
// (tbHolidaySchedule): ten fixed rows each, only ever changed in place.
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/src/RecordTable.h"

namespace kdx::attendance {
namespace {

// Reads and updates two id-keyed tables through one pair of helpers, Get and Update, which take
// the table, its columns and its record size from a KeyedTable. The public functions only choose
// the descriptor, so a column added to a field list reaches both reading and writing. The
// configuration import calls the two set functions once per record and stops at the first FALSE.
const Field kValidCardFields[] = {
    KDX_FIELD(VALID_CARD_SCHEDULE_UNIT, id, "fdID", FieldType::kInt32),
    KDX_FIELD(VALID_CARD_SCHEDULE_UNIT, name, "fdName", FieldType::kUtf8),
    KDX_FIELD(VALID_CARD_SCHEDULE_UNIT, holidayid, "fdHolidayID", FieldType::kInt32),
    KDX_FIELD(VALID_CARD_SCHEDULE_UNIT, datetime, "fdDateTime", FieldType::kAnsi),
};
const KeyedTable kValidCard{"tbValidCardSchedule", kValidCardFields, sizeof(VALID_CARD_SCHEDULE_UNIT)};

const Field kHolidayScheduleFields[] = {
    KDX_FIELD(HOLIDAY_SCHEDULE_UNIT, id, "fdID", FieldType::kInt32),
    KDX_FIELD(HOLIDAY_SCHEDULE_UNIT, name, "fdName", FieldType::kUtf8),
    KDX_FIELD(HOLIDAY_SCHEDULE_UNIT, date, "fdDate", FieldType::kAnsi),
};
const KeyedTable kHolidaySchedule{"tbHolidaySchedule", kHolidayScheduleFields, sizeof(HOLIDAY_SCHEDULE_UNIT)};

// The order is asked for because SQL promises none without it; the records then lie in the buffer
// by rising fdID.
BOOL Get(CAdoDatabase& db, const KeyedTable& t, void* buffer, size_t capacity, uint32_t* records) {
    return FinishGet(ReadTable(db, t, " ORDER BY [fdID]", {}, buffer, capacity), t.recordSize, true, records, true,
                     TRUE);
}

// The record is untyped here: it must be the struct whose layout t describes, since its fields are
// read through t.Columns().
BOOL Update(CAdoDatabase& db, const KeyedTable& t, const void* record) {
    std::vector<FieldValue> v;
    if (!FieldValues(record, t.Columns(), &v)) return FALSE;
    // Names and values both come from t.Columns(), so they pair up by position; the row is chosen
    // by the record's own id.
    return UpdateRow(db, t.name, ColumnsOf(t.Columns()), std::move(v), t.Key(), RecordId(record));
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

BOOL DbGetValidCardSchedule(VALID_CARD_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* records, CAdoDatabase& db) {
    return Get(db, kValidCard, buffer, capacity, records);
}
// The import takes this function as a template argument, so its signature must stay that of
// DbSetHolidaySchedule.
BOOL DbSetValidCardSchedule(const VALID_CARD_SCHEDULE_UNIT& schedule, CAdoDatabase& db) {
    return Update(db, kValidCard, &schedule);
}

BOOL DbGetHolidaySchedule(HOLIDAY_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* records, CAdoDatabase& db) {
    return Get(db, kHolidaySchedule, buffer, capacity, records);
}
BOOL DbSetHolidaySchedule(const HOLIDAY_SCHEDULE_UNIT& schedule, CAdoDatabase& db) {
    return Update(db, kHolidaySchedule, &schedule);
}
