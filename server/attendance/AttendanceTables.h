#pragma once
// The attendance and schedule tables of SystemData: one get and one set per
// table over the binary records of common/records/AttendanceRecords.h (the
// wire format of the typed actions), the work shifts as rows, and the lock
// time. Report schedules and the mail server are in MailSettings.h.
//
// What every pair shares (docs/attendance.md has the tables and limits):
// - A get writes records back to back into buffer, at most capacity of them,
//   and adds to *count, which the caller cleared: bytes, except the card and
//   holiday schedules, which count records. Gets marked "size query" also
//   take a null buffer: *count is then the bytes every row needs and no row
//   is read. A table without (matching) rows delivers nothing and gives the
//   result noted with the get.
// - A set takes a record and an operation: 0 add, 1 change the row with the
//   record's id, 2 delete it; any other operation does nothing and is TRUE.
//   A change that finds no row is FALSE. A delete without a record deletes
//   every row (the configuration import's request, logged); a record with
//   id 0 is refused, never read as "delete everything".
// - A text that does not end inside its field, or is not valid text of its
//   encoding, makes the set fail: what a set stores reads back byte for
//   byte. A stored text too long for its field reads as empty.
// - Failures go to the database log (DbLog); nothing is shown.
// Threads: any; each call runs on the connection under its own lock.
//
// Sections: holidays and time frames / work shifts and person schedules /
//           groups, supplementary attendance, leave categories, lock time /
//           leave, overtime and special schedules / card and holiday schedules
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "platform/base/wintypes.h"
#include "server/db/AdoDatabase.h"

// ---- holidays and time frames ------------------------------------------------------

// Holidays of one year (0: every year). No rows: FALSE.
BOOL DbGetHoliday(int32_t year, HOLIDAY_UNIT* buffer, size_t capacity, uint32_t* bytes,
                  CAdoDatabase& db = SystemDataDb);
// oper 0: the remark of that date, a new row when the date has none;
// oper 1: the date's rows deleted. A holiday is its date: it has no id.
BOOL DbSetHoliday(const HOLIDAY_UNIT& holiday, int oper, CAdoDatabase& db = SystemDataDb);

// At most this many time frames (the attendance engine's room).
inline constexpr long kMaxTimeFrames = 32;
// No rows: FALSE.
BOOL DbGetTimeFrame(TIMEFRAME_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db = SystemDataDb);
// Add: id 0 takes the lowest free id from 1; a given id is kept (FALSE when
// taken). FALSE when the table is full.
BOOL DbSetTimeFrame(const TIMEFRAME_UNIT* frame, int oper, CAdoDatabase& db = SystemDataDb);

// ---- work shifts and person schedules ------------------------------------------------

// A row of tbWorkShift2 as the shift commands carry it; texts in the ANSI
// code page.
struct WorkShiftRow {
    int32_t id = -1;
    std::string name;  // at most kWorkShiftNameBytes
    int32_t periodUnit = -1;
    std::string timeframeToDays;  // "frame:daymask;..." at most kWorkShiftPatternBytes
};
inline constexpr size_t kWorkShiftNameBytes = 63;
inline constexpr size_t kWorkShiftPatternBytes = 127;
inline constexpr long kMaxWorkShifts = 32;

// Every shift (a stored text too long for its limit reads empty). No rows:
// TRUE with an empty list.
BOOL DbGetWorkShifts(std::vector<WorkShiftRow>* shifts, CAdoDatabase& db = SystemDataDb);
// Add: an id above 0 is kept (FALSE when taken), else the highest id + 1;
// FALSE when kMaxWorkShifts exist. Delete: the shift with the id; use
// DbDeleteAllWorkShifts for every shift. A text over its limit: FALSE.
BOOL DbSetWorkShift(const WorkShiftRow& shift, int oper, CAdoDatabase& db = SystemDataDb);
BOOL DbDeleteAllWorkShifts(CAdoDatabase& db = SystemDataDb);

// Size query. No rows: FALSE.
BOOL DbGetPersonSchedule(PERSON_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes,
                         CAdoDatabase& db = SystemDataDb);
// Add ignores the record's id (the database gives one).
BOOL DbSetPersonSchedule(const PERSON_SCHEDULE_UNIT* schedule, int oper, CAdoDatabase& db = SystemDataDb);
// Several schedules under one operation, all or none (one transaction).
BOOL DbSetPersonSchedules(std::span<const PERSON_SCHEDULE_UNIT> schedules, int oper, CAdoDatabase& db = SystemDataDb);

// ---- groups, supplementary attendance, leave categories, lock time --------------------

inline constexpr long kMaxPersonGroups = 50;
// Size query. No rows: TRUE.
BOOL DbGetPersonGroup(PERSON_GROUP_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db = SystemDataDb);
// Add: id below 1 lets the database give one; FALSE when full. Deleting one
// group moves its persons to group 0 (together, or neither happens).
BOOL DbSetPersonGroup(const PERSON_GROUP_UNIT* group, int oper, CAdoDatabase& db = SystemDataDb);

// Size query; person 0: every person; newest (highest id) first. No rows: TRUE.
BOOL DbGetSuppleAttend(int32_t personId, SUPPLE_ATTEND_UNIT* buffer, size_t capacity, uint32_t* bytes,
                       CAdoDatabase& db = SystemDataDb);
BOOL DbSetSuppleAttend(const SUPPLE_ATTEND_UNIT* record, int oper, CAdoDatabase& db = SystemDataDb);

inline constexpr long kMaxLeaveCategories = 32;
// No rows: TRUE.
BOOL DbGetLeaveCategory(LEAVE_CATEGORY_UNIT* buffer, size_t capacity, uint32_t* bytes, CAdoDatabase& db = SystemDataDb);
// Add: id below 1 lets the database give one; a given id is kept (FALSE
// when taken); FALSE when full.
BOOL DbSetLeaveCategory(const LEAVE_CATEGORY_UNIT* category, int oper, CAdoDatabase& db = SystemDataDb);

// LockTime of LocalCfg, stored and returned uninterpreted. Get on an empty
// table: TRUE with *lockTime unchanged; set on an empty table: FALSE.
BOOL DbGetLoginDuration(uint32_t* lockTime, CAdoDatabase& db = SystemDataDb);
BOOL DbSetLoginDuration(uint32_t lockTime, CAdoDatabase& db = SystemDataDb);

// ---- leave, overtime and special schedules ------------------------------------------
// Size query; person 0: every person; newest first; no rows: TRUE. Add
// ignores the record's id.

BOOL DbGetLeaveRecord(int32_t personId, LEAVE_RECORD_UNIT* buffer, size_t capacity, uint32_t* bytes,
                      CAdoDatabase& db = SystemDataDb);
BOOL DbSetLeaveRecord(const LEAVE_RECORD_UNIT* record, int oper, CAdoDatabase& db = SystemDataDb);
BOOL DbGetOvertimeRecord(int32_t personId, OVERTIME_RECORD_UNIT* buffer, size_t capacity, uint32_t* bytes,
                         CAdoDatabase& db = SystemDataDb);
BOOL DbSetOvertimeRecord(const OVERTIME_RECORD_UNIT* record, int oper, CAdoDatabase& db = SystemDataDb);
BOOL DbGetSpecialSchedule(SPECIAL_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* bytes,
                          CAdoDatabase& db = SystemDataDb);
BOOL DbSetSpecialSchedule(const SPECIAL_SCHEDULE_UNIT* record, int oper, CAdoDatabase& db = SystemDataDb);

// ---- card and holiday schedules -------------------------------------------------------
// Ten fixed rows each (ids 1 to 10, made by the schema upgrade). The gets
// count records; no rows: TRUE. The sets change the row with the record's
// id (FALSE when there is none); texts are stored without a grammar check.

BOOL DbGetValidCardSchedule(VALID_CARD_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* records,
                            CAdoDatabase& db = SystemDataDb);
BOOL DbSetValidCardSchedule(const VALID_CARD_SCHEDULE_UNIT& schedule, CAdoDatabase& db = SystemDataDb);
BOOL DbGetHolidaySchedule(HOLIDAY_SCHEDULE_UNIT* buffer, size_t capacity, uint32_t* records,
                          CAdoDatabase& db = SystemDataDb);
BOOL DbSetHolidaySchedule(const HOLIDAY_SCHEDULE_UNIT& schedule, CAdoDatabase& db = SystemDataDb);
