// Holidays (tbHoliday, keyed by their date) and time frames (tbTimeFrame).
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/src/RecordTable.h"

namespace kdx::attendance {
namespace {

// Keeps two tables that identify their rows differently. A holiday has no id: its year, month and
// day together pick the row, so its statements are written out here instead of going through a
// KeyedTable. Time frames are keyed by id and use SetKeyed, with an add that finds a free id
// itself. DbSetHoliday takes values by their position in the holiday list below, so the order
// year, month, day, remark must stay.
const Field kHolidayFields[] = {
    KDX_FIELD(HOLIDAY_UNIT, year, "fdYear", FieldType::kUInt16),
    KDX_FIELD(HOLIDAY_UNIT, month, "fdMonth", FieldType::kUInt16),
    KDX_FIELD(HOLIDAY_UNIT, day, "fdDay", FieldType::kUInt16),
    KDX_FIELD(HOLIDAY_UNIT, remark, "fdRemark", FieldType::kAnsi),
};

const Field kTimeFrameFields[] = {
    KDX_FIELD(TIMEFRAME_UNIT, id, "ID", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, name, "fdName", FieldType::kAnsi),
    KDX_FIELD(TIMEFRAME_UNIT, startcheckin, "fdStartCheckInTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, checkin, "fdCheckInTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, endcheckin, "fdEndCheckInTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, delayallow, "fdDelayMinuteAllow", FieldType::kUInt16),
    KDX_FIELD(TIMEFRAME_UNIT, startcheckout, "fdStartCheckOutTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, checkout, "fdCheckOutTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, endcheckout, "fdEndCheckOutTime", FieldType::kInt32),
    KDX_FIELD(TIMEFRAME_UNIT, earlyallow, "fdEarlyMinuteAllow", FieldType::kUInt16),
};
const KeyedTable kTimeFrames{"tbTimeFrame", kTimeFrameFields, sizeof(TIMEFRAME_UNIT)};

// The lowest id from 1 that no row has (ids 1, 2, 4 give 3; ids 2, 3 give
// 1); 0 when the ids cannot be read.
int32_t FirstFreeTimeFrameId(CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT [ID] FROM [tbTimeFrame] ORDER BY [ID]")) return 0;
    int32_t next = 1;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const int64_t id = rs.Field(0).AsInt64();
        // The rising order makes this sound: once an id lies above next, no later row can have
        // next. An empty table gives 1.
        if (id > next) break;
        // Ids below next are passed over, so zero, negative or repeated ids do no harm: 0, 1, 1, 2
        // gives 3.
        if (id == next) ++next;
    }
    return next;
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

BOOL DbGetHoliday(int32_t year, HOLIDAY_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    // Must live until ReadRecords returns, because the span passed below points at it. Year 0
    // reads all years and binds nothing.
    const FieldValue y(year);
    const ReadOutcome r =
        ReadRecords(db, year == 0 ? "SELECT * FROM [tbHoliday]" : "SELECT * FROM [tbHoliday] WHERE [fdYear]=?",
                    year == 0 ? std::span<const FieldValue>() : std::span<const FieldValue>(&y, 1), kHolidayFields,
                    sizeof(HOLIDAY_UNIT), buffer, capacity);
    return FinishGet(r, sizeof(HOLIDAY_UNIT), true, bytes, false, FALSE);
}

BOOL DbSetHoliday(const HOLIDAY_UNIT& h, int oper, CAdoDatabase& db) {
    // 0 sets and 1 deletes; other values are answered with TRUE and change nothing.
    if (oper != 0 && oper != 1) return TRUE;
    std::vector<FieldValue> v;
    if (!FieldValues(&h, kHolidayFields, &v)) return FALSE;
    const std::string where = " WHERE [fdYear]=? AND [fdMonth]=? AND [fdDay]=?";
    if (oper == 1) return DbExecute(db, "DELETE FROM [tbHoliday]" + where, {v[0], v[1], v[2]});
    long changed = 0;
    // The values follow the order of the question marks, so the remark, v[3], comes before the
    // date.
    if (!DbExecute(db, "UPDATE [tbHoliday] SET [fdRemark]=?" + where, {v[3], v[0], v[1], v[2]}, &changed)) return FALSE;
    // A date without a row changes 0 rows and is inserted; setting the same date again finds that
    // row and replaces its remark, so no second row appears.
    return changed > 0 || InsertRow(db, "tbHoliday", ColumnsOf(kHolidayFields), v);
}

BOOL DbGetTimeFrame(TIMEFRAME_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    return FinishGet(ReadTable(db, kTimeFrames, "", {}, buffer, capacity), sizeof(TIMEFRAME_UNIT), true, bytes, false,
                     FALSE);
}

BOOL DbSetTimeFrame(const TIMEFRAME_UNIT* frame, int oper, CAdoDatabase& db) {
    return SetKeyed(db, kTimeFrames, frame, oper, [&](std::vector<FieldValue>& v) -> BOOL {
        if (!HasRoom(db, kTimeFrames.name, kMaxTimeFrames)) return FALSE;
        int32_t id = frame->id;
        bool failed = false;
        // Only 0 asks for a free id; unlike the groups' add, a negative id is looked up and stored
        // as given.
        if (id == 0)
            id = FirstFreeTimeFrameId(db);
        else if (KeyExists(db, kTimeFrames.name, "ID", id, &failed))
            return FALSE;
        // Both ways of failing to read end here: 0 from FirstFreeTimeFrameId, and failed when
        // KeyExists could not tell whether the id is taken.
        return id != 0 && !failed && InsertWithKey(db, kTimeFrames, id, v);
    });
}
