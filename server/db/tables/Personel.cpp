// Sections: row to record / loads and highest ids / writes.
#include "server/db/tables/Personel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

namespace {
// ---- row to record -------------------------------------------------------------

template <size_t N>
void FitAnsi(char (&dst)[N], const FieldValue& v) {
    if (v.IsNull()) return;
    if (v.type() == FieldValue::Type::Text)
        FitField(dst, DbToAnsi(v.text()));
    else
        FitField(dst, DbToAnsi(v.AsText()));
}

// Where a query's rows hold the fields of a record, looked up once for all
// its rows (-1, a field the query lacks, reads as NULL).
struct PersonelFields {
    int ID, RoomNum, CreateDate, CardStartValidDate, CardEndValidDate, fdAppDoorCtrl, fdGroupID, Sex, CardType,
        CardState, CardEnable, fdSchID, fdDoorRight, Department, PersonName, fdUserName, fdAddCardTime, AuthNum,
        MobilePhone, TelPhone, CardNum, CardPassword, Remark;
    explicit PersonelFields(const RecordSet& rs)
        : ID(rs.FieldIndex("ID")),
          RoomNum(rs.FieldIndex("RoomNum")),
          CreateDate(rs.FieldIndex("CreateDate")),
          CardStartValidDate(rs.FieldIndex("CardStartValidDate")),
          CardEndValidDate(rs.FieldIndex("CardEndValidDate")),
          fdAppDoorCtrl(rs.FieldIndex("fdAppDoorCtrl")),
          fdGroupID(rs.FieldIndex("fdGroupID")),
          Sex(rs.FieldIndex("Sex")),
          CardType(rs.FieldIndex("CardType")),
          CardState(rs.FieldIndex("CardState")),
          CardEnable(rs.FieldIndex("CardEnable")),
          fdSchID(rs.FieldIndex("fdSchID")),
          fdDoorRight(rs.FieldIndex("fdDoorRight")),
          Department(rs.FieldIndex("Department")),
          PersonName(rs.FieldIndex("PersonName")),
          fdUserName(rs.FieldIndex("fdUserName")),
          fdAddCardTime(rs.FieldIndex("fdAddCardTime")),
          AuthNum(rs.FieldIndex("AuthNum")),
          MobilePhone(rs.FieldIndex("MobilePhone")),
          TelPhone(rs.FieldIndex("TelPhone")),
          CardNum(rs.FieldIndex("CardNum")),
          CardPassword(rs.FieldIndex("CardPassword")),
          Remark(rs.FieldIndex("Remark")) {}
};

void RowToPersonel(const RecordSet& rs, const PersonelFields& f, PERSONEL_UNIT& p) {
    auto u32 = [&](int i) { return uint32_t(rs.Field(i).AsInt64()); };
    auto u8 = [&](int i) { return uint8_t(rs.Field(i).AsInt64()); };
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
    // Texts are read where they are; other values as their text.
    std::string converted;
    auto text = [&](const FieldValue& v) -> std::string_view {
        if (v.type() == FieldValue::Type::Text) return v.text();
        converted = v.AsText();
        return converted;
    };
    ParseDepartment(text(rs.Field(f.Department)), &p.account, &p.card_start_valid_time, &p.card_end_valid_time);
    const FieldValue& name = rs.Field(f.PersonName);
    if (!name.IsNull()) FitField(p.PersonName, text(name));
    FitAnsi(p.fdUserName, rs.Field(f.fdUserName));
    FitAnsi(p.fdAddCardTime, rs.Field(f.fdAddCardTime));
    FitAnsi(p.AuthNum, rs.Field(f.AuthNum));
    FitAnsi(p.MobilePhone, rs.Field(f.MobilePhone));
    FitAnsi(p.TelPhone, rs.Field(f.TelPhone));
    FitAnsi(p.CardNum, rs.Field(f.CardNum));
    FitAnsi(p.CardPassword, rs.Field(f.CardPassword));
    FitAnsi(p.Remark, rs.Field(f.Remark));
}

FieldValue Ansi(const char* field, size_t n) { return FieldValue(AnsiToDb(FieldView(field, n))); }
#define ANSI(f) Ansi(p.f, sizeof p.f)

bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}
}  // namespace

// ---- loads and highest ids --------------------------------------------------------

BOOL LoadAllPersonel(CAdoDatabase& db, PERSONEL_UNIT* records, uint32_t capacity, uint32_t* count) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbPersonel]  ORDER BY ID")) return FALSE;
    if (rs.RecordCount() <= 0) return TRUE;
    if (!records) {
        *count = uint32_t(rs.RecordCount());
        return TRUE;
    }
    const PersonelFields fields(rs);
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        if (*count >= capacity) return FALSE;
        RowToPersonel(rs, fields, records[*count]);
        ++*count;
    }
    return TRUE;
}

BOOL LoadAllPersonel(CAdoDatabase& db, std::vector<PERSONEL_UNIT>& records) {
    RecordSet rs;
    records.clear();
    // Stepped row by row: nothing is written while it walks, and the rows are
    // not held twice.
    if (!DbQueryForward(db, rs, "SELECT * FROM [tbPersonel]  ORDER BY ID")) return FALSE;
    const PersonelFields fields(rs);
    for (; !rs.IsEOF();) {
        records.emplace_back();
        std::memset(&records.back(), 0, sizeof(PERSONEL_UNIT));
        RowToPersonel(rs, fields, records.back());
        if (rs.MoveNext() != kdx::db::kOk) {
            DbLog("persons: reading stopped: " + db.connection().LastError());
            records.clear();
            return FALSE;
        }
    }
    return TRUE;
}

BOOL GetMaxPersonelId(uint32_t* id, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT TOP 1 *  FROM [tbPersonel] ORDER BY [ID] DESC")) {
        DbLog("highest person id: query failed");
        kdx::tables::ReportDbFailure();
        return FALSE;
    }
    if (rs.RecordCount() <= 0) return TRUE;
    rs.MoveFirst();
    *id = uint32_t(rs.Field("ID").AsInt64());
    return TRUE;
}

int GetMaxTableId(const std::wstring& table, const std::wstring& column, CAdoDatabase& db) {
    std::string t = DbUtf8(table), c = DbUtf8(column);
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
constexpr const char* kInsertPersonel =
    "INSERT INTO [tbPersonel] ([ID],[PersonName],[fdUserName],[fdAddCardTime],[Sex],[AuthNum],"
    "[Department],[MobilePhone],[TelPhone],[RoomNum],[CreateDate],[CardType],[fdAppDoorCtrl],"
    "[CardNum],[CardState],[CardEnable],[CardStartValidDate],[CardEndValidDate],[CardPassword],"
    "[Remark],[fdSchID],[fdDoorRight],[fdGroupID]) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The columns the insert and the update both write, in the order both texts
// name them: [Department] to [Remark].
constexpr size_t kCardColumns = 14;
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
    if (!statement_.IsPrepared() && !DbPrepare(db_, statement_, kInsertPersonel)) return false;
    const auto values = InsertValues(p);
    return DbExecute(db_, statement_, values);
}

std::wstring kdx::tables::CardToDeviceText(const PERSONEL_UNIT& p) {
    auto ch = [](uint32_t v) { return wchar_t(v == 0 ? 0xFF : v); };
    std::wstring s;
    s += ch(p.fdSchID);
    s += ch(p.fdDoorRight);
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
    v[18] = FieldValue(DbUtf8(CardToDeviceText(p)));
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
    return DbExecute(db, "DELETE FROM [tbPersonel] WHERE StrComp([fdUserName], ?, 0) = 0",
                     {FieldValue(DbUtf8(userId))});
}

bool DeletePersonelByCardNum(CAdoDatabase& db, const std::wstring& cardNum) {
    return DbExecute(db, "DELETE FROM [tbPersonel] WHERE StrComp([CardNum], ?, 0) = 0", {FieldValue(DbUtf8(cardNum))});
}
