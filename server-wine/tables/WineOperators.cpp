// Sections: secrets / operators and login / operation log
#include <ctime>
#include <mutex>

#include "common/crypto/scram.h"
#include "common/crypto/secretbox.h"
#include "server-wine/tables/WineTables.h"
#include "server/db/tables/TableText.h"

namespace kdx::wine {

// ---- secrets ---------------------------------------------------------------------
namespace {
std::mutex g_boxLock;
std::shared_ptr<kdx::crypto::SecretBox> g_box;

std::shared_ptr<kdx::crypto::SecretBox> Box() {
    std::lock_guard<std::mutex> lock(g_boxLock);
    return g_box;
}
}  // namespace

void SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox> box) {
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_box = std::move(box);
}

bool SealSecret(const std::string& plain, std::string* sealed) {
    if (plain.empty()) {
        sealed->clear();
        return true;
    }
    auto box = Box();
    if (!box) return false;
    *sealed = box->Seal(plain);
    return !sealed->empty();
}

std::string OpenSecret(const std::string& stored) {
    if (!kdx::crypto::SecretBox::IsSealed(stored)) return stored;
    std::string plain;
    auto box = Box();
    return box && box->Unseal(stored, plain) ? plain : std::string();
}

// ---- operators and login ------------------------------------------------------------
namespace {
constexpr size_t kMaxNameChars = 31;
constexpr size_t kMaxPasswordChars = 63;

std::string VerifierText(const std::string& password, uint32_t iterations) {
    kdx::crypto::ScramVerifier v;
    if (!kdx::crypto::MakeVerifier(password, iterations, v)) return {};
    return kdx::crypto::EncodeVerifier(v);
}

bool AddDefaultAdministrator(ZBSqlite3Database& db, const LoginAccount& admin) {
    if (admin.name.empty() || admin.name.size() > kMaxNameChars || admin.password.size() > kMaxPasswordChars)
        return false;
    const std::string verifier = VerifierText(admin.password, admin.iterations);
    return !verifier.empty() &&
           db.Execute("INSERT INTO [tbUser] ([UserName], [Password], [Right], [Operate]) VALUES (?, ?, -1, -1)",
                      {admin.name, verifier});
}
}  // namespace

int CheckLogin(ZBSqlite3Database& db, const std::string& name, const std::string& password,
               const LoginAccount& defaultAdmin, int32_t* rights) {
    if (name.empty() || name.size() > kMaxNameChars || password.size() > kMaxPasswordChars) return 0;
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbUser]")) return 0;
    if (rs.Empty()) {
        // The first login after installation makes the default administrator.
        if (!AddDefaultAdministrator(db, defaultAdmin) || !db.Query(rs, "SELECT * FROM [tbUser]")) return 0;
    }
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const ZBSqlite3RecordRow& row = rs.Current();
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
        SqliteTransaction t(db);
        if (!t.Began()) return -1;
        _RecordsetPtr rs;
        if (!db.Query(rs, "SELECT [ID], [Password] FROM [tbUser]")) return -1;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            const std::string& stored = rs.Current().GetItem("Password");
            kdx::crypto::ScramVerifier v;
            if (kdx::crypto::DecodeVerifier(stored, v)) continue;
            const std::string verifier = VerifierText(stored, iterations);
            if (verifier.empty() || !db.Execute("UPDATE [tbUser] SET [Password] = ? WHERE [ID] = ?",
                                                {verifier, rs.Current().GetNumber("ID")}))
                return -1;
            ++converted;
        }
        if (!t.Commit()) return -1;
    }
    if (converted) db.Execute("VACUUM");
    return converted;
}

std::string SuperAdministratorName(ZBSqlite3Database& db) {
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT [UserName] FROM [tbUser] WHERE [Operate] = -1 ORDER BY [ID]") || rs.Empty()) return {};
    return rs.Row(0).GetItem("UserName");
}

// ---- operation log --------------------------------------------------------------------
bool InsertOperationLog(ZBSqlite3Database& db, const std::string& user, int operate, const std::string& detail) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    const int time = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    return db.Execute("INSERT INTO [tbOperLog] ([DATE], [TIME], [USER], [OPERATE], [DETAIL]) VALUES (?, ?, ?, ?, ?)",
                      {date, time, user, std::to_string(operate), detail});
}

bool QueryOperationLog(ZBSqlite3Database& db, uint32_t from, uint32_t to, std::vector<OPER_LOG_UNIT>* out,
                       size_t capacity) {
    out->clear();
    _RecordsetPtr rs;
    if (!db.Query(rs, "SELECT * FROM [tbOperLog] WHERE ( DATE >= ? )  AND ( DATE <= ? ) ORDER BY [ID]", {from, to}))
        return false;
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
