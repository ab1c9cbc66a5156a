// Sections: persons / device rows
#include <algorithm>
#include <set>

#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

using kdx::tables::FitField;

// ---- persons -------------------------------------------------------------------------------
bool NewestPersonId(ZBSqlite3Database& db, uint32_t* id) {
    _RecordsetPtr rs;
    // Descending order puts the highest id in row 0. On a failed query *id keeps what the caller
    // had in it.
    if (!db.Query(rs, "SELECT ID  FROM [tbPersonel] ORDER BY [ID] DESC")) return false;
    *id = rs.Empty() ? 0 : static_cast<uint32_t>(rs.Row(0).GetNumber("ID"));
    return true;
}

namespace {
using kdx::tables::FieldText;

// The older columns of one person, in the order of the statements below.
std::vector<SqlValue> PersonValues(const PERSONEL_UNIT& p) {
    // The values bind by position, so a new column must go into this list and both statements at
    // the same place. The id stands last because UPDATE needs it for its WHERE, and INSERT
    // therefore names [ID] last too. Department is one text packed from the account and the two
    // card times; FillPerson takes it apart again.
    return {FieldText(p.PersonName),
            p.Sex,
            FieldText(p.AuthNum),
            kdx::tables::FormatDepartment(p.account, p.card_start_valid_time, p.card_end_valid_time),
            FieldText(p.MobilePhone),
            FieldText(p.TelPhone),
            p.RoomNum,
            p.CreateDate,
            p.CardType,
            FieldText(p.CardNum),
            p.CardState,
            p.CardEnable,
            p.CardStartValidDate,
            p.CardEndValidDate,
            FieldText(p.CardPassword),
            FieldText(p.Remark),
            FieldText(p.imei),
            p.ID};
}
}  // namespace

bool InsertPerson(ZBSqlite3Database& db, const PERSONEL_UNIT& p) {
    const std::vector<SqlValue> v = PersonValues(p);
    return db.Execute(
        "INSERT INTO [tbPersonel] ([PersonName], [Sex], [AuthNum], [Department], [MobilePhone], [TelPhone], "
        "[RoomNum], [CreateDate], [CardType], [CardNum], [CardState], [CardEnable], [CardStartValidDate], "
        "[CardEndValidDate], [CardPassword], [Remark], [CardToDevice], [ID]) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        v);
}

bool UpdatePerson(ZBSqlite3Database& db, const PERSONEL_UNIT& p) {
    const std::vector<SqlValue> v = PersonValues(p);
    // An UPDATE that matches no row still succeeds in SQLite, so the count is what turns an
    // unknown id into false. Saving unchanged values still counts as one row.
    int64_t changes = 0;
    return db.Execute(
               "UPDATE [tbPersonel] SET [PersonName] = ?, [Sex] = ?, [AuthNum] = ?, [Department] = ?, "
               "[MobilePhone] = ?, [TelPhone] = ?, [RoomNum] = ?, [CreateDate] = ?, [CardType] = ?, "
               "[CardNum] = ?, [CardState] = ?, [CardEnable] = ?, [CardStartValidDate] = ?, "
               "[CardEndValidDate] = ?, [CardPassword] = ?, [Remark] = ?, [CardToDevice] = ? WHERE [ID] = ?",
               v, &changes) &&
           changes == 1;
}

bool DeletePersonWithSchedules(ZBSqlite3Database& db, uint32_t id) {
    if (id == 0) return false;
    SqliteTransaction t(db);
    int64_t changes = 0;
    // Each step runs only if the one before it succeeded, so Commit is reached only after both
    // deletes. The person's delete must hit exactly one row; the schedules' delete has no count
    // check, since a person may have none.
    return t.Began() && db.Execute("DELETE FROM [tbPersonel] WHERE [ID] = ?", {id}, &changes) && changes == 1 &&
           db.Execute("DELETE FROM [tbPersonSchedule] WHERE [fdPersonID] = ?", {id}) && t.Commit();
}

namespace {
// A LIKE pattern that finds the text anywhere, its own wildcards escaped.
std::string Contains(const std::string& text) {
    // The backslash must match the ESCAPE clause in QueryPersons. For example 5%_a becomes
    // %5\%\_a%, which finds those four characters literally. An empty text gives %%, which matches
    // every value that is not NULL.
    std::string p = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

// The reverse of PersonValues, reading by column name rather than by position. The record is reset
// first, so fields without a column here hold no leftovers.
void FillPerson(const ZBSqlite3RecordRow& row, PERSONEL_UNIT* p) {
    *p = PERSONEL_UNIT{};
    p->ID = static_cast<uint32_t>(row.GetNumber("ID"));
    p->RoomNum = static_cast<uint32_t>(row.GetNumber("RoomNum"));
    p->CreateDate = static_cast<uint32_t>(row.GetNumber("CreateDate"));
    p->CardStartValidDate = static_cast<uint32_t>(row.GetNumber("CardStartValidDate"));
    p->CardEndValidDate = static_cast<uint32_t>(row.GetNumber("CardEndValidDate"));
    p->Sex = static_cast<uint8_t>(row.GetNumber("Sex"));
    p->CardType = static_cast<uint8_t>(row.GetNumber("CardType"));
    p->CardState = static_cast<uint8_t>(row.GetNumber("CardState"));
    p->CardEnable = static_cast<uint8_t>(row.GetNumber("CardEnable"));
    kdx::tables::ParseDepartment(row.GetItem("Department"), &p->account, &p->card_start_valid_time,
                                 &p->card_end_valid_time);
    FitField(p->CardPassword, row.GetItem("CardPassword"));
    FitField(p->CardNum, row.GetItem("CardNum"));
    FitField(p->PersonName, row.GetItem("PersonName"));
    FitField(p->AuthNum, row.GetItem("AuthNum"));
    FitField(p->MobilePhone, row.GetItem("MobilePhone"));
    FitField(p->TelPhone, row.GetItem("TelPhone"));
    FitField(p->Remark, row.GetItem("Remark"));
    // The imei travels in CardToDevice, the column PersonValues fills from it.
    FitField(p->imei, row.GetItem("CardToDevice"));
    p->fdSchID = 255;  // the older table keeps no schedule
}
}  // namespace

bool QueryPersons(ZBSqlite3Database& db, int field, bool exact, const std::string& value,
                  std::vector<PERSONEL_UNIT>* out, size_t capacity) {
    // Cleared before any check, so every early return leaves an empty list and not old results.
    out->clear();
    struct Column {
        int field;
        const char* name;
        bool alwaysEqual;
        bool alwaysContains;
    };
    // With alwaysEqual or alwaysContains set, the caller's exact flag is ignored; with neither, it
    // decides. kQueryAll has no entry because it filters on no column.
    static constexpr Column kColumns[] = {
        {kQueryId, "ID", true, false},
        {kQueryName, "PersonName", false, true},
        {kQueryDepartment, "Department", false, true},
        {kQueryRoom, "RoomNum", true, false},
        {kQueryCard, "CardNum", false, false},
        {kQueryTelPhone, "TelPhone", false, false},
        {kQueryMobile, "MobilePhone", false, false},
    };
    _RecordsetPtr rs;
    bool ok = false;
    if (field == kQueryAll) {
        ok = db.Query(rs, "SELECT * FROM [tbPersonel] ORDER BY [ID]");
    } else {
        const Column* c = nullptr;
        for (const Column& k : kColumns)
            if (k.field == field) c = &k;
        // A field number outside the table, such as 7, fails here before any SQL is built.
        if (!c) return false;
        // A column name cannot be a bound parameter, so it is joined into the text. It comes only
        // from kColumns; the caller's value is always bound.
        std::string sql = "SELECT * FROM [tbPersonel] WHERE [" + std::string(c->name) + "] ";
        if (c->alwaysEqual) {
            // Numbers compare as numbers; a value that is none matches nothing.
            if (!kdx::tables::IsDigits(value)) return true;
            // For kQueryRoom and "12" this runs WHERE [RoomNum] = ? with the integer 12 bound.
            ok = db.Query(rs, sql + "= ? ORDER BY [ID]", {kdx::tables::ReadInt64(value)});
        } else if (exact && !c->alwaysContains) {
            ok = db.Query(rs, sql + "= ? ORDER BY [ID]", {value});
        } else {
            // LIKE ignores the case of ASCII letters by default, so "Ann" also finds "Joanna".
            ok = db.Query(rs, sql + "LIKE ? ESCAPE '\\' ORDER BY [ID]", {Contains(value)});
        }
    }
    if (!ok) return false;
    // The size is tested before a row is read, so capacity 0 gives an empty list. Rows beyond the
    // capacity are dropped and the result is still true.
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < capacity; rs.MoveNext()) {
        PERSONEL_UNIT p;
        FillPerson(rs.Current(), &p);
        out->push_back(p);
    }
    return true;
}

// ---- device rows -------------------------------------------------------------------------------------
bool LoadDeviceRows(ZBSqlite3Database& db, std::vector<WineDeviceRow>* out) {
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbDevice] ORDER BY [ID]")) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        WineDeviceRow d;
        d.id = static_cast<uint32_t>(row.GetNumber("ID"));
        d.type = static_cast<uint32_t>(row.GetNumber("Type"));
        d.name = row.GetItem("Name");
        d.host = row.GetItem("Host");
        d.user = row.GetItem("User");
        // A secret that cannot be opened comes back empty, so the device still loads with its
        // other settings.
        d.password = OpenSecret(row.GetItem("Password"));
        d.doorPin[0] = OpenSecret(row.GetItem("Field47"));
        d.doorPin[1] = OpenSecret(row.GetItem("Field48"));
        d.protocol = static_cast<uint32_t>(row.GetNumber("Protocol"));
        d.transType = static_cast<uint32_t>(row.GetNumber("TransType"));
        d.rtspPort = static_cast<uint32_t>(row.GetNumber("RtspPort"));
        d.httpPort = static_cast<uint32_t>(row.GetNumber("HttpPort"));
        out->push_back(std::move(d));
    }
    return true;
}

namespace {
// Seals the three secrets of a row together. ok is true only when all of them succeeded, and both
// writers test it before they touch the table, so a plain password never takes the place of a
// sealed one.
struct SealedRow {
    std::string password, pin0, pin1;
    bool ok = false;
    explicit SealedRow(const WineDeviceRow& r) {
        ok = SealSecret(r.password, &password) && SealSecret(r.doorPin[0], &pin0) && SealSecret(r.doorPin[1], &pin1);
    }
};
}  // namespace

bool InsertDeviceRow(ZBSqlite3Database& db, WineDeviceRow* row) {
    SealedRow s(*row);
    if (!s.ok) return false;
    // Held from reading the ids until the INSERT is done, so no other holder of this lock can take
    // the chosen id in between.
    auto lock = db.Lock();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT [ID] FROM [tbDevice] ORDER BY [ID]")) return false;
    std::set<uint32_t> taken;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) taken.insert(static_cast<uint32_t>(rs.Current().GetNumber("ID")));
    if (row->id == 0) {
        // With 10, 15, 20 and 40 taken this tries 10 and 20 and settles on 30; gaps are reused.
        uint32_t id = 10;
        while (taken.count(id)) id += 10;
        // The caller learns the chosen id through its own row.
        row->id = id;
    } else if (taken.count(row->id)) {
        return false;
    }
    // Six columns get fixed values in the statement, so only twelve of the eighteen are bound;
    // keep the list in step with the question marks.
    return db.Execute(
        "INSERT INTO [tbDevice] ([ID], [Type], [ParentID], [ChannelNum], [ChannelCount], [HostType], "
        "[Host], [Protocol], [HttpPort], [RtspPort], [Name], [User], [Password], [TransSvrHostType], "
        "[TransType], [PlayStreamMode], [Field47], [Field48]) "
        "VALUES (?, ?, 0, 1, 1, 1, ?, ?, ?, ?, ?, ?, ?, 1, ?, 0, ?, ?)",
        {row->id, row->type, row->host, row->protocol, row->httpPort, row->rtspPort, row->name, row->user, s.password,
         row->transType, s.pin0, s.pin1});
}

bool UpdateDeviceRow(ZBSqlite3Database& db, const WineDeviceRow& row) {
    SealedRow s(row);
    if (!s.ok) return false;
    int64_t changes = 0;
    // Every column named here is overwritten, so the caller passes a complete row, not just the
    // changed fields. The columns InsertDeviceRow fills with fixed values stay as they are.
    return db.Execute(
               "UPDATE [tbDevice] SET [Type] = ?, [Host] = ?, [Protocol] = ?, [HttpPort] = ?, [RtspPort] = ?, "
               "[Name] = ?, [User] = ?, [Password] = ?, [TransType] = ?, [Field47] = ?, [Field48] = ? "
               "WHERE [ID] = ?",
               {row.type, row.host, row.protocol, row.httpPort, row.rtspPort, row.name, row.user, s.password,
                row.transType, s.pin0, s.pin1, row.id},
               &changes) &&
           changes == 1;
}

bool DeleteDeviceRow(ZBSqlite3Database& db, uint32_t id) {
    int64_t changes = 0;
    // Deleting an id that is not there succeeds in SQLite with zero changes, hence the count.
    return db.Execute("DELETE FROM [tbDevice] WHERE [ID] = ?", {id}, &changes) && changes == 1;
}

}  // namespace kdx::wine
