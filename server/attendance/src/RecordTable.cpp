/*
 * Moves records between packed C structs and database rows, driven by field lists that give each
 * column's name, offset, size and type. A get runs a query, fills the buffer row by row through
 * ReadFields, and FinishGet turns the outcome into the caller's count and result. A set goes
 * through SetKeyed, which checks and converts the record with FieldValues before an insert or
 * update is built. Column lists and value lists are matched by position throughout, so whatever is
 * added to one must be added to the other at the same place. No state is kept between calls.
 */
#include "server/attendance/src/RecordTable.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "server/db/tables/TableText.h"

namespace kdx::attendance {
namespace {

// Handles the integer types; floats and texts have branches of their own in the callers and would
// give 0 here.
int64_t LoadWord(const void* record, size_t offset, FieldType type) {
    const auto* p = static_cast<const uint8_t*>(record) + offset;
    switch (type) {
    case FieldType::kInt32: {
        int32_t v;
        // Copied byte by byte because the address is a plain byte offset and need not be aligned
        // for the type.
        std::memcpy(&v, p, 4);
        return v;
    }
    case FieldType::kUInt16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case FieldType::kInt8: return int8_t(*p);
    default: return 0;
    }
}

// The reverse of LoadWord: the value is cut to the width of the field, so 65537 stored in a 16-bit
// field becomes 1.
void StoreWord(void* record, size_t offset, FieldType type, int64_t value) {
    auto* p = static_cast<uint8_t*>(record) + offset;
    switch (type) {
    case FieldType::kInt32: {
        const uint32_t v = uint32_t(value);
        std::memcpy(p, &v, 4);
        break;
    }
    case FieldType::kUInt16: {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case FieldType::kInt8: *p = uint8_t(value); break;
    default: break;
    }
}

bool IsText(FieldType t) { return t == FieldType::kAnsi || t == FieldType::kUtf8; }

// The suffix follows each column and the separator stands between them: a and b with "=?" and ","
// give "[a]=?,[b]=?".
std::string Joined(std::span<const std::string_view> columns, std::string_view suffix, std::string_view sep) {
    std::string s;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) s += sep;
        s += "[";
        s += columns[i];
        s += "]";
        s += suffix;
    }
    return s;
}

}  // namespace

int32_t RecordId(const void* record) { return int32_t(LoadWord(record, 0, FieldType::kInt32)); }
void SetRecordId(void* record, int32_t id) { StoreWord(record, 0, FieldType::kInt32, id); }

// Clears and fills just the listed fields. Other bytes of the record, padding included, keep what
// the buffer held, so a caller that needs them zero clears the record itself.
void ReadFields(const RecordSet& rs, Fields fields, void* record) {
    auto* base = static_cast<uint8_t*>(record);
    for (const Field& f : fields) {
        // Looked up by name, so the column order of a SELECT * does not matter.
        const FieldValue& v = rs.Field(f.column);
        uint8_t* p = base + f.offset;
        std::memset(p, 0, f.size);
        switch (f.type) {
        case FieldType::kFloat: {
            const float x = float(v.AsReal());
            std::memcpy(p, &x, 4);
            break;
        }
        case FieldType::kAnsi:
        case FieldType::kUtf8: {
            // A NULL column reads as an empty text.
            const std::string utf8 = v.IsNull() ? std::string() : v.AsText();
            const std::string text = f.type == FieldType::kAnsi ? kdx::tables::DbToAnsi(utf8) : utf8;
            kdx::tables::FitField(reinterpret_cast<char*>(p), f.size, text);
            break;
        }
        default: StoreWord(base, f.offset, f.type, v.AsInt64()); break;
        }
    }
}

bool FieldTextToDb(const char* field, size_t size, FieldType type, std::string* utf8) {
    const void* nul = std::memchr(field, 0, size);
    // The NUL must lie inside the field: a 4-byte field can hold "abc" but not "abcd".
    if (!nul) return false;
    const std::string_view text(field, size_t(static_cast<const char*>(nul) - field));
    const UINT cp = type == FieldType::kAnsi ? CP_ACP : CP_UTF8;
    const std::wstring wide = kdx::ToWide(text, cp);
    // Bytes that are not text of the encoding would come back as other bytes.
    if (kdx::ToNarrow(wide, cp) != text) return false;
    *utf8 = type == FieldType::kAnsi ? kdx::WideToUtf8(wide) : std::string(text);
    return true;
}

// The values come out in field order, ready to pair with ColumnsOf. On false the list may be
// partly filled and must not be used.
bool FieldValues(const void* record, Fields fields, std::vector<FieldValue>* values) {
    const auto* base = static_cast<const uint8_t*>(record);
    values->clear();
    for (const Field& f : fields) {
        if (IsText(f.type)) {
            std::string utf8;
            if (!FieldTextToDb(reinterpret_cast<const char*>(base + f.offset), f.size, f.type, &utf8)) {
                // The log names the column but not the text itself.
                DbLog("attendance: the text of " + std::string(f.column) + " does not fit its field; not written");
                return false;
            }
            values->emplace_back(std::move(utf8));
        } else if (f.type == FieldType::kFloat) {
            float x;
            std::memcpy(&x, base + f.offset, 4);
            values->emplace_back(double(x));
        } else {
            values->emplace_back(LoadWord(base, f.offset, f.type));
        }
    }
    return true;
}

ReadOutcome ReadRecords(CAdoDatabase& db, std::string_view sql, std::span<const FieldValue> params, Fields fields,
                        size_t recordSize, void* buffer, size_t capacity) {
    ReadOutcome r;
    RecordSet rs;
    if (!DbQuery(db, rs, sql, params)) return r;
    r.ok = true;
    // A negative count is taken as 0, since the cast to size_t would turn it into a huge number.
    r.rows = size_t(std::max(0L, rs.RecordCount()));
    // The size query ends here with the row count known and no record read.
    if (!buffer) return r;
    auto* out = static_cast<uint8_t*>(buffer);
    // The capacity is tested before each row, so rows beyond it are left out while r.rows still
    // counts them. The increment yields the old value: with 100-byte records, rows go to offsets
    // 0, 100, 200.
    for (rs.MoveFirst(); !rs.IsEOF() && r.written < capacity; rs.MoveNext())
        ReadFields(rs, fields, out + recordSize * r.written++);
    return r;
}

// With 5 rows of 40 bytes, the size query sets *count to 200; a buffer with room for 3 then adds
// 120, or 3 when records are counted. The size query gives bytes in both modes.
BOOL FinishGet(const ReadOutcome& r, size_t recordSize, bool buffered, uint32_t* count, bool countRecords,
               BOOL emptyResult) {
    // A failed query is told apart from an empty one before emptyResult is used. Neither return
    // touches *count.
    if (!r.ok) return FALSE;
    if (r.rows == 0) return emptyResult;
    if (!buffered)
        *count = uint32_t(r.rows * recordSize);
    else
        *count += uint32_t(countRecords ? r.written : r.written * recordSize);
    return TRUE;
}

// The views point at the names held by the fields and copy no text.
std::vector<std::string_view> ColumnsOf(Fields fields) {
    std::vector<std::string_view> c;
    c.reserve(fields.size());
    for (const Field& f : fields) c.push_back(f.column);
    return c;
}

std::vector<std::string_view> Prepend(std::string_view column, std::span<const std::string_view> columns) {
    std::vector<std::string_view> c{column};
    c.insert(c.end(), columns.begin(), columns.end());
    return c;
}

BOOL InsertRow(CAdoDatabase& db, std::string_view table, std::span<const std::string_view> columns,
               std::span<const FieldValue> values) {
    std::string marks;
    // One mark per column, so three columns give "?,?,?"; values must hold as many entries in the
    // same order.
    for (size_t i = 0; i < columns.size(); ++i) marks += i ? ",?" : "?";
    const std::string sql =
        "INSERT INTO [" + std::string(table) + "](" + Joined(columns, "", ",") + ") VALUES (" + marks + ")";
    return DbExecute(db, sql, values);
}

BOOL UpdateRow(CAdoDatabase& db, std::string_view table, std::span<const std::string_view> columns,
               std::vector<FieldValue> values, std::string_view keyColumn, int64_t key) {
    const std::string sql = "UPDATE [" + std::string(table) + "] SET " + Joined(columns, "=?", ",") + " WHERE [" +
                            std::string(keyColumn) + "]=?";
    // The key is bound last because its mark stands last, in the WHERE. The vector is taken by
    // value, so the caller's list does not grow.
    values.emplace_back(key);
    long affected = 0;
    return DbExecute(db, sql, values, &affected) && affected > 0;
}

BOOL DeleteByRecord(CAdoDatabase& db, std::string_view table, std::string_view keyColumn, const void* record) {
    const std::string t(table);
    if (!record) {
        const BOOL ok = DbExecute(db, "DELETE FROM [" + t + "]");
        DbLog("attendance: every row of " + t + (ok ? " deleted" : " could not be deleted"));
        return ok;
    }
    // Only 0 is refused; a negative id goes on to the statement like any other.
    const int32_t id = RecordId(record);
    if (id == 0) {
        DbLog("attendance: a delete of id 0 in " + t + " refused (it is not a delete of every row)");
        return FALSE;
    }
    return DbExecute(db, "DELETE FROM [" + t + "] WHERE [" + std::string(keyColumn) + "]=?", {FieldValue(id)});
}

// Returning -1 rather than 0 lets callers tell an unreadable table from an empty one, which they
// may fill.
long CountRows(CAdoDatabase& db, std::string_view table) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT COUNT(*) FROM [" + std::string(table) + "]")) return -1;
    rs.MoveFirst();
    return rs.IsEOF() ? -1 : long(rs.Field(0).AsInt64());
}

// *failed is written on every call, so the pointer must not be null; check it before trusting a
// false result.
bool KeyExists(CAdoDatabase& db, std::string_view table, std::string_view keyColumn, int64_t id, bool* failed) {
    RecordSet rs;
    *failed =
        !DbQuery(db, rs, "SELECT COUNT(*) FROM [" + std::string(table) + "] WHERE [" + std::string(keyColumn) + "]=?",
                 {FieldValue(id)});
    if (*failed) return false;
    rs.MoveFirst();
    return !rs.IsEOF() && rs.Field(0).AsInt64() > 0;
}

// The tail is appended as it is, so it must bring its own leading space, as in " ORDER BY [fdID]".
ReadOutcome ReadTable(CAdoDatabase& db, const KeyedTable& t, std::string_view tail, std::span<const FieldValue> params,
                      void* buffer, size_t capacity) {
    const std::string sql = "SELECT * FROM [" + std::string(t.name) + "]" + std::string(tail);
    return ReadRecords(db, sql, params, t.fields, t.recordSize, buffer, capacity);
}

ReadOutcome ReadByPerson(CAdoDatabase& db, const KeyedTable& t, int32_t personId, void* buffer, size_t capacity) {
    const std::string order = " ORDER BY [" + std::string(t.Key()) + "] DESC";
    if (personId == 0) return ReadTable(db, t, order, {}, buffer, capacity);
    const FieldValue person(personId);
    // The span refers to the local person value, which lives until the read has returned.
    return ReadTable(db, t, " WHERE [fdPersonID]=?" + order, {&person, 1}, buffer, capacity);
}

// The order of the tests matters: delete comes first because it accepts a null record, and unknown
// operations return TRUE before the record is looked at.
BOOL SetKeyed(CAdoDatabase& db, const KeyedTable& t, const void* record, int oper, const AddFn& add) {
    if (oper == kOperDelete) return DeleteByRecord(db, t.name, t.Key(), record);
    if (oper != kOperAdd && oper != kOperModify) return TRUE;
    std::vector<FieldValue> values;
    if (!record || !FieldValues(record, t.Columns(), &values)) return FALSE;
    // The id in the record picks the row and is not itself among the columns changed.
    if (oper == kOperModify) return UpdateRow(db, t.name, ColumnsOf(t.Columns()), values, t.Key(), RecordId(record));
    // The list is passed by reference and belongs to this call, so the add may change it.
    return add(values);
}

// Leaving the key column out of the statement is what lets the database choose the id.
BOOL InsertWithoutKey(CAdoDatabase& db, const KeyedTable& t, std::span<const FieldValue> values) {
    return InsertRow(db, t.name, ColumnsOf(t.Columns()), values);
}

// Key column and key value both go to the front, which keeps the two lists in step.
BOOL InsertWithKey(CAdoDatabase& db, const KeyedTable& t, int64_t key, std::vector<FieldValue> values) {
    values.insert(values.begin(), FieldValue(key));
    return InsertRow(db, t.name, Prepend(t.Key(), ColumnsOf(t.Columns())), values);
}

// With a limit of 10, a table of 9 rows takes one more and one of 10 refuses. A failed count (-1)
// also refuses, but without the log line about a full table.
bool HasRoom(CAdoDatabase& db, std::string_view table, long limit) {
    const long rows = CountRows(db, table);
    if (rows >= limit)
        DbLog("attendance: an add to " + std::string(table) + " refused: it holds " + std::to_string(rows) +
              " rows, the most it takes");
    return rows >= 0 && rows < limit;
}

}  // namespace kdx::attendance
