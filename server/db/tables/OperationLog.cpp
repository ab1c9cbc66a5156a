/*
 * Writes operator actions to the log table and reads a date range back as packed fixed-size
 * records. Day and time of day are kept in separate columns, which lets the query compare whole
 * days. A reader calls the query twice: without a buffer for the size, then with one to be filled.
 */
#include "server/db/tables/OperationLog.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "server/db/tables/TableText.h"

using kdx::db::DateParts;

BOOL InsertOperationLog(int operate, const std::wstring& user, const std::wstring& detail, CAdoDatabase& db) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    DateParts date;
    // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    date.year = tm.tm_year + 1900;
    date.month = tm.tm_mon + 1;
    date.day = tm.tm_mday;
    DateParts time;  // a time of day alone, on the zero day
    time.hour = tm.tm_hour;
    time.minute = tm.tm_min;
    time.second = tm.tm_sec;
    return DbExecute(db,
                     "INSERT INTO [TBOPERLOG] ([DATE],[TIME],[USER],[OPERATE],[DETAIL]) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {FieldValue::Date(date), FieldValue::Date(time), FieldValue(DbUtf8(user)), FieldValue(operate),
                      FieldValue(DbUtf8(detail))});
}

namespace {
// Turns yyyymmdd into a month/day/year literal: 20240315 gives 3, 15 and 2024, so #3/15/2024#. The
// input is a number, so only digits enter the SQL text.
std::string DateLiteral(uint32_t v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "#%u/%u/%u#", (v / 100) % 100, v % 100, v / 10000);
    return buf;
}

void FillText(char* dst, size_t size, const std::string& utf8) {
    // Leaves dst untouched, which is empty text here because the record starts zeroed.
    if (utf8 == "(null)") return;
    kdx::tables::FitField(dst, size, kdx::tables::DbToAnsi(utf8));
}
}  // namespace

BOOL QueryOperationLog(uint32_t startDate, uint32_t endDate, void* buffer, uint32_t bufferBytes, uint32_t* count,
                       CAdoDatabase& db) {
    std::string sql = "SELECT * FROM [tbOperLog] WHERE ( DATE >= " + DateLiteral(startDate) +
                      " )  AND ( DATE <= " + DateLiteral(endDate) + " )";
    auto* out = static_cast<uint8_t*>(buffer);
    auto setWord = [&](uint32_t v) {
        if (out && bufferBytes >= 4) std::memcpy(out, &v, 4);
    };
    RecordSet rs;
    if (!DbQuery(db, rs, sql)) return FALSE;
    if (rs.RecordCount() <= 0) {
        *count = 0;
        setWord(0);
        return FALSE;
    }
    // The size leaves out the leading word: 3 rows give 516, and the caller must allocate 520.
    if (!out) {
        *count = uint32_t(rs.RecordCount()) * sizeof(OPER_LOG_UNIT);
        return TRUE;
    }
    uint32_t written = 0;
    BOOL complete = TRUE;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        // With 2 entries written the third starts at 4 + 344 = 348 and needs a buffer of 520
        // bytes.
        size_t offset = 4 + size_t(written) * sizeof(OPER_LOG_UNIT);
        if (bufferBytes < offset + sizeof(OPER_LOG_UNIT)) {
            complete = FALSE;  // rows logged since the size query
            break;
        }
        OPER_LOG_UNIT u{};
        DateParts d, t;
        kdx::db::PartsFromOleDate(rs.Field("DATE").AsOleDate(), &d);
        kdx::db::PartsFromOleDate(rs.Field("TIME").AsOleDate(), &t);
        // 5 March 2024 packs to 20240305, and 14:07:09 below to 140709.
        u.date = uint32_t(d.year * 10000 + d.month * 100 + d.day);
        u.time = uint32_t(t.hour * 10000 + t.minute * 100 + t.second);
        u.operate = uint32_t(rs.Field("OPERATE").AsInt32());
        FillText(u.user, sizeof u.user, rs.Field("USER").AsText());
        FillText(u.detail, sizeof u.detail, rs.Field("DETAIL").AsText());
        std::memcpy(out + offset, &u, sizeof u);
        ++written;
    }
    *count = written;
    setWord(written * uint32_t(sizeof(OPER_LOG_UNIT)));
    return complete;
}
