// Sections: row to record / loads and highest ids / writes.
#include "server/db/tables/Personel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>

#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

namespace {
// ---- row to record -------------------------------------------------------------

// Where a query's rows hold the fields of a record, looked up once for all
// its rows (-1, a field the query lacks, reads as NULL).
struct PersonelFields {
    // The indexes hold only for rows of the query they were looked up in. A field added here also
    // needs its lookup in the constructor, or its index stays uninitialised, and its line in
    // RowToPersonel.
    int ID, RoomNum, CreateDate, CardStartValidDate, CardEndValidDate, fdAppDoorCtrl, fdGroupID, Sex, CardType,
        CardState, CardEnable, fdSchID, fdDoorRight, Department, PersonName, fdUserName, fdAddCardTime, AuthNum,
        MobilePhone, TelPhone, CardNum, CardPassword, Remark;
    explicit PersonelFields(const kdx::db::RowView& row)
        : ID(row.FieldIndex("ID")),
          RoomNum(row.FieldIndex("RoomNum")),
          CreateDate(row.FieldIndex("CreateDate")),
          CardStartValidDate(row.FieldIndex("CardStartValidDate")),
          CardEndValidDate(row.FieldIndex("CardEndValidDate")),
          fdAppDoorCtrl(row.FieldIndex("fdAppDoorCtrl")),
          fdGroupID(row.FieldIndex("fdGroupID")),
          Sex(row.FieldIndex("Sex")),
          CardType(row.FieldIndex("CardType")),
          CardState(row.FieldIndex("CardState")),
          CardEnable(row.FieldIndex("CardEnable")),
          fdSchID(row.FieldIndex("fdSchID")),
          fdDoorRight(row.FieldIndex("fdDoorRight")),
          Department(row.FieldIndex("Department")),
          PersonName(row.FieldIndex("PersonName")),
          fdUserName(row.FieldIndex("fdUserName")),
          fdAddCardTime(row.FieldIndex("fdAddCardTime")),
          AuthNum(row.FieldIndex("AuthNum")),
          MobilePhone(row.FieldIndex("MobilePhone")),
          TelPhone(row.FieldIndex("TelPhone")),
          CardNum(row.FieldIndex("CardNum")),
          CardPassword(row.FieldIndex("CardPassword")),
          Remark(row.FieldIndex("Remark")) {}
};

// The texts go from where SQLite holds them straight into the record's
// fields; a NULL text leaves its field as it is (zeroed).
void RowToPersonel(const kdx::db::RowView& row, const PersonelFields& f, PERSONEL_UNIT& p) {
    // Numbers are read as 64 bits and cut to the width of the field: a stored -1 becomes
    // 4294967295 in a 32-bit field, and 300 becomes 44 in an 8-bit one.
    auto u32 = [&](int i) { return uint32_t(row.AsInt64(i)); };
    auto u8 = [&](int i) { return uint8_t(row.AsInt64(i)); };
    // dst is taken by reference so that it keeps its array type; passed by value it would decay to
    // a pointer and lose the length of the field.
    auto ansi = [&](auto& dst, int i) {
        if (!row.IsNull(i)) FitField(dst, DbToAnsi(row.Text(i)));
    };
    p.ID = u32(f.ID);
    p.RoomNum = u32(f.RoomNum);
    p.CreateDate = u32(f.CreateDate);
    p.CardStartValidDate = u32(f.CardStartValidDate);
    p.CardEndValidDate = u32(f.CardEndValidDate);
    p.fdAppDoorCtrl = u32(f.fdAppDoorCtrl);
    p.fdGroupID = u32(f.fdGroupID);
    p.Sex = u8(f.Sex);
    p.CardType = u8(f.CardType);
    p.CardState = u8(f.CardState);
    p.CardEnable = u8(f.CardEnable);
    p.fdSchID = u8(f.fdSchID);
    p.fdDoorRight = u8(f.fdDoorRight);
    // One column carries three record fields, the account and the two times of day; CardValues
    // packs them again with FormatDepartment. There is no NULL test here, unlike for the other
    // texts.
    ParseDepartment(row.Text(f.Department), &p.account, &p.card_start_valid_time, &p.card_end_valid_time);
    // PersonName skips the ANSI conversion and is kept in the database's own encoding;
    // InsertValues and UpdatePersonel likewise write it without AnsiToDb. Converting on one side
    // only would garble names.
    if (!row.IsNull(f.PersonName)) FitField(p.PersonName, row.Text(f.PersonName));
    ansi(p.fdUserName, f.fdUserName);
    ansi(p.fdAddCardTime, f.fdAddCardTime);
    ansi(p.AuthNum, f.AuthNum);
    ansi(p.MobilePhone, f.MobilePhone);
    ansi(p.TelPhone, f.TelPhone);
    ansi(p.CardNum, f.CardNum);
    ansi(p.CardPassword, f.CardPassword);
    ansi(p.Remark, f.Remark);
}

// Every row of the table in ID order, each into the record visit gives for
// it (nullptr: stop, the walk then ends FALSE).
bool WalkPersonel(CAdoDatabase& db, const std::function<PERSONEL_UNIT*()>& next) {
    // The lookup needs a row, so it waits for the first one; an empty table never gets here and
    // the walk still succeeds.
    std::optional<PersonelFields> fields;
    bool stopped = false;
    const bool read = DbForEachRow(db, "SELECT * FROM [tbPersonel]  ORDER BY ID", [&](const kdx::db::RowView& row) {
        if (!fields) fields.emplace(row);
        PERSONEL_UNIT* p = next();
        if (!p) {
            // A walk ended by its callback does not count as a failed read, so the stop is
            // remembered separately to make the result false.
            stopped = true;
            return false;
        }
        RowToPersonel(row, *fields, *p);
        return true;
    });
    return read && !stopped;
}

FieldValue Ansi(const char* field, size_t n) { return FieldValue(AnsiToDb(FieldView(field, n))); }
// Needs a record named p in scope, and f must be an array member: sizeof then gives the full field
// length that bounds the read.
#define ANSI(f) Ansi(p.f, sizeof p.f)

// Table and column names cannot be bound as parameters and are pasted into the SQL, so only 1 to
// 64 letters, digits and underscores pass: "tbPersonel" does, "a]b" does not. The cast is needed
// because isalnum is undefined for negative char values.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}
}  // namespace

// ---- loads and highest ids --------------------------------------------------------

BOOL LoadAllPersonel(CAdoDatabase& db, PERSONEL_UNIT* records, uint32_t capacity, uint32_t* count) {
    // Without a buffer the call only counts. An empty table leaves *count as it was, so the caller
    // sets it beforehand.
    if (!records) {
        uint32_t rows = 0;
        if (!DbForEachRow(db, "SELECT COUNT(*) FROM [tbPersonel]", [&](const kdx::db::RowView& row) {
                rows = uint32_t(row.AsInt64(0));
                return false;
            }))
            return FALSE;
        if (rows > 0) *count = rows;
        return TRUE;
    }
    // *count is both the start index and the running total, and capacity is the size of the whole
    // array. With capacity 10, *count 8 and three rows, two records are filled, *count ends at 10
    // and the result is FALSE; exactly two rows would give TRUE. The records are not zeroed here,
    // so a NULL text leaves what the caller had in that field.
    return WalkPersonel(db, [&]() -> PERSONEL_UNIT* { return *count < capacity ? &records[(*count)++] : nullptr; });
}

BOOL LoadAllPersonel(CAdoDatabase& db, std::vector<PERSONEL_UNIT>& records) {
    records.clear();
    // Nothing is written while it walks, and the rows are not held twice.
    const bool read = WalkPersonel(db, [&] {
        // Growing the vector may move the earlier records, which is harmless because the returned
        // pointer is used only until the next row.
        PERSONEL_UNIT& p = records.emplace_back();
        std::memset(&p, 0, sizeof p);
        return &p;
    });
    // All or nothing: the records read before a failure are dropped, whereas the array overload
    // keeps them.
    if (!read) {
        DbLog("persons: reading stopped: " + db.connection().LastError());
        records.clear();
    }
    return read;
}

BOOL GetMaxPersonelId(uint32_t* id, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT TOP 1 *  FROM [tbPersonel] ORDER BY [ID] DESC")) {
        DbLog("highest person id: query failed");
        kdx::tables::ReportDbFailure();
        return FALSE;
    }
    // An empty table is a success that leaves *id untouched, so the caller must give it a starting
    // value.
    if (rs.RecordCount() <= 0) return TRUE;
    rs.MoveFirst();
    *id = uint32_t(rs.Field("ID").AsInt64());
    return TRUE;
}

int GetMaxTableId(const std::wstring& table, const std::wstring& column, CAdoDatabase& db) {
    std::string t = DbUtf8(table), c = DbUtf8(column);
    // Must come before the names are joined into the query. A refused name and a failed query both
    // give -1; an empty table gives 0.
    if (!IsIdentifier(t) || !IsIdentifier(c)) return -1;
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT TOP 1 *  FROM [" + t + "] ORDER BY [" + c + "] DESC")) {
        DbLog("highest id of " + t + "." + c + ": query failed");
        kdx::tables::ReportDbFailure();
        return -1;
    }
    if (rs.RecordCount() <= 0) return 0;
    rs.MoveFirst();
    return rs.Field(c).AsInt32();
}

// ---- writes --------------------------------------------------------------------

namespace {
// The order of the columns is the order of the indexes in InsertValues; change both together. The
// ID comes from the record, not from the database.
constexpr const char* kInsertPersonel =
    "INSERT INTO [tbPersonel] ([ID],[PersonName],[fdUserName],[fdAddCardTime],[Sex],[AuthNum],"
    "[Department],[MobilePhone],[TelPhone],[RoomNum],[CreateDate],[CardType],[fdAppDoorCtrl],"
    "[CardNum],[CardState],[CardEnable],[CardStartValidDate],[CardEndValidDate],[CardPassword],"
    "[Remark],[fdSchID],[fdDoorRight],[fdGroupID]) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The columns the insert and the update both write, in the order both texts
// name them: [Department] to [Remark].
constexpr size_t kCardColumns = 14;
// Writes exactly kCardColumns values from out on, so the caller must have room for 14: v[6] to
// v[19] in the insert, v[4] to v[17] in the update.
void CardValues(const PERSONEL_UNIT& p, FieldValue* out) {
    FieldValue values[kCardColumns] = {
        FieldValue(FormatDepartment(p.account, p.card_start_valid_time, p.card_end_valid_time)),
        ANSI(MobilePhone),
        ANSI(TelPhone),
        FieldValue(p.RoomNum),
        FieldValue(p.CreateDate),
        FieldValue(p.CardType),
        FieldValue(p.fdAppDoorCtrl),
        ANSI(CardNum),
        FieldValue(p.CardState),
        FieldValue(p.CardEnable),
        FieldValue(p.CardStartValidDate),
        FieldValue(p.CardEndValidDate),
        ANSI(CardPassword),
        ANSI(Remark)};
    std::move(std::begin(values), std::end(values), out);
}

std::array<FieldValue, 23> InsertValues(const PERSONEL_UNIT& p) {
    std::array<FieldValue, 23> v;
    v[0] = FieldValue(p.ID);
    v[1] = FieldValue(FieldView(p.PersonName));
    v[2] = ANSI(fdUserName);
    v[3] = ANSI(fdAddCardTime);
    v[4] = FieldValue(p.Sex);
    v[5] = ANSI(AuthNum);
    CardValues(p, &v[6]);
    // Continues right after the 14 shared values: 6 + 14 = 20.
    v[20] = FieldValue(p.fdSchID);
    v[21] = FieldValue(p.fdDoorRight);
    v[22] = FieldValue(p.fdGroupID);
    return v;
}
}  // namespace

bool InsertPersonel(CAdoDatabase& db, const PERSONEL_UNIT& p) {
    const auto values = InsertValues(p);
    return DbExecute(db, kInsertPersonel, values);
}

bool PersonelInserter::Insert(const PERSONEL_UNIT& p) {
    // The statement is prepared on the first call and reused for later records, which spares
    // parsing the SQL for each person of a long run.
    if (!statement_.IsPrepared() && !DbPrepare(db_, statement_, kInsertPersonel)) return false;
    const auto values = InsertValues(p);
    return DbExecute(db_, statement_, values);
}

std::wstring kdx::tables::CardToDeviceText(const PERSONEL_UNIT& p) {
    // A zero is written as 0xFF so that the text never contains a NUL character; a value of 0 and
    // one of 255 therefore look the same.
    auto ch = [](uint32_t v) { return wchar_t(v == 0 ? 0xFF : v); };
    std::wstring s;
    s += ch(p.fdSchID);
    s += ch(p.fdDoorRight);
    // Only the low 16 bits of the group are written. Group 0 gives 0xFF, 0x10002 gives 2, and
    // 0x10000, whose low half is zero though the group is not, gives no third character. Schedule
    // 1, right 0 and group 5 make the characters 1, 0xFF, 5.
    if (p.fdGroupID == 0 || (p.fdGroupID & 0xFFFF) != 0) s += ch(p.fdGroupID & 0xFFFF);
    return s;
}

bool UpdatePersonel(const PERSONEL_UNIT& p, CAdoDatabase& db) {
    std::array<FieldValue, 20> v;
    v[0] = FieldValue(FieldText(p.PersonName));
    v[1] = ANSI(fdUserName);
    v[2] = FieldValue(p.Sex);
    v[3] = ANSI(AuthNum);
    CardValues(p, &v[4]);
    // The schedule, door right and group go only into this packed text; their own columns, like
    // fdAddCardTime, are not written by the update.
    v[18] = FieldValue(DbUtf8(CardToDeviceText(p)));
    // Last, because the placeholder of the WHERE clause follows those of the SET list.
    v[19] = FieldValue(p.ID);
    return DbExecute(db,
                     "UPDATE [tbPersonel] SET [PersonName]=?,[fdUserName]=?,[Sex]=?,[AuthNum]=?,[Department]=?,"
                     "[MobilePhone]=?,[TelPhone]=?,[RoomNum]=?,[CreateDate]=?,[CardType]=?,[fdAppDoorCtrl]=?,"
                     "[CardNum]=?,[CardState]=?,[CardEnable]=?,[CardStartValidDate]=?,[CardEndValidDate]=?,"
                     "[CardPassword]=?,[Remark]=?,[CardToDevice]=? WHERE [ID]=?",
                     v);
}

bool DeletePersonelWithSchedules(uint32_t id, CAdoDatabase& db) {
    if (id == 0) return false;
    kdx::db::Transaction tx(db.connection());
    // The chain stops at the first failure, so Commit is reached only when both the person and the
    // schedule rows were deleted.
    return tx.result() == kdx::db::kOk && DbExecute(db, "DELETE FROM [tbPersonel] WHERE [ID]=?", {FieldValue(id)}) &&
           DbExecute(db, "DELETE FROM [tbPersonSchedule] WHERE [fdPersonID]=?", {FieldValue(id)}) &&
           tx.Commit() == kdx::db::kOk;
}

bool DeleteAllPersonel(CAdoDatabase& db) {
    kdx::db::Transaction tx(db.connection());
    return tx.result() == kdx::db::kOk && DbExecute(db, "DELETE FROM [tbPersonel]") &&
           DbExecute(db, "DELETE FROM [tbPersonSchedule]") && tx.Commit() == kdx::db::kOk;
}

bool DeletePersonelByUserName(CAdoDatabase& db, const std::wstring& userId) {
    // Mode 0 of StrComp compares binary, so case counts: "A12" does not delete "a12". Each
    // matching row goes, and tbPersonSchedule is not touched.
    return DbExecute(db, "DELETE FROM [tbPersonel] WHERE StrComp([fdUserName], ?, 0) = 0",
                     {FieldValue(DbUtf8(userId))});
}

bool DeletePersonelByCardNum(CAdoDatabase& db, const std::wstring& cardNum) {
    // Card numbers are compared as text, not as numbers: "0012" and "12" are different cards.
    return DbExecute(db, "DELETE FROM [tbPersonel] WHERE StrComp([CardNum], ?, 0) = 0", {FieldValue(DbUtf8(cardNum))});
}
