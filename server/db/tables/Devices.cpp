// Sections: secrets / load / insert, update, delete / upgrade / folder names.
#include "server/db/tables/Devices.h"

#include "common/crypto/secretbox.h"
#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

namespace {
// ---- secrets -------------------------------------------------------------------

// The stored form of a secret; false when it must be sealed but no box is set.
bool Seal(const std::wstring& plain, std::string* out) {
    // An empty secret is stored as empty text and needs no box, so a device without passwords or
    // PINs can be written before a box is set.
    if (plain.empty()) {
        out->clear();
        return true;
    }
    auto box = GetSecretBox();
    // Without a box a non-empty secret is refused rather than stored in the clear.
    if (!box) return false;
    *out = box->Seal(DbUtf8(plain));
    // Empty output counts as a failure: stored, it would read back as a device that has no secret.
    return !out->empty();
}

// Values written before secrets were sealed are read as they are.
bool Unseal(const std::string& stored, std::wstring* out) {
    // Cleared first, so that a failed opening leaves empty text and not the caller's former value.
    out->clear();
    // This test comes before the box is fetched, so empty and clear values load even when no box
    // is set.
    if (!kdx::crypto::SecretBox::IsSealed(stored)) {
        *out = DbWide(stored);
        return true;
    }
    auto box = GetSecretBox();
    std::string plain;
    if (!box || !box->Unseal(stored, plain)) return false;
    *out = DbWide(plain);
    return true;
}

// The sealed texts of one record. InsertDevice and UpdateDevice make them before their statement
// and bind them in place of the plain fields of DeviceRow.
struct SealedSecrets {
    std::string password, webPassword, pin[2];
    // False (logged) when a secret cannot be sealed: nothing is then written.
    bool Make(const DeviceRow& r) {
        // The chain stops at the first secret that fails and leaves the later ones empty. Both
        // callers return 0 on false, so a partly filled set never reaches a statement.
        if (Seal(r.Password, &password) && Seal(r.WebPassword, &webPassword) && Seal(r.DoorPin[0], &pin[0]) &&
            Seal(r.DoorPin[1], &pin[1]))
            return true;
        DbLog("devices: no secret box, device " + std::to_string(r.ID) + " not written");
        return false;
    }
};

FieldValue W(const std::wstring& s) { return FieldValue(DbUtf8(s)); }
}  // namespace

// ---- load ------------------------------------------------------------------------

BOOL LoadDeviceRows(const std::function<void(const DeviceRow&)>& make, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbDevice] ORDER BY [ID] ASC")) {
        DbLog("devices: the device table could not be read");
        return FALSE;
    }
    // An empty table skips the loop and still gives TRUE; FALSE is kept for a failed query.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        // Read as 64 bits and then cut to 32, which restores numbers UpdateDevice bound as
        // int32_t: 4294967295 is stored as -1 and comes back as 4294967295.
        auto u32 = [&](const char* c) { return uint32_t(rs.Field(c).AsInt64()); };
        auto text = [&](const char* c) { return DbWide(rs.Field(c).AsText()); };
        // A new record for each row, so fields not read below, such as TriggerID[1] to
        // TriggerID[16], keep their defaults and nothing carries over from the row before.
        DeviceRow r;
        r.ID = u32("ID");
        r.Type = u32("Type");
        r.ParentID = u32("ParentID");
        r.ChannelCount = u32("ChannelCount");
        r.ParentRegionID = u32("ParentRegionID");
        r.HostType = u32("HostType");
        r.Host = text("Host");
        r.Protocol = u32("Protocol");
        r.HttpPort = u32("HttpPort");
        r.RtspPort = u32("RtspPort");
        r.Name = text("Name");
        r.Describe = text("Describe");
        r.User = text("User");
        r.WebUser = text("Field50");
        // Every secret is opened even when an earlier one fails, so one bad
        // column does not blank the others.
        bool ok = Unseal(rs.Field("Password").AsText(), &r.Password);
        // The call stands left of && so that it runs whatever ok holds; with the operands swapped,
        // a failed stream password would leave the web password unopened.
        ok = Unseal(rs.Field("Field51").AsText(), &r.WebPassword) && ok;
        ok = Unseal(rs.Field("Field47").AsText(), &r.DoorPin[0]) && ok;
        ok = Unseal(rs.Field("Field48").AsText(), &r.DoorPin[1]) && ok;
        if (!ok) DbLog("devices: sealed secrets of device " + std::to_string(r.ID) + " could not be opened");
        // A PIN of 1234567890 becomes 12345678 in the record. The stored value stays as it is
        // until the row is next written.
        for (auto& pin : r.DoorPin)
            if (pin.size() > 8) pin.resize(8);
        r.PlayStreamMode = u32("PlayStreamMode");
        r.RecStreamMode = u32("RecStreamMode");
        r.BackgroundRecord = u32("BackgroundRecord");
        r.RecScheduleID = u32("RecScheduleID");
        r.TriggerID[0] = u32("TriggerID_md");
        r.ParentGroupID = u32("ParentGroupID");
        // Signed, unlike its neighbours, because -1 is a value this field can hold (its default).
        r.GroupSeq = rs.Field("GroupSeq").AsInt32();
        r.TransSvrHostType = u32("TransSvrHostType");
        r.TransType = u32("TransType");
        r.TransSvrHost = text("TransSvrHost");
        r.TransSvrPort = u32("TransSvrPort");
        r.Https = u32("Field37");
        // The reverse of the JoinIds call that writes this column in InsertDevice and
        // UpdateDevice; the two must agree on the text form.
        r.Groups = SplitIds(DbToAnsi(rs.Field("Field49").AsText()));
        // Set to 1 whatever the ChannelNum column holds, although insert and update both write
        // that column.
        r.ChannelNum = 1;
        // The record lives only for this pass, so make must copy what it keeps.
        make(r);
    }
    return TRUE;
}

// ---- insert, update, delete ---------------------------------------------------------

int InsertDevice(const DeviceRow& r, CAdoDatabase& db) {
    SealedSecrets s;
    if (!s.Make(r)) return 0;
    // Values are bound by position: 14 up to TransSvrPort, then the literals 0,0,5,0 for the four
    // columns from Performance on, then 11 more. A new column needs its name, its placeholder and
    // its value at the same place. Describe, RecStreamMode, RecScheduleID, TriggerID_md,
    // ParentGroupID and GroupSeq are not written here; UpdateDevice writes them.
    return DbExecute(db,
                     "INSERT INTO [tbDevice] ([ID],[Type],[ParentID],[ChannelNum],[ChannelCount],"
                     "[PlayStreamMode],[HostType],[Protocol],[TransSvrHostType],[ParentRegionID],"
                     "[HttpPort],[RtspPort],[TransType],[TransSvrPort],[Performance],[PTZSpeed],"
                     "[PTZPollInterval],[PTZEnableAutoPoll],[Field37],[Field49],[Name],[Host],[User],"
                     "[Password],[TransSvrHost],[Field47],[Field48],[Field50],[Field51],[PTZPreset]) "
                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,0,5,0,?,?,?,?,?,?,?,?,?,?,?,'')",
                     {FieldValue(r.ID),
                      FieldValue(r.Type),
                      FieldValue(r.ParentID),
                      FieldValue(r.ChannelNum),
                      FieldValue(r.ChannelCount),
                      FieldValue(r.PlayStreamMode),
                      FieldValue(r.HostType),
                      FieldValue(r.Protocol),
                      FieldValue(r.TransSvrHostType),
                      FieldValue(r.ParentRegionID),
                      FieldValue(r.HttpPort),
                      FieldValue(r.RtspPort),
                      FieldValue(r.TransType),
                      FieldValue(r.TransSvrPort),
                      FieldValue(r.Https),
                      FieldValue(JoinIds(r.Groups)),
                      W(r.Name),
                      W(r.Host),
                      W(r.User),
                      FieldValue(s.password),
                      W(r.TransSvrHost),
                      FieldValue(s.pin[0]),
                      FieldValue(s.pin[1]),
                      W(r.WebUser),
                      FieldValue(s.webPassword)})
               ? 1
               : 0;
}

// Needs a complete record: every column listed is overwritten, secrets included, so an empty
// Password clears the stored one.
int UpdateDevice(const DeviceRow& r, CAdoDatabase& db) {
    SealedSecrets s;
    if (!s.Make(r)) return 0;
    // Some columns get constants whatever the record holds: PlayStreamMode becomes 1 and
    // BackgroundRecord 0, and the next load reads those. The ID is bound last because its
    // placeholder stands in the WHERE clause.
    return DbExecute(db,
                     "UPDATE [tbDevice] SET [ChannelNum]=?,[HostType]=?,[TransSvrHostType]=?,"
                     "[Protocol]=?,[RecScheduleID]=?,[TriggerID_md]=?,[TriggerID_input]=0,"
                     "[ParentGroupID]=?,[GroupSeq]=?,[ParentRegionID]=?,[HttpPort]=?,[RtspPort]=?,"
                     "[PlayStreamMode]=1,[RecStreamMode]=?,[TransType]=?,[TransSvrPort]=?,"
                     "[BackgroundRecord]=0,[Performance]=0,[PTZSpeed]=0,[PTZPollInterval]=0,"
                     "[PTZEnableAutoPoll]=0,[Field36]=0,[Field37]=?,[Field49]=?,[Name]=?,[Host]=?,"
                     "[Describe]=?,[User]=?,[Password]=?,[TransSvrHost]=?,[Field47]=?,[Field48]=?,"
                     "[Field50]=?,[Field51]=?,[PTZPreset]='' WHERE [ID]=?",
                     {FieldValue(int32_t(r.ChannelNum)),
                      FieldValue(int32_t(r.HostType)),
                      FieldValue(int32_t(r.TransSvrHostType)),
                      FieldValue(int32_t(r.Protocol)),
                      FieldValue(int32_t(r.RecScheduleID)),
                      FieldValue(int32_t(r.TriggerID[0])),
                      FieldValue(int32_t(r.ParentGroupID)),
                      FieldValue(r.GroupSeq),
                      FieldValue(int32_t(r.ParentRegionID)),
                      FieldValue(int32_t(r.HttpPort)),
                      FieldValue(int32_t(r.RtspPort)),
                      FieldValue(int32_t(r.RecStreamMode)),
                      FieldValue(int32_t(r.TransType)),
                      FieldValue(int32_t(r.TransSvrPort)),
                      FieldValue(int32_t(r.Https)),
                      FieldValue(JoinIds(r.Groups)),
                      W(r.Name),
                      W(r.Host),
                      W(r.Describe),
                      W(r.User),
                      FieldValue(s.password),
                      W(r.TransSvrHost),
                      FieldValue(s.pin[0]),
                      FieldValue(s.pin[1]),
                      W(r.WebUser),
                      FieldValue(s.webPassword),
                      FieldValue(r.ID)})
               ? 1
               : 0;
}

int DeleteDevice(uint32_t id, CAdoDatabase& db) {
    if (id == 0) return 0;
    // The result tells whether the statement ran, so an id that no row has also gives 1.
    return DbExecute(db, "DELETE FROM [tbDevice] WHERE [ID] = ?", {FieldValue(id)}) ? 1 : 0;
}

int DeleteAllDevices(CAdoDatabase& db) { return DbExecute(db, "DELETE FROM [tbDevice]") ? 1 : 0; }

// ---- upgrade -----------------------------------------------------------------------

BOOL UpgradeDeviceSecrets(CAdoDatabase& db) {
    auto box = GetSecretBox();
    if (!box) return FALSE;
    auto& conn = db.connection();
    // Makes SQLite overwrite deleted content with zeros, so clear text replaced below does not
    // linger in the file's freed space. It must be set before the updates run.
    conn.ExecuteNative("PRAGMA secure_delete=ON");
    // Each failure below returns before Commit, so a table with only some of its secrets sealed is
    // never committed.
    kdx::db::Transaction tx(conn);
    if (tx.result() != kdx::db::kOk) return FALSE;
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT [ID],[Password],[Field51],[Field47],[Field48] FROM [tbDevice]")) return FALSE;
    size_t sealed = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        // The same four columns that LoadDeviceRows opens. A further secret column has to be added
        // here, in the SELECT above, in the load and in SealedSecrets.
        for (const char* col : {"Password", "Field51", "Field47", "Field48"}) {
            std::string v = rs.Field(col).AsText();
            // Skipping sealed values prevents double sealing and makes a repeated run change
            // nothing; empty ones stay empty, as Seal stores them.
            if (v.empty() || kdx::crypto::SecretBox::IsSealed(v)) continue;
            std::string s = box->Seal(v);
            // The column name comes from the fixed list above, so joining it into the statement is
            // no way in for outside text; the values are bound.
            if (s.empty() || !DbExecute(db, std::string("UPDATE [tbDevice] SET [") + col + "]=? WHERE [ID]=?",
                                        {FieldValue(s), rs.Field("ID")}))
                return FALSE;
            // Counts values, not devices: a row with a clear password and two clear PINs adds 3.
            ++sealed;
        }
    }
    // Closed before the commit and the checkpoint, since an open read can keep SQLite from
    // truncating its log.
    rs.Close();
    if (tx.Commit() != kdx::db::kOk) return FALSE;
    if (sealed) {
        // The write-ahead log can still hold pages with the old clear text. This checkpoint moves
        // its content into the database and cuts the log to zero length; it has to follow the
        // commit, and is needed only when something was sealed.
        conn.ExecuteNative("PRAGMA wal_checkpoint(TRUNCATE)");
        DbLog("device secrets sealed: " + std::to_string(sealed));
    }
    return TRUE;
}

// ---- folder names -------------------------------------------------------------------
