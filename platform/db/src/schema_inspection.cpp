// Schema inspection: tables and columns in the terms of provider schema
// rowsets, with recorded widenings applied.
#include <cctype>

#include "platform/db/connection.h"
#include "platform/db/src/connection_state.h"

namespace kdx::db {

// Replaces the contents of out. If stepping fails part way, the tables read so far stay in it, so
// the result must be checked before the list is used.
int Connection::ListTables(std::vector<TableInfo>* out) {
    out->clear();
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    if (int r = RequireOpen(s); r != kOk) return r;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        s.db, "SELECT name, type FROM sqlite_schema WHERE type IN ('table','view') ORDER BY name", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "list tables");
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        TableInfo info;
        info.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        // rfind with position 0 tests only the start of the name, so "sqlite_sequence" is a system
        // table and "my_sqlite_log" is not. The widening table is this library's own bookkeeping
        // and is reported the same way.
        const bool system = info.name.rfind("sqlite_", 0) == 0 || EqualNoCase(info.name, kWideningTable);
        info.type = system ? "SYSTEM TABLE" : (type == "view" ? "VIEW" : "TABLE");
        out->push_back(std::move(info));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return s.Fail(rc, "list tables");
    return s.Succeed();
}

namespace {

// Finds the type by substrings of the lower-cased declaration, so the order of the tests matters:
// "longtext" also contains "text" and must be caught earlier, or it would get a length of 255. A
// declaration that matches nothing, such as "numeric(10,2)", keeps 0 for both fields.
void DescribeType(ColumnInfo* c) {
    const std::string d = Lower(c->declaredType);
    c->dataType = 0;
    c->maxLength = 0;
    if (d.find("int") != std::string::npos)
        c->dataType = 3;
    else if (d.find("longtext") != std::string::npos || d.find("memo") != std::string::npos)
        c->dataType = 130;
    else if (d.find("text") != std::string::npos || d.find("char") != std::string::npos ||
             d.find("clob") != std::string::npos) {
        c->dataType = 130;
        const size_t open = d.find('(');
        // "varchar(50)" gives 50, as atoll stops at the closing bracket; a plain "text" gives 255.
        c->maxLength = open == std::string::npos ? 255 : std::atoll(d.c_str() + open + 1);
    } else if (d.find("doub") != std::string::npos || d.find("real") != std::string::npos ||
               d.find("floa") != std::string::npos)
        c->dataType = 5;
    else if (d.find("date") != std::string::npos || d.find("time") != std::string::npos)
        c->dataType = 7;
    else if (d.find("bit") != std::string::npos)
        c->dataType = 11;
    else if (d.find("blob") != std::string::npos || d.empty())
        c->dataType = 128;
}

}  // namespace

int Connection::ListColumns(std::vector<ColumnInfo>* out, std::string_view table) {
    out->clear();
    std::lock_guard lock(state_->mu);
    ConnectionState& s = *state_;
    if (int r = RequireOpen(s); r != kOk) return r;
    // The main query may name the widening table only if it exists, or its prepare would fail.
    // Should this probe itself fail to prepare, st stays null, no row comes back and the answer is
    // false.
    const bool widened = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s.db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, kWideningTable, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return found;
    }();
    // The reads below go by position, 0 for the table name up to 7 for the recorded type. Without
    // a widening table a NULL fills column 7, so the positions hold either way.
    std::string sql = "SELECT m.name, p.name, p.type, p.\"notnull\", p.pk, p.dflt_value, p.cid";
    sql += widened ? ", (SELECT w.type FROM " + std::string(kWideningTable) +
                         " w WHERE w.tbl = m.name COLLATE NOCASE AND w.col = p.name COLLATE NOCASE)"
                   : ", NULL";
    // In LIKE an underscore matches any character, hence the escape: only names that really begin
    // with "sqlite_" are left out.
    sql +=
        " FROM sqlite_schema m JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"
        " AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name <> ?";
    // An empty table name means the columns of all tables. The second parameter exists only with
    // this clause, so the bind further down repeats the condition.
    if (!table.empty()) sql += " AND m.name = ? COLLATE NOCASE";
    sql += " ORDER BY m.name, p.cid";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(s.db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return s.Fail(rc, "list columns");
    sqlite3_bind_text(stmt, 1, kWideningTable, -1, SQLITE_STATIC);
    // A string_view need not end in a zero byte, so its length is passed along.
    if (!table.empty()) sqlite3_bind_text(stmt, 2, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ColumnInfo c;
        c.table = text(0);
        c.name = text(1);
        // A recorded widening replaces the declared type before DescribeType runs, so a TEXT(50)
        // column recorded as TEXT(100) reports a length of 100.
        c.declaredType = sqlite3_column_type(stmt, 7) == SQLITE_NULL ? text(2) : text(7);
        c.notNull = sqlite3_column_int(stmt, 3) != 0;
        // SQLite numbers the columns of a composite key 1, 2 and so on here, and 0 means not in
        // the key.
        c.primaryKey = sqlite3_column_int(stmt, 4) != 0;
        // text() turns NULL into an empty string, so the presence of a default is taken from the
        // column's type instead.
        c.hasDefault = sqlite3_column_type(stmt, 5) != SQLITE_NULL;
        c.defaultValue = text(5);
        // cid counts from 0, positions from 1.
        c.position = sqlite3_column_int(stmt, 6) + 1;
        DescribeType(&c);
        out->push_back(std::move(c));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return s.Fail(rc, "list columns");
    return s.Succeed();
}

// Views and system tables do not count. A failed listing also gives false, so false alone does not
// prove that the table is absent.
bool Connection::HasTable(std::string_view table) {
    std::vector<TableInfo> tables;
    if (ListTables(&tables) != kOk) return false;
    for (const TableInfo& t : tables)
        if (t.type == "TABLE" && EqualNoCase(t.name, table)) return true;
    return false;
}

// ListColumns reads tables only, so a view's columns are not found, and a failure gives false here
// too.
bool Connection::HasColumn(std::string_view table, std::string_view column) {
    std::vector<ColumnInfo> columns;
    if (ListColumns(&columns, table) != kOk) return false;
    for (const ColumnInfo& c : columns)
        if (EqualNoCase(c.name, column)) return true;
    return false;
}

}  // namespace kdx::db
