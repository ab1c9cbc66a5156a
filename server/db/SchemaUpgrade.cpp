// The start-up upgrade of the system database.
//
// Sections: card numbers / steps / the run.
//
// Unlike the statement-by-statement original, the whole run is one
// transaction: a step that fails leaves the file exactly as it was, and the
// next start tries again from the beginning. Nothing is ever deleted or
// overwritten with a value that loses information: card numbers that cannot
// be rewritten, work-shift rows that do not fit the new table and values of
// unexpected form are kept and reported in the log.
#include "server/db/SchemaUpgrade.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"
#include "server/db/SchemaInspect.h"

// ---- card numbers ------------------------------------------------------------------------

bool CardNumberToHex(const std::string& decimal, std::string* hex) {
    // Only spaces at the two ends are dropped; a tab, a sign or an inner space fails the digit
    // check below.
    size_t b = 0, e = decimal.size();
    while (b < e && decimal[b] == ' ') ++b;
    while (e > b && decimal[e - 1] == ' ') --e;
    // Ten digits are the most a 32-bit value needs, and they also keep v far from overflowing 64
    // bits. Leading zeros count, so eleven digits are refused whatever their value.
    if (b == e || e - b > 10) return false;
    uint64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(decimal[i]))) return false;
        v = v * 10 + static_cast<uint64_t>(decimal[i] - '0');
    }
    // 4294967295 still passes; 4294967296 has ten digits too and is refused here.
    if (v > 0xFFFFFFFFull) return false;
    char buf[9];
    // Lowest byte first: 256 is 0x00000100, so it becomes "00010000".
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", static_cast<unsigned>(v & 0xFF),
                  static_cast<unsigned>((v >> 8) & 0xFF), static_cast<unsigned>((v >> 16) & 0xFF),
                  static_cast<unsigned>((v >> 24) & 0xFF));
    *hex = buf;
    return true;
}

namespace {

// ---- steps ---------------------------------------------------------------------------------

constexpr int kMaxWorkShifts = 32;

// The steps of one upgrade run on one database. Steps that create something first look for it in
// the schema; CardNumbers and DerivedPersonColumns have no such check, so UpgradeSchema must
// decide whether to call them. The transaction belongs to the caller: a step that returns false
// makes the whole run roll back, while a row that cannot be converted is only logged and the step
// carries on.
class Upgrade {
public:
    explicit Upgrade(CAdoDatabase& db) : db_(db) {}

    // Logs the statement when it fails, so a step can chain calls with && and stop at the first
    // failure. Parameter values do not appear in the log.
    bool Exec(const std::string& sql, std::initializer_list<FieldValue> params = {}) {
        if (DbExecute(db_, sql, params)) return true;
        DbLog("schema upgrade stopped at \"" + sql + "\": " + db_.connection().LastError());
        return false;
    }
    bool HasTable(const wchar_t* t) { return TableExists(db_, t); }
    bool HasColumn(const wchar_t* t, const wchar_t* c) { return ColumnExists(db_, t, c); }

    // 1. The version table. An empty one only gets its row now: the run
    // stops there, keeps that row, and the next start carries on.
    enum class VersionStep { kGoOn, kRowWritten, kFailed };
    // A newly created table gets its row with version 0 and the run goes on at once; only a table
    // found without rows ends in kRowWritten. Unless a row is read, *stored stays 0.
    VersionStep Version(uint32_t* stored) {
        *stored = 0;
        if (!HasTable(L"tbVersion")) {
            return Exec("CREATE TABLE tbVersion(fdIndex INTEGER,fdVersion INTEGER)") &&
                           Exec("INSERT INTO [tbVersion] ([fdIndex],[fdVersion]) VALUES (?, ? )", {1, 0})
                       ? VersionStep::kGoOn
                       : VersionStep::kFailed;
        }
        RecordSet rs;
        if (!DbQuery(db_, rs, "SELECT * FROM [tbVersion] ")) return VersionStep::kFailed;
        if (rs.RecordCount() == 0) {
            rs.Close();
            return Exec("INSERT INTO [tbVersion] ([fdIndex],[fdVersion]) VALUES (?, ? )", {1, 0})
                       ? VersionStep::kRowWritten
                       : VersionStep::kFailed;
        }
        // With several rows the last one read decides. The cast undoes the signed form in which
        // UpgradeSchema writes the version, so values from 0x80000000 up come back unchanged.
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            *stored = static_cast<uint32_t>(rs.Field("fdVersion").AsInt32());
        return VersionStep::kGoOn;
    }

    // 2-4. Mail server settings and the two schedule tables, with their rows.
    bool SettingsTables() {
        // Each table gets its first rows only when it is created here, so rows changed or deleted
        // later are not put back by another start.
        if (!HasTable(L"tbSmtpServer") &&
            !(Exec("CREATE TABLE tbSmtpServer(fdServerAddr TEXT(255),fdSSL INTEGER ,fdPort INTEGER,"
                   "fdSenderEmail TEXT(128),fdUser TEXT(32),fdPassword TEXT(64))") &&
              Exec("INSERT INTO [tbSmtpServer]([fdServerAddr],[fdSenderEmail],[fdUser],[fdPassword],[fdSSL],[fdPort])"
                   "VALUES( '', '','','',1,465)")))
            return false;
        if (!HasTable(L"tbHolidaySchedule")) {
            if (!Exec("CREATE TABLE tbHolidaySchedule(fdID INTEGER,fdName TEXT(64),fdDate MEMO)") ||
                !Exec("CREATE UNIQUE INDEX idxID ON tbHolidaySchedule(fdID)"))
                return false;
            // The unique index already exists at this point, so it covers these ten rows as well.
            for (int i = 1; i <= 10; ++i)
                if (!Exec("INSERT INTO [tbHolidaySchedule]([fdID],[fdName],[fdDate])VALUES( ?, ?,'')",
                          {i, "Holiday " + std::to_string(i)}))
                    return false;
        }
        if (!HasTable(L"tbValidCardSchedule")) {
            if (!Exec("CREATE TABLE tbValidCardSchedule(fdID INTEGER,fdName TEXT(64),fdHolidayID INTEGER,fdDateTime "
                      "MEMO)") ||
                !Exec("CREATE UNIQUE INDEX idxID ON tbValidCardSchedule(fdID)"))
                return false;
            // fdHolidayID 0 lies outside the holiday ids 1 to 10 created above, so a new schedule
            // names none of those rows.
            for (int i = 1; i <= 10; ++i)
                if (!Exec("INSERT INTO [tbValidCardSchedule]([fdID],[fdName],[fdHolidayID],[fdDateTime])VALUES( ?, "
                          "?,?,'')",
                          {i, "schedule_" + std::to_string(i), 0}))
                    return false;
        }
        return true;
    }

    // 5. Work shifts move into tbWorkShift2 with their own ids, so schedules
    // that name a shift keep naming the same one. The old table stays.
    bool WorkShifts() {
        // The presence of tbWorkShift2 marks the move as done. Table and moved rows are committed
        // together, so a run that fails later leaves neither and the move starts afresh.
        if (HasTable(L"tbWorkShift2")) return true;
        if (!Exec("CREATE TABLE tbWorkShift2(fdID INTEGER,fdName TEXT(64),fdPeridUnit INTEGER,fdTimeframeToDays "
                  "TEXT(128))") ||
            !Exec("CREATE UNIQUE INDEX idxID ON tbWorkShift2(fdID)"))
            return false;
        if (!HasTable(L"tbWorkShift")) return true;
        RecordSet rs;
        if (!DbQuery(db_, rs, "SELECT * FROM [tbWorkShift] ")) return true;  // nothing readable to move
        int moved = 0;
        int64_t nextFreeId = 1;
        // A first pass finds an id above all existing ones. With ids 0, 3 and 7, nextFreeId
        // becomes 8, so row 0 can be renumbered without taking the id of a later row.
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            nextFreeId = std::max<int64_t>(nextFreeId, rs.Field("ID").AsInt64() + 1);
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            const int64_t oldId = rs.Field("ID").AsInt64();
            // Only rows really inserted count towards the limit. The loop goes on after it is
            // reached so that each row left behind is named in the log.
            if (moved == kMaxWorkShifts) {
                DbLog("work shift " + std::to_string(oldId) +
                      " not moved: the table holds 32 shifts; it stays in tbWorkShift");
                continue;
            }
            int64_t id = oldId;
            if (id <= 0) {
                id = nextFreeId++;
                DbLog("work shift with id " + std::to_string(oldId) + " moved as id " + std::to_string(id));
            }
            const uint32_t frames = static_cast<uint32_t>(rs.Field("fdTimeFrames").AsInt64());
            std::string text;
            // The text is the lowest set bit of fdTimeFrames, a colon, and fdDates as an unsigned
            // number: 4 and 62 give "2:62". Zero must be kept out, since the bit search would find
            // nothing to stop at; the text then stays empty.
            if (frames != 0) {
                int bit = 0;
                while (!(frames & (1u << bit))) ++bit;
                text = std::to_string(bit) + ":" + std::to_string(static_cast<uint32_t>(rs.Field("fdDates").AsInt64()));
            }
            // Only the low byte counts and it is read as signed, so 255 becomes -1.
            const int peridUnit = static_cast<int8_t>(rs.Field("fdPeridUnit").AsInt32() & 0xFF);
            // DbExecute is called directly because a refused row, such as one whose id is already
            // taken, is skipped here and must not stop the upgrade.
            if (!DbExecute(
                    db_,
                    "INSERT INTO [tbWorkShift2]([fdID],[fdName],[fdPeridUnit],[fdTimeframeToDays]) VALUES (?, ?, ?, ?)",
                    {id, rs.Field("fdName").AsText(), peridUnit, text})) {
                DbLog("work shift " + std::to_string(oldId) + " not moved: " + db_.connection().LastError());
                continue;
            }
            ++moved;
        }
        return true;
    }

    // 6-8. Added columns.
    bool Columns(bool* addedGroup, bool* addedSchedule) {
        *addedGroup = *addedSchedule = false;
        if (!HasColumn(L"tbPersonGroup", L"fdScheduleID") &&
            !Exec("ALTER TABLE [tbPersonGroup] ADD [fdScheduleID] INTEGER DEFAULT 0"))
            return false;
        if (!HasTable(L"tbReportSchedule") &&
            !(Exec("CREATE TABLE tbReportSchedule(fdID INTEGER,fdName TEXT(64),fdSendTime INTEGER,fdTimeframeType "
                   "INTEGER,"
                   "fdReceiver  MEMO,fdReportType INTEGER,fdMailSubject MEMO,fdMailText MEMO,fdLastSendDate INTEGER,"
                   "fdLastSendTime INTEGER)") &&
              Exec("CREATE UNIQUE INDEX idxID ON tbReportSchedule(fdID)")))
            return false;
        // The CREATE above leaves fdSelectStaff out, so a table made a moment ago gets the column
        // here in the same way as an older one.
        if (!HasColumn(L"tbReportSchedule", L"fdSelectStaff") &&
            !Exec("ALTER TABLE [tbReportSchedule] ADD [fdSelectStaff] INTEGER DEFAULT 0"))
            return false;
        // The flags tell UpgradeSchema that a column is new in this run and still has to be
        // filled.
        if (!HasColumn(L"tbPersonel", L"fdGroupID")) {
            if (!Exec("ALTER TABLE [tbPersonel] ADD [fdGroupID] INTEGER DEFAULT 0")) return false;
            *addedGroup = true;
        }
        if (!HasColumn(L"tbPersonel", L"fdSchID")) {
            if (!Exec("ALTER TABLE [tbPersonel] ADD [fdSchID] INTEGER DEFAULT 0")) return false;
            *addedSchedule = true;
        }
        // The result is not looked at: a missing TelPhone column or a failed widening does not end
        // the run.
        WidenTelPhoneColumn(db_);
        struct {
            const wchar_t* column;
            const char* sql;
        } const added[] = {
            {L"fdAppDoorCtrl", "ALTER TABLE [tbPersonel] ADD [fdAppDoorCtrl] INTEGER DEFAULT 0"},
            {L"fdUserName", "ALTER TABLE [tbPersonel] ADD [fdUserName] TEXT(65)"},
            {L"fdDoorRight", "ALTER TABLE [tbPersonel] ADD [fdDoorRight] INTEGER DEFAULT 0"},
            {L"fdAddCardTime", "ALTER TABLE [tbPersonel] ADD [fdAddCardTime] TEXT(16)"},
        };
        for (const auto& a : added)
            if (!HasColumn(L"tbPersonel", a.column) && !Exec(a.sql)) return false;
        return true;
    }

    // 9. Card kind 1 moves from decimal to hexadecimal card numbers, once.
    bool CardNumbers() {
        // This must not run twice, because a converted number made only of digits looks decimal
        // again: "1" becomes "01000000", which a second pass would read as 1000000. UpgradeSchema
        // therefore calls it only while the stored version is 0.
        RecordSet rs;
        if (!DbQuery(db_, rs, "SELECT * FROM [tbPersonel] WHERE [CardType]=? ORDER BY ID", {1})) return true;
        // The rows are collected and the record set is closed before the updates, so the table is
        // not changed while it is being read.
        std::vector<std::pair<int64_t, std::string>> rows;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            rows.emplace_back(rs.Field("ID").AsInt64(), rs.Field("CardNum").AsText());
        rs.Close();
        for (const auto& [id, card] : rows) {
            std::string hex;
            if (card.empty()) continue;
            if (!CardNumberToHex(card, &hex)) {
                DbLog("card number of person " + std::to_string(id) + " is no 32-bit decimal number; kept as it is");
                continue;
            }
            if (!Exec("UPDATE [tbPersonel] SET [CardNum] = ? WHERE ID = ?", {hex, id})) return false;
        }
        return true;
    }

    // 11. Group and schedule columns filled from the older columns.
    bool DerivedPersonColumns() {
        RecordSet rs;
        if (!DbQuery(db_, rs, "SELECT * FROM [tbPersonel]  ORDER BY ID")) return false;
        struct Row {
            int64_t id;
            uint32_t group, schedule;
        };
        std::vector<Row> rows;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            const std::wstring department = VariantToCString(rs.Field("Department"));
            uint32_t group = 0;
            // wcstol takes the leading digits and gives 0 for text without them: "12" gives 12,
            // "Sales" gives 0. A department of 32 or more characters leaves the group at 0.
            if (department.size() < 32) group = static_cast<uint32_t>(std::wcstol(department.c_str(), nullptr, 10));
            const std::wstring toDevice = VariantToCString(rs.Field("CardToDevice"));
            uint32_t schedule = 0;
            // The code of the first character is the schedule: 'A' gives 65, while an empty text
            // or U+00FF leaves 0. Only the low byte is kept, so U+0105 gives 5.
            if (!toDevice.empty() && toDevice[0] != L'\u00FF') schedule = static_cast<uint32_t>(toDevice[0]) & 0xFF;
            // A person for whom both values come out 0 gets no update.
            if (group || schedule) rows.push_back({rs.Field("ID").AsInt64(), group, schedule});
        }
        rs.Close();
        for (const Row& r : rows)
            if (!Exec("UPDATE [tbPersonel] SET [fdGroupID] = ? ,[fdSchID] = ? WHERE ID = ?",
                      {r.group, r.schedule, r.id}))
                return false;
        return true;
    }

private:
    CAdoDatabase& db_;
};

}  // namespace

// ---- the run ------------------------------------------------------------------------------------

BOOL UpgradeSchema(CAdoDatabase& db, uint32_t targetVersion, uint32_t* storedVersion) {
    // Opened before the first step, so that created tables and columns are undone too when a later
    // step fails.
    kdx::db::Transaction tx(db.connection());
    if (tx.result() != kdx::db::kOk) {
        DbLog("schema upgrade could not start: " + db.connection().LastError());
        return FALSE;
    }
    Upgrade up(db);
    uint32_t stored = 0;
    const Upgrade::VersionStep version = up.Version(&stored);
    // This outcome is committed although the function returns FALSE; without the commit the new
    // row would be lost and the next start would end here again.
    if (version == Upgrade::VersionStep::kRowWritten) {
        if (storedVersion) *storedVersion = stored;
        if (tx.Commit() != kdx::db::kOk) {
            DbLog("schema upgrade could not be stored: " + db.connection().LastError());
            return FALSE;
        }
        DbLog("schema upgrade: tbVersion had no row; its row is written and the upgrade goes on at the next start");
        return FALSE;
    }
    bool addedGroup = false, addedSchedule = false;
    // The && chain fixes the order: the columns must exist before DerivedPersonColumns fills them.
    // The version is written only when the stored one is lower, so a file at 0x01030000 keeps that
    // number under a program at 0x01020000. It is raised in the same transaction as the card
    // numbers, so neither is stored without the other.
    bool ok = version == Upgrade::VersionStep::kGoOn && up.SettingsTables() && up.WorkShifts() &&
              up.Columns(&addedGroup, &addedSchedule) && (stored != 0 || up.CardNumbers()) &&
              (stored >= targetVersion || up.Exec("UPDATE  [tbVersion] SET  [fdVersion] = ? WHERE fdIndex = ?",
                                                  {static_cast<int32_t>(targetVersion), 1})) &&
              (!(addedGroup || addedSchedule) || up.DerivedPersonColumns());
    // Set even when a step failed, with the version as it stood before this run. If the
    // transaction could not start, the caller's variable is left untouched.
    if (storedVersion) *storedVersion = stored;
    if (!ok) return FALSE;  // rolled back whole
    if (tx.Commit() != kdx::db::kOk) {
        DbLog("schema upgrade could not be stored: " + db.connection().LastError());
        return FALSE;
    }
    return TRUE;
}

BOOL UpgradeSchema(uint32_t targetVersion, uint32_t* storedVersion) {
    return UpgradeSchema(SystemDataDb, targetVersion, storedVersion);
}
