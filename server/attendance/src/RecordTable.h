#pragma once
// What every attendance table shares (private to server/attendance): the
// fields of a binary record and the columns that hold them, one record read
// from a row, the bound values of a record, the common get with its size
// query, and the keyed statements of the sets.
//
// Table and column names in the statements are the program's own constants;
// every value is a bound parameter.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/AdoDatabase.h"

namespace kdx::attendance {

enum class FieldType : uint8_t {
    kInt32,   // a 32-bit word, stored as a signed integer; read back as the column's low 32 bits
    kUInt16,  // widened without sign; read back as the low 16 bits
    kInt8,    // one byte, widened with its sign (0xFF is stored as -1)
    kFloat,   // float32, stored exactly as a double
    kAnsi,    // NUL-terminated text in the ANSI code page
    kUtf8,    // NUL-terminated UTF-8 text
};

struct Field {
    std::string_view column;
    uint16_t offset;
    uint16_t size;
    FieldType type;
};

#define KDX_FIELD(Rec, member, column, type) \
    ::kdx::attendance::Field { column, uint16_t(offsetof(Rec, member)), uint16_t(sizeof(Rec::member)), type }

using Fields = std::span<const Field>;

// The 32-bit word at offset 0 of every keyed record (its id).
int32_t RecordId(const void* record);
void SetRecordId(void* record, int32_t id);

// The record's fields from the current row (the record cleared first). A
// text that does not fit its field with its NUL stays empty.
void ReadFields(const RecordSet& rs, Fields fields, void* record);

// The bound values of the fields, in order. False when a text is not
// terminated inside its field or is not valid text of its encoding: it
// could not be read back as it was written, so the write is refused.
bool FieldValues(const void* record, Fields fields, std::vector<FieldValue>* values);

// The text of a field (up to its NUL) as the store keeps it (UTF-8); false
// as FieldValues.
bool FieldTextToDb(const char* field, size_t size, FieldType type, std::string* utf8);

struct ReadOutcome {
    bool ok = false;     // the query ran
    size_t rows = 0;     // rows the query found
    size_t written = 0;  // records written into the buffer
};

// The common get: runs sql and writes one record per row, back to back, up
// to capacity records; without a buffer (the size query) writes nothing.
ReadOutcome ReadRecords(CAdoDatabase& db, std::string_view sql, std::span<const FieldValue> params, Fields fields,
                        size_t recordSize, void* buffer, size_t capacity);

// The get shape every table offers: a byte (or record) count the caller
// cleared, grown by what was written; without a buffer the count is the
// bytes all rows need. Gives the get's result: emptyResult when the query
// found no row.
BOOL FinishGet(const ReadOutcome& r, size_t recordSize, bool buffered, uint32_t* count, bool countRecords,
               BOOL emptyResult);

// INSERT INTO [table](columns...) VALUES (?...).
BOOL InsertRow(CAdoDatabase& db, std::string_view table, std::span<const std::string_view> columns,
               std::span<const FieldValue> values);
// The columns of the fields, in order.
std::vector<std::string_view> ColumnsOf(Fields fields);
// UPDATE [table] SET columns WHERE [key]=?; FALSE also when no row has the
// key (a change that changed nothing is not a success).
BOOL UpdateRow(CAdoDatabase& db, std::string_view table, std::span<const std::string_view> columns,
               std::vector<FieldValue> values, std::string_view keyColumn, int64_t key);
// The delete of the sets' operation 2: without a record every row (the
// configuration import's explicit request, logged); a record with id 0 is
// refused (a client never deletes everything by accident); else the row
// with the record's id. TRUE when the statement ran (also when no row had
// the id).
BOOL DeleteByRecord(CAdoDatabase& db, std::string_view table, std::string_view keyColumn, const void* record);
// The number of rows of a table, or -1 when it cannot be read.
long CountRows(CAdoDatabase& db, std::string_view table);
// True when a row has key = id; false also when the read failed (*failed set).
bool KeyExists(CAdoDatabase& db, std::string_view table, std::string_view keyColumn, int64_t id, bool* failed);

// One value and one column, for statements that add a column to the fields.
std::vector<std::string_view> Prepend(std::string_view column, std::span<const std::string_view> columns);

// The operation codes of the sets.
enum Oper : int { kOperAdd = 0, kOperModify = 1, kOperDelete = 2 };

// A table keyed by the record's first word: its fields, the key first.
struct KeyedTable {
    std::string_view name;
    Fields fields;
    size_t recordSize;
    std::string_view Key() const { return fields[0].column; }
    Fields Columns() const { return fields.subspan(1); }  // what the sets write
};

// "SELECT * FROM [table]" followed by tail.
ReadOutcome ReadTable(CAdoDatabase& db, const KeyedTable& t, std::string_view tail, std::span<const FieldValue> params,
                      void* buffer, size_t capacity);
// Every row, or with a person id other than 0 that person's ([fdPersonID]);
// newest (highest key) first.
ReadOutcome ReadByPerson(CAdoDatabase& db, const KeyedTable& t, int32_t personId, void* buffer, size_t capacity);

// The common set: values of the written columns checked, then add (through
// add, which gets those values), modify or delete; other operations TRUE.
using AddFn = std::function<BOOL(std::vector<FieldValue>& values)>;
BOOL SetKeyed(CAdoDatabase& db, const KeyedTable& t, const void* record, int oper, const AddFn& add);
// The add of tables whose new ids the database gives.
BOOL InsertWithoutKey(CAdoDatabase& db, const KeyedTable& t, std::span<const FieldValue> values);
// The add that keeps a given key.
BOOL InsertWithKey(CAdoDatabase& db, const KeyedTable& t, int64_t key, std::vector<FieldValue> values);
// Refuses an add to a table that holds limit rows or more (logged); FALSE
// also when the rows cannot be counted.
bool HasRoom(CAdoDatabase& db, std::string_view table, long limit);

}  // namespace kdx::attendance
