// The running server answers every operator request: the built KDXServer,
// started headless in a fresh program folder, with two simulated door
// stations of kdx-doorsim, driven by an operator client written on the
// socket layer and the JSON wrapper. Every command of the table and every
// typed action is checked against its reply, the database rows (sqlite3
// shell) and the stations' state.
//
// One server start serves the whole suite; each test keeps to its own ids
// and names.
//
// Sections: fixture / typed actions and rights / events / persons and
//           accounts / configuration import / devices and groups / doors,
//           cards and synchronisation / device data codes and imports
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/json/ZBJson.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "common/records/PersonelUnit.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;

namespace {
// ---- fixture ------------------------------------------------------------------------------------

// The stations' own loopback addresses: the text-protocol services sit on
// fixed ports (8081, 8082), so each station needs an address of its own, one
// no other test running beside this one picks.
std::string RandomLoopback(int last) {
    // The generator is a static of the function, so it is ready when the constants below call this
    // while the program initialises, and their calls draw from one sequence. A result looks like
    // 127.17.203.2.
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(last);
}
// The last byte differs between the three, so they cannot be equal even if the random bytes happen
// to agree. They stay fixed for the whole process.
const std::string kAddrA = RandomLoopback(2);
const std::string kAddrB = RandomLoopback(3);
const std::string kSearchAddr = RandomLoopback(4);

// The peers and operators of the test process.
e2e::ServerProgram* g_server = nullptr;
// Plain pointers, made in SetUpTestSuite and deleted in TearDownTestSuite, because the checks are
// free functions and have no fixture object to reach them through.
e2e::DoorSim* g_sim = nullptr;
TestOperator *g_admin = nullptr, *g_clerk = nullptr, *g_watcher = nullptr;

std::string Sys(const std::string& sql) { return g_server->Sql("SystemData", sql); }
std::string OperLog(const std::string& sql) { return g_server->Sql("ClientLog", sql); }
// Empty when the reply is no JSON or has no "res", so a lost connection fails a comparison with
// "ok" like a refusal does.
std::string Res(const std::string& reply) { return TestOperator::Member(reply, "res"); }
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    return servertest::WaitFor(done, limit);
}

// One server and one simulator for the whole suite, which runs in one
// process (its SetUpTestSuite makes cmake/kdx.cmake register it so): the
// checks without stations come first, the stations' checks add the
// stations to the same server.
class ServerCommands : public ::testing::Test {
protected:
    // The order matters: the folder before the start, the start before the first login, and the
    // administrator's login before the two accounts that only it can add here. The clerk and the
    // watcher log in last, once their accounts exist.
    static void SetUpTestSuite() {
        g_server = new e2e::ServerProgram;
        g_sim = new e2e::DoorSim;
        // The search address given to the server here is the one StartStations passes to the
        // simulator as "--search"; the two must agree for the LAN search to find anything.
        ASSERT_TRUE(g_server->Prepare(
            {"VerifierIterations=4096", "LogPullSeconds=3600", std::string("SearchProbeAddress=") + kSearchAddr}));
        ASSERT_TRUE(g_server->Start()) << g_server->Log();
        g_admin = new TestOperator(g_server->Port(), g_server->CaFile());
        ASSERT_FALSE(g_admin->Login("admin", "quorv").empty());
        // A personnel clerk and a video watcher beside the master operator.
        for (auto [name, right] : {std::pair{"clerk", 0x2}, std::pair{"watcher", 0x20}}) {
            // The right is written in decimal, as JSON has no hexadecimal numbers: the watcher's
            // 0x20 becomes 32.
            const std::string add = R"({"oper":"add","user_name":")" + std::string(name) + R"(","password":"pw )" +
                                    name + R"(","right":)" + std::to_string(right) + "}";
            ASSERT_EQ(Res(g_admin->Command(35, add)), "ok");
        }
        g_clerk = new TestOperator(g_server->Port(), g_server->CaFile());
        g_watcher = new TestOperator(g_server->Port(), g_server->CaFile());
        ASSERT_FALSE(g_clerk->Login("clerk", "pw clerk").empty());
        ASSERT_FALSE(g_watcher->Login("watcher", "pw watcher").empty());
    }
    static void TearDownTestSuite() {
        delete g_admin;
        delete g_clerk;
        delete g_watcher;
        // The simulator ends before the server does. Its destructor calls Stop() again, which then
        // finds no child.
        g_sim->Stop();
        delete g_sim;
        if (g_server) {
            // An orderly end with status 0 is itself a check. The delete after it runs Stop() once
            // more, without effect as the pid is already cleared.
            EXPECT_EQ(g_server->Stop(), 0);
            delete g_server;
        }
    }
    void TearDown() override {
        // One failed test is enough, as the flag is not reset. The server's destructor then leaves
        // the folder and prints its path.
        if (HasFailure() && g_server) g_server->keep = true;
    }
};

// The two stations, on addresses of their own.
void StartStations() {
    // The MAC addresses come back in the LAN search check, and the accounts and PINs must match
    // what DeviceItem and AddStations send. An ASSERT here leaves only this function, so the
    // caller has to ask for a fatal failure itself.
    ASSERT_TRUE(g_sim->Start({"--station",
                              std::string("name=A,mctp=0,http=0,fixed=1,addr=") + kAddrA +
                                  ",user=admin,password=pass,webuser=admin,webpassword=webpass,pin=1234,"
                                  "logs=5,mac=02:00:00:00:16:02",
                              "--station",
                              std::string("name=B,mctp=0,http=0,fixed=1,addr=") + kAddrB +
                                  ",user=admin,password=pass,webuser=admin,webpassword=webpass,pin=4321,"
                                  "mac=02:00:00:00:16:03",
                              "--search", kSearchAddr}));
}

constexpr char kAuthRequired[] = "Authentication Required";

PERSONEL_UNIT Person(uint32_t id, const char* name, const char* card) {
    PERSONEL_UNIT p;
    // The record is sent as raw memory, so unset members and padding must be zero instead of stack
    // contents.
    std::memset(&p, 0, sizeof p);
    p.ID = id;
    // The copy has no length check: the names and card numbers passed in must fit the record's
    // arrays with their closing NUL.
    std::strcpy(p.PersonName, name);
    std::strcpy(p.CardNum, card);
    p.CardEnable = 1;
    return p;
}

std::string Block(const std::vector<PERSONEL_UNIT>& persons) {
    // The block is the records' memory layout as it stands, without a count in front; its length
    // alone tells how many there are. Test and server therefore have to agree on PERSONEL_UNIT.
    return std::string(reinterpret_cast<const char*>(persons.data()), persons.size() * sizeof(PERSONEL_UNIT));
}

// ---- typed actions and rights -------------------------------------------------------------------

void EveryTypedActionAnswersALoggedInOperatorAndRefusesOthers() {
    // Every action of the table but "config" and "importdata" (its own test).
    const std::vector<std::pair<std::string, std::string>> actions = {
        {"getadminright", ""},
        {"getuseractivetime", ""},
        {"logquery", "type=1&chan=0&starttime=19000101&endtime=29991231"},
        {"setpersonel", "type=0&id=9001&name=Typed&cardnum=T9001"},
        {"getmaxpersonnum", ""},
        {"querypersonel", "type=8&value=&exact=1"},
        {"setcardtodevice", "chan=0&type=0&id=9001&cardnum=T9001"},
        {"getcardfromdevice", "chan=0"},
        {"synclogfromdevice", "chan=0"},
        {"setholiday", "oper=0&year=2030&month=1&day=1&remark=new"},
        {"getholiday", "year=0"},
        {"settimeframe", "oper=0&id=0&name=Day&checkin=80000&checkout=170000"},
        {"gettimeframe", ""},
        {"getloginduration", ""},
        {"setloginduration", "duration=30"},
        {"setworkshift", "oper=0&id=1&name=S"},
        {"getworkshift", ""},
        {"getpersonschedule", ""},
        {"setpersongroup", "oper=0&id=0&parentid=0&schid=0&name=G\r\n"},
        {"getpersongroup", ""},
        {"setsuppleattend", "oper=0&id=0&personid=9001&date=20300101"},
        {"getsuppleattend", "personid=9001"},
        {"setleavecategory", "oper=0&id=0&name=L"},
        {"getleavecategory", ""},
        {"getleaverecord", "personid=9001"},
        {"setleaverecord", "oper=0&id=0&personid=9001"},
        {"setspecialschedule", "oper=0&id=0"},
        {"getspecialschedule", ""},
        {"getovertimerecord", "personid=9001"},
        {"setovertimerecord", "oper=0&id=0&personid=9001"},
        {"getsmtpserverinfo", ""},
        {"setsmtpserverinfo", "ssl=1&port=465&serveraddr=mail.example"},
        {"getrecentemailaddr", ""},
        {"setrecentemailaddr", "oper=0&addr=a@example.org"},
        {"setvalidcardschedule", "id=1&name=s1"},
        {"getvalidcardschedule", ""},
        {"setholidayschedule", "id=1&name=h1"},
        {"getholidayschedule", ""},
        {"setgroupscheduletodevice", "chan=0"},
        {"getreportschedule", ""},
        {"setreportschedule", "oper=0&id=0&name=R"},
    };
    // Proves that each action is known and lets the operator in, not that it succeeded: many work
    // on device 0 or on bare parameters, and their result is not looked at.
    for (const auto& [name, query] : actions) {
        const e2e::HttpReply r = g_admin->Action(name, query);
        EXPECT_TRUE(r.ok) << name;
        EXPECT_EQ(r.body.find(kAuthRequired), std::string::npos) << name << ": " << r.body;
    }
    // Apart from the table because its data travels in the body, which the loop does not send.
    const e2e::HttpReply schedules = g_admin->Action("setpersonschedule", "oper=0", std::string(24, '\0'));
    EXPECT_EQ(schedules.body.find(kAuthRequired), std::string::npos) << schedules.body;

    // What some of them did: a person through the typed action, its id the highest.
    EXPECT_EQ(Sys("SELECT PersonName FROM tbPersonel WHERE ID=9001"), "Typed");
    EXPECT_NE(g_admin->Action("getmaxpersonnum").body.find("maxpersonnum="), std::string::npos);
    // The operation log in two steps: whole 172-byte records.
    const e2e::HttpReply log = g_admin->Action("logquery", "type=1&chan=0&starttime=19000101&endtime=29991231");
    // The size is tested first, since an empty body would also pass the test for whole records: 0
    // % 172 is 0.
    EXPECT_GT(log.body.size(), 0u);
    EXPECT_EQ(log.body.size() % 172, 0u);

    // A refused cookie gets the authentication error, for every action.
    TestOperator stranger(g_server->Port(), g_server->CaFile());
    // Set by hand without a login, so the cookie has the form of one but belongs to no session.
    stranger.SetCookie("ABCDEFGHIJKLMNOPQRST");
    for (const auto& [name, query] : actions)
        EXPECT_NE(stranger.Action(name, query).body.find(kAuthRequired), std::string::npos) << name;
    // The empty block is not sent: Import returns the first reply when that is a refusal, and this
    // is the text compared here.
    EXPECT_NE(stranger.Import(0x4, "").body.find(kAuthRequired), std::string::npos);
}

void RightsAreCheckedOnTheServerForCommandsAndTypedActions() {
    // The watcher may watch, not change persons, nor read the operation log.
    EXPECT_EQ(Res(g_watcher->Command(36, R"({"oper":"add","id":9101,"name":"No"})")), "no right");
    // A typed action reports the missing right in its body, with its own line ends inside, while
    // the JSON command above says "no right" in "res".
    EXPECT_EQ(g_watcher->Action("setpersonel", "type=0&id=9102&name=No").body, "Response=Error\r\n\r\n");
    EXPECT_EQ(g_watcher->Action("logquery", "type=1&chan=0&starttime=19000101&endtime=29991231").body, "");
    // Counts both refused ids in one query, so neither the command nor the typed action may have
    // written a row before it refused.
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE ID IN (9101, 9102)"), "0");
    // The clerk may.
    EXPECT_NE(g_clerk->Action("setpersonel", "type=0&id=9103&name=Yes").body.find("Authentication accepted"),
              std::string::npos);
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE ID=9103"), "1");
    // An unknown command is named, never answered with success.
    EXPECT_EQ(Res(g_clerk->Command(14, "{}")), "unknown command");
}

// ---- events ---------------------------------------------------------------------------------------

void SubscriptionReceivesThePersonImportsProgress() {
    // A connection of its own for the refused cookie, so that the real subscription below starts
    // on a fresh one.
    e2e::EventSubscription refused(g_server->Port(), g_server->CaFile());
    EXPECT_NE(refused.Subscribe("ABCDEFGHIJKLMNOPQRST").find(kAuthRequired), std::string::npos);

    e2e::EventSubscription events(g_server->Port(), g_server->CaFile());
    // Subscribed before the import is sent, so that no progress event can pass before somebody
    // listens.
    ASSERT_EQ(events.Subscribe(g_clerk->Cookie()), "Response=OK");
    const std::string csv = e2e::TwoPersonsCsv();
    ZBJson request(true);
    // The CSV holds line breaks; the JSON writer escapes them, which is why the request is built
    // with ZBJson and not as a raw string.
    request.addString("personel_data", csv);
    request.addNumber("recover", 0);
    EXPECT_EQ(Res(g_clerk->Command(32, request.writeBuffer())), "ok");
    std::string last;
    // Other events may come in between and are stepped over, though they count towards the 50. The
    // loop ends at progress 100; each wait has its own 30 seconds.
    for (int i = 0; i < 50; ++i) {
        const std::string ev = events.Next(30000);
        ASSERT_FALSE(ev.empty()) << "no import_progress event";
        if (TestOperator::Member(ev, "type") != "import_progress") continue;
        last = ev;
        if (TestOperator::Number(ev, "progress") == 100) break;
    }
    // Looks at the last progress event seen. If the loop ran out before 100, the event printed
    // with the failure shows how far the import came.
    EXPECT_EQ(TestOperator::Member(last, "res"), "ok") << last;
    EXPECT_EQ(TestOperator::Number(last, "imported"), 2) << last;
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE fdUserName IN ('ev001','ev002')"), "2");
}

// ---- persons and accounts ------------------------------------------------------------------------------

void PersonAndAccountCommandsChangeTheirRows() {
    EXPECT_EQ(Res(g_clerk->Command(36, R"({"oper":"add","id":9201,"name":"Ann","cardNum":"C9201","userid":"u9201"})")),
              "ok");
    EXPECT_EQ(Res(g_clerk->Command(36, R"({"oper":"add","id":9202,"name":"Bo","cardNum":"C9202","userid":"u9202"})")),
              "ok");
    // The id is taken by Ann, so the second add has to fail and not overwrite her; the list
    // further down still shows her name.
    EXPECT_EQ(Res(g_clerk->Command(36, R"({"oper":"add","id":9201,"name":"Twice"})")), "failed");
    EXPECT_EQ(Res(g_clerk->Command(36, "not json")), "bad request");
    // One command changes several persons by a comma-separated list. The second of the two is read
    // back, which shows that the list was not cut after its first id.
    EXPECT_EQ(Res(g_clerk->Command(37, R"({"uuid_list":"9201,9202","group":4,"card_enable":0})")), "ok");
    EXPECT_EQ(Sys("SELECT fdGroupID || ',' || CardEnable FROM tbPersonel WHERE ID=9202"), "4,0");

    // The exact filter must give a single person although 9202 exists beside 9201, which is why
    // the list's size is checked as well as the name.
    const std::string page =
        g_clerk->Command(38, R"({"type":0,"filter":"9201","exact":1,"begin_index":0,"size_limit":10})");
    ZBJson inner(false);
    // The page's list is JSON text inside the reply's "data", so it has to be parsed a second
    // time. ASSERT, because the lines below use the list without further tests.
    ASSERT_TRUE(inner.parse(TestOperator::Inner(page).c_str())) << page;
    auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
    ASSERT_TRUE(list && list->getSize() == 1) << page;
    EXPECT_STREQ(list->getItem(0)->getString("name", ""), "Ann");

    EXPECT_EQ(Res(g_clerk->Command(31, R"({"uuid_list":"9201"})")), "ok");
    // Two ids are counted and one must remain: the delete took 9201 and left its neighbour.
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE ID IN (9201, 9202)"), "1");

    // Accounts: a change of rights is the administrator's; lists carry no password.
    EXPECT_EQ(Res(g_admin->Command(35, R"({"oper":"add","user_name":"temp","password":"pw temp","right":8})")), "ok");
    // The account's id is read from the table and pasted into the JSON texts below, where it
    // stands as a number without quotes.
    const std::string id = Sys("SELECT ID FROM tbUser WHERE UserName='temp'");
    EXPECT_EQ(Res(g_clerk->Command(35, R"({"oper":"delete","id":)" + id + "}")), "no right");
    EXPECT_EQ(Res(g_admin->Command(35, R"({"oper":"modify","id":)" + id + R"(,"user_name":"temp2","right":24})")),
              "ok");
    // Reads name and right joined in one text: the change must have stored both, with the right
    // going from 8 to 24.
    EXPECT_EQ(Sys("SELECT UserName || ',' || Operate FROM tbUser WHERE ID=" + id), "temp2,24");
    const std::string accounts = g_watcher->Command(34, "{}");
    // The renamed account must be in the list first; otherwise an empty or refused reply would
    // pass the check for the missing text below.
    EXPECT_NE(accounts.find("temp2"), std::string::npos);
    EXPECT_EQ(accounts.find("SCRAM"), std::string::npos);
    EXPECT_EQ(Res(g_admin->Command(35, R"({"oper":"delete","id":)" + id + "}")), "ok");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbUser WHERE ID=" + id), "0");
}

void EveryPersonGoesOnlyOnItsOwnRequest() {
    // ASSERT, since the check that the person is still there means nothing if she was not added.
    ASSERT_EQ(Res(g_clerk->Command(36, R"({"oper":"add","id":9301,"name":"Keep"})")), "ok");
    // A person record of id 0 deleted through the typed action deletes nobody.
    EXPECT_EQ(g_clerk->Action("setpersonel", "type=2&id=0").body, "Response=Error\r\n\r\n");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbPersonel WHERE ID=9301"), "1");
}

// ---- configuration import ---------------------------------------------------------------------

void ConfigurationImportArrivesWholeOrChangesNothing() {
    // The inner query sorts before group_concat joins the ids, so the text can be compared as a
    // whole later, whatever order the rows are stored in.
    const std::string before = Sys("SELECT group_concat(ID) FROM (SELECT ID FROM tbPersonel ORDER BY ID)");
    // The number of logged imports so far. After the failed ones below it must be the same, as
    // only an import that took place is logged.
    const std::string imports = OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=15");
    const std::string block = Block({Person(9401, "Imp One", "I9401"), Person(9402, "Imp Two", "I9402")});
    // Cut inside a record; a length that promises more than comes; a
    // failing record (the same id twice): nothing changes.
    EXPECT_EQ(g_clerk->Import(0x4, block.substr(0, block.size() - 100)).body, "Response=Error\r\n\r\n");
    // Announces 960 bytes more than follow, so the server waits in vain. Only success is ruled out
    // here: Import also returns an empty body when the connection ends without a second reply.
    EXPECT_NE(g_clerk->Import(0x4, block, long(block.size() + 960)).body, "Response=Success\r\n\r\n");
    // Two records with one id, in a block of correct length: the error comes up only while the
    // records are stored, after the old persons are due to go, so the table must come back as it
    // was.
    EXPECT_EQ(g_clerk->Import(0x4, Block({Person(9403, "A", "X"), Person(9403, "B", "Y")})).body,
              "Response=Error\r\n\r\n");
    EXPECT_EQ(Sys("SELECT group_concat(ID) FROM (SELECT ID FROM tbPersonel ORDER BY ID)"), before);
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=15"), imports);
    // Rights: the watcher may not replace the persons.
    EXPECT_EQ(g_watcher->Import(0x4, block).body, "Response=Error\r\n\r\n");
    // The whole block replaces every person, each keeping its id.
    EXPECT_EQ(g_clerk->Import(0x4, block).body, "Response=Success\r\n\r\n");
    // The persons of the earlier checks are gone from here on. The schedules imported later refer
    // to these two ids.
    EXPECT_EQ(Sys("SELECT group_concat(ID) FROM (SELECT ID FROM tbPersonel ORDER BY ID)"), "9401,9402");
    // Exactly one entry under the clerk's name, although the same operator sent several blocks
    // that failed.
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=15 AND USER='clerk'"), "1");
}

void WorkShiftsAndTheMailServer() {
    // Shifts: the attendance right sets them, 13 lists them, 15 is 12 under its own number.
    EXPECT_EQ(
        Res(g_clerk->Command(12, R"({"oper":0,"id":5,"name":"Early","perid_unit":1,"timeframe_to_days":"1:127"})")),
        "no right");
    EXPECT_EQ(
        Res(g_admin->Command(12, R"({"oper":0,"id":5,"name":"Early","perid_unit":1,"timeframe_to_days":"1:127"})")),
        "ok");
    const std::string second = g_admin->Command(15, R"({"oper":0,"id":6,"name":"Late","perid_unit":1})");
    // The reply must carry the number that was asked, 15, and not the 12 whose work it does.
    EXPECT_EQ(TestOperator::Number(second, "cmd"), 15);
    EXPECT_EQ(Res(second), "ok");
    // Oper 0 adds, and id 5 is taken. The list below still reads "5Early", so the refused add did
    // not rename the shift.
    EXPECT_EQ(Res(g_admin->Command(12, R"({"oper":0,"id":5,"name":"Again"})")), "failed");
    // Oper 2 deletes. Id 0 must be answered as an unknown shift, not taken for all of them.
    EXPECT_EQ(Res(g_admin->Command(12, R"({"oper":2,"id":0})")), "no shift");
    EXPECT_EQ(Sys("SELECT group_concat(fdID || fdName) FROM (SELECT * FROM tbWorkShift2 ORDER BY fdID)"),
              "5Early,6Late");
    const std::string shifts = g_clerk->Command(13, "{}");
    // The clerk, who was refused the change, may read the shifts. The text "1:127" has to come
    // back just as it was given.
    EXPECT_NE(TestOperator::Inner(shifts).find("\"timeframe_to_days\":\"1:127\""), std::string::npos) << shifts;
    EXPECT_EQ(Res(g_admin->Command(12, R"({"oper":2,"id":6})")), "ok");

    // The mail server: the password goes in sealed and never comes back.
    EXPECT_EQ(
        Res(g_admin->Command(
            41,
            R"({"server_addr":"smtp.example","sender_email":"a@example.org","user":"u","password":"mail secret","ssl":1,"port":465})")),
        "ok");
    EXPECT_EQ(Sys("SELECT fdServerAddr || ',' || fdPort FROM tbSmtpServer"), "smtp.example,465");
    // instr returns 0 when the text does not occur, so the password is not in the column in
    // readable form.
    EXPECT_EQ(Sys("SELECT instr(fdPassword, 'mail secret') FROM tbSmtpServer"), "0");
    const std::string mail = g_admin->Command(40, "{}");
    EXPECT_EQ(TestOperator::Member(mail, "server_addr"), "smtp.example");
    // Member gives an empty text for an absent member and for an empty one; either will do. The
    // search through the whole reply below covers other places the password could turn up.
    EXPECT_EQ(TestOperator::Member(mail, "password"), "");
    EXPECT_EQ(mail.find("mail secret"), std::string::npos);
    EXPECT_EQ(Res(g_watcher->Command(40, "{}")), "no right");
}

void SchedulesArriveWholeThroughTheImport() {
    // Time frames, work shifts and person schedules, each block built here.
    std::vector<TIMEFRAME_UNIT> frames(2);
    // As with the person records, the structures go out as raw bytes, so padding and unset members
    // are zeroed first.
    std::memset(frames.data(), 0, frames.size() * sizeof(TIMEFRAME_UNIT));
    frames[0].id = 3;
    std::strcpy(frames[0].name, "Morning");
    frames[0].checkin = 80000;
    frames[1].id = 4;
    std::strcpy(frames[1].name, "Evening");
    frames[1].checkin = 170000;
    const std::string frameBlock(reinterpret_cast<const char*>(frames.data()), 2 * sizeof(TIMEFRAME_UNIT));
    EXPECT_EQ(g_admin->Import(0x10, frameBlock).body, "Response=Success\r\n\r\n");
    // Exactly the two imported ids: the block replaces the table's contents instead of adding to
    // them.
    EXPECT_EQ(Sys("SELECT group_concat(ID) FROM (SELECT ID FROM tbTimeFrame ORDER BY ID)"), "3,4");

    // Kind 0x20 takes JSON text as its block, unlike the two kinds around it, which take binary
    // records.
    EXPECT_EQ(
        g_admin->Import(0x20, R"({"list":[{"id":11,"name":"Imported","perid_unit":0,"timeframe_to_days":"3:31"}]})")
            .body,
        "Response=Success\r\n\r\n");
    EXPECT_EQ(g_admin->Import(0x20, "{not json").body, "Response=Error\r\n\r\n");
    // Read after the broken text was refused, so it shows two things: the good import replaced the
    // shift 5 left by the check before, and the bad one did not empty the table.
    EXPECT_EQ(Sys("SELECT group_concat(fdID || fdName) FROM tbWorkShift2"), "11Imported");

    // The persons are the two left by the configuration import, and 11 is the id of the shift
    // imported just above. These earlier steps have to come first.
    std::vector<PERSON_SCHEDULE_UNIT> schedules = {{0, 9401, 11, 20240101, 20241231, 20240101},
                                                   {0, 9402, 11, 20240101, 20241231, 20240101}};
    const std::string scheduleBlock(reinterpret_cast<const char*>(schedules.data()),
                                    schedules.size() * sizeof(PERSON_SCHEDULE_UNIT));
    EXPECT_EQ(g_admin->Import(0x40, scheduleBlock).body, "Response=Success\r\n\r\n");
    // Thirty bytes are no whole number of records. The query below then still finds both schedules
    // of the good block.
    EXPECT_EQ(g_admin->Import(0x40, scheduleBlock.substr(0, 30)).body, "Response=Error\r\n\r\n");
    EXPECT_EQ(Sys("SELECT group_concat(fdPersonID) FROM (SELECT fdPersonID FROM tbPersonSchedule ORDER BY fdPersonID)"),
              "9401,9402");
    // The personnel clerk may not replace the shifts.
    EXPECT_EQ(g_clerk->Import(0x20, R"({"list":[]})").body, "Response=Error\r\n\r\n");
}

// Kind 0x10000 adds to the recent e-mail addresses (never removes), each once.
void RecentEmailAddressesJoinThroughTheImport() {
    auto slot = [](const std::string& address) {
        std::string s = address;
        s.resize(128, '\0');
        return s;
    };
    auto listed = [] {
        const std::string body = g_admin->Action("getrecentemailaddr").body;
        std::vector<std::string> out;
        // Each address is read up to its first NUL, and the next one starts 128 bytes on whatever
        // its length. A rest shorter than a slot is ignored.
        for (size_t at = 0; at + 128 <= body.size(); at += 128) out.emplace_back(body.c_str() + at);
        return out;
    };
    // Puts one known address in the list before it is read, so that the block below has a
    // duplicate of something already stored.
    EXPECT_NE(g_admin->Action("setrecentemailaddr", "oper=0&addr=kept@example.org").body, "Response=Error\r\n\r\n");
    const std::vector<std::string> before = listed();
    // One already listed, one twice, a slot without its NUL (skipped).
    const std::string block = slot("new@example.org") + slot("kept@example.org") + slot("new@example.org") +
                              std::string(128, 'x') + slot("two@example.org");
    // 200 bytes are one whole slot and 72 bytes of the next. The whole block is refused; even the
    // complete first address must not be added.
    EXPECT_EQ(g_admin->Import(0x10000, block.substr(0, 200)).body, "Response=Error\r\n\r\n");
    EXPECT_EQ(g_clerk->Import(0x10000, block).body, "Response=Error\r\n\r\n");
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(g_admin->Import(0x10000, block).body, "Response=Success\r\n\r\n");
    std::vector<std::string> expected = before;
    // Of the five slots two remain: the first "new" and "two". They are expected at the end, in
    // the block's order, behind the addresses that were there.
    expected.insert(expected.end(), {"new@example.org", "two@example.org"});
    EXPECT_EQ(listed(), expected);
}

// ---- devices and groups -----------------------------------------------------------------------------

// The device list's item of an id, as text of its members.
std::string DeviceOf(const std::string& listReply, int id, const char* key) {
    // Three results stand for trouble: "?" for a reply that cannot be parsed, "none" for an id not
    // in the list, and "-1" for a member that is absent. A number comes back as its text, so that
    // callers compare strings throughout.
    ZBJson inner(false);
    if (!inner.parse(TestOperator::Inner(listReply).c_str())) return "?";
    auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
    for (int i = 0; list && i < list->getSize(); ++i) {
        ZBJson* item = list->getItem(unsigned(i));
        if (item->getNumber("id", -1) != id) continue;
        const char* s = item->getString(key, nullptr);
        return s ? s : std::to_string(item->getNumber(key, -1));
    }
    return "none";
}

// Both stations as devices 10 and 20 (once).
void AddStations() {
    // Makes the call repeatable: each check that needs the stations calls this first, and only the
    // first call adds them. Device 10 in the list stands for both.
    if (DeviceOf(g_admin->Command(5, "{}"), 10, "id") == "10") return;
    // The stations were started with port 0 in their options, so the ports to register are those
    // the simulator reported.
    const auto a = g_sim->StationPorts("A"), b = g_sim->StationPorts("B");
    const std::string list = "{\"list\":[" + e2e::DeviceItem("Door A", kAddrA.c_str(), a.mctp, a.http, "1234") + "," +
                             e2e::DeviceItem("Door B", kAddrB.c_str(), b.mctp, b.http, "4321") + "]}";
    const std::string reply = g_admin->Command(0, list);
    ASSERT_EQ(Res(reply), "ok") << reply;
    // Fewer than two added means that one of the stations was not taken, which "ok" alone would
    // not show.
    ASSERT_EQ(TestOperator::Number(reply, "added"), 2) << reply;
}
bool LoggedIn(int id) {
    // The server logs in to a station in the background, so the list is asked again and again, for
    // up to 60 seconds, until the status is "0".
    return Eventually([&] { return DeviceOf(g_admin->Command(5, "{}"), id, "link_status") == "0"; });
}

void DevicesAreAddedListedChangedAndDeleted() {
    AddStations();
    // Ids are given in steps of ten in the order of the list, so station A is 10 and B is 20. The
    // later checks rely on these numbers.
    EXPECT_EQ(Sys("SELECT group_concat(ID) FROM (SELECT ID FROM tbDevice ORDER BY ID)"), "10,20");
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=6"), "2");
    EXPECT_TRUE(LoggedIn(10)) << g_server->Log();
    EXPECT_TRUE(LoggedIn(20));
    // The same address again adds nothing.
    const auto a = g_sim->StationPorts("A");
    // Name and PIN differ from the stored device; the address alone makes it the same one.
    const std::string again =
        g_admin->Command(0, "{\"list\":[" + e2e::DeviceItem("Door A2", kAddrA.c_str(), a.mctp, a.http, "1") + "]}");
    EXPECT_EQ(TestOperator::Number(again, "added"), 0) << again;
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbDevice"), "2");

    // Secrets only for operators with the device right; stored sealed.
    const std::string mine = g_admin->Command(5, "{}");
    EXPECT_EQ(DeviceOf(mine, 10, "rtsp_password"), "pass");
    EXPECT_EQ(DeviceOf(mine, 10, "doorpinpassword"), "1234");
    const std::string theirs = g_watcher->Command(5, "{}");
    // The name shows that the watcher's list does contain the device. A missing device would give
    // "none" below, not the empty text that is expected for the secrets.
    EXPECT_EQ(DeviceOf(theirs, 10, "name"), "Door A");
    EXPECT_EQ(DeviceOf(theirs, 10, "rtsp_password"), "");
    EXPECT_EQ(DeviceOf(theirs, 10, "web_password"), "");
    EXPECT_EQ(DeviceOf(theirs, 10, "doorpinpassword"), "");
    // Checks only the prefix of the stored value: a password kept as plain text would start with
    // its own letters.
    EXPECT_EQ(Sys("SELECT substr(Password,1,5) FROM tbDevice WHERE ID=10"), "kdx1:");
    EXPECT_EQ(Res(g_watcher->Command(0, "{\"list\":[]}")), "no right");

    // A changed name is written and logged; a changed web port logs in again.
    ZBJson change(false);
    // DeviceItem gives a device without an id, so its text is parsed and the id added to name the
    // device to change.
    ASSERT_TRUE(change.parse(e2e::DeviceItem("Door A renamed", kAddrA.c_str(), a.mctp, a.http, "1234").c_str()));
    change.addNumber("id", 10);
    EXPECT_EQ(Res(g_admin->Command(1, change.writeBuffer())), "ok");
    EXPECT_EQ(Sys("SELECT Name FROM tbDevice WHERE ID=10"), "Door A renamed");
    // The log entry carries the new name, not the one the device had before.
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=8 AND DETAIL='Door A renamed'"), "1");
    EXPECT_EQ(Res(g_admin->Command(1, R"({"id":4242,"name":"x"})")), "no device");

    // Id 0 deletes nothing.
    EXPECT_EQ(Res(g_admin->Command(2, R"({"id":0})")), "no device");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbDevice"), "2");

    // With devices 10, 20 and 50 a new device takes the free slot 30; a group
    // list without its last ";" keeps the groups before it.
    ZBJson fifty(false);
    ASSERT_TRUE(fifty.parse(e2e::DeviceItem("Fifty", "127.0.0.1", 1, 1, "").c_str()));
    fifty.addNumber("id", 50);
    // The first item brings its own id, 50; the second has none and gets the lowest free multiple
    // of ten. The two addresses differ as text, since a repeated address would not be added.
    const std::string gap = "{\"list\":[" + std::string(fifty.writeBuffer()) + "," +
                            e2e::DeviceItem("Thirty", "localhost", 1, 1, "") + "]}";
    EXPECT_EQ(TestOperator::Number(g_admin->Command(0, gap), "added"), 2);
    EXPECT_EQ(Sys("SELECT group_concat(ID || Name) FROM (SELECT * FROM tbDevice ORDER BY ID)"),
              "10Door A renamed,20Door B,30Thirty,50Fifty");
    // Built by hand because DeviceItem sends an empty "device_group", and this item is about that
    // member.
    ZBJson list(true);
    auto* items = static_cast<ZBJsonArray*>(list.addArray("list"));
    ZBJson* item = items->addItem();
    item->addString("name", "Grouped");
    item->addNumber("type", 3);
    item->addString("addr", "127.0.0.9");
    item->addString("device_group", "3;7");
    EXPECT_EQ(TestOperator::Number(g_admin->Command(0, list.writeBuffer()), "added"), 1);
    EXPECT_EQ(Sys("SELECT Field49 FROM tbDevice WHERE Name='Grouped'"), "3;");
    // The grouped device had no id either and took 40, the slot still free between 30 and 50. With
    // these three deleted, only the stations remain for the checks that follow.
    for (const char* id : {"30", "40", "50"})
        EXPECT_EQ(Res(g_admin->Command(2, std::string(R"({"id":)") + id + "}")), "ok");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbDevice"), "2");
    // Three deletions, three entries: the refused delete of id 0 left no trace in the log.
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=7"), "3");
}

void DeviceGroups() {
    AddStations();
    EXPECT_EQ(Res(g_admin->Command(7, R"({"name":"Gate","type":9,"list":[{"id":10},{"id":20}]})")), "ok");
    // A group is a row of the device table like a door. Its id is read back by name, as the server
    // chose it.
    const std::string group = Sys("SELECT ID FROM tbDevice WHERE Name='Gate'");
    ASSERT_FALSE(group.empty());
    // Field49 holds a device's groups, each id closed by a semicolon, so a group with id 30 is
    // stored as "30;".
    EXPECT_EQ(Sys("SELECT Field49 FROM tbDevice WHERE ID=20"), group + ";");
    // The list sent with a change is the group's full membership: station B is missing from it and
    // loses the group, which its empty field shows below.
    EXPECT_EQ(Res(g_admin->Command(8, R"({"id":)" + group + R"(,"name":"Gate 2","list":[{"id":10}]})")), "ok");
    EXPECT_EQ(Sys("SELECT Name FROM tbDevice WHERE ID=" + group), "Gate 2");
    EXPECT_EQ(Sys("SELECT Field49 FROM tbDevice WHERE ID=20"), "");
    EXPECT_EQ(DeviceOf(g_admin->Command(5, "{}"), 10, "device_group"), group + ";");
    // Takes the members out but keeps the group itself; its row is deleted only by the command 9
    // below.
    EXPECT_EQ(Res(g_admin->Command(11, R"({"group":)" + group + R"(,"list":[]})")), "ok");
    EXPECT_EQ(Sys("SELECT Field49 FROM tbDevice WHERE ID=10"), "");
    // Id 10 exists but is a door. The group command must refuse it instead of deleting the
    // station.
    EXPECT_EQ(Res(g_admin->Command(9, R"({"id":10})")), "no group");
    EXPECT_EQ(Res(g_admin->Command(9, R"({"id":)" + group + "}")), "ok");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbDevice WHERE ID=" + group), "0");
    // These two are only checked for an answer under their own number; the content is left open.
    EXPECT_NE(g_admin->Command(6, "{}").find("\"cmd\":6"), std::string::npos);
    EXPECT_NE(g_admin->Command(10, R"({"id":1})").find("\"cmd\":10"), std::string::npos);
}

void LanSearchFindsTheStations() {
    EXPECT_EQ(Res(g_admin->Command(3, "{}")), "ok");
    std::string found;
    // Command 3 only starts the search and command 4 reads what it has found so far, so the
    // reading is repeated until both MAC addresses are there. The last reply is kept outside the
    // lambda for the failure message.
    EXPECT_TRUE(Eventually([&] {
        found = g_admin->Command(4, "{}");
        return found.find("02:00:00:00:16:02") != std::string::npos &&
               found.find("02:00:00:00:16:03") != std::string::npos;
    })) << found;
}

// ---- doors, cards and synchronisation ----------------------------------------------------------------

void DoorsCardsAndSynchronisationReachTheStation() {
    AddStations();
    ASSERT_TRUE(LoggedIn(10));
    // The simulator's text about the door before the opening. Its wording does not matter: it only
    // has to be different afterwards, which shows that the station itself was reached.
    const std::string opens = g_sim->Command("doors A");
    const std::string door = g_admin->Command(16, R"({"id":10,"door_index":0})");
    EXPECT_EQ(Res(door), "ok") << door;
    EXPECT_EQ(TestOperator::Number(door, "open_door_res"), 0) << door;
    EXPECT_EQ(TestOperator::Number(door, "lock_duration"), 5);
    EXPECT_NE(g_sim->Command("doors A"), opens);
    EXPECT_EQ(Res(g_admin->Command(16, R"({"id":4242})")), "no device");
    // The device exists, so the refusal comes from the clerk's missing right and not from the id.
    EXPECT_EQ(Res(g_clerk->Command(16, R"({"id":10})")), "no right");

    const std::string config = g_admin->Command(17, R"({"id":10})");
    EXPECT_EQ(Res(config), "ok") << config;
    EXPECT_EQ(TestOperator::Number(config, "keep_door_open_res"), -1) << config;
    // A door setting written, then read back from the station.
    EXPECT_EQ(TestOperator::Number(g_admin->Command(18, R"({"id":10,"duration_0":"9"})"), "res"), 0);
    // Member turns numbers into text, so the comparison holds whether the setting comes back as 9
    // or "9".
    EXPECT_EQ(TestOperator::Member(g_admin->Command(17, R"({"id":10})"), "duration_0"), "9");
    for (int cmd : {19, 20, 21, 22, 23, 24}) EXPECT_EQ(Res(g_admin->Command(cmd, R"({"id":10})")), "ok") << cmd;

    // Persons to the station, back as cards; schedules pushed.
    ASSERT_EQ(
        Res(g_admin->Command(
            36, R"({"oper":"add","id":9501,"name":"Sync","cardNum":"0012345678","userid":"s9501","cardenable":1})")),
        "ok");
    const std::string users = g_admin->Command(26, R"({"id":10,"uuid_list":"9501"})");
    EXPECT_EQ(Res(users), "ok") << users;
    // The station's own answer to the upload.
    EXPECT_NE(TestOperator::Member(users, "sync_res").find("<ResCode>0</ResCode>"), std::string::npos) << users;
    // Asked from the simulator itself, not the server. The search leaves out the card number's
    // leading zeros, so it matches with or without them.
    EXPECT_NE(g_sim->Command("cards A").find("12345678"), std::string::npos);
    // The typed action reads the same cards as whole person records.
    const std::string records = g_admin->Action("getcardfromdevice", "chan=10").body;
    // Needed in front of the next line: an empty body would pass as a whole number of records.
    EXPECT_GT(records.size(), 0u);
    EXPECT_EQ(records.size() % sizeof(PERSONEL_UNIT), 0u);
    EXPECT_NE(records.find("12345678"), std::string::npos);
    const std::string page = g_admin->Command(39, R"({"id":10,"page":1,"pageSize":100})");
    EXPECT_EQ(Res(page), "ok");
    EXPECT_NE(page.find("12345678"), std::string::npos) << page;
    const std::string schedules = g_admin->Command(25, R"({"id":10})");
    EXPECT_EQ(Res(schedules), "ok");
    EXPECT_EQ(TestOperator::Member(schedules, "sync_res"), "") << schedules;
    // An empty "sync_res" proves little, as the unknown device below gives the same, so the
    // station is asked. An answer of just "ok " would mean that it holds no schedules.
    EXPECT_NE(g_sim->Command("schedules A"), "ok ");
    EXPECT_EQ(TestOperator::Member(g_admin->Command(25, R"({"id":4242})"), "sync_res"), "");
    EXPECT_EQ(TestOperator::Member(g_admin->Command(26, "no json"), "sync_res"), "bad request");
    const std::string imported = g_admin->Command(28, R"({"id":10})");
    EXPECT_EQ(Res(imported), "ok") << imported;
    EXPECT_EQ(TestOperator::Number(g_admin->Command(28, R"({"id":4242})"), "sync_res_code"), -1);
    const std::string deleted = g_admin->Command(27, R"({"id":10,"card_number_list":"0012345678"})");
    EXPECT_EQ(TestOperator::Member(deleted, "sync_res"), "") << deleted;
    // The card may leave the station a little after the reply, so the simulator is asked until the
    // number is gone.
    EXPECT_TRUE(Eventually([&] { return g_sim->Command("cards A").find("12345678") == std::string::npos; }));

    // The access-log pull runs now and files the station's records.
    EXPECT_EQ(Res(g_admin->Command(29, R"({"chan":10})")), "ok");
    // Records are filed by device id and date, here folder 10 and the day 20240101. Station A was
    // started with "logs=5", which gives the pull something to fetch.
    EXPECT_TRUE(Eventually([&] { return fs::exists(g_server->Home() / "KDXLog" / "10" / "20240101_1.log2"); }))
        << g_server->Log();
}

// ---- device data codes and imports ---------------------------------------------------------------------

void DeviceDataCodesAndImports() {
    AddStations();
    ASSERT_TRUE(LoggedIn(10));
    // The record files of a device, as the log view and attendance read them.
    EXPECT_EQ(g_admin->Action("synclogfromdevice", "chan=10").body.find("Response=Success"), 0u);
    // The query below needs this file, and the pull writes it in the background, so the check
    // waits for it and stops here if it does not come.
    ASSERT_TRUE(Eventually([&] { return fs::exists(g_server->Home() / "KDXLog" / "10" / "20240101_1.log2"); }));
    const std::string files = g_admin->Action("logquery", "type=0&chan=10&starttime=20240101&endtime=20240101").body;
    // Sixteen bytes are the four 32-bit words each file's block has besides its name and content:
    // name length, date, index and content size.
    ASSERT_GE(files.size(), 16u);
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, files.data(), 4);
    // Bounds the length before it is used, so that a reply of another form fails here and not as a
    // strange name later on.
    ASSERT_LT(nameLength, 128u);
    // Taken from the reply and not written out here, as the device was renamed by an earlier check
    // when the whole list runs.
    const std::string deviceName = files.substr(4, nameLength);

    // Card notes: a known device is "done" and logged, an unknown one is an error.
    EXPECT_EQ(g_admin->Action("setcardtodevice", "chan=10&type=1&id=1&cardnum=N1").body, "Response=Success\r\n\r\n");
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=14 AND DETAIL='N1'"), "1");
    EXPECT_NE(g_admin->Action("setcardtodevice", "chan=4242&type=1&id=1&cardnum=N2").body.find("ErrorCode=-1"),
              std::string::npos);
    EXPECT_NE(g_clerk->Action("synclogfromdevice", "chan=10").body.find("ErrorCode=401"), std::string::npos);

    // Record files come back in: the block of the log query names its device.
    std::string block;
    // Builds one file's block in the layout the log query returns: name length, name, date, index,
    // content size, content. The numbers are raw 32-bit words in this machine's byte order.
    auto fileBlock = [](const std::string& name, uint32_t date, uint32_t index, const std::string& content) {
        std::string b;
        auto word = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
        word(uint32_t(name.size()));
        b += name;
        word(date);
        word(index);
        word(uint32_t(content.size()));
        return b + content;
    };
    // The content is filler, but its length is that of two whole records; only its size is looked
    // at afterwards.
    const std::string units(2 * sizeof(DEVICE_LOG_UNIT), 'u');
    block = fileBlock(deviceName, 20240305, 2, units);
    // A block naming no device, or with a size past its end, writes nothing.
    EXPECT_EQ(g_admin->Import(0x100, fileBlock("Nobody", 20240305, 3, units)).body, "Response=Error\r\n\r\n");
    // The length in front of the block is right for the shortened text, so it arrives in full. It
    // is the content size inside the block that reaches 10 bytes too far.
    EXPECT_EQ(g_admin->Import(0x100, block.substr(0, block.size() - 10)).body, "Response=Error\r\n\r\n");
    // The name is looked up among the devices, so one that looks like a path is refused as unknown
    // and does not become part of a file name.
    EXPECT_EQ(g_admin->Import(0x100, fileBlock("../../etc", 20240305, 3, units)).body, "Response=Error\r\n\r\n");
    // Tested before the good import, which writes this very file: at this point it can only be
    // there if a refused block was written.
    EXPECT_FALSE(fs::exists(g_server->Home() / "KDXLog" / "10" / "20240305_2.log2"));
    EXPECT_EQ(g_admin->Import(0x100, block).body, "Response=Success\r\n\r\n");
    // The block gave only the device's name; the file must land in the folder of its id, 10, under
    // the block's date and index and with all of its content.
    EXPECT_EQ(fs::file_size(g_server->Home() / "KDXLog" / "10" / "20240305_2.log2"), units.size());
}
// Device import records (640 bytes) for the importdata block of kind 0x2.
std::string DeviceRecord(const char* name, const char* addr, int mctp, int http) {
    // Starts out as zeros, so a text copied in without its NUL still ends properly, and members
    // not set are empty. The offsets are those of the import record; the name at 4 has 128 bytes
    // before the address at 132.
    std::string r(640, '\0');
    const uint32_t type = 3, rtsp = uint32_t(mctp), web = uint32_t(http);
    std::memcpy(&r[0], &type, 4);
    std::memcpy(&r[4], name, std::strlen(name));
    std::memcpy(&r[132], addr, std::strlen(addr));
    std::memcpy(&r[387], "admin", 5);
    std::memcpy(&r[419], "pass", 4);
    std::memcpy(&r[483], "admin", 5);
    std::memcpy(&r[515], "webpass", 7);
    std::memcpy(&r[579], "1234", 4);
    std::memcpy(&r[600], &rtsp, 4);
    std::memcpy(&r[604], &web, 4);
    return r;
}

void DeviceTableIsReplacedWholeOrNotAtAll() {
    AddStations();
    const auto a = g_sim->StationPorts("A"), b = g_sim->StationPorts("B");
    const std::string block = DeviceRecord("Imported A", kAddrA.c_str(), a.mctp, a.http) +
                              DeviceRecord("Imported B", kAddrB.c_str(), b.mctp, b.http);
    const std::string before = Sys("SELECT group_concat(ID || Name) FROM (SELECT * FROM tbDevice ORDER BY ID)");
    // 1000 bytes are one record of 640 and 360 bytes of the second. The first is complete, but it
    // must not be taken alone.
    EXPECT_EQ(g_admin->Import(0x2, block.substr(0, 1000)).body, "Response=Error\r\n\r\n");
    EXPECT_EQ(g_clerk->Import(0x2, block).body, "Response=Error\r\n\r\n");
    // Read after both refusals, the cut block and the clerk's missing right, so one comparison
    // covers the two.
    EXPECT_EQ(Sys("SELECT group_concat(ID || Name) FROM (SELECT * FROM tbDevice ORDER BY ID)"), before);
    EXPECT_EQ(g_admin->Import(0x2, block).body, "Response=Success\r\n\r\n");
    // The records carry no ids: they are numbered by their place in the block, 10 and 20, and the
    // old rows are gone.
    EXPECT_EQ(Sys("SELECT group_concat(ID || Name) FROM (SELECT * FROM tbDevice ORDER BY ID)"),
              "10Imported A,20Imported B");
    EXPECT_EQ(DeviceOf(g_admin->Command(5, "{}"), 20, "name"), "Imported B");
    // The new rows must work as well as exist: the server has to log in to station B again with
    // the account from the imported record.
    EXPECT_TRUE(LoggedIn(20));

    // The configuration import of devices: a group first, then the stations by place.
    const std::string list = "{\"list\":[{\"id\":7,\"name\":\"Hall\",\"type\":9}," +
                             e2e::DeviceItem("Cfg A", kAddrA.c_str(), a.mctp, a.http, "1234") + "," +
                             e2e::DeviceItem("Cfg B", kAddrB.c_str(), b.mctp, b.http, "4321") + "]}";
    ZBJson request(true);
    request.addString("type", "device");
    request.addString("data", list);
    EXPECT_EQ(Res(g_admin->Command(30, request.writeBuffer())), "ok");
    EXPECT_EQ(Sys("SELECT group_concat(ID || Name) FROM (SELECT * FROM tbDevice ORDER BY ID)"),
              "10Hall,20Cfg A,30Cfg B");
    // Station B is now device 30, and the server must have followed the change of number with a
    // new login.
    EXPECT_TRUE(LoggedIn(30));

    // The same command restores accounts when "type" is "user". The right checked is then another
    // matter than for devices, so the clerk's refusal is tried first, with the very text that
    // works for the administrator.
    ZBJson users(true);
    users.addString("type", "user");
    users.addString("data", R"({"list":[{"user_name":"restored","password":"pw r","right":8}]})");
    EXPECT_EQ(Res(g_clerk->Command(30, users.writeBuffer())), "no right");
    EXPECT_EQ(Res(g_admin->Command(30, users.writeBuffer())), "ok");
    EXPECT_EQ(Sys("SELECT Operate FROM tbUser WHERE UserName='restored'"), "8");

    EXPECT_EQ(Res(g_admin->Command(2, R"({"id":30})")), "ok");
    EXPECT_EQ(Sys("SELECT COUNT(*) FROM tbDevice WHERE ID=30"), "0");
    // Selected by the name as well, since earlier checks have logged deletions under the same
    // number.
    EXPECT_EQ(OperLog("SELECT COUNT(*) FROM TBOPERLOG WHERE OPERATE=7 AND DETAIL='Cfg B'"), "1");
    // The row is gone from the database above; this looks at the list the server gives its
    // operators.
    EXPECT_EQ(DeviceOf(g_admin->Command(5, "{}"), 30, "id"), "none");
}

// ---- the tests ------------------------------------------------------------------------------------

struct Check {
    // Shown in the trace of a failure, so that the report names the check and not only the test
    // that ran it.
    const char* name;
    void (*run)();
};

void RunChecks(std::initializer_list<Check> checks) {
    for (const Check& c : checks) {
        // The trace lasts for one round of the loop. An ASSERT in a check returns from that check
        // alone, so the ones after it still run.
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST_F(ServerCommands, OperatorRequestsWithoutStations) {
    // The order is part of the test: the configuration import removes all persons of the checks
    // before it, and the schedules need the two persons it leaves behind.
    RunChecks({{"typed actions", EveryTypedActionAnswersALoggedInOperatorAndRefusesOthers},
               {"rights", RightsAreCheckedOnTheServerForCommandsAndTypedActions},
               {"events", SubscriptionReceivesThePersonImportsProgress},
               {"persons and accounts", PersonAndAccountCommandsChangeTheirRows},
               {"no silent all", EveryPersonGoesOnlyOnItsOwnRequest},
               {"configuration import", ConfigurationImportArrivesWholeOrChangesNothing},
               {"work shifts and mail server", WorkShiftsAndTheMailServer},
               {"schedules imported", SchedulesArriveWholeThroughTheImport},
               {"recent addresses imported", RecentEmailAddressesJoinThroughTheImport}});
}

TEST_F(ServerCommands, StationsThroughTheServer) {
    StartStations();
    // The ASSERT inside StartStations returned only from there. Without this line the checks would
    // go on with no stations and wait out their time limits.
    ASSERT_FALSE(HasFatalFailure());
    // The devices check comes first, as it counts rows and log entries from an empty device table.
    // The replacement comes last, because it gives the stations other names and ids.
    RunChecks({{"devices", DevicesAreAddedListedChangedAndDeleted},
               {"groups", DeviceGroups},
               {"search", LanSearchFindsTheStations},
               {"doors, cards, sync", DoorsCardsAndSynchronisationReachTheStation},
               {"data codes and imports", DeviceDataCodesAndImports},
               {"device table replaced", DeviceTableIsReplacedWholeOrNotAtAll}});
}
}  // namespace
