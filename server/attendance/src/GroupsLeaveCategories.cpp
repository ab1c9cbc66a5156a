// Person groups (tbPersonGroup), supplementary attendance
// (tbSuppleAttendRecord), leave categories (tbLeave) and the lock time
// (LockTime of LocalCfg).
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/src/RecordTable.h"

namespace kdx::attendance {
namespace {

// Stores three kinds of record, each described by a field list and a KeyedTable, and one single
// setting. The set functions hand their work to SetKeyed together with a callback that does the
// add, and the callback decides which id the new row gets. Groups and leave categories share
// AddKeepingId for this, while supplementary records take the id the database gives. Deleting one
// group leaves that path, because the persons in the group have to change with it.
const Field kGroupFields[] = {
    KDX_FIELD(PERSON_GROUP_UNIT, id, "ID", FieldType::kInt32),
    KDX_FIELD(PERSON_GROUP_UNIT, parentid, "fdParentID", FieldType::kInt32),
    KDX_FIELD(PERSON_GROUP_UNIT, schid, "fdScheduleID", FieldType::kInt32),
    KDX_FIELD(PERSON_GROUP_UNIT, name, "fdName", FieldType::kUtf8),
};
const KeyedTable kGroups{"tbPersonGroup", kGroupFields, sizeof(PERSON_GROUP_UNIT)};

const Field kSuppleFields[] = {
    KDX_FIELD(SUPPLE_ATTEND_UNIT, id, "ID", FieldType::kInt32),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, personid, "fdPersonID", FieldType::kInt32),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, date, "fdDate", FieldType::kInt32),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, supplestate, "fdSuppleState", FieldType::kInt8),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, supplereason, "fdSuppleReason", FieldType::kAnsi),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, approvalstate, "fdApprovalState", FieldType::kInt8),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, approvalreason, "fdApprovalReason", FieldType::kAnsi),
    KDX_FIELD(SUPPLE_ATTEND_UNIT, remark, "fdRemark", FieldType::kAnsi),
};
const KeyedTable kSupple{"tbSuppleAttendRecord", kSuppleFields, sizeof(SUPPLE_ATTEND_UNIT)};

const Field kLeaveCategoryFields[] = {
    KDX_FIELD(LEAVE_CATEGORY_UNIT, id, "ID", FieldType::kInt32),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, minunit, "fdMinUnit", FieldType::kFloat),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, unittype, "fdUnit", FieldType::kInt32),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, rounding, "fdRounding", FieldType::kInt32),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, notation, "fdNotation", FieldType::kAnsi),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, name, "fdName", FieldType::kAnsi),
    KDX_FIELD(LEAVE_CATEGORY_UNIT, remark, "fdRemark", FieldType::kAnsi),
};
const KeyedTable kLeaveCategories{"tbLeave", kLeaveCategoryFields, sizeof(LEAVE_CATEGORY_UNIT)};

// The add of a table whose rows may bring their own id: below 1 the
// database gives one, else the id is kept unless a row has it.
BOOL AddKeepingId(CAdoDatabase& db, const KeyedTable& t, int32_t id, long limit, std::vector<FieldValue>& v) {
    // The limit is checked before the id is looked at, so a full table refuses an add whether or
    // not it brings an id.
    if (!HasRoom(db, t.name, limit)) return FALSE;
    // Zero and negative ids both count as no id: -3 gets a number from the database just as 0
    // does.
    if (id < 1) return InsertWithoutKey(db, t, v);
    bool failed = false;
    // A taken id and a lookup that failed both refuse the add, so an existing row is not
    // overwritten. If an import block holds id 5 twice, the second record ends here and the import
    // of that table fails.
    if (KeyExists(db, t.name, t.Key(), id, &failed) || failed) return FALSE;
    return InsertWithKey(db, t, id, v);
}

}  // namespace
}  // namespace kdx::attendance

using namespace kdx::attendance;

// ---- person groups ---------------------------------------------------------------------

BOOL DbGetPersonGroup(PERSON_GROUP_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    return FinishGet(ReadTable(db, kGroups, "", {}, buffer, capacity), sizeof(PERSON_GROUP_UNIT), buffer != nullptr,
                     bytes, false, TRUE);
}

BOOL DbSetPersonGroup(const PERSON_GROUP_UNIT* group, int oper, CAdoDatabase& db) {
    // Only a delete that names a group comes in here. A null group, which the import passes to
    // empty the table, and id 0 go on to SetKeyed.
    if (oper == kOperDelete && group && group->id != 0) {
        // The group and its members' references go together.
        kdx::db::Transaction tx(db.connection());
        // Each early return leaves the transaction uncommitted, so a group is not reported deleted
        // while persons still point to it. The number of persons changed is not asked for, since a
        // group may have no members.
        if (tx.result() != kdx::db::kOk || !DeleteByRecord(db, kGroups.name, kGroups.Key(), group) ||
            !DbExecute(db, "UPDATE [tbPersonel] SET [fdGroupID]=0 WHERE [fdGroupID]=?", {FieldValue(group->id)}))
            return FALSE;
        return tx.Commit() == kdx::db::kOk;
    }
    // The callback reads group->id, so it may run only when a record was passed.
    return SetKeyed(db, kGroups, group, oper, [&](std::vector<FieldValue>& v) {
        return AddKeepingId(db, kGroups, group->id, kMaxPersonGroups, v);
    });
}

// ---- supplementary attendance ------------------------------------------------------------

BOOL DbGetSuppleAttend(int32_t personId, SUPPLE_ATTEND_UNIT* buffer, size_t capacity, uint32_t* bytes,
                       CAdoDatabase& db) {
    return FinishGet(ReadByPerson(db, kSupple, personId, buffer, capacity), sizeof(SUPPLE_ATTEND_UNIT),
                     buffer != nullptr, bytes, false, TRUE);
}

// The record's own id is not used for an add and the callback checks no row limit, so imported
// records may come back under other ids than they had.
BOOL DbSetSuppleAttend(const SUPPLE_ATTEND_UNIT* record, int oper, CAdoDatabase& db) {
    return SetKeyed(db, kSupple, record, oper,
                    [&](std::vector<FieldValue>& v) { return InsertWithoutKey(db, kSupple, v); });
}

// ---- leave categories ----------------------------------------------------------------------

BOOL DbGetLeaveCategory(LEAVE_CATEGORY_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db) {
    return FinishGet(ReadTable(db, kLeaveCategories, "", {}, buffer, capacity), sizeof(LEAVE_CATEGORY_UNIT), true,
                     bytes, false, TRUE);
}

BOOL DbSetLeaveCategory(const LEAVE_CATEGORY_UNIT* category, int oper, CAdoDatabase& db) {
    // Same add as for the groups, with its own limit: a category that brings a free id of 1 or
    // more keeps it.
    return SetKeyed(db, kLeaveCategories, category, oper, [&](std::vector<FieldValue>& v) {
        return AddKeepingId(db, kLeaveCategories, category->id, kMaxLeaveCategories, v);
    });
}

// ---- lock time -----------------------------------------------------------------------------

BOOL DbGetLoginDuration(uint32_t* lockTime, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT [LockTime] FROM [LocalCfg]")) {
        DbLog("attendance: the lock time could not be read");
        return FALSE;
    }
    rs.MoveFirst();
    // With no row in LocalCfg the result is still TRUE and *lockTime stays as the caller left it,
    // so the caller should set a default first.
    if (!rs.IsEOF()) *lockTime = uint32_t(rs.Field(0).AsInt64());
    return TRUE;
}

BOOL DbSetLoginDuration(uint32_t lockTime, CAdoDatabase& db) {
    long changed = 0;
    // The statement has no WHERE and so sets every row of LocalCfg; with no row nothing is
    // inserted and the result is FALSE. The value is bound as signed: 4294967295 goes in as -1,
    // and the cast in DbGetLoginDuration turns -1 back into 4294967295.
    return DbExecute(db, "UPDATE [LocalCfg] SET [LockTime]=?", {FieldValue(int32_t(lockTime))}, &changed) &&
           changed > 0;
}
