// Sections: work shifts / holidays / schedules and groups / lock time / SMTP
// settings
#include <algorithm>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

using kdx::tables::FieldText;
using kdx::tables::FitField;

// ---- work shifts ------------------------------------------------------------------------
int DbSetWorkShift(ZBSqlite3Database& db, int op, const WORK_SHIFT_RECORD* record) {
    // Taken before the switch, so a null record must be allowed here; the add and modify cases
    // refuse it afterwards.
    const std::string name = record ? FieldText(record->name) : std::string();
    switch (op) {
    case kWorkShiftAdd: {
        if (!record) return 0;
        _RecordsetPtr ids;
        // One query serves two checks: the number of rows against the limit, and the IDs against
        // the one asked for.
        if (!db.Query(ids, "SELECT ID FROM [tbWorkShift] ORDER BY ID")) return 0;
        // The readers hold 32 shifts: a 33rd would never be seen again.
        if (ids.Count() >= kMaxWorkShifts) return 0;
        // A positive ID is the caller's choice and is refused when a row already has it. With ID 0
        // the insert below leaves the column out and the table supplies the value.
        if (record->id > 0) {
            for (ids.MoveFirst(); !ids.IsEOF(); ids.MoveNext())
                if (ids.Current().GetNumber("ID") == record->id) return 0;
            // The spelling "fdPerid" is the column name used throughout: DbGetWorkShift looks
            // cells up by the exact bytes, so a change must be made in the table, the statements
            // and the reader together.
            return db.Execute(
                       "INSERT INTO [tbWorkShift] ([ID], [fdName], [fdPeridUnit], [fdPeridCount], "
                       "[fdTimeFrames], [fdDates]) VALUES (?, ?, ?, ?, ?, ?)",
                       {record->id, name, record->periodUnit, record->periodCount, record->timeFrames, record->dates})
                       ? 1
                       : 0;
        }
        return db.Execute(
                   "INSERT INTO [tbWorkShift] ([fdName], [fdPeridUnit], [fdPeridCount], [fdTimeFrames], "
                   "[fdDates]) VALUES (?, ?, ?, ?, ?)",
                   {name, record->periodUnit, record->periodCount, record->timeFrames, record->dates})
                   ? 1
                   : 0;
    }
    case kWorkShiftModify:
        if (!record) return 0;
        // The result tells whether the statement ran, not whether a row had this ID, since the
        // number of changed rows is not asked for.
        return db.Execute(
                   "UPDATE [tbWorkShift] SET [fdPeridUnit] = ?, [fdPeridCount] = ?, [fdTimeFrames] = ?, "
                   "[fdDates] = ?, [fdName] = ? WHERE [ID] = ?",
                   {record->periodUnit, record->periodCount, record->timeFrames, record->dates, name, record->id})
                   ? 1
                   : 0;
    case kWorkShiftDelete:
        // A null record or ID 0 empties the whole table. A caller that means a single shift must
        // pass its ID.
        if (!record || record->id == 0) return db.Execute("DELETE FROM [tbWorkShift]") ? 1 : 0;
        return db.Execute("DELETE FROM [tbWorkShift] WHERE [ID] = ?", {record->id}) ? 1 : 0;
    // An unknown operation leaves the table alone and reports success.
    default: return 1;
    }
}

// Returns false only when the query fails. An empty table gives true with an empty list, and rows
// beyond capacity are dropped without notice, those with the highest IDs first to go.
bool DbGetWorkShift(ZBSqlite3Database& db, std::vector<WORK_SHIFT_RECORD>* out, size_t capacity) {
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbWorkShift] ORDER BY [ID]")) return false;
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < capacity; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        // Zeroed first, so no field starts with leftover memory contents.
        WORK_SHIFT_RECORD w{};
        // GetNumber returns 64 bits and the cast keeps the low 32, so a stored -1 reads as
        // 4294967295. An empty or NULL cell becomes 0.
        w.id = static_cast<uint32_t>(row.GetNumber("ID"));
        FitField(w.name, row.GetItem("fdName"));
        w.periodUnit = static_cast<uint32_t>(row.GetNumber("fdPeridUnit"));
        w.periodCount = static_cast<uint32_t>(row.GetNumber("fdPeridCount"));
        w.timeFrames = static_cast<uint32_t>(row.GetNumber("fdTimeFrames"));
        w.dates = static_cast<uint32_t>(row.GetNumber("fdDates"));
        out->push_back(w);
    }
    return true;
}

// ---- holidays ------------------------------------------------------------------------------
int DbSetHoliday(ZBSqlite3Database& db, int op, const HOLIDAY_UNIT& holiday) {
    // The remark is not a char array, hence the cast, and its size is passed along with the
    // pointer.
    const std::string remark = FieldText(reinterpret_cast<const char*>(holiday.remark), sizeof holiday.remark);
    // Operation 1 deletes by date and ignores the remark. Deleting a day that has no row still
    // returns 1.
    if (op == 1)
        return db.Execute("DELETE FROM [tbHoliday] WHERE [fdYear] = ? AND [fdMonth] = ? AND [fdDay] = ?",
                          {holiday.year, holiday.month, holiday.day})
                   ? 1
                   : 0;
    // Operations other than 0 and 1 do nothing and report success.
    if (op != 0) return 1;
    _RecordsetPtr rs;
    // Looks for the date first so that adding the same day twice changes its remark instead of
    // making a second row. A failed query returns 0, as it cannot tell which of the two statements
    // is right.
    if (!db.Query(rs, "SELECT [ID] FROM [tbHoliday] WHERE [fdYear] = ? AND [fdMonth] = ? AND [fdDay] = ?",
                  {holiday.year, holiday.month, holiday.day}))
        return 0;
    if (!rs.Empty())
        return db.Execute("UPDATE [tbHoliday] SET [fdRemark] = ? WHERE [fdYear] = ? AND [fdMonth] = ? AND [fdDay] = ?",
                          {remark, holiday.year, holiday.month, holiday.day})
                   ? 1
                   : 0;
    // The ID is left to the table; the readers use it only for the order of the rows.
    return db.Execute("INSERT INTO [tbHoliday] ([fdYear], [fdMonth], [fdDay], [fdRemark]) VALUES (?, ?, ?, ?)",
                      {holiday.year, holiday.month, holiday.day, remark})
               ? 1
               : 0;
}

bool DbGetHoliday(ZBSqlite3Database& db, int year, std::vector<HOLIDAY_UNIT>* out, size_t capacity) {
    out->clear();
    _RecordsetPtr rs;
    // Year 0 stands for every year, so it cannot be used to ask for rows stored with year 0 alone.
    // Another value, such as 2030, selects only the rows of that year.
    const bool ok = year == 0 ? db.Query(rs, "SELECT * FROM [tbHoliday] ORDER BY [ID]")
                              : db.Query(rs, "SELECT * FROM [tbHoliday] WHERE [fdYear] = ? ORDER BY [ID]", {year});
    if (!ok) return false;
    // The result set holds all matching rows; the capacity only limits how many are copied out.
    // With capacity 2 and three rows, the first two by ID are returned and the result is still
    // true.
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < capacity; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        HOLIDAY_UNIT h{};
        // The cell is cut to 16 bits, the width of the date fields.
        h.year = static_cast<uint16_t>(row.GetNumber("fdYear"));
        h.month = static_cast<uint16_t>(row.GetNumber("fdMonth"));
        h.day = static_cast<uint16_t>(row.GetNumber("fdDay"));
        FitField(reinterpret_cast<char*>(h.remark), sizeof h.remark, row.GetItem("fdRemark"));
        out->push_back(h);
    }
    return true;
}

// ---- schedules and groups -------------------------------------------------------------------
bool ReadPersonGroups(ZBSqlite3Database& db, std::vector<PERSON_GROUP_UNIT>* out) {
    // Emptied before the query, so a failure does not leave the caller with groups from an earlier
    // read.
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbPersonGroup] ORDER BY [ID]")) return false;
    // Rows come by ID, not by parent, so a group can appear before the one its parentid names.
    // Code that builds a tree from the list has to allow for that, and for a parent cut off by the
    // limit.
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < kMaxPersonGroups; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        PERSON_GROUP_UNIT g{};
        g.id = static_cast<int32_t>(row.GetNumber("ID"));
        // The signed cast keeps a negative parent or schedule number negative.
        g.parentid = static_cast<int32_t>(row.GetNumber("fdParentID"));
        g.schid = static_cast<int32_t>(row.GetNumber("fdScheduleID"));
        FitField(g.name, row.GetItem("fdName"));
        out->push_back(g);
    }
    return true;
}

bool ReadValidCardSchedules(ZBSqlite3Database& db, std::vector<VALID_CARD_SCHEDULE_UNIT>* out) {
    out->clear();
    _RecordsetPtr rs;
    // The key column is fdID here, not ID as in the group and shift tables. Asking the row for
    // "ID" would find no item and give 0.
    if (!db.Query(rs, "SELECT * FROM [tbValidCardSchedule] ORDER BY [fdID]")) return false;
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < kMaxFixedSchedules; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        VALID_CARD_SCHEDULE_UNIT v{};
        v.id = static_cast<int32_t>(row.GetNumber("fdID"));
        FitField(v.name, row.GetItem("fdName"));
        // Passed on as stored. It is not looked up in tbHolidaySchedule, so the caller must cope
        // with a number that has no schedule.
        v.holidayid = static_cast<int32_t>(row.GetNumber("fdHolidayID"));
        FitField(v.datetime, row.GetItem("fdDateTime"));
        out->push_back(v);
    }
    return true;
}

bool ReadHolidaySchedules(ZBSqlite3Database& db, std::vector<HOLIDAY_SCHEDULE_UNIT>* out) {
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbHolidaySchedule] ORDER BY [fdID]")) return false;
    // Shares the limit kMaxFixedSchedules with ReadValidCardSchedules; a change to it affects both
    // lists.
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < kMaxFixedSchedules; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        HOLIDAY_SCHEDULE_UNIT h{};
        h.id = static_cast<int32_t>(row.GetNumber("fdID"));
        FitField(h.name, row.GetItem("fdName"));
        // The dates are handed on as the stored text, without being parsed or checked.
        FitField(h.date, row.GetItem("fdDate"));
        out->push_back(h);
    }
    return true;
}

// ---- lock time ----------------------------------------------------------------------------------
namespace {
std::wstring ConfigFile(const std::wstring& programDir) {
    // The rest is appended without a separator, so programDir must end in a backslash: "C:\App\"
    // gives "C:\App\Data\config.ini". An empty programDir selects the program's own folder.
    return (programDir.empty() ? kdx::ProgramDirW() : programDir) + L"Data\\config.ini";
}
}  // namespace

int ReadLockTime(const std::wstring& programDir) {
    // A missing file, section or key gives the default 0, which the caller cannot tell from a
    // stored 0.
    return static_cast<int>(GetPrivateProfileIntW(L"ServerCfg", L"LockTime", 0, ConfigFile(programDir).c_str()));
}

bool WriteLockTime(int minutes, const std::wstring& programDir) {
    // Must use the same section, key and file as ReadLockTime. The number is written as decimal
    // text without a range check.
    return WritePrivateProfileStringW(L"ServerCfg", L"LockTime", std::to_wstring(minutes).c_str(),
                                      ConfigFile(programDir).c_str()) != FALSE;
}

// ---- SMTP settings ---------------------------------------------------------------------------------
bool ReadSmtpSettings(ZBSqlite3Database& db, SMTP_SERVER_UNIT* out) {
    *out = SMTP_SERVER_UNIT{};
    // *out is cleared just above, so when there is no row or the query fails the caller holds
    // zeroed settings together with the false result.
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbSmtpServer]") || rs.Empty()) return false;
    // Only the first row is used; further rows are ignored.
    const ZBSqlite3RecordRow& row = rs.Row(0);
    out->ssl = static_cast<int32_t>(row.GetNumber("fdSSL"));
    out->port = static_cast<int32_t>(row.GetNumber("fdPort"));
    FitField(out->serveraddr, row.GetItem("fdServerAddr"));
    FitField(out->senderemail, row.GetItem("fdSenderEmail"));
    FitField(out->user, row.GetItem("fdUser"));
    // A password stored unsealed passes through OpenSecret unchanged. A sealed one that cannot be
    // opened becomes empty, and the function still returns true with the other settings filled in.
    FitField(out->password, OpenSecret(row.GetItem("fdPassword")));
    return true;
}

}  // namespace kdx::wine
