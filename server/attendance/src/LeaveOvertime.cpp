// Leave records (tbLeaveRecord), overtime records (tbOvertimeRecord) and
// special schedules (tbSpecialSchedule): ids given by the database, newest
// first, an empty table a successful read.
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/src/RecordTable.h"

namespace kdx::attendance {
namespace {

// The eight words the leave and overtime records open with.
#define KDX_DATED_HEAD(Rec)                                                                                           \
    KDX_FIELD(Rec, id, "ID", FieldType::kInt32), KDX_FIELD(Rec, personid, "fdPersonID", FieldType::kInt32),           \
        KDX_FIELD(Rec, sdate, "fdStartDate", FieldType::kInt32),                                                      \
        KDX_FIELD(Rec, stime, "fdStartTime", FieldType::kInt32),                                                      \
        KDX_FIELD(Rec, edate, "fdEndDate", FieldType::kInt32), KDX_FIELD(Rec, etime, "fdEndTime", FieldType::kInt32), \
        KDX_FIELD(Rec, cdate, "fdCreateDate", FieldType::kInt32),                                                     \
        KDX_FIELD(Rec, ctime, "fdCreateTime", FieldType::kInt32)

// The id must stay first and at offset 0: KeyedTable takes its first field as the key column,
// while RecordId reads the record's first word. The sets leave that entry out and bind the other
// twelve columns in this order.
const Field kLeaveFields[] = {
    KDX_DATED_HEAD(LEAVE_RECORD_UNIT),
    KDX_FIELD(LEAVE_RECORD_UNIT, leavecategroyid, "fdLeaveCategroyID", FieldType::kInt32),
    KDX_FIELD(LEAVE_RECORD_UNIT, askreason, "fdAskReason", FieldType::kAnsi),
    KDX_FIELD(LEAVE_RECORD_UNIT, approvalstate, "fdApprovalState", FieldType::kInt8),
    KDX_FIELD(LEAVE_RECORD_UNIT, approvalreason, "fdApprovalReason", FieldType::kAnsi),
    KDX_FIELD(LEAVE_RECORD_UNIT, remark, "fdRemark", FieldType::kAnsi),
};
// The record size is the step between rows in the caller's buffer, so it is the whole struct with
// its padding, not the sum of the fields.
const KeyedTable kLeave{"tbLeaveRecord", kLeaveFields, sizeof(LEAVE_RECORD_UNIT)};

// Same layout rule as the leave fields: eight shared words, key first, then five columns of its
// own.
const Field kOvertimeFields[] = {
    KDX_DATED_HEAD(OVERTIME_RECORD_UNIT),
    KDX_FIELD(OVERTIME_RECORD_UNIT, type, "fdType", FieldType::kInt8),
    KDX_FIELD(OVERTIME_RECORD_UNIT, reason, "fdReason", FieldType::kAnsi),
    KDX_FIELD(OVERTIME_RECORD_UNIT, approvalstate, "fdApprovalState", FieldType::kInt8),
    KDX_FIELD(OVERTIME_RECORD_UNIT, approvalreason, "fdApprovalReason", FieldType::kAnsi),
    KDX_FIELD(OVERTIME_RECORD_UNIT, remark, "fdRemark", FieldType::kAnsi),
};
const KeyedTable kOvertime{"tbOvertimeRecord", kOvertimeFields, sizeof(OVERTIME_RECORD_UNIT)};

// No fdPersonID is listed here, so this table is read with person 0, which keeps the person filter
// out of the statement.
const Field kSpecialFields[] = {
    KDX_FIELD(SPECIAL_SCHEDULE_UNIT, id, "ID", FieldType::kInt32),
    KDX_FIELD(SPECIAL_SCHEDULE_UNIT, stime, "fdStartTime", FieldType::kInt32),
    KDX_FIELD(SPECIAL_SCHEDULE_UNIT, etime, "fdEndTime", FieldType::kInt32),
    KDX_FIELD(SPECIAL_SCHEDULE_UNIT, timeframe, "fdTimeframe", FieldType::kInt32),
    KDX_FIELD(SPECIAL_SCHEDULE_UNIT, remark, "fdRemark", FieldType::kAnsi),
};
const KeyedTable kSpecial{"tbSpecialSchedule", kSpecialFields, sizeof(SPECIAL_SCHEDULE_UNIT)};

// Person 0: every row.
BOOL Get(CAdoDatabase& db, const KeyedTable& t, int32_t personId, void* buffer, size_t capacity, uint32_t* bytes) {
    // With a buffer the bytes written are added to *bytes, so the caller clears it first: three
    // rows and a capacity of two add two record sizes. An empty table gives TRUE and leaves *bytes
    // as it was.
    return FinishGet(ReadByPerson(db, t, personId, buffer, capacity), t.recordSize, buffer != nullptr, bytes, false,
                     TRUE);
}

// A null record with the delete operation empties the table; with add or modify it gives FALSE.
BOOL Set(CAdoDatabase& db, const KeyedTable& t, const void* record, int oper) {
    // SetKeyed calls the lambda before it returns, and for an add alone, so capturing by reference
    // is enough. The id the database gives is not handed back, as the record is const.
    return SetKeyed(db, t, record, oper, [&](std::vector<FieldValue>& v) { return InsertWithoutKey(db, t, v); });
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

// The capacity counts records, while *bytes counts bytes.
BOOL DbGetLeaveRecord(int32_t personId, LEAVE_RECORD_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    return Get(db, kLeave, personId, buffer, capacity, bytes);
}
BOOL DbSetLeaveRecord(const LEAVE_RECORD_UNIT* record, int oper, CAdoDatabase& db) {
    return Set(db, kLeave, record, oper);
}

// Person 0 returns the records of all persons, highest id first, as for leave.
BOOL DbGetOvertimeRecord(int32_t personId, OVERTIME_RECORD_UNIT* buffer, size_t capacity, uint32_t* bytes,
                         CAdoDatabase& db) {
    return Get(db, kOvertime, personId, buffer, capacity, bytes);
}
BOOL DbSetOvertimeRecord(const OVERTIME_RECORD_UNIT* record, int oper, CAdoDatabase& db) {
    return Set(db, kOvertime, record, oper);
}

// The order is by descending id, not by start time.
BOOL DbGetSpecialSchedule(SPECIAL_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    return Get(db, kSpecial, 0, buffer, capacity, bytes);
}
BOOL DbSetSpecialSchedule(const SPECIAL_SCHEDULE_UNIT* record, int oper, CAdoDatabase& db) {
    return Set(db, kSpecial, record, oper);
}
