/*
 * Answers schema questions by asking the database connection, and widens one column with a
 * statement. Wide names become UTF-8 through DbUtf8 before the lookup, and the overloads without a
 * database argument run the same code on SystemDataDb.
 */
#include "server/db/SchemaInspect.h"

#include <cctype>
#include <vector>

#include "server/db/AdoDatabase.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The cast keeps bytes above 127 from reaching std::tolower as negative values, which it does
    // not accept.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

BOOL TableExists(CAdoDatabase& db, const std::wstring& table) {
    return db.connection().HasTable(DbUtf8(table)) ? TRUE : FALSE;
}

BOOL ColumnExists(CAdoDatabase& db, const std::wstring& table, const std::wstring& column) {
    return db.connection().HasColumn(DbUtf8(table), DbUtf8(column)) ? TRUE : FALSE;
}

BOOL WidenTelPhoneColumn(CAdoDatabase& db) {
    std::vector<kdx::db::ColumnInfo> columns;
    if (db.connection().ListColumns(&columns, "tbPersonel") != kdx::db::kOk) {
        DbLog("reading the columns of tbPersonel failed: " + db.connection().LastError());
        return FALSE;
    }
    // Goes through the reported columns until TelPhone turns up with data type 130; a TelPhone of
    // another type is passed over and ends in FALSE, as a missing one does.
    for (const kdx::db::ColumnInfo& c : columns) {
        if (!SameName(c.name, "TelPhone") || c.dataType != 130) continue;
        // A memo column reports no length; 513 is the width the SIP text needs.
        if (c.maxLength <= 0 || c.maxLength == 513) return TRUE;
        return DbExecute(db, "ALTER TABLE [tbPersonel] ALTER COLUMN [TelPhone] MEMO");
    }
    return FALSE;
}

BOOL TableExists(const std::wstring& table) { return TableExists(SystemDataDb, table); }
BOOL ColumnExists(const std::wstring& table, const std::wstring& column) {
    return ColumnExists(SystemDataDb, table, column);
}
BOOL WidenTelPhoneColumn() { return WidenTelPhoneColumn(SystemDataDb); }
