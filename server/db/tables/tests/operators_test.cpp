// Operator accounts, the login check and the one-time password conversion.
//
// Sections: client side of the login / login check / conversion / lists /
// account writes / account management command.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "platform/db/connection.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/tests/TestDb.h"
#include "server/protocol/TableJson.h"

namespace crypto = kdx::crypto;

namespace {
// What the operator client does: step 1 for salt and challenge, then the proof.
std::string ClientProof(CAdoDatabase& db, const std::string& user, const std::string& password,
                        std::string* challenge) {
    // Plays the client's half of a login. If no salt can be had, the proof is empty and the
    // caller's challenge stays as it was.
    std::string salt;
    uint32_t iter = 0;
    if (!GetLoginSalt(user, &salt, &iter, db)) return {};
    std::vector<uint8_t> s;
    crypto::Base64Decode(salt, s);
    *challenge = LoginChallenges::Instance().Issue(user, 0);
    // The proof is computed from the password, the salt as raw bytes, the iteration count, the
    // challenge and the user name. It therefore fits one name and one challenge, and the password
    // itself is not sent.
    return crypto::MakeLoginProofHex(password, s.data(), s.size(), iter, *challenge, user);
}

int Login(CAdoDatabase& db, const std::string& user, const std::string& proof, std::string* msg,
          std::string* replyText = nullptr) {
    // The request holds just the name and the proof. The challenge is not sent back, so the server
    // has to find the one it issued for that name. The result is 1 for an accepted login and 0 for
    // a refused one.
    ZBJson req(true), reply(true);
    req.addString("user", user);
    req.addString("auth_code", proof);
    int r = CheckUserLogin(req, reply, *msg, db);
    if (replyText) *replyText = reply.writeBuffer();
    return r;
}

int Manage(CAdoDatabase& db, int caller, const std::string& json) {
    // Here caller is the set of rights of whoever sends the request, with -1 meaning every right.
    ZBJson req(false);
    EXPECT_TRUE(req.parse(json.c_str())) << json;
    return ManageUsersJson(req, caller, db);
}
}  // namespace

// Adds nothing to the base fixture; it gives the operator tests a suite name of their own.
class OperatorTableTest : public TablesTest {};

TEST_F(OperatorTableTest, LoginAcceptsRightProofOnceAndRefusesTheRest) {
    ASSERT_EQ(AddUser(L"op", L"pencil", 0x3, sys), 1);
    // A refused add uses up no id: op gets 2 and op2 gets 3, as the two replies below show.
    ASSERT_EQ(AddUser(L"Op", L"other", 0x1, sys), 0) << "a name that differs only in letter case is refused";
    ASSERT_EQ(AddUser(L"op2", L"other", 0x1, sys), 1);
    std::string ch, msg, reply;
    std::string proof = ClientProof(sys, "op", "pencil", &ch);
    // 64 hex digits are 32 bytes, the length of a SHA-256 value.
    ASSERT_EQ(proof.size(), 64u);
    EXPECT_EQ(Login(sys, "op", proof, &msg, &reply), 1);
    EXPECT_EQ(reply, "{\"right\":3,\"id\":2,\"res\":\"ok\"}") << "the rights and the own id";
    EXPECT_EQ(Login(sys, "op", proof, &msg), 0) << "a replayed proof meets a used challenge";
    EXPECT_EQ(msg, "invalid pin");

    struct Case {
        const char* what;
        std::string user, proof, msg;
    };
    std::string wrong = ClientProof(sys, "op", "pencil2", &ch);
    // This proof is right in value and differs just in the case of its letters, so its refusal
    // shows that the text is compared exactly.
    std::string upper = ClientProof(sys, "op2", "other", &ch);
    for (auto& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"wrong password", "op", wrong, "invalid pin"},
        {"uppercase hex", "op2", upper, "invalid pin"},
        // unknown names are answered like wrong passwords: no name can be listed
        {"unknown user", "nobody", std::string(64, 'a'), "invalid pin"},
        {"other letter case", "OP", std::string(64, 'a'), "invalid pin"},
        {"empty proof", "op", "", "invalid pin"},
        {"32-character name", std::string(32, 'n'), std::string(64, 'a'), "invalid pin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Login(sys, c.user, c.proof, &msg), 0) << c.what;
        // The same message in each case matters as much as the refusal, because a different text
        // for an unknown name would tell a caller which accounts exist.
        EXPECT_EQ(msg, c.msg) << c.what;
    }
    // The second account's own proof works with its own password.
    std::string p2 = ClientProof(sys, "op2", "other", &ch);
    EXPECT_EQ(Login(sys, "op2", p2, &msg, &reply), 1);
    EXPECT_EQ(reply, "{\"right\":1,\"id\":3,\"res\":\"ok\"}");
}

TEST_F(OperatorTableTest, PlainPasswordsAreConvertedOnceAndLeaveTheFile) {
    // An older table: plain passwords, no verifier column.
    ASSERT_TRUE(DbExecute(sys, "DROP TABLE [tbUser]"));
    ASSERT_TRUE(DbExecute(sys,
                          "CREATE TABLE tbUser(ID COUNTER, UserName TEXT(63), "
                          "[Password] TEXT(63), Operate INTEGER)"));
    ASSERT_TRUE(DbExecute(sys,
                          "INSERT INTO [tbUser] ([UserName],[Password],[Operate]) VALUES "
                          "('admin','Zq9plainSecretXX',-1), ('guest','',0)"));
    // Has to cope with a table that lacks the verifier column, and it must handle the empty
    // password of guest like any other.
    ASSERT_TRUE(UpgradeOperatorPasswords(sys));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [tbUser] WHERE [Password] <> ''"), 0);
    RecordSet rs;
    ASSERT_TRUE(DbQuery(sys, rs, "SELECT [fdVerifier] FROM [tbUser] WHERE [UserName]='admin'"));
    rs.MoveFirst();
    std::string v1 = rs.Field(0).AsText();
    crypto::ScramVerifier v;
    ASSERT_TRUE(crypto::DecodeVerifier(v1, v));
    rs.Close();
    ASSERT_TRUE(UpgradeOperatorPasswords(sys));  // a second start changes nothing
    ASSERT_TRUE(DbQuery(sys, rs, "SELECT [fdVerifier] FROM [tbUser] WHERE [UserName]='admin'"));
    rs.MoveFirst();
    // Making a verifier draws a new salt, so a second conversion would produce a different text
    // even for the same password. Equal text means the row was left alone.
    EXPECT_EQ(rs.Field(0).AsText(), v1);
    rs.Close();

    // The accounts were inserted by plain SQL, past AddUser, so the session entries have to be
    // loaded from the table before a login can succeed.
    LoadOperatorSessions(sys);
    std::string ch, msg;
    EXPECT_EQ(Login(sys, "admin", ClientProof(sys, "admin", "Zq9plainSecretXX", &ch), &msg), 1);
    EXPECT_EQ(Login(sys, "guest", ClientProof(sys, "guest", "", &ch), &msg), 1) << "empty password";

    // The files are read as raw bytes below, so the connection is closed first to have its changes
    // written out.
    DbClose(sys);
    // SQLite may keep old content in freed parts of a page and in its write-ahead log, where a
    // query cannot see it. That is why the bytes are searched, in both files. A log that no longer
    // exists reads as empty and passes.
    for (const char* name : {"SystemData.db", "SystemData.db-wal"}) {
        std::ifstream f(dir_ / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("Zq9plainSecretXX"), std::string::npos) << name;
    }
}

TEST_F(OperatorTableTest, FactoryPasswordIsMarkedUntilChanged) {
    unsetenv("KDX_TEST_FACTORY_PASSWORD_OPEN");  // the suite's servers keep the test's opening
    // An older table: one account still on the factory password, one already
    // converted to a verifier of it before the mark existed, one on its own.
    ASSERT_TRUE(DbExecute(sys, "DROP TABLE [tbUser]"));
    ASSERT_TRUE(DbExecute(sys,
                          "CREATE TABLE tbUser(ID COUNTER, UserName TEXT(63), [Password] TEXT(63), "
                          "Operate INTEGER, fdVerifier TEXT(255))"));
    crypto::ScramVerifier fv;
    // Gives the row "old" a verifier of the factory password with no plain text beside it. That
    // account can be recognised just by testing the password against the verifier.
    ASSERT_TRUE(crypto::MakeVerifier("quorv", 1000, fv));
    ASSERT_TRUE(DbExecute(sys,
                          "INSERT INTO [tbUser] ([UserName],[Password],[Operate],[fdVerifier]) VALUES "
                          "('admin','quorv',-1,''), ('old','',-1,?), ('own','mine',1,'')",
                          {FieldValue(crypto::EncodeVerifier(fv))}));
    // Must come before the upgrade, which needs the factory password to tell which accounts to
    // mark.
    kdx::tables::SetTableSettings({1000, "quorv"});
    ASSERT_TRUE(UpgradeOperatorPasswords(sys));
    LoadOperatorSessions(sys);
    // Fetches a new challenge on each call, so the same account can be checked repeatedly.
    auto check = [&](const std::string& user, const std::string& password) {
        std::string ch;
        const std::string proof = ClientProof(sys, user, password, &ch);
        return CheckOperatorProof(user, proof, 0, sys);
    };
    EXPECT_TRUE(check("admin", "quorv").mustChangePassword);
    EXPECT_TRUE(check("old", "quorv").mustChangePassword);
    EXPECT_FALSE(check("own", "mine").mustChangePassword);
    // Shows that the missing mark on "own" comes from an accepted login and not from a refused
    // one, which could also leave it unset.
    ASSERT_EQ(check("own", "mine").outcome, LoginOutcome::kAccepted);

    // Only the session user's own password, with nothing else changed, is his to change.
    AccountChange own{"modify", 1, -1, false, false, "admin", "N3w"};
    EXPECT_TRUE(IsOwnPasswordChange(own, "admin", sys));
    struct Case {
        const char* what;
        AccountChange change;
    };
    const Case others[] = {
        {"another account", {"modify", 2, -1, false, false, "old", "N3w"}},
        {"a rename", {"modify", 1, -1, false, false, "boss", "N3w"}},
        {"other rights", {"modify", 1, 1, false, false, "admin", "N3w"}},
        {"no password", {"modify", 1, -1, false, false, "admin", ""}},
        {"an import", {"modify", 1, -1, true, false, "admin", "N3w"}},
        {"an add", {"add", 1, -1, false, false, "admin", "N3w"}},
    };
    for (const Case& c : others) EXPECT_FALSE(IsOwnPasswordChange(c.change, "admin", sys)) << c.what;

    ASSERT_EQ(ManageOperatorAccount(own, -1, sys), 1);
    // This also proves nothing about the login itself; the mark is what the change had to clear.
    EXPECT_FALSE(check("admin", "N3w").mustChangePassword) << "cleared by the change";
    ASSERT_EQ(AddUser(L"fresh", L"quorv", 1, sys), 1);
    EXPECT_TRUE(check("fresh", "quorv").mustChangePassword) << "a new account on the factory password";
    // The settings are shared by the whole process, so the factory password is taken out again for
    // the tests that follow.
    kdx::tables::SetTableSettings({1000, {}});
}

TEST_F(OperatorTableTest, ListsCarryNoPasswordsAndFillsKeepToTheirRoom) {
    ZBJson empty(true);
    ListUsersJson(empty, sys);
    EXPECT_STREQ(empty.writeBuffer(), "{}") << "no \"data\" for an empty table";
    USER_UNIT recs[3] = {};
    uint32_t count = 0;
    // An empty table returns 0, the same as a table that does not fit; the count tells the two
    // apart.
    EXPECT_EQ(LoadUserRecords(recs, 3, count, sys), 0);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(AddUser(L"a", L"pw-a", -1, sys), 1);
    ASSERT_EQ(AddUser(L"b", L"pw-b", 2, sys), 1);
    ASSERT_EQ(AddUser(L"c", L"pw-c", 4, sys), 1);
    ZBJson reply(true);
    ListUsersJson(reply, sys);
    // The value of "data" is itself JSON stored as text, so it needs a second parse. For the same
    // reason the quotes inside it appear with backslashes in the raw reply searched below.
    ZBJson data(false);
    ASSERT_TRUE(data.parse(reply.getString("data", "")));
    EXPECT_EQ(data.getNumber("total", 0), 3);
    std::string text = reply.writeBuffer();
    // The three passwords share the start "pw-", so one search covers them.
    EXPECT_EQ(text.find("pw-"), std::string::npos);
    EXPECT_NE(text.find("\\\"password\\\":\\\"\\\""), std::string::npos) << text;

    USER_UNIT two[2];
    // The pattern makes bytes that were not written visible. The password field must come back as
    // zeros over its full length, not just as an empty string with leftovers behind it.
    std::memset(two, 0x55, sizeof two);
    count = 0;
    EXPECT_EQ(LoadUserRecords(two, 2, count, sys), 0) << "a third row does not fit";
    // The two records that fit are filled and counted although the call reports 0.
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(two[1].UserName, "b");
    EXPECT_EQ(two[1].Operate, 2);
    for (char c : two[0].Password) EXPECT_EQ(c, 0);
    count = 0;
    EXPECT_EQ(LoadUserRecords(recs, 3, count, sys), 1);
    EXPECT_EQ(count, 3u);
}

TEST_F(OperatorTableTest, AccountWritesRefuseDuplicatesAndBadValues) {
    ASSERT_EQ(AddUser(L"op", L"x", 1, sys), 1);
    EXPECT_EQ(AddUser(L"op", L"y", 1, sys), 0) << "duplicate";
    EXPECT_EQ(AddUser(L"OP", L"y", 1, sys), 0) << "a name differing only in letter case";
    EXPECT_EQ(AddUser(L"other", L"y", 1, sys), 1);
    // 32 characters is one too many for a name. For a password 63 still fits and 64 does not, and
    // a text that is too long is refused, not shortened.
    EXPECT_EQ(AddUser(std::wstring(32, L'n'), L"y", 1, sys), 0) << "name too long";
    EXPECT_EQ(AddUser(L"", L"y", 1, sys), 0) << "empty name";
    EXPECT_EQ(AddUser(L"p64", std::wstring(64, L'p'), 1, sys), 0) << "password too long";
    EXPECT_EQ(AddUser(L"p63", std::wstring(63, L'p'), 1, sys), 1);
    std::string challenge, message;
    EXPECT_EQ(Login(sys, "p63", ClientProof(sys, "p63", std::string(63, 'p'), &challenge), &message), 1)
        << "a new account can log in at once";

    RecordSet rs;
    // The 0 asks StrComp for a binary comparison, so the row is found by its exact spelling.
    ASSERT_TRUE(DbQuery(sys, rs, "SELECT [ID] FROM [tbUser] WHERE StrComp([UserName], 'other', 0) = 0"));
    rs.MoveFirst();
    const uint32_t id = uint32_t(rs.Field(0).AsInt64());
    // The duplicate check ignores letter case but must leave out the row being changed. Otherwise
    // the step from "other" to "OTHER", or saving under the same name, would be refused as a
    // duplicate of itself.
    EXPECT_EQ(UpdateUser(id, L"op", L"", 1, sys), 0) << "rename onto another account";
    EXPECT_EQ(UpdateUser(id, L"Op", L"", 1, sys), 0) << "rename onto another account's name in another case";
    EXPECT_EQ(UpdateUser(id, L"OTHER", L"", 1, sys), 1) << "its own name in another letter case";
    EXPECT_EQ(UpdateUser(id, L"other", L"", 1, sys), 1);
    EXPECT_EQ(UpdateUser(id, L"op2", L"", 5, sys), 1);
    EXPECT_EQ(UpdateUser(9999, L"zz", L"", 5, sys), 0) << "no such row";
    std::string ch, msg;
    // The password "y" was set when this row was added as "other". It still works after the
    // renames, so neither the new name nor the empty password field touched the verifier.
    EXPECT_EQ(Login(sys, "op2", ClientProof(sys, "op2", "y", &ch), &msg), 1)
        << "an empty password keeps the stored one";
}

TEST_F(OperatorTableTest, ManageUsersChecksRightsAndKeepsSessionsInStep) {
    std::vector<uintptr_t> stopped;
    // Records which event clients are told to stop, and in what order, in place of closing real
    // ones.
    CSessionList::Instance().SetStopClient([&](uintptr_t c) { stopped.push_back(c); });
    ASSERT_EQ(AddUser(L"master", L"m", -1, sys), 1);
    // Bit 0x1 is the right to manage accounts: the caller with 0x2 alone is refused below, and the
    // one with 0x3 is accepted.
    ASSERT_EQ(AddUser(L"keeper", L"k", 0x1 | 0x2, sys), 1);

    struct Case {
        const char* what;
        int caller;
        std::string json;
        int expect;
    };
    // A caller can grant no bit he lacks. With 0x3 he may give 2, but 4 lies outside his set, and
    // so does -1, which has every bit. The operation name is matched exactly, so "Add" is unknown,
    // and id 0 does not mean every account unless "all" is given too.
    const Case cases[] = {
        {"no account right", 0x2, R"({"oper":"add","user_name":"u1","password":"p","right":2})", 0},
        {"grants a right he lacks", 0x3, R"({"oper":"add","user_name":"u1","password":"p","right":4})", 0},
        {"makes a master", 0x3, R"({"oper":"add","user_name":"u1","password":"p","right":-1})", 0},
        {"allowed add", 0x3, R"({"oper":"add","user_name":"u1","password":"p","right":2})", 1},
        {"duplicate add", -1, R"({"oper":"add","user_name":"u1","password":"p","right":2})", 0},
        {"over-long name", -1, R"({"oper":"add","user_name":"abcdefghijabcdefghijabcdefghijxyz","right":2})", 0},
        {"other oper", -1, R"({"oper":"Add","user_name":"u9","password":"p"})", 0},
        {"modify without id", -1, R"({"oper":"modify","user_name":"u1","right":2})", 0},
        {"delete without id", -1, R"({"oper":"delete"})", 0},
        {"delete all without all", -1, R"({"oper":"delete","id":0})", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Manage(sys, c.caller, c.json), c.expect) << c.what;
    // One of the ten requests succeeds, so u1 joins master and keeper.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [tbUser]"), 3);

    auto idOf = [&](const char* name) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(sys, rs, "SELECT [ID] FROM [tbUser] WHERE [UserName]=?", {FieldValue(name)}));
        rs.MoveFirst();
        // A missing name gives -1, which belongs to no row.
        return rs.IsEOF() ? -1 : int(rs.Field(0).AsInt64());
    };
    const int masterId = idOf("master"), u1 = idOf("u1");
    // The requested rights are ones this caller holds himself, so the refusal comes from the
    // target being a master.
    EXPECT_EQ(
        Manage(sys, 0x3,
               "{\"oper\":\"modify\",\"id\":" + std::to_string(masterId) + ",\"user_name\":\"master\",\"right\":3}"),
        0)
        << "only a master changes a master";

    // Unchanged account: rewritten, its client kept.
    auto& sessions = CSessionList::Instance();
    // The cookie stands for a login and 77 for its open event connection. The changes below are
    // judged by whether both survive.
    std::string cookie = sessions.StartSession("u1", 2);
    sessions.BindEventClient(cookie, 77);
    // Name, rights and password are those the account already has. A password sent along does not
    // by itself end the session; it has to differ from the stored one.
    EXPECT_EQ(Manage(sys, -1,
                     "{\"oper\":\"modify\",\"id\":" + std::to_string(u1) +
                         ",\"user_name\":\"u1\",\"password\":\"p\",\"right\":2}"),
              1);
    EXPECT_TRUE(stopped.empty());
    EXPECT_TRUE(sessions.FindCookie(cookie));
    // New rights end the session: no cookie keeps rights the account lost.
    EXPECT_EQ(
        Manage(sys, -1, "{\"oper\":\"modify\",\"id\":" + std::to_string(u1) + ",\"user_name\":\"u1\",\"right\":0}"), 1);
    EXPECT_EQ(stopped, (std::vector<uintptr_t>{77}));
    EXPECT_FALSE(sessions.FindCookie(cookie));
    cookie = sessions.StartSession("u1", 0);
    sessions.BindEventClient(cookie, 78);
    // A rename follows the session entry and ends its session.
    EXPECT_EQ(
        Manage(sys, -1, "{\"oper\":\"modify\",\"id\":" + std::to_string(u1) + ",\"user_name\":\"u1new\",\"right\":2}"),
        1);
    EXPECT_EQ(stopped, (std::vector<uintptr_t>{77, 78}));
    EXPECT_FALSE(sessions.FindCookie(cookie));
    // An empty cookie means that no entry exists under that name.
    EXPECT_EQ(sessions.StartSession("u1", 0), "") << "the entry follows the rename";
    EXPECT_EQ(sessions.StartSession("u1new", 2).size(), 20u);

    // Import: an existing name becomes a modify, with a verifier kept as it is.
    crypto::ScramVerifier v;
    ASSERT_TRUE(crypto::MakeVerifier("imported-pw", 1000, v));
    std::string vt = crypto::EncodeVerifier(v);
    // The "delete" in the request has no effect once "import" is set: a name that exists is
    // modified, and the next request with an unknown name adds an account.
    EXPECT_EQ(Manage(sys, -1, R"({"import":1,"oper":"delete","user_name":"u1new","right":6,"password":")" + vt + "\"}"),
              1);
    EXPECT_EQ(Manage(sys, -1, R"({"import":1,"oper":"delete","user_name":"fresh","right":2,"password":")" + vt + "\"}"),
              1);
    // Master, keeper, u1new and fresh. The import of u1new changed its row and added none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [tbUser]"), 4);
    EXPECT_EQ(Count("SELECT [Operate] FROM [tbUser] WHERE [UserName]='u1new'"), 6);
    std::string ch, msg;
    // The login works with the original password, so the imported text was stored as a verifier
    // and not hashed again as if it were a password.
    EXPECT_EQ(Login(sys, "fresh", ClientProof(sys, "fresh", "imported-pw", &ch), &msg), 1);

    // Delete all: only with "all", only ordinary accounts, sessions removed.
    EXPECT_EQ(Manage(sys, 0x3, R"({"oper":"delete","id":0,"all":1})"), 0) << "master only";
    EXPECT_EQ(Manage(sys, -1, R"({"oper":"delete","id":0,"all":1})"), 1);
    // Master remains; keeper, u1new and fresh are gone.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [tbUser]"), 1);
    EXPECT_EQ(sessions.StartSession("fresh", 2), "");
    EXPECT_EQ(sessions.StartSession("master", -1).size(), 20u);
    // The last account with every right is neither deleted nor demoted, by
    // either path; with a second master both are allowed once.
    const std::string deleteMaster = "{\"oper\":\"delete\",\"id\":" + std::to_string(masterId) + "}";
    const std::string demoteMaster =
        "{\"oper\":\"modify\",\"id\":" + std::to_string(masterId) + ",\"user_name\":\"master\",\"right\":3}";
    AccountChange change;
    change.oper = "delete";
    change.id = masterId;
    AccountRefusal why = AccountRefusal::kNone;
    // Called directly because Manage returns just a number, whereas this also hands back the
    // reason for the refusal.
    EXPECT_EQ(ManageOperatorAccount(change, -1, sys, &why), 0);
    EXPECT_EQ(why, AccountRefusal::kLastMaster);
    EXPECT_EQ(Manage(sys, -1, demoteMaster), 0);
    // UpdateUser takes no caller's rights, so the rule about the last master has to hold in it as
    // well as in the command.
    EXPECT_EQ(UpdateUser(uint32_t(masterId), L"master", L"", 3, sys), 0);
    EXPECT_EQ(Count("SELECT [Operate] FROM [tbUser] WHERE [UserName]='master'"), -1);
    // With a second account holding every right, master can be demoted to 3 and then deleted.
    EXPECT_EQ(Manage(sys, -1, R"({"oper":"add","user_name":"second","password":"pw2","right":-1})"), 1);
    EXPECT_EQ(Manage(sys, -1, demoteMaster), 1);
    EXPECT_EQ(Manage(sys, -1, deleteMaster), 1);
    EXPECT_EQ(sessions.StartSession("master", -1), "") << "the deleted row's own entry goes";
    // The protection follows whoever is left with every right, not a particular name or id.
    change.id = idOf("second");
    EXPECT_EQ(ManageOperatorAccount(change, -1, sys, &why), 0) << "now the last master";
    EXPECT_EQ(why, AccountRefusal::kLastMaster);
}

// The slow part of an account write leaves the request lock only where the
// thread holds no store transaction: an import's accounts are written inside
// one, and taking the request lock again after the store's would deadlock
// against a request that holds the former and waits for the latter.
TEST_F(OperatorTableTest, SlowWorkLeavesTheRequestLockOnlyOutsideATransaction) {
    int outside = 0;
    // The runner has to call work itself, or the account would get no verifier. Its counter shows
    // how often the slow part was handed over.
    kdx::tables::SetSlowWorkRunner([&](const std::function<void()>& work) {
        EXPECT_FALSE(kdx::db::Transaction::HeldOnThisThread());
        ++outside;
        work();
    });
    EXPECT_EQ(AddUser(L"plain", L"pencil", 0x3, sys), 1);
    EXPECT_EQ(outside, 1);
    {
        kdx::db::Transaction tx(sys.connection());
        ASSERT_EQ(tx.result(), kdx::db::kOk);
        EXPECT_TRUE(kdx::db::Transaction::HeldOnThisThread());
        // The import sends a plain password, so a verifier has to be derived while the transaction
        // is open.
        EXPECT_EQ(Manage(sys, -1, R"({"import":1,"oper":"delete","user_name":"imported","right":2,"password":"pw"})"),
                  1);
        EXPECT_EQ(tx.Commit(), kdx::db::kOk);
    }
    // Still 1 from the AddUser above: inside the transaction the runner was passed over, yet the
    // account was written.
    EXPECT_EQ(outside, 1) << "the derivation ran in place, under both locks";
    EXPECT_FALSE(kdx::db::Transaction::HeldOnThisThread());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM [tbUser] WHERE [UserName]='imported'"), 1);
    // The runner refers to the local counter, so it must be removed before this test returns.
    kdx::tables::SetSlowWorkRunner(nullptr);
}
