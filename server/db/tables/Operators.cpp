// Operator accounts and the login check.
//
// Sections: helpers / start-up and upgrade / login / lists / account writes /
// account management.
#include "server/db/tables/Operators.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/random.h"
#include "common/crypto/scram.h"
#include "common/crypto/secretbox.h"
#include "platform/base/codepage.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/db/tables/TableText.h"
#include "server/db/tables/TestSwitch.h"

using kdx::tables::AnsiToDb;
using kdx::tables::DbToAnsi;
namespace crypto = kdx::crypto;

// ---- helpers ---------------------------------------------------------------------

namespace kdx::tables {
bool MayGrant(int caller, int target) { return MayGrantRights(caller, target); }
}  // namespace kdx::tables

namespace {
constexpr size_t kMaxNameChars = 31;
constexpr size_t kMaxPasswordChars = 63;
constexpr char kSelectByName[] = "SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 0) = 0 ORDER BY [ID]";
// Names that differ only in the case of their letters would be told apart by
// the login but not by the people who read them: a new or renamed account
// may not take one.
constexpr char kSelectByNameAnyCase[] = "SELECT * FROM [tbUser] WHERE StrComp([UserName], ?, 1) = 0 ORDER BY [ID]";

bool MayManageAccounts(int rights) { return rights == RIGHT_ALL || (rights & RIGHT_ADMIN) != 0; }

// An ANSI name as the store keeps it; false for an empty or over-long name.
bool StoreName(const std::string& ansi, std::string* utf8) {
    std::wstring w = kdx::ToWide(ansi, CP_ACP);
    if (w.empty() || w.size() > kMaxNameChars) return false;
    *utf8 = kdx::WideToUtf8(w);
    return true;
}

// The verifier text of an ANSI password; empty when it is too long or the
// derivation fails.
std::string VerifierFor(const std::string& ansiPassword) {
    if (kdx::ToWide(ansiPassword, CP_ACP).size() > kMaxPasswordChars) return {};
    crypto::ScramVerifier v;
    if (!crypto::MakeVerifier(ansiPassword, kdx::tables::GetTableSettings().verifierIterations, v)) return {};
    return crypto::EncodeVerifier(v);
}

// Whether an ANSI password is the factory password of the master operator, so
// that an account holding it may only change it. KDX_TEST_FACTORY_PASSWORD_OPEN
// (builds with tests only, TestSwitch.h) leaves such accounts unrestricted for the test suites that log
// in as the first start's master operator.
bool IsFactoryPassword(const std::string& ansiPassword) {
    if (kdx::tables::TestSwitch("KDX_TEST_FACTORY_PASSWORD_OPEN")) return false;
    const std::string factory = kdx::tables::GetTableSettings().factoryPassword;
    return !factory.empty() && ansiPassword == factory;
}
bool VerifierIsFactory(const std::string& verifierText) {
    if (kdx::tables::TestSwitch("KDX_TEST_FACTORY_PASSWORD_OPEN")) return false;
    const std::string factory = kdx::tables::GetTableSettings().factoryPassword;
    return !factory.empty() && crypto::PasswordMatchesVerifier(verifierText, factory);
}

// Id of another account with this name (exactly, or in any letter case):
// 0 none, -1 query failed.
int64_t NameTakenBy(CAdoDatabase& db, const std::string& utf8Name, int64_t exceptId, bool anyCase = true) {
    RecordSet rs;
    if (!DbQuery(db, rs, anyCase ? kSelectByNameAnyCase : kSelectByName, {FieldValue(utf8Name)})) return -1;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        int64_t id = rs.Field("ID").AsInt64();
        if (id != exceptId) return id;
    }
    return 0;
}

// The iteration counts the accounts hold, as step 1 shows them for unknown
// names: read again after every account write.
std::atomic<uint64_t> g_accountWrites{1};

// After every write of tbUser.
void AccountsWritten(CAdoDatabase& db) {
    ++g_accountWrites;
    DbAccountsChanged(db);
}

struct UserRow {
    int64_t id = 0;
    std::string name;  // UTF-8
    std::string verifier;
    int rights = 0;
};

bool ReadUser(CAdoDatabase& db, int64_t id, UserRow* out) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbUser] WHERE ID=?", {FieldValue(id)})) return false;
    if (rs.RecordCount() <= 0) return false;
    rs.MoveFirst();
    out->id = id;
    out->name = rs.Field("UserName").AsText();
    out->verifier = rs.Field("fdVerifier").AsText();
    out->rights = rs.Field("Operate").AsInt32();
    return true;
}

// Whether an account other than exceptId holds every right; false also when
// the count cannot be read, so that a doubt never removes the last master.
bool AnotherMasterThan(CAdoDatabase& db, int64_t exceptId) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT COUNT(*) AS [n] FROM [tbUser] WHERE [Operate]=? AND [ID]<>?",
                 {FieldValue(int(RIGHT_ALL)), FieldValue(exceptId)}) ||
        rs.RecordCount() <= 0)
        return false;
    rs.MoveFirst();
    return rs.Field("n").AsInt64() > 0;
}

// A change that takes every right from old (a delete, or fewer rights)
// must leave another master behind.
bool LeavesAMaster(CAdoDatabase& db, const UserRow& old, bool deleting, int newRights) {
    if (old.rights != RIGHT_ALL || (!deleting && newRights == RIGHT_ALL)) return true;
    return AnotherMasterThan(db, old.id);
}

// Writes name, rights and (when given) a new verifier of one account and
// keeps its session entry in step: a rename follows the entry, and a rename
// or a change of rights or password ends the account's session.
bool RewriteUser(CAdoDatabase& db, const UserRow& old, const std::string& utf8Name, int rights,
                 const std::string& newVerifier, bool passwordChanged, bool factoryPassword = false) {
    BOOL ok = newVerifier.empty() ? DbExecute(db, "UPDATE [tbUser] SET [UserName]=?, [Operate]=? WHERE ID=?",
                                              {FieldValue(utf8Name), FieldValue(rights), FieldValue(old.id)})
                                  : DbExecute(db,
                                              "UPDATE [tbUser] SET [UserName]=?, [Operate]=?, [fdVerifier]=?, "
                                              "[Password]='', [fdMustChange]=? WHERE ID=?",
                                              {FieldValue(utf8Name), FieldValue(rights), FieldValue(newVerifier),
                                               FieldValue(factoryPassword ? 1 : 0), FieldValue(old.id)});
    if (!ok) return false;
    AccountsWritten(db);
    auto& sessions = CSessionList::Instance();
    if (utf8Name != old.name)
        sessions.RenameUser(DbToAnsi(old.name), DbToAnsi(utf8Name));
    else if (rights != old.rights || passwordChanged)
        sessions.EndSession(DbToAnsi(utf8Name));
    return true;
}

// A new account, with its session entry so that it can log in at once.
int InsertAccount(CAdoDatabase& db, const std::string& ansiName, const std::string& utf8Name, int rights,
                  const std::string& verifier, bool factoryPassword) {
    if (verifier.empty() || NameTakenBy(db, utf8Name, -1) != 0) return 0;
    if (!DbExecute(
            db,
            "INSERT INTO [tbUser] ([UserName],[Password],[Operate],[fdVerifier],[fdMustChange]) "
            "VALUES (?, '', ?, ?, ?)",
            {FieldValue(utf8Name), FieldValue(rights), FieldValue(verifier), FieldValue(factoryPassword ? 1 : 0)}))
        return 0;
    AccountsWritten(db);
    CSessionList::Instance().AddUser(ansiName);
    return 1;
}
}  // namespace

// ---- start-up and upgrade --------------------------------------------------------

void LoadOperatorSessions(CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbUser]")) return;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::string name = rs.Field("UserName").AsText();
        if (kdx::tables::Utf8Chars(name) > kMaxNameChars) continue;  // can never log in
        CSessionList::Instance().AddUser(DbToAnsi(name));
    }
}

BOOL UpgradeOperatorPasswords(CAdoDatabase& db) {
    auto& conn = db.connection();
    // Overwrite freed pages so that replaced passwords do not linger in the file.
    conn.ExecuteNative("PRAGMA secure_delete=ON");
    size_t converted = 0;
    {
        kdx::db::Transaction tx(conn);
        if (tx.result() != kdx::db::kOk) return FALSE;
        if (!conn.HasColumn("tbUser", "fdVerifier") &&
            !DbExecute(db, "ALTER TABLE [tbUser] ADD [fdVerifier] TEXT(255)"))
            return FALSE;
        // Accounts that still hold the factory password are marked once
        // when the mark is new, so an older install is covered too.
        const bool markNew = !conn.HasColumn("tbUser", "fdMustChange");
        if (markNew && !DbExecute(db, "ALTER TABLE [tbUser] ADD [fdMustChange] INTEGER DEFAULT 0")) return FALSE;
        RecordSet rs;
        if (!DbQuery(db, rs, "SELECT [ID],[Password],[fdVerifier] FROM [tbUser]")) return FALSE;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            std::string verifier = rs.Field("fdVerifier").AsText();
            std::string plain = rs.Field("Password").AsText();
            if (!verifier.empty() && plain.empty()) {
                if (markNew && VerifierIsFactory(verifier) &&
                    !DbExecute(db, "UPDATE [tbUser] SET [fdMustChange]=1 WHERE ID=?", {rs.Field("ID")}))
                    return FALSE;
                continue;
            }
            const bool factory = verifier.empty() ? IsFactoryPassword(DbToAnsi(plain)) : VerifierIsFactory(verifier);
            if (verifier.empty()) {
                crypto::ScramVerifier v;
                if (!crypto::MakeVerifier(DbToAnsi(plain), kdx::tables::GetTableSettings().verifierIterations, v))
                    return FALSE;
                verifier = crypto::EncodeVerifier(v);
            }
            if (!DbExecute(db, "UPDATE [tbUser] SET [fdVerifier]=?, [Password]='', [fdMustChange]=? WHERE ID=?",
                           {FieldValue(verifier), FieldValue(factory ? 1 : 0), rs.Field("ID")}))
                return FALSE;
            ++converted;
        }
        rs.Close();
        if (tx.Commit() != kdx::db::kOk) return FALSE;
    }
    if (converted) {
        conn.ExecuteNative("PRAGMA wal_checkpoint(TRUNCATE)");
        DbLog("operator logins set up, passwords kept as verifiers only: " + std::to_string(converted));
    }
    return TRUE;
}

// ---- login -------------------------------------------------------------------

namespace {
// The key of the salts of unknown names: derived from the install's secret
// box, so that a name gets the same salt across requests and restarts; a
// random key for this run when there is no box.
crypto::Key32 UnknownSaltKey() {
    static std::mutex mutex;
    static crypto::Key32 fallback{};
    static bool haveFallback = false;
    if (auto box = kdx::tables::GetSecretBox()) return box->DerivedKey("operator-login-salt");
    std::lock_guard lock(mutex);
    if (!haveFallback) {
        const std::string random = crypto::RandomText(fallback.size() * 2);
        fallback = crypto::HmacSha256(reinterpret_cast<const uint8_t*>(random.data()), random.size(), "fallback");
        haveFallback = true;
    }
    return fallback;
}
}  // namespace

namespace {
// The iteration counts of the accounts in id order (the verifiers that can be
// read), kept until the next account write.
std::vector<uint32_t> StoredIterationCounts(CAdoDatabase& db) {
    static std::mutex mutex;
    static std::vector<uint32_t> counts;
    static uint64_t readAt = 0;
    static CAdoDatabase* readFrom = nullptr;
    std::lock_guard lock(mutex);
    const uint64_t writes = g_accountWrites.load();
    if (readAt != writes || readFrom != &db) {
        counts.clear();
        RecordSet rs;
        if (DbQuery(db, rs, "SELECT [fdVerifier] FROM [tbUser] ORDER BY [ID]")) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                crypto::ScramVerifier v;
                if (crypto::DecodeVerifier(rs.Field("fdVerifier").AsText(), v)) counts.push_back(v.iterations);
            }
            readAt = writes;
            readFrom = &db;
        }
    }
    return counts;
}

// A keyed number of the name: the same on every request and after a restart,
// unpredictable without the install's secret.
uint32_t KeyedChoice(const std::string& purpose, const std::string& user) {
    const crypto::Key32 key = UnknownSaltKey();
    const crypto::Key32 mac = crypto::HmacSha256(key.data(), key.size(), purpose + '\n' + user);
    return uint32_t(mac[0]) << 24 | uint32_t(mac[1]) << 16 | uint32_t(mac[2]) << 8 | mac[3];
}

// An unknown name's salt (its first bytes): the same on every request.
crypto::Key32 UnknownNameSalt(const std::string& user) {
    const crypto::Key32 key = UnknownSaltKey();
    return crypto::HmacSha256(key.data(), key.size(), user);
}

// What step 2 checks a proof for an unknown name against: a verifier made
// from the install's secret and the name, which no proof meets. It is read
// from its column text as an account's is (a known name's decoding was a
// twentieth of a wrong proof's time that an unknown name skipped).
crypto::ScramVerifier UnknownNameVerifier(const std::string& user) {
    crypto::ScramVerifier made;
    const crypto::Key32 salt = UnknownNameSalt(user);
    std::copy_n(salt.begin(), made.salt.size(), made.salt.begin());
    const crypto::Key32 key = UnknownSaltKey();
    made.iterations = kdx::tables::GetTableSettings().verifierIterations;
    made.storedKey = crypto::HmacSha256(key.data(), key.size(), "unknown-stored-key\n" + user);
    crypto::ScramVerifier v;
    if (!crypto::DecodeVerifier(crypto::EncodeVerifier(made), v)) return made;
    return v;
}
}  // namespace

bool GetLoginSalt(const std::string& user, std::string* saltB64, uint32_t* iterations, CAdoDatabase& db) {
    std::string name;
    RecordSet rs;
    if (StoreName(user, &name) && DbQuery(db, rs, kSelectByName, {FieldValue(name)})) {
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            crypto::ScramVerifier v;
            if (!crypto::DecodeVerifier(rs.Field("fdVerifier").AsText(), v)) continue;
            *saltB64 = crypto::Base64Encode(v.salt.data(), v.salt.size());
            *iterations = v.iterations;
            return true;
        }
    }
    const crypto::Key32 salt = UnknownNameSalt(user);
    *saltB64 = crypto::Base64Encode(salt.data(), crypto::kSaltSize);
    // The count of an account chosen by the name: unknown names show the
    // counts the accounts hold, as often as the accounts hold them, so an
    // account made before the count setting changed does not stand out.
    const std::vector<uint32_t> counts = StoredIterationCounts(db);
    *iterations = counts.empty() ? kdx::tables::GetTableSettings().verifierIterations
                                 : counts[KeyedChoice("iterations", user) % counts.size()];
    return false;
}

LoginCheck CheckOperatorProof(const std::string& user, const std::string& proof, uint32_t peer, CAdoDatabase& db) {
    LoginCheck result;
    if (proof.empty()) return result;
    // The challenges this address was given for the name: only a proof that
    // succeeds uses its challenge up, so a wrong one leaves it for the
    // operator who asked for it, and a correct proof replayed later finds it
    // gone. Operators logging in to one account at once each prove over
    // their own.
    auto& challenges = LoginChallenges::Instance();
    const std::vector<std::string> live = challenges.Live(user, peer);
    // The account's verifier, or for a name no account has a keyed one that
    // no proof meets: a wrong proof costs the same work either way, so its
    // time does not tell a known name from an unknown one.
    crypto::ScramVerifier v;
    bool known = false;
    std::string name;
    RecordSet rs;
    if (StoreName(user, &name) && DbQuery(db, rs, kSelectByName, {FieldValue(name)}) && rs.RecordCount() > 0) {
        rs.MoveFirst();
        known = crypto::DecodeVerifier(rs.Field("fdVerifier").AsText(), v);
    }
    if (!known) v = UnknownNameVerifier(user);
    const std::string* met = nullptr;
    for (const std::string& challenge : live)
        if (crypto::VerifyLoginProof(v, challenge, user, proof) && !met) met = &challenge;
    if (!known) return result;
    result.outcome = LoginOutcome::kInvalidPin;
    if (!met) return result;
    challenges.Consume(user, peer, *met);
    result.outcome = LoginOutcome::kAccepted;
    result.id = rs.Field("ID").AsInt32();
    result.rights = rs.Field("Operate").AsInt32();
    result.mustChangePassword = rs.Field("fdMustChange").AsInt32() != 0;
    return result;
}

bool IsOwnPasswordChange(const AccountChange& change, const std::string& sessionUser, CAdoDatabase& db) {
    UserRow row;
    if (change.oper != "modify" || change.import || change.password.empty() || change.id <= 0 ||
        !ReadUser(db, change.id, &row))
        return false;
    return DbToAnsi(row.name) == sessionUser && change.userName == sessionUser && change.rights == row.rights;
}

// ---- lists ----------------------------------------------------------------------

bool ListOperatorAccounts(std::vector<OperatorAccount>* accounts, CAdoDatabase& db) {
    accounts->clear();
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbUser] ORDER BY [ID]")) return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::string name = rs.Field("UserName").AsText();
        accounts->push_back({rs.Field("ID").AsInt32(),
                             kdx::tables::Utf8Chars(name) > kMaxNameChars ? std::string() : DbToAnsi(name),
                             rs.Field("Operate").AsInt32()});
    }
    return true;
}

int LoadUserRecords(USER_UNIT* records, uint32_t capacity, uint32_t& count, CAdoDatabase& db) {
    RecordSet rs;
    if (!DbQuery(db, rs, "SELECT * FROM [tbUser] ORDER BY [ID]") || rs.RecordCount() <= 0) return 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        if (!records || count >= capacity) return 0;
        USER_UNIT& u = records[count];
        std::memset(&u, 0, sizeof u);
        u.ID = uint32_t(rs.Field("ID").AsInt64());
        std::string name = rs.Field("UserName").AsText();
        if (kdx::tables::Utf8Chars(name) <= kMaxNameChars) kdx::tables::FitField(u.UserName, DbToAnsi(name));
        u.Operate = rs.Field("Operate").AsInt32();
        ++count;
    }
    return 1;
}

// ---- account writes ----------------------------------------------------------------

int AddUser(const std::wstring& name, const std::wstring& password, int rights, CAdoDatabase& db) {
    std::string ansiName = kdx::ToNarrow(name, CP_ACP), utf8;
    if (!StoreName(ansiName, &utf8)) return 0;
    const std::string ansiPassword = kdx::ToNarrow(password, CP_ACP);
    std::string verifier;
    kdx::tables::RunSlowWork([&] { verifier = VerifierFor(ansiPassword); });
    return InsertAccount(db, ansiName, utf8, rights, verifier, IsFactoryPassword(ansiPassword));
}

int UpdateUser(uint32_t id, const std::wstring& name, const std::wstring& password, int rights, CAdoDatabase& db) {
    // The derivation first: the row is read after it, as it is then.
    std::string verifier;
    if (!password.empty()) {
        kdx::tables::RunSlowWork([&] { verifier = VerifierFor(kdx::ToNarrow(password, CP_ACP)); });
        if (verifier.empty()) return 0;
    }
    UserRow old;
    std::string utf8;
    if (!ReadUser(db, id, &old) || !StoreName(kdx::ToNarrow(name, CP_ACP), &utf8)) return 0;
    if (NameTakenBy(db, utf8, old.id) != 0) return 0;
    // The check and the write are one step: two demotions at once cannot
    // both see the other master.
    kdx::db::Transaction tx(db.connection());
    if (tx.result() != kdx::db::kOk || !ReadUser(db, id, &old) || !LeavesAMaster(db, old, false, rights)) return 0;
    if (!RewriteUser(db, old, utf8, rights, verifier, !verifier.empty(),
                     IsFactoryPassword(kdx::ToNarrow(password, CP_ACP))))
        return 0;
    return tx.Commit() == kdx::db::kOk ? 1 : 0;
}

// ---- account management ------------------------------------------------------------

namespace {
int ChangeAccount(const AccountChange& change, int callerRights, CAdoDatabase& db, AccountRefusal* why) {
    using kdx::tables::MayGrant;
    auto refuse = [why](AccountRefusal r) {
        *why = r;
        return 0;
    };
    if (!MayManageAccounts(callerRights)) return refuse(AccountRefusal::kNoRight);
    int64_t id = change.id;
    std::string oper = change.oper;
    const int rights = change.rights;
    const bool import = change.import;
    const std::string& userName = change.userName;
    const std::string& password = change.password;

    std::string utf8;
    if (import) {
        if (!StoreName(userName, &utf8)) return 0;
        int64_t existing = NameTakenBy(db, utf8, -1, false);
        if (existing < 0) return 0;
        oper = existing ? "modify" : "add";
        if (existing) id = existing;
    }
    // Exports carry verifiers, so an imported account keeps its password.
    crypto::ScramVerifier imported;
    auto verifierOf = [&](const std::string& pw) {
        if (import && crypto::DecodeVerifier(pw, imported)) return crypto::EncodeVerifier(imported);
        return VerifierFor(pw);
    };
    auto factoryOf = [&](const std::string& pw, const std::string& verifier) {
        return import && crypto::DecodeVerifier(pw, imported) ? VerifierIsFactory(verifier) : IsFactoryPassword(pw);
    };

    if (oper == "add") {
        if (!MayGrant(callerRights, rights)) return refuse(AccountRefusal::kNoRight);
        if (!StoreName(userName, &utf8)) return 0;
        std::string verifier;
        bool factory = false;
        kdx::tables::RunSlowWork([&] {
            verifier = verifierOf(password);
            factory = factoryOf(password, verifier);
        });
        return InsertAccount(db, userName, utf8, rights, verifier, factory);
    }
    if (oper == "modify") {
        UserRow old;
        if (id < 0 || !ReadUser(db, id, &old)) return 0;
        if (!MayGrant(callerRights, old.rights) || !MayGrant(callerRights, rights))
            return refuse(AccountRefusal::kNoRight);
        if (!StoreName(userName, &utf8) || NameTakenBy(db, utf8, old.id) != 0) return 0;
        std::string verifier;
        bool pwChanged = false, factory = false;
        const std::string before = old.verifier;
        if (!password.empty()) {
            // An empty password keeps the stored one: lists carry none, so a
            // client that edits only the rights sends none back. Both
            // derivations run outside the request lock; a verifier changed
            // meanwhile counts as a changed password.
            kdx::tables::RunSlowWork([&] {
                pwChanged = !crypto::PasswordMatchesVerifier(before, password);
                verifier = verifierOf(password);
                factory = !verifier.empty() && factoryOf(password, verifier);
            });
            if (verifier.empty()) return 0;
        }
        // The row is read again after the derivation, as it is then; the
        // master check and the write are one step, so two demotions at once
        // cannot both pass.
        kdx::db::Transaction tx(db.connection());
        if (tx.result() != kdx::db::kOk || !ReadUser(db, id, &old)) return 0;
        if (!password.empty() && old.verifier != before) pwChanged = true;
        if (!MayGrant(callerRights, old.rights)) return refuse(AccountRefusal::kNoRight);
        if (!LeavesAMaster(db, old, false, rights)) return refuse(AccountRefusal::kLastMaster);
        if (!RewriteUser(db, old, utf8, rights, verifier, pwChanged, factory)) return 0;
        return tx.Commit() == kdx::db::kOk ? 1 : 0;
    }
    if (oper == "delete") {
        if (id < 0) return 0;
        std::vector<std::string> names;
        if (id == 0) {
            // Every ordinary account, only on an explicit request.
            if (!change.all || callerRights != RIGHT_ALL) return refuse(AccountRefusal::kNoRight);
            RecordSet rs;
            if (!DbQuery(db, rs, "SELECT [UserName] FROM [tbUser] WHERE Operate > 0")) return 0;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) names.push_back(rs.Field("UserName").AsText());
            rs.Close();
            if (!DbExecute(db, "DELETE FROM [tbUser] WHERE Operate > 0")) return 0;
        } else {
            UserRow old;
            kdx::db::Transaction tx(db.connection());
            if (tx.result() != kdx::db::kOk || !ReadUser(db, id, &old)) return 0;
            if (!MayGrant(callerRights, old.rights)) return refuse(AccountRefusal::kNoRight);
            if (!LeavesAMaster(db, old, true, 0)) return refuse(AccountRefusal::kLastMaster);
            if (!DbExecute(db, "DELETE FROM [tbUser] WHERE ID=?", {FieldValue(id)}) || tx.Commit() != kdx::db::kOk)
                return 0;
            names.push_back(old.name);
        }
        AccountsWritten(db);
        for (const auto& n : names) CSessionList::Instance().RemoveUser(DbToAnsi(n));
        return 1;
    }
    return 0;
}
}  // namespace

int ManageOperatorAccount(const AccountChange& change, int callerRights, CAdoDatabase& db, AccountRefusal* why) {
    AccountRefusal refusal = AccountRefusal::kFailed;
    const int done = ChangeAccount(change, callerRights, db, &refusal);
    if (why) *why = done == 1 ? AccountRefusal::kNone : refusal;
    return done;
}
