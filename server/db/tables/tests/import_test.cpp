// The personnel import: layouts, duplicate rules, progress events, the
// 10,000-row file with awkward fields, and all-or-nothing recover.
//
// Sections: fixture / headers and layouts / duplicate rules / field rules /
// the 10,000-row file / all or nothing / the worker thread.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/json/ZBJson.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/tests/ImportCsv.h"
#include "server/db/tables/tests/TestDb.h"
#include "server/protocol/TableJson.h"

using kdx::tables::RewriteSipNumber;

namespace {
// There is no closing line feed here, because the tests append rows that start with one. The
// column order matters to them: field 6 is the card number, and fields 8 and 9 are the two door
// flags.
const char kHeader[] =
    "Enable,UserId,Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed,door2Allowed,"
    "Gender,Valid_Start_Date,Valid_End_Date,Virtual_Number,Sip_Number";
}

// Runs imports against the test database and keeps what they report. SetUp installs a sink that
// stores the progress events, Run starts an import in the test's own thread, and All and Snapshot
// read the table back for comparison. Store puts persons in beforehand, so that a file can collide
// with them.
class PersonelImportTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        // The event is built as JSON and parsed again, so the tests check the text a client would
        // get. The lock is needed because RecoverPersonelJson runs its import on a worker thread,
        // which then calls this sink.
        SetImportProgressSink([this](int progress, const PersonelImportResult* result) {
            const std::string json = ImportProgressEventJson(progress, result);
            ZBJson ev(false);
            ASSERT_TRUE(ev.parse(json.c_str()));
            std::lock_guard lock(mutex_);
            // A missing "progress" is recorded as -1 and so fails the comparison with the expected
            // list.
            progress_.push_back(ev.getNumber("progress", -1));
            last_ = json;
        });
    }
    // Clears the percentages of the previous run so that they can be compared as a whole list.
    // last_ is not cleared and keeps its old text until the next event arrives.
    PersonelImportResult Run(const std::string& csv, bool recover) {
        progress_.clear();
        return RunPersonelImport(sys, csv, recover);
    }
    // The tests index this result by position and count on ascending ids. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    std::vector<PERSONEL_UNIT> All() {
        std::vector<PERSONEL_UNIT> v;
        EXPECT_TRUE(LoadAllPersonel(sys, v));
        return v;
    }
    // The id is set by the caller, which lets a test fix where the import's own numbering starts.
    // The record is zeroed first, so fields not named here are empty or 0. Both texts must fit
    // their arrays, as strcpy does not check.
    void Store(uint32_t id, const char* card, const char* user) {
        PERSONEL_UNIT p;
        std::memset(&p, 0, sizeof p);
        p.ID = id;
        std::strcpy(p.CardNum, card);
        std::strcpy(p.fdUserName, user);
        ASSERT_TRUE(InsertPersonel(sys, p));
    }
    // Every column of every row, for before/after comparisons.
    std::string Snapshot() {
        // The order by ID makes two snapshots of equal tables equal as text, whatever order the
        // rows were written in. Ids are part of the text, so a person deleted and inserted again
        // under a new id shows up as a difference.
        RecordSet rs;
        EXPECT_TRUE(DbQuery(sys, rs, "SELECT * FROM [tbPersonel] ORDER BY ID"));
        std::string s;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            for (int i = 0; i < rs.FieldCount(); ++i) s += rs.Field(i).AsText() + "|";
        return s;
    }
    std::mutex mutex_;
    // Percentages of the latest run in the order they arrived.
    std::vector<int> progress_;
    // Raw text of the latest event. After a run this is the closing one, which carries the result
    // with its refused lines.
    std::string last_;
};

TEST_F(PersonelImportTest, BadHeadersPostOnlyTheEnd) {
    // Three ways to miss both layouts: no text, a named header that lacks most columns, and 13
    // unknown names where the fixed layout has 14.
    for (const char* csv : {"", "Enable,UserId,Username\n1,u,n\n", "a,b,c,d,e,f,g,h,i,j,k,l,m\n"}) {
        auto r = Run(csv, false);
        EXPECT_FALSE(r.headerOk) << csv;
        EXPECT_EQ(progress_, (std::vector<int>{100})) << csv;
    }
    EXPECT_TRUE(All().empty());
}

TEST_F(PersonelImportTest, NamedLayoutIdsEventsAndFields) {
    // Id 40 is the highest stored, so the three imported rows get 41, 42 and 43.
    Store(40, "", "stored");
    // The third row quotes its name: the comma inside does not split the field, and each doubled
    // quote stands for one, giving Cy, "Jr". The text also ends without a line feed, so the last
    // row must be taken without one.
    const std::string rows = std::string(kHeader) +
                             "\n1,a1,Ann,0,X1,C1,12,1,0,1,20240102030405,20241231,301,192.168.1.20:5062\n"
                             "0,,Bob,7,X2,C2,,0,1,5,20240103,20241231,302,10.0.0.1\n"
                             "1,a3,\"Cy, \"\"Jr\"\"\",1,X3,,,1,1,0,,,303,a b";
    auto r = Run(rows, false);
    EXPECT_EQ(r.inserted, 3u);
    EXPECT_EQ(progress_, (std::vector<int>{50, 100})) << "four lines";
    auto all = All();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].ID, 41u);
    EXPECT_EQ(all[3].ID, 43u);
    const PERSONEL_UNIT &a = all[1], &b = all[2], &c = all[3];
    EXPECT_STREQ(a.PersonName, "Ann");
    // A start of 14 digits is split into date and time: 20240102030405 gives 20240102 and 030405,
    // which as a number is 30405. Bob's 8-digit date leaves the time at 0.
    EXPECT_EQ(a.CardStartValidDate, 20240102u);
    EXPECT_EQ(a.card_start_valid_time, 30405u);
    // The two door flags become one code: 1,0 gives 0, as here; 0,1 gives 1 for Bob; 1,1 gives 2
    // for the third row; and 0,0 gives 3 in the test of full and empty rows.
    EXPECT_EQ(a.fdDoorRight, 0);
    // Address and port are stored in hex: 192, 168, 1, 20 are c0, a8, 01, 14, and 5062 is 13c6.
    // Without a port 13c4 is used, which is 5060, the standard SIP port.
    EXPECT_STREQ(a.TelPhone, "c0a80114:13c6");
    // Card type 7 is not a known value and is stored as 255. In the same way gender 5 becomes 2,
    // and neither costs Bob his row.
    EXPECT_EQ(b.CardType, 255);
    EXPECT_EQ(b.Sex, 2);
    EXPECT_EQ(b.CardStartValidDate, 20240103u);
    EXPECT_EQ(b.card_start_valid_time, 0u);
    EXPECT_EQ(b.fdDoorRight, 1);
    EXPECT_STREQ(b.TelPhone, "0a000001:13c4");
    EXPECT_EQ(std::strlen(b.fdUserName), 10u) << "a generated user id";
    EXPECT_STREQ(c.PersonName, "Cy, \"Jr\"");
    EXPECT_EQ(c.fdDoorRight, 2);
    EXPECT_STREQ(c.TelPhone, "") << "a blank inside";

    ASSERT_TRUE(DbExecute(sys, "DELETE FROM [tbPersonel]"));
    // The closing line feed leaves an empty fifth piece after the header and three rows. That one
    // extra line turns the two events of the first file into five.
    Run(std::string(kHeader) + "\n1,p,P,0,,,,,,,,,,\n1,q,Q,0,,,,,,,,,,\n1,r,R,0,,,,,,,,,,\n", false);
    EXPECT_EQ(progress_, (std::vector<int>{20, 30, 40, 50, 100})) << "five lines";
}

TEST_F(PersonelImportTest, DuplicateRulesInBothModes) {
    // Two persons with different user ids share card C9, so the card is the sole conflict.
    const std::string twoCards = std::string(kHeader) + "\n1,x1,First,0,,C9,,,,,,,,\n1,x2,Second,0,,C9,,,,,,,,\n";
    auto r = Run(twoCards, false);
    EXPECT_EQ(r.inserted, 1u);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].line, 3u);
    EXPECT_NE(r.refused[0].reason.find("card number"), std::string::npos);
    EXPECT_STREQ(All()[0].PersonName, "First");
    EXPECT_NE(last_.find("\"line\":3"), std::string::npos) << last_;

    ASSERT_TRUE(DbExecute(sys, "DELETE FROM [tbPersonel]"));
    r = Run(twoCards, true);
    EXPECT_EQ(r.inserted, 1u);
    ASSERT_EQ(All().size(), 1u);
    EXPECT_STREQ(All()[0].PersonName, "Second") << "in recover mode the later row wins";

    // A stored user id: dropped, or replaced with a new id in recover mode.
    ASSERT_TRUE(DbExecute(sys, "DELETE FROM [tbPersonel]"));
    Store(7, "", "old");
    Store(8, "", "keep");
    const std::string again = std::string(kHeader) + "\n1,old,New,0,,,,,,,,,,\n1,fresh,F,0,,,,,,,,,,\n";
    r = Run(again, false);
    // The row for "old" is dropped because person 7 has that user id, and "fresh" goes in. That
    // leaves persons 7 and 8 and the new one. An empty card matches no other empty card, stored or
    // in the file.
    EXPECT_EQ(r.inserted, 1u) << "without a card both rows are no card duplicate";
    EXPECT_EQ(All().size(), 3u);
    r = Run(again, true);
    EXPECT_EQ(r.replaced, 2u) << "the stored old and fresh";
    auto all = All();
    ASSERT_EQ(all.size(), 3u);
    // Person 8 is not in the file and stays untouched, so recover replaces colliding persons and
    // does not empty the table.
    EXPECT_EQ(all[0].ID, 8u);
    EXPECT_STREQ(all[1].PersonName, "New");
    EXPECT_GT(all[1].ID, 9u) << "a new id";

    // The fixed layout: unnamed 14 columns; a card seen twice keeps one person.
    ASSERT_TRUE(DbExecute(sys, "DELETE FROM [tbPersonel]"));
    // None of these names is known, so the 14 columns are read by position. A value may carry its
    // number in brackets: male(1) is read as 1 and (3) as 3. Bob repeats card K1 to set off the
    // duplicate rule here too.
    const std::string fixed =
        "n,s,g,r,t,ct,c,e,v,sch,a,m,rm,pw\n"
        "Ann,male(1),(3),12,sip,IC(2),K1,yes(1),2024/1/2-2025/3/4,(5),A1,M1,R1,P1\n"
        "Bob,0,-2,13,,0,K1,0,,,,,,\n";
    r = Run(fixed, false);
    all = All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Sex, 1);
    EXPECT_EQ(all[0].fdGroupID, 3u);
    EXPECT_EQ(all[0].CardType, 255);
    EXPECT_EQ(all[0].CardEnable, 1);
    EXPECT_EQ(all[0].CardStartValidDate, 20240102u);
    EXPECT_EQ(all[0].CardEndValidDate, 20250304u);
    // An end date without a time runs to the last second of that day, whereas a start date without
    // one begins at 0.
    EXPECT_EQ(all[0].card_end_valid_time, 235959u);
    EXPECT_EQ(all[0].fdSchID, 5);
    EXPECT_STREQ(all[0].CardPassword, "P1");
    ASSERT_TRUE(DbExecute(sys, "DELETE FROM [tbPersonel]"));
    Run(fixed, true);
    all = All();
    ASSERT_EQ(all.size(), 1u) << "duplicate cards are refused in every layout";
    EXPECT_STREQ(all[0].PersonName, "Bob");
}

TEST_F(PersonelImportTest, FullAndEmptyRowsComeBackWhole) {
    // Every field of the named layout at its longest or highest, then a row
    // with nothing but what the import fills in itself.
    const std::string user(64, 'u'), name(64, 'n'), sip(512, 's');
    // The header has 23 columns, but the second row stops well before that; columns it does not
    // reach count as empty. The numbers 4294967295 are the highest a 32-bit unsigned field holds,
    // so a signed conversion on the way would show.
    const std::string csv =
        "Enable,UserId,Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed,door2Allowed,Gender,"
        "Valid_Start_Date,Valid_End_Date,Virtual_Number,Sip_Number,account,Cellphone,Schedule_id,Group_id,"
        "appButton,appQr,appBle,appNfc,addTime\n"
        "1," +
        user + "," + name + ",1," + std::string(19, 'i') + "," + std::string(23, '9') + "," + std::string(12, 'p') +
        ",1,1,1,99991231235959,99991231235959,4294967295," + sip + ",4294967295," + std::string(15, '1') +
        ",255,4294967295,1,1,1,1," + std::string(15, 't') + "\n" + "0,,,0,,,,,,,,,,\n";
    auto r = Run(csv, false);
    // If a row is missing, the message gives the reason of the first refusal, or the run's own
    // error when nothing was refused.
    ASSERT_EQ(r.inserted, 2u) << (r.refused.empty() ? r.error : r.refused[0].reason);
    auto all = All();
    ASSERT_EQ(all.size(), 2u);
    const PERSONEL_UNIT &full = all[0], &empty = all[1];
    EXPECT_EQ(full.fdUserName, user);
    EXPECT_EQ(full.PersonName, name);
    EXPECT_EQ(full.AuthNum, std::string(19, 'i'));
    EXPECT_EQ(full.CardNum, std::string(23, '9'));
    EXPECT_EQ(full.CardPassword, std::string(12, 'p'));
    EXPECT_EQ(full.TelPhone, sip);
    EXPECT_EQ(full.MobilePhone, std::string(15, '1'));
    EXPECT_EQ(full.fdAddCardTime, std::string(15, 't'));
    EXPECT_EQ(full.RoomNum, 4294967295u);
    EXPECT_EQ(full.account, 4294967295u);
    EXPECT_EQ(full.fdGroupID, 4294967295u);
    EXPECT_EQ(full.CardEndValidDate, 99991231u);
    EXPECT_EQ(full.card_end_valid_time, 235959u);
    EXPECT_EQ(full.fdSchID, 255);
    // The four app flags share one field with a bit for each, so four ones give 1 + 2 + 4 + 8 =
    // 15.
    EXPECT_EQ(full.fdAppDoorCtrl, 15u);
    EXPECT_EQ(full.fdDoorRight, 2);
    EXPECT_EQ(full.CardEnable, 1);
    EXPECT_EQ(full.ID + 1, empty.ID);
    EXPECT_EQ(std::strlen(empty.fdUserName), 10u);
    EXPECT_STREQ(empty.PersonName, "");
    EXPECT_STREQ(empty.TelPhone, "");
    EXPECT_EQ(empty.RoomNum, 0u);
    EXPECT_EQ(empty.fdDoorRight, 3) << "neither door";
}

TEST_F(PersonelImportTest, ARowRefusedForItsCardLeavesItsUserIdFree) {
    const std::string rows =
        std::string(kHeader) + "\n1,x1,First,0,,C9,,,,,,,,\n1,x2,Second,0,,C9,,,,,,,,\n1,x2,Third,0,,C7,,,,,,,,\n";
    auto r = Run(rows, false);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].line, 3u);
    EXPECT_EQ(r.inserted, 2u);
    auto all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1].PersonName, "Third");
    EXPECT_STREQ(all[1].fdUserName, "x2");
}

TEST(PersonelImportRules, SipNumbersAndBracketNumbers) {
    const std::pair<const char*, const char*> sip[] = {
        {"192.168.1.20:5062", "c0a80114:13c6"},
        {"10.0.0.1", "0a000001:13c4"},
        {"10.0.0.1:", "0a000001:13c4"},
        {":80", "00000000:50"},
        {"host:80", "00000000:50"},
        {"1.2.3.4:99999", "01020304:0"},
        {"1.2.3.256", "1.2.3.256"},
        {"a b", ""},
        {"sip-user_1.x", "sip-user_1.x"},
        {"1.2.3.4:8x", "01020304:0"},
    };
    // With a colon, a part before it that is no address becomes zeros and the port is kept:
    // host:80 gives 00000000:50, as 80 is hex 50. A port that is too high or not a number becomes
    // 0. Without a colon, text that is no address stays as it is, unless it holds a blank.
    for (auto [in, out] : sip) EXPECT_EQ(RewriteSipNumber(in), out) << in;
    // One character more than the 512 that the full row imports unchanged; the result is empty,
    // not cut.
    EXPECT_EQ(RewriteSipNumber(std::string(513, 'a')), "");
    EXPECT_EQ(kdx::tables::ParseBracketNumber("male(1)"), 1);
    EXPECT_EQ(kdx::tables::ParseBracketNumber("1"), 1);
    // The number starts after the opening bracket and needs no closing one.
    EXPECT_EQ(kdx::tables::ParseBracketNumber("x(-4"), -4);
}

TEST(PersonelImportRules, SipNumberQuadsAtTheirEdges) {
    // The dotted quad is read digit by digit: parts of up to three digits
    // (leading zeros count), nothing around the four, a port in hex.
    const std::pair<const char*, const char*> sip[] = {
        {"01.002.3.4", "01020304:13c4"},
        {"1000.1.1.1", "1000.1.1.1"},
        {"99999999999999999999.1.1.1:1", "00000000:1"},
        {"1.2.3.4.", "1.2.3.4."},
        {".1.2.3", ".1.2.3"},
        {"1..2.3:7", "00000000:7"},
        {"9.9.9.9:65535", "09090909:ffff"},
        {"9.9.9.9:0", "09090909:0"},
        {"255.255.255.255:65536", "ffffffff:0"},
        {"1.2.3.4:00080", "01020304:50"},
    };
    // The highest port, 65535, gives ffff, and 65536 falls back to 0. Leading zeros in a port do
    // no harm: 00080 is 80, hex 50. A part of 20 digits must not wrap round into a valid number;
    // the address becomes zeros instead.
    for (auto [in, out] : sip) EXPECT_EQ(RewriteSipNumber(in), out) << in;
}

TEST_F(PersonelImportTest, TenThousandAwkwardRows) {
    // The generator returns the refusals to expect along with the text, as pairs of line number
    // and a piece of the reason.
    ImportCsv csv = MakeImportCsv(10000);
    auto r = Run(csv.text, false);
    ASSERT_FALSE(r.failed) << r.error;
    // This must stop the test on a mismatch, since the loop below uses the same index for both
    // lists.
    ASSERT_EQ(r.refused.size(), csv.refused.size());
    for (size_t i = 0; i < csv.refused.size(); ++i) {
        EXPECT_EQ(r.refused[i].line, csv.refused[i].first) << i;
        EXPECT_NE(r.refused[i].reason.find(csv.refused[i].second), std::string::npos) << r.refused[i].reason;
    }
    auto all = All();
    EXPECT_EQ(all.size(), 10000 - csv.refused.size());
    EXPECT_EQ(r.inserted, all.size());
    EXPECT_STREQ(all[0].PersonName, "O\"Brien, Dan 1");
    EXPECT_STREQ(all[0].AuthNum, "A,1");
    // The line feed inside the phone field belongs to the value, so rows cannot be found by
    // cutting the text at line feeds alone.
    EXPECT_STREQ(all[0].MobilePhone, "13\n9");
    EXPECT_STREQ(all[2].PersonName, "张伟3");
    EXPECT_EQ(progress_.back(), 100);
    // With 40 refusals, 9,960 of the 10,000 rows are stored. The message is cut to 200 characters
    // because the event also lists the refused lines.
    EXPECT_NE(last_.find("\"refused_count\":40"), std::string::npos) << last_.substr(0, 200);
}

TEST_F(PersonelImportTest, RecoverIsAllOrNothing) {
    // Stored persons that the recover would replace.
    for (uint32_t i = 1; i <= 50; ++i) {
        char card[16], user[16];
        // Numbers go in steps of 100: person 1 has card 00000100 and user u00101, person 20 has
        // 00002000 and u02001.
        std::snprintf(card, sizeof card, "%08u", i * 100);
        std::snprintf(user, sizeof user, "u%05u", i * 100 + 1);
        Store(i, card, user);
    }
    const std::string before = Snapshot();
    ImportCsv csv = MakeImportCsv(2000);
    // The store refuses the insert of the 1,000th row: everything goes back.
    ASSERT_EQ(sys.connection().ExecuteNative("CREATE TRIGGER t_half BEFORE INSERT ON tbPersonel "
                                             "WHEN NEW.ID = 1050 BEGIN SELECT RAISE(ABORT, 'half'); END"),
              kdx::db::kOk);
    auto r = Run(csv.text, true);
    EXPECT_TRUE(r.failed);
    EXPECT_NE(last_.find("\"res\":\"failed\""), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(sys.connection().ExecuteNative("DROP TRIGGER t_half"), kdx::db::kOk);
    r = Run(csv.text, true);
    EXPECT_FALSE(r.failed);
    // The file has 2,000 rows and the stored numbers step by 100, so person 20 is the last within
    // its reach; persons 21 to 50 are left alone.
    EXPECT_EQ(r.replaced, 20u) << "stored persons 1 to 20 share a card or user id with the file";
    // The same file again replaces every person it brought.
    const size_t stored = All().size();
    const size_t brought = r.inserted;
    r = Run(csv.text, true);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.replaced, brought);
    EXPECT_EQ(All().size(), stored);
}

TEST_F(PersonelImportTest, KilledWorkerProcessLeavesTheTableAsItWas) {
    for (uint32_t i = 1; i <= 20; ++i) Store(i, std::to_string(i * 100).c_str(), "");
    const std::string before = Snapshot();
    // Taken before the fork, because the child must open a connection of its own: an SQLite
    // connection may not be used across a fork.
    const std::string path = kdx::WideToUtf8(sys.path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        CAdoDatabase child;
        if (!DbOpen(child, BuildConnectionString(kdx::Utf8ToWide(path)))) _exit(2);
        // This replaces the sink in the child's memory alone. It sends one byte for each event,
        // which is enough for 0 to 100.
        SetImportProgressSink([&](int progress, const PersonelImportResult* result) {
            const std::string json = ImportProgressEventJson(progress, result);
            ZBJson ev(false);
            ev.parse(json.c_str());
            char p = char(ev.getNumber("progress", 0));
            if (write(fds[1], &p, 1) != 1) _exit(3);
            if (p >= 60) pause();  // in the middle of the inserts: wait for the kill
        });
        RunPersonelImport(child, MakeImportCsv(4000).text, true);
        // Leaves without running the exit handlers and test cleanup that the child inherited from
        // the parent.
        _exit(0);
    }
    // The parent gives up its copy of the write end. Otherwise read would not report the end of
    // the pipe if the child stopped early, and the loop below would wait forever.
    close(fds[1]);
    char p = 0;
    bool middle = false;
    while (read(fds[0], &p, 1) == 1)
        if (p >= 60) {
            middle = true;
            break;
        }
    // SIGKILL cannot be caught, so no rollback code runs in the child and the database itself has
    // to discard the unfinished transaction.
    kill(pid, SIGKILL);
    int status = 0;
    // Once the child is gone its file locks are released too, so the snapshot below is not held up
    // by them. The check on middle comes afterwards, so the child is collected even if that check
    // fails.
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(middle) << "the worker never reached the inserts";
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PersonelImportTest, SecondStartWhileBusyIsRefused) {
    ZBJson d(false);
    ASSERT_TRUE(
        d.parse((std::string("{\"recover\":1,\"personel_data\":\"") + kHeader + "\\n1,z,Z,0,,,,,,,,,,\"}").c_str()));
    {
        // Holding the connection keeps the worker waiting inside its import.
        kdx::db::Transaction hold(sys.connection());
        ASSERT_TRUE(RecoverPersonelJson(d, sys));
        EXPECT_FALSE(RecoverPersonelJson(d, sys)) << "busy";
        // Lets the waiting worker go on with its import.
        hold.Rollback();
    }
    // The limit turns a stuck worker into a failed check instead of a test that hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sys.busy.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sys.busy.load(), 0);
    EXPECT_EQ(All().size(), 1u);
    EXPECT_TRUE(RecoverPersonelJson(d, sys)) << "a finished worker is joined and a new one runs";
    // The worker uses sys and the sink, which uses this fixture, so it must have ended before the
    // test does.
    if (sys.workerThread) sys.workerThread->join();
    sys.workerThread.reset();
}
