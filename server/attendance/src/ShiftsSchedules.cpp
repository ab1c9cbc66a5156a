// Work shifts (tbWorkShift2, rows of texts) and person schedules
// (tbPersonSchedule).
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/src/RecordTable.h"
#include "server/db/tables/TableText.h"

namespace kdx::attendance {
namespace {

// Ties each member of the record to its column. Reading and writing both go through this one list,
// so a member missing here is neither loaded nor saved.
const Field kScheduleFields[] = {
    KDX_FIELD(PERSON_SCHEDULE_UNIT, ID, "ID", FieldType::kInt32),
    KDX_FIELD(PERSON_SCHEDULE_UNIT, PersonID, "fdPersonID", FieldType::kInt32),
    KDX_FIELD(PERSON_SCHEDULE_UNIT, WorkShiftID, "fdWorkShiftID", FieldType::kInt32),
    KDX_FIELD(PERSON_SCHEDULE_UNIT, StartDate, "fdStartDate", FieldType::kInt32),
    KDX_FIELD(PERSON_SCHEDULE_UNIT, EndDate, "fdEndDate", FieldType::kInt32),
    KDX_FIELD(PERSON_SCHEDULE_UNIT, CreateDate, "fdCreateDate", FieldType::kInt32),
};
const KeyedTable kSchedules{"tbPersonSchedule", kScheduleFields, sizeof(PERSON_SCHEDULE_UNIT)};

// A shift text as stored: within its limit and valid ANSI text, else false.
bool ShiftText(const std::string& ansi, size_t limit, std::string* utf8) {
    // The extra byte leaves a closing NUL even after a text that fills the limit. A text over the
    // limit is refused before the copy, which would otherwise run past the buffer.
    std::vector<char> field(limit + 1, '\0');
    if (ansi.size() > limit || ansi.find('\0') != std::string::npos) return false;
    std::copy(ansi.begin(), ansi.end(), field.begin());
    return FieldTextToDb(field.data(), field.size(), FieldType::kAnsi, utf8);
}

std::string ShiftTextFromDb(const FieldValue& v, size_t limit) {
    std::string ansi = kdx::tables::DbToAnsi(v.IsNull() ? std::string() : v.AsText());
    // A text over the limit becomes empty rather than being cut, since a cut could split a
    // character or leave half a pattern. The limit counts ANSI bytes after the conversion, not the
    // UTF-8 bytes of the database.
    return ansi.size() <= limit ? ansi : std::string();
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

// ---- work shifts ---------------------------------------------------------------------

BOOL DbGetWorkShifts(std::vector<WorkShiftRow>* shifts, CAdoDatabase& db) {
    // Cleared before the query, so a failed read leaves an empty list and not the shifts of an
    // earlier call.
    shifts->clear();
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbWorkShift2]")) return FALSE;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        WorkShiftRow s;
        s.id = rs.Field("fdID").AsInt32();
        // The column name is spelled fdPeridUnit in the statements of DbSetWorkShift as well; the
        // spellings have to stay the same.
        s.periodUnit = rs.Field("fdPeridUnit").AsInt32();
        s.timeframeToDays = ShiftTextFromDb(rs.Field("fdTimeframeToDays"), kWorkShiftPatternBytes);
        s.name = ShiftTextFromDb(rs.Field("fdName"), kWorkShiftNameBytes);
        shifts->push_back(std::move(s));
    }
    return TRUE;
}

BOOL DbSetWorkShift(const WorkShiftRow& s, int oper, CAdoDatabase& db) {
    // Deleting comes before the text checks, so only the id has to be filled in.
    if (oper == kOperDelete) {
        if (s.id == 0) {
            DbLog("attendance: a delete of work shift 0 refused (it is not a delete of every shift)");
            return FALSE;
        }
        return DbExecute(db, "DELETE FROM [tbWorkShift2] WHERE [fdID]=?", {FieldValue(s.id)});
    }
    // An operation other than add, modify or delete changes nothing and still reports success.
    if (oper != kOperAdd && oper != kOperModify) return TRUE;
    std::string name, pattern;
    if (!ShiftText(s.name, kWorkShiftNameBytes, &name) ||
        !ShiftText(s.timeframeToDays, kWorkShiftPatternBytes, &pattern)) {
        DbLog("attendance: a work shift refused: its name or pattern is too long or not text");
        return FALSE;
    }
    if (oper == kOperModify) {
        // An UPDATE that matches no row is no error in SQL, so the count of changed rows is what
        // turns an unknown id into a failure.
        long changed = 0;
        return DbExecute(
                   db, "UPDATE [tbWorkShift2] SET [fdPeridUnit]=?,[fdTimeframeToDays]=?,[fdName]=? WHERE [fdID]=?",
                   {FieldValue(s.periodUnit), FieldValue(pattern), FieldValue(name), FieldValue(s.id)}, &changed) &&
               changed > 0;
    }
    // Only adding needs room; a modify has returned by now, so shifts can still be edited when the
    // table is full.
    if (!HasRoom(db, "tbWorkShift2", kMaxWorkShifts)) return FALSE;
    int64_t id = s.id;
    if (id > 0) {
        bool failed = false;
        // A lookup that failed refuses the insert just as a taken id does, since the id cannot be
        // shown to be free.
        if (KeyExists(db, "tbWorkShift2", "fdID", id, &failed) || failed) return FALSE;
    } else {
        RecordSet rs;
        if (!DbQuery(db, rs, "SELECT MAX([fdID]) FROM [tbWorkShift2]")) return FALSE;
        rs.MoveFirst();
        // Without a positive id the shift gets the highest one plus 1: with 1, 2 and 7 stored it
        // becomes 8, and the gaps are not filled.
        id = (rs.IsEOF() ? 0 : rs.Field(0).AsInt64()) + 1;
    }
    return DbExecute(db,
                     "INSERT INTO [tbWorkShift2]([fdID],[fdPeridUnit],[fdTimeframeToDays],[fdName]) VALUES (?,?,?,?)",
                     {FieldValue(id), FieldValue(s.periodUnit), FieldValue(pattern), FieldValue(name)});
}

BOOL DbDeleteAllWorkShifts(CAdoDatabase& db) { return DeleteByRecord(db, "tbWorkShift2", "fdID", nullptr); }

// ---- person schedules ------------------------------------------------------------------

BOOL DbGetPersonSchedule(PERSON_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    // A null buffer makes this a size query, the first of the two calls that ReadAll in the report
    // store makes; FinishGet is told which kind it was.
    return FinishGet(ReadTable(db, kSchedules, "", {}, buffer, capacity), sizeof(PERSON_SCHEDULE_UNIT),
                     buffer != nullptr, bytes, false, FALSE);
}

BOOL DbSetPersonSchedule(const PERSON_SCHEDULE_UNIT* schedule, int oper, CAdoDatabase& db) {
    return SetKeyed(db, kSchedules, schedule, oper,
                    [&](std::vector<FieldValue>& v) { return InsertWithoutKey(db, kSchedules, v); });
}

BOOL DbSetPersonSchedules(std::span<const PERSON_SCHEDULE_UNIT> schedules, int oper, CAdoDatabase& db) {
    // The transaction is on the connection of db, so each record must be written through that same
    // db to be undone with the rest. An empty list just commits nothing.
    kdx::db::Transaction tx(db.connection());
    if (tx.result() != kdx::db::kOk) return FALSE;
    for (const PERSON_SCHEDULE_UNIT& s : schedules)
        if (!DbSetPersonSchedule(&s, oper, db)) return FALSE;  // rolled back whole
    return tx.Commit() == kdx::db::kOk;
}
