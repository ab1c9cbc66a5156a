#pragma once
// The Access-dialect translator: turns the SQL texts the server is written
// with into SQLite's dialect.
//
//   TOP n                    -> LIMIT n at the end of its SELECT
//   #m/d/yyyy [h:mm:ss]#     -> 'YYYY-MM-DD HH:MM:SS'  (also #yyyy-mm-dd# and #h:mm:ss#)
//   "text"                   -> 'text'  (Access strings may use double quotes)
//   a & b                    -> a || b
//   column types             -> TEXT(n), MEMO -> LONGTEXT, COUNTER -> INTEGER PRIMARY KEY
//                               AUTOINCREMENT, DATETIME, DOUBLE, ...; text columns compare
//                               without regard to case, as Access compares them
//   CREATE INDEX x ON t(...) -> index named t_x (SQLite's index names are per file)
//   ALTER TABLE t ALTER COLUMN c <type>
//                            -> a recorded widening (SQLite enforces no widths)
//
// Names in brackets, LIKE, ORDER BY, sub-queries and "?" parameters pass
// unchanged. Functions (StrComp, Now, Format, IIf, ...) are SQLite functions
// registered on every connection (access_functions.h).
#include <string>
#include <string_view>

namespace kdx::db {

struct Translation {
    std::string sql;  // SQLite text
    // For ALTER TABLE ... ALTER COLUMN: nothing to run; record this widening.
    bool isWidening = false;
    std::string table, column, newType;
};

// kOk, or kError with a reason in *error (an unterminated literal, a TOP
// without a number, a malformed date literal).
int TranslateAccessSql(std::string_view accessSql, Translation* out, std::string* error = nullptr);

// Maps one Access column type ("TEXT(64)", "MEMO", "INTEGER", "COUNTER", ...)
// to the declared type that the SQLite column gets.
std::string MapAccessType(std::string_view accessType);

}  // namespace kdx::db
