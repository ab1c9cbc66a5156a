// Sections: secrets / operators and login / operator accounts / operation log
#include <ctime>
#include <mutex>

#include "common/crypto/scram.h"
#include "common/crypto/secretbox.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

// ---- secrets ---------------------------------------------------------------------
namespace {
// Guards the pointer g_box only, not the work done with the box it points to.
std::mutex g_boxLock;
std::shared_ptr<kdx::crypto::SecretBox> g_box;

// Hands out a copy of the shared pointer, so a box in use stays alive when SetSecretBox replaces
// it, and the lock is not held during sealing.
std::shared_ptr<kdx::crypto::SecretBox> Box() {
    std::lock_guard<std::mutex> lock(g_boxLock);
    return g_box;
}
}  // namespace

// Until a box is set, or after a null one is, SealSecret fails for non-empty text and OpenSecret
// gives empty text for sealed values.
void SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox> box) {
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_box = std::move(box);
}

bool SealSecret(const std::string& plain, std::string* sealed) {
    // An empty secret is stored as empty text and needs no box.
    if (plain.empty()) {
        sealed->clear();
        return true;
    }
    auto box = Box();
    if (!box) return false;
    *sealed = box->Seal(plain);
    // An empty result from Seal counts as failure, since sealed text for a non-empty secret must
    // not be empty.
    return !sealed->empty();
}

std::string OpenSecret(const std::string& stored) {
    // Text without the sealed form is returned as it stands, so values stored in plain form remain
    // readable.
    if (!kdx::crypto::SecretBox::IsSealed(stored)) return stored;
    std::string plain;
    auto box = Box();
    return box && box->Unseal(stored, plain) ? plain : std::string();
}

// ---- operators and login ------------------------------------------------------------
namespace {
// Both limits are compared with std::string::size, so they count bytes. In a multi-byte code page
// fewer characters fit.
constexpr size_t kMaxNameChars = 31;
constexpr size_t kMaxPasswordChars = 63;

// Returns empty text on failure; callers must test for that before they store the result.
std::string VerifierText(const std::string& password, uint32_t iterations) {
    kdx::crypto::ScramVerifier v;
    if (!kdx::crypto::MakeVerifier(password, iterations, v)) return {};
    return kdx::crypto::EncodeVerifier(v);
}

bool AddDefaultAdministrator(ZBSqlite3Database& db, const LoginAccount& admin) {
    if (admin.name.empty() || admin.name.size() > kMaxNameChars || admin.password.size() > kMaxPasswordChars)
        return false;
    const std::string verifier = VerifierText(admin.password, admin.iterations);
    // -1 in Operate is the value that SuperAdministratorName and LeavesAMaster look for, so this
    // account counts as a master.
    return !verifier.empty() &&
           db.Execute("INSERT INTO [tbUser] ([UserName], [Password], [Right], [Operate]) VALUES (?, ?, -1, -1)",
                      {admin.name, verifier});
}
}  // namespace

// Returns 1 and writes *rights when a row matches; on 0 *rights is left alone. A failed query also
// gives 0, the same as a wrong password.
int CheckLogin(ZBSqlite3Database& db, const std::string& name, const std::string& password,
               const LoginAccount& defaultAdmin, int32_t* rights) {
    // Checked first, so an overlong password costs no derivation.
    if (name.empty() || name.size() > kMaxNameChars || password.size() > kMaxPasswordChars) return 0;
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbUser]")) return 0;
    if (rs.Empty()) {
        // The first login after installation makes the default administrator.
        if (!AddDefaultAdministrator(db, defaultAdmin) || !db.Query(rs, "SELECT * FROM [tbUser]")) return 0;
    }
    // A newly made administrator goes through the same comparison: creating the account does not
    // log the caller in.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        // Compared byte for byte, so "Admin" does not match "admin".
        if (row.GetItem("UserName") != name) continue;
        if (!kdx::crypto::PasswordMatchesVerifier(row.GetItem("Password"), password)) continue;
        *rights = static_cast<int32_t>(row.GetNumber("Operate"));
        return 1;
    }
    return 0;
}

int UpgradePlainPasswords(ZBSqlite3Database& db, uint32_t iterations) {
    // Freed pages are overwritten, so the replaced passwords leave the file.
    if (!db.Execute("PRAGMA secure_delete = ON")) return -1;
    int converted = 0;
    {
        // The conversion is one transaction. An early return below lets t roll back, so the table
        // holds either all the new verifiers or none.
        SqliteTransaction t(db);
        if (!t.Began()) return -1;
        _RecordsetPtr rs;
        if (!db.Query(rs, "SELECT [ID], [Password] FROM [tbUser]")) return -1;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            const std::string& stored = rs.Current().GetItem("Password");
            kdx::crypto::ScramVerifier v;
            // Rows that already hold a verifier are skipped, so a second run converts nothing and
            // returns 0.
            if (kdx::crypto::DecodeVerifier(stored, v)) continue;
            const std::string verifier = VerifierText(stored, iterations);
            if (verifier.empty() || !db.Execute("UPDATE [tbUser] SET [Password] = ? WHERE [ID] = ?",
                                                {verifier, rs.Current().GetNumber("ID")}))
                return -1;
            ++converted;
        }
        if (!t.Commit()) return -1;
    }
    // VACUUM cannot run inside a transaction, so it waits for the commit. It rebuilds the file
    // without the freed pages. Its result is not checked because the conversion is already
    // committed by then.
    if (converted) db.Execute("VACUUM");
    return converted;
}

// With several masters the one with the lowest ID is named. The result is empty when there is none
// or the query fails.
std::string SuperAdministratorName(ZBSqlite3Database& db) {
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT [UserName] FROM [tbUser] WHERE [Operate] = -1 ORDER BY [ID]") || rs.Empty()) return {};
    return rs.Row(0).GetItem("UserName");
}

// ---- operator accounts ------------------------------------------------------------
int LoadOperatorRecords(ZBSqlite3Database& db, USER_UNIT* records, size_t capacity, uint32_t* count) {
    *count = 0;
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT [ID], [UserName], [Operate] FROM [tbUser] ORDER BY [ID]") || rs.Empty()) return 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        // A buffer that is too small is a failure, not a shortened list: with capacity 2 and three
        // accounts, two records are filled, *count is 2 and the result is 0. An empty table also
        // gives 0.
        if (!records || *count >= capacity) return 0;
        USER_UNIT& u = records[*count];
        u = USER_UNIT{};
        u.ID = static_cast<uint32_t>(rs.Current().GetNumber("ID"));
        const std::string& name = rs.Current().GetItem("UserName");
        // A name over the limit leaves UserName empty instead of cut short, since a shortened name
        // could be taken for another account's.
        if (name.size() <= kMaxNameChars) kdx::tables::FitField(u.UserName, name);
        u.Operate = static_cast<int32_t>(rs.Current().GetNumber("Operate"));
        ++*count;
    }
    return 1;
}

namespace {
// One account as stored. The verifier is carried along so that a change without a new password can
// write it back.
struct AccountRow {
    uint32_t id = 0;
    std::string name;
    std::string verifier;
    int32_t rights = 0;
};

bool ReadAccount(ZBSqlite3Database& db, uint32_t id, AccountRow* out) {
    _RecordsetPtr rs;
    // ID 0 stands for no account. *out is written only when the row was found.
    if (id == 0 || !db.Query(rs, "SELECT * FROM [tbUser] WHERE [ID] = ?", {id}) || rs.Empty()) return false;
    out->id = id;
    out->name = rs.Row(0).GetItem("UserName");
    out->verifier = rs.Row(0).GetItem("Password");
    out->rights = static_cast<int32_t>(rs.Row(0).GetNumber("Operate"));
    return true;
}

// Whether another account than exceptId has this name in any letter case
// (names that differ only so are told apart by the login but not by the
// people who read them); true also when the query fails.
bool NameTaken(ZBSqlite3Database& db, const std::string& name, uint32_t exceptId) {
    _RecordsetPtr rs;
    // NOCASE folds only the ASCII letters, so accented letters in different case count as
    // different. An exceptId of 0, used when adding, excludes no existing account.
    return !db.Query(rs, "SELECT [ID] FROM [tbUser] WHERE [UserName] = ? COLLATE NOCASE AND [ID] <> ?",
                     {name, exceptId}) ||
           !rs.Empty();
}

// Whether a change that takes every right from old (a delete, or fewer
// rights) leaves another master; a doubt keeps the last one.
bool LeavesAMaster(ZBSqlite3Database& db, const AccountRow& old, bool deleting, int32_t newRights) {
    // Nothing to protect when the account is not a master or stays one.
    if (old.rights != RIGHT_ALL || (!deleting && newRights == RIGHT_ALL)) return true;
    _RecordsetPtr rs;
    // Counts the masters besides this one. With two masters, removing one finds n = 1 and is
    // allowed; removing the last finds n = 0 and is refused.
    return db.Query(rs, "SELECT COUNT(*) AS n FROM [tbUser] WHERE [Operate] = -1 AND [ID] <> ?", {old.id}) &&
           !rs.Empty() && rs.Row(0).GetNumber("n") > 0;
}

bool NameFits(const std::string& name) { return !name.empty() && name.size() <= kMaxNameChars; }
}  // namespace

// The permission checks, the last-master rule and the write share one transaction, and done is set
// only after it commits. A return before that rolls the change back through t.
OperatorOutcome ManageOperator(ZBSqlite3Database& db, const OperatorChange& change, int32_t callerRights) {
    OperatorOutcome outcome;
    if (callerRights != RIGHT_ALL && (callerRights & RIGHT_ADMIN) == 0) return outcome;
    if (change.password.size() > kMaxPasswordChars) return outcome;
    // The derivation runs before the rows are read and locked.
    std::string verifier;
    // Adding needs a verifier even for an empty password. Modifying needs one only when a new
    // password is given, and deleting needs none.
    if (change.operation != kOperatorDelete && (change.operation == kOperatorAdd || !change.password.empty())) {
        verifier = VerifierText(change.password, change.iterations);
        if (verifier.empty()) return outcome;
    }
    SqliteTransaction t(db);
    if (!t.Began()) return outcome;
    if (change.operation == kOperatorAdd) {
        if (!MayGrantRights(callerRights, change.rights) || !NameFits(change.name) || NameTaken(db, change.name, 0) ||
            !db.Execute("INSERT INTO [tbUser] ([UserName], [Password], [Right], [Operate]) VALUES (?, ?, ?, ?)",
                        {change.name, verifier, change.rights, change.rights}))
            return outcome;
    } else if (change.operation == kOperatorModify || change.operation == kOperatorDelete) {
        const bool deleting = change.operation == kOperatorDelete;
        AccountRow old;
        // The caller must be entitled to the rights the account has now and, unless deleting, to
        // those it is to get. Checking only the new ones would let a lesser operator take rights
        // from a higher one.
        if (!ReadAccount(db, change.id, &old) || !MayGrantRights(callerRights, old.rights) ||
            (!deleting && !MayGrantRights(callerRights, change.rights)))
            return outcome;
        if (!LeavesAMaster(db, old, deleting, change.rights)) {
            // Lets the caller tell this refusal apart from the others.
            outcome.lastMaster = true;
            return outcome;
        }
        int64_t changes = 0;
        if (deleting) {
            if (!db.Execute("DELETE FROM [tbUser] WHERE [ID] = ?", {old.id}, &changes) || changes != 1) return outcome;
            outcome.endLogins.push_back(old.name);
        } else {
            if (!NameFits(change.name) || NameTaken(db, change.name, old.id)) return outcome;
            // No new password was given when verifier is empty, so the old one stays in force.
            const std::string stored = verifier.empty() ? old.verifier : verifier;
            if (!db.Execute("UPDATE [tbUser] SET [UserName] = ?, [Password] = ?, [Right] = ?, [Operate] = ? "
                            "WHERE [ID] = ?",
                            {change.name, stored, change.rights, change.rights, old.id}, &changes) ||
                changes != 1)
                return outcome;
            // A rename, new rights or a new password: the account logs in again.
            if (change.name != old.name || change.rights != old.rights || !verifier.empty())
                outcome.endLogins.push_back(old.name);
        }
    } else {
        return outcome;
    }
    if (!t.Commit()) {
        // The rows are unchanged after a failed commit, so no login needs to end.
        outcome.endLogins.clear();
        return outcome;
    }
    outcome.done = true;
    return outcome;
}

// ---- operation log --------------------------------------------------------------------
bool InsertOperationLog(ZBSqlite3Database& db, const std::string& user, int operate, const std::string& detail) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Packs the local date into decimal digits: tm_year 130, tm_mon 2 and tm_mday 7 give 20300307.
    // The time works alike, so 09:05:30 becomes 90530, without a leading zero.
    const int date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    const int time = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    return db.Execute("INSERT INTO [tbOperLog] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, ?, ?, ?)",
                      {date, time, user, std::to_string(operate), detail});
}

bool QueryOperationLog(ZBSqlite3Database& db, uint32_t from, uint32_t to, std::vector<OPER_LOG_UNIT>* out,
                       size_t capacity) {
    out->clear();
    _RecordsetPtr rs;
    // Both bounds are inclusive and use the packed form that InsertOperationLog writes. As the
    // year leads, comparing the numbers compares the dates.
    if (!db.Query(rs, "SELECT * FROM [tbOperLog] WHERE ( DATE >= ? )  AND ( DATE <= ? ) ORDER BY [ID]", {from, to}))
        return false;
    // Rows come in ID order, so when capacity is reached it is the highest IDs that are left out,
    // and the result is still true.
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < capacity; rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
        OPER_LOG_UNIT u{};
        u.date = static_cast<uint32_t>(row.GetNumber("DATE"));
        u.time = static_cast<uint32_t>(row.GetNumber("TIME"));
        u.operate = static_cast<uint32_t>(row.GetNumber("OPERATE"));
        kdx::tables::FitField(u.user, row.GetItem("USER"));
        kdx::tables::FitField(u.detail, row.GetItem("DETAIL"));
        out->push_back(u);
    }
    return true;
}

}  // namespace kdx::wine
