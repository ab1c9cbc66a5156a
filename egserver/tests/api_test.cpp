// The action API end to end: curl and openssl s_client against the library
// running in the test host on 127.0.0.1.
//
// Sections: the 44 actions with both cookies / records built from requests /
//           config / framing of names / bodies: setpersonschedule, importdata /
//           record-file log query
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

namespace {
using namespace std::chrono_literals;
using testhost::Host;

// Drives the action API through real clients and checks both the reply and what reached the host's
// data callback. A typical test stores canned answers in the Host, clears its recorded calls,
// sends a request, and compares the reply body and then the recorded calls. Curl() serves ordinary
// requests; TlsClient and openssl s_client serve those that need several steps on one connection
// or unusual framing. The Host is shared by the tests of a process and its answers persist, so
// each test has to set the answers it relies on before it sends.
std::string Curl(const std::string& query, const std::string& cookie, const std::string& body = {}) {
    Host& h = Host::Instance();
    std::vector<std::string> argv = {kCurl,        "-sS", "-i",
                                     "--max-time", "30",  "--cacert",
                                     h.CaFile(),   "-H",  "Cookie: usertype=1; usercookie=" + cookie};
    std::string input;
    if (!body.empty()) {
        // Data options make curl send a POST, so the method is forced back to GET. The body goes
        // through stdin byte for byte, which keeps zero bytes and line ends that an argument could
        // not carry.
        argv.insert(argv.end(), {"-X", "GET", "--data-binary", "@-"});
        input = body;
    }
    // The query starts with the action name, and the time parameter supplies the "&" that the
    // library wants after it.
    argv.push_back("https://127.0.0.1:" + std::to_string(h.Port()) + "/manager?action=" + query + "&time=1");
    return RunProgram(argv, input, 60s);
}

// The four bytes as they lie in memory, for answers that hold raw integers.
std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// One request and what must come of it. A binaryLength other than 0 means that just the size of
// the body is checked; with 0 the body must equal the text exactly. An answerOut of -99 stores no
// answer, so *out stays as the library passed it.
struct ActionCase {
    const char* query;
    int code;       // the data-callback code the action uses (-1: none)
    int answerOut;  // what the host answers in *out (when it answers)
    std::string answerBytes;
    std::string body;     // expected reply body when text
    size_t binaryLength;  // expected byte count when the reply is records
};

// The rows for codes 13, 16 and 51 rest on the behaviour built into OnData and not on stored
// answers. The person search shows why: the first call counts 2 records, so "Ann" gives 2 * 960
// bytes, "one" gives 960, and "three" exceeds the count and gives none.
std::vector<ActionCase> Cases() {
    const std::string ok = "Response=Success\r\n\r\n";
    return {
        {"getadminright", -1, 0, "", "", 0},
        {"getuseractivetime", -1, 0, "", "", 0},
        {"logquery&type=1&starttime=20260101&endtime=20261231", 13, 0, "", "abcdef", 0},
        {"setpersonel&type=1&id=7&groupid=3&name=Ann&cardnum=123", 14, 1, "",
         "Response=Success\r\nMessage=Authentication accepted\r\n\r\n", 0},
        {"getmaxpersonnum", 15, 1, Word(42), "Response=Success\r\nmaxpersonnum=42\r\n\r\n", 0},
        {"querypersonel&type=1&exact=0&value=Ann", 16, 0, "", "", 2 * 960},
        // The first count bounds the second answer: fewer records pass, more none.
        {"querypersonel&type=1&exact=0&value=one", 16, 0, "", "", 960},
        {"querypersonel&type=1&exact=0&value=three", 16, 0, "", "", 0},
        {"setcardtodevice&type=2&chan=10&id=5&carduuid=9", 21, 0, "", ok, 0},
        {"getcardfromdevice&chan=10", 20, 2, "", "", 2 * 960},
        {"synclogfromdevice&chan=10", 22, 3, Word(5) + Word(6) + Word(7), "Response=Success\r\n&5&6&7&\r\n\r\n", 0},
        {"setholiday&year=2026&month=5&day=1&remark=May%20Day&oper=0", 27, 1, "", ok, 0},
        {"getholiday&year=2026", 28, 134, std::string(134, 'H'), "", 134},
        {"settimeframe&oper=1&id=3&name=Day&startcheckin=800", 30, 1, "", ok, 0},
        {"gettimeframe", 29, 100, std::string(100, 'T'), "", 100},
        {"getloginduration", 40, 1, Word(15), "Response=Success\r\nduration=15\r\n\r\n", 0},
        {"setloginduration&duration=30", 39, 1, "", ok, 0},
        {"setworkshift&oper=0&id=1&name=W", 32, -99, "", ok, 0},  // unanswered: out keeps the cookie answer
        {"getworkshift", 31, -99, "", "", 1},
        {"getpersonschedule", 33, 0, "", "", 48},
        {"setpersongroup&oper=0&id=4&parentid=0&schid=2&name=Grp", 36, 1, "", ok, 0},
        {"getpersongroup", 35, 76, std::string(76, 'G'), "", 76},
        {"setsuppleattend&oper=0&id=1&personid=2&date=20260102&supplestate=1", 38, 1, "", ok, 0},
        {"getsuppleattend&personid=2", 37, 0, "", "", 240},
        {"setleavecategory&oper=0&id=1&minunit=0.5&name=Sick", 42, 1, "", ok, 0},
        {"getleavecategory", 41, 184, std::string(184, 'L'), "", 184},
        {"getleaverecord&personid=2", 43, 0, "", "", 296},
        {"setleaverecord&oper=0&id=1&personid=2&sdate=20260101", 44, 1, "", ok, 0},
        {"setspecialschedule&oper=0&id=1", 46, 1, "", ok, 0},
        {"getspecialschedule", 45, 0, "", "", 144},
        {"getovertimerecord&personid=2", 47, 0, "", "", 292},
        {"setovertimerecord&oper=0&id=1&personid=2&type=1", 48, 1, "", ok, 0},
        {"getsmtpserverinfo", 49, 1, "", "", 488},
        {"setsmtpserverinfo&ssl=1&port=465&serveraddr=smtp.example.org", 50, 1, "", ok, 0},
        {"getrecentemailaddr", 51, 0, "", "", 256},
        {"setrecentemailaddr&addr=a%40b.org&oper=0", 52, 1, "", ok, 0},
        {"setvalidcardschedule&id=1&holidayid=0&name=V", 55, 1, "", ok, 0},
        {"getvalidcardschedule", 56, 2, "", "", 2 * 1096},
        {"setholidayschedule&id=1&name=H&date=0101", 53, 1, "", ok, 0},
        {"getholidayschedule", 54, 1, "", "", 668},
        {"setgroupscheduletodevice&chan=10", 57, -99, "", ok, 0},
        {"getreportschedule", 59, 2652, "", "", 2652},
        {"setreportschedule&oper=0&id=1&name=R&mail=a%40b.org", 58, 1, "", ok, 0},
    };
}

void SetAnswers() {
    Host& h = Host::Instance();
    // Skips the rows marked -99 and the codes that OnData answers by itself, where a stored answer
    // would have no effect.
    for (const auto& c : Cases())
        if (c.code >= 0 && c.answerOut != -99 && c.code != 13 && c.code != 16 && c.code != 51)
            h.Answer(c.code, c.answerOut, c.answerBytes);
    // These five codes are asked for a size first and for the bytes second. The sizes must match
    // binaryLength in the table; the plain answers stored for them above are not reached, since
    // the two-step map is searched first.
    for (auto [code, size] : {std::pair{33, 48}, {37, 240}, {43, 296}, {45, 144}, {47, 292}})
        h.AnswerTwoStep(code, std::string(size_t(size), 'S'));
}

TEST(ActionApi, EveryActionWithValidAndInvalidCookieOverCurl) {
    SetAnswers();
    Host& h = Host::Instance();
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.query);
        // Cleared for each row, so the calls examined below belong to this request alone.
        h.ClearCalls();
        std::string reply = Curl(c.query, "GOOD");
        ASSERT_NE(reply.find("HTTP/1.0 200 OK\r\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("Server: entrance guard server\r\n"), std::string::npos);
        const std::string body = testhost::ReplyBody(reply);
        if (c.binaryLength)
            EXPECT_EQ(body.size(), c.binaryLength);
        else
            EXPECT_EQ(body, c.body);
        bool called = false;
        // For a row with code -1 no recorded call can match, so the comparison below then demands
        // that the action did without a data callback of its own.
        for (const auto& call : h.Calls()) called |= call.code == c.code;
        EXPECT_EQ(called, c.code >= 0);

        h.ClearCalls();
        // The same request with a refused cookie: apart from the cookie check itself, code 69, no
        // data callback may be made.
        reply = Curl(c.query, "WRONG");
        EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
        for (const auto& call : h.Calls()) EXPECT_EQ(call.code, 69) << "no action after a refused cookie";
    }
}

// Records built from the request: keys land in their fields, "id=" is not
// taken from "groupid=", percent-encoded text is decoded.
TEST(ActionApi, SetActionsFillTheirRecords) {
    SetAnswers();
    Host& h = Host::Instance();
    // Returns the first call with the code, which is the wanted one because the calls are cleared
    // before each request. Without a match it returns an empty record, and the size check then
    // fails.
    auto lastRecord = [&](int code) {
        for (const auto& c : h.Calls())
            if (c.code == code) return c;
        return testhost::DataCall{};
    };
    h.ClearCalls();
    // groupid stands before id on purpose: a plain search for "id=" would stop inside "groupid="
    // and give 3 instead of 7.
    Curl("setpersonel&type=1&groupid=3&id=7&name=Ann%20Lee&gender=1&cardnum=123&rightofdoor=2", "GOOD");
    auto call = lastRecord(14);
    // Must hold before the memcpy, which reads a whole PERSONEL_UNIT out of the recorded bytes.
    ASSERT_EQ(call.data.size(), sizeof(PERSONEL_UNIT));
    PERSONEL_UNIT p;
    std::memcpy(&p, call.data.data(), sizeof p);
    EXPECT_EQ(call.value, 1);
    EXPECT_EQ(p.ID, 7u);
    EXPECT_EQ(p.fdGroupID, 3u);
    EXPECT_STREQ(p.PersonName, "Ann Lee");
    EXPECT_STREQ(p.CardNum, "123");
    EXPECT_EQ(p.fdDoorRight, 2);
    EXPECT_EQ(p.Sex, 1);

    // The card request names the sex "sex" (as the client sends it).
    h.ClearCalls();
    Curl("setcardtodevice&type=2&chan=10&id=5&carduuid=9&sex=2", "GOOD");
    call = lastRecord(21);
    // The channel travels in the upper 16 bits and the type in the lower ones: channel 10 with
    // type 2 gives 655360 + 2 = 655362.
    EXPECT_EQ(call.value, (10 << 16) | 2);
    std::memcpy(&p, call.data.data(), sizeof p);
    EXPECT_EQ(p.carduuid, 9u);
    EXPECT_EQ(p.Sex, 2);

    h.ClearCalls();
    Curl("setleavecategory&oper=1&id=4&minunit=0.5&unittype=2&name=Sick&notation=S", "GOOD");
    call = lastRecord(42);
    LEAVE_CATEGORY_UNIT l;
    std::memcpy(&l, call.data.data(), sizeof l);
    // oper arrives as the callback's value and not in the record.
    EXPECT_EQ(call.value, 1);
    EXPECT_EQ(l.id, 4);
    EXPECT_FLOAT_EQ(l.minunit, 0.5f);
    EXPECT_STREQ(l.name, "Sick");
    EXPECT_STREQ(l.notation, "S");

    // A text longer than its field is refused, not cut.
    h.ClearCalls();
    // Forty letters are more than the name field takes. The request must fail before the host is
    // asked, so no call with code 42 may be recorded.
    std::string reply = Curl("setleavecategory&oper=1&id=4&name=" + std::string(40, 'x'), "GOOD");
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\n\r\n");
    for (const auto& c : h.Calls()) EXPECT_NE(c.code, 42);
}

// Odd host answers: nothing found, more than the buffer holds, negative.
// The reply never announces or sends more than the buffer.
TEST(ActionApi, HostAnswersAreClampedToTheirBuffers) {
    // Each row overrides one answer just before its request, which is why code 20 can appear twice
    // with different outcomes. No bytes are stored, so the rows with an empty body text check the
    // length alone.
    Host& h = Host::Instance();
    struct Case {
        const char* query;
        int code;
        int out;
        std::string body;
        size_t length;
    } cases[] = {
        {"getholiday&year=1999", 28, 0, "", 0},
        {"gettimeframe", 29, 1000000, "", 10000},
        {"getleavecategory", 41, -5, "", 0},
        {"getsmtpserverinfo", 49, 0, "", 488},
        {"getcardfromdevice&chan=10", 20, 1 << 20, "", 4369 * 960},
        {"getvalidcardschedule", 56, 99, "", 10 * 1096},
        {"synclogfromdevice&chan=10", 22, 0, "Response=Success\r\n&\r\n\r\n", 0},
        {"getcardfromdevice&chan=10", 20, -2, "Response=Error\r\nErrorCode=401\r\n\r\n", 0},
        {"setcardtodevice&type=1&chan=10", 21, -1, "Response=Error\r\nErrorCode=-1\r\n\r\n", 0},
    };
    // Examples of the limits: 1 << 20 card records are cut to 4369, which makes 4369 * 960 =
    // 4194240 bytes; 99 card schedules are cut to 10, or 10960 bytes; a count of -5 gives an empty
    // body.
    for (const auto& c : cases) {
        h.Answer(c.code, c.out);
        const std::string reply = Curl(c.query, "GOOD");
        const std::string body = testhost::ReplyBody(reply);
        if (!c.body.empty())
            EXPECT_EQ(body, c.body) << c.query;
        else
            EXPECT_EQ(body.size(), c.length) << c.query;
        // The announced length must equal the bytes received, so a reply cut in one place and not
        // in the other is caught.
        EXPECT_NE(reply.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << c.query;
    }
}

TEST(ActionApi, ConfigCarriesJsonBothWays) {
    const std::string cmd = "{\"cmd\":5,\"cookie\":\"GOOD\",\"data\":{\"name\":\"x\"}}";
    std::string reply = Curl("config", "GOOD", cmd);
    // Compared as a whole, so the command must reach the host byte for byte. It is 45 bytes long,
    // and the reply's echo is therefore 45.
    EXPECT_EQ(Host::Instance().LastCommand(), cmd);
    const std::string expected = "{\"cmd\":1,\"res\":0,\"echo\":" + std::to_string(cmd.size()) + "}";
    EXPECT_EQ(testhost::ReplyBody(reply), expected);
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos);

    // The host refusing the cookie inside the command.
    reply = Curl("config", "GOOD", "{\"cmd\":5,\"cookie\":\"BAD\"}");
    // The cookie in the header was good; the refusal comes from the command callback, which looks
    // at the cookie inside the JSON text.
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    // A command without a reply text.
    reply = Curl("config", "GOOD", "{\"cmd\":31,\"cookie\":\"GOOD\"}");
    // The callback succeeded but left the reply pointer alone, so the library answers with its own
    // success text.
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Success\r\n\r\n");
    // No body at all.
    reply = Curl("config", "GOOD");
    // An empty body is told apart from a refused command by Failed in place of Error.
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Failed\r\n\r\n");
}

TEST(ActionApi, UnknownActionsGet405AndKeepTheConnection) {
    // One connection carries all three requests, so the later ones would fail if a 405 closed it.
    // They cover an unknown name, a name without the "&" that ends it, and a known name in the
    // wrong letter case.
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(Host::Instance().Port()));
    for (std::string q : {"GET /manager?action=nosuchaction&time=1 HTTP/1.1\r\n\r\n",
                          "GET /manager?action=gettimeframe HTTP/1.1\r\n\r\n",  // no "&" after the name
                          "GET /manager?action=GetTimeFrame&time=1 HTTP/1.1\r\n\r\n"}) {
        ASSERT_TRUE(c.Send(q));
        // A new string for each round, because ReadUntil appends and an old reply would satisfy
        // ReplyComplete at once.
        std::string reply;
        ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s)) << q;
        // rfind with position 0 matches at the very start only, so nothing may precede the status
        // line.
        EXPECT_EQ(reply.rfind("HTTP/1.0 405 Method Not Allowed - entrance guard server\r\n", 0), 0u) << reply;
    }
}

// The head portraits need no older interface: the host's cookie check admits
// them and its portrait codes name the file.
TEST(ActionApi, HeadPortraitsWithTheHostsCookieCheck) {
    Host& h = Host::Instance();
    const std::string file = h.Home() + "/portrait.jpg";
    // The explicit length of 7 counts two marker bytes and the five characters of " face". The
    // space also ends the hex escape, which would otherwise take in the letter f.
    std::ofstream(file, std::ios::binary) << std::string("\xff\xd8 face", 7);
    // The stored answer is copied by its exact size, so the terminator of the path has to be part
    // of it.
    h.Answer(NQEG_DATA_HEAD_PORTRAIT_FILE, 1, file + std::string(1, '\0'));
    EXPECT_EQ(testhost::ReplyBody(Curl("downloadheadportrait&personnum=12", "GOOD")), std::string("\xff\xd8 face", 7));
    EXPECT_EQ(testhost::ReplyBody(Curl("downloadheadportrait&personnum=12", "BAD")),
              "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    std::filesystem::remove(file);
}

TEST(ActionApi, SetPersonGroupNameEndsAtLineEnd) {
    Host& h = Host::Instance();
    h.Answer(36, 1);
    h.ClearCalls();
    // A raw client is used because the request line holds an unencoded space and a line break
    // inside the query.
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(h.Port()));
    ASSERT_TRUE(
        c.Send("GET /manager?action=setpersongroup&oper=0&id=4&parentid=1&schid=2&name=Front desk\r\n"
               "&time=1 HTTP/1.1\r\nCookie: usertype=1; usercookie=GOOD\r\n\r\n"));
    std::string reply;
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s));
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Success\r\n\r\n");
    for (const auto& call : h.Calls()) {
        // The other recorded calls, such as the cookie check, hold no group record to compare.
        if (call.code != 36) continue;
        PERSON_GROUP_UNIT g;
        std::memcpy(&g, call.data.data(), sizeof g);
        EXPECT_EQ(g.id, 4);
        EXPECT_EQ(g.parentid, 1);
        EXPECT_EQ(g.schid, 2);
        // The name keeps its space and stops before the line break; neither the break nor the
        // "&time=1" behind it may get into the field.
        EXPECT_STREQ(g.name, "Front desk");
    }
}

TEST(ActionApi, SetPersonScheduleReadsItsBody) {
    Host& h = Host::Instance();
    h.ClearCalls();
    std::string records(72, '\0');
    // The bytes run from 0 to 71, so a block that is shifted, cut or ended at its first zero byte
    // would not compare equal.
    for (size_t i = 0; i < records.size(); ++i) records[i] = char(i);
    std::string reply = Curl("setpersonschedule&oper=2", "GOOD", records);
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Success\r\n\r\n");
    bool seen = false;
    for (const auto& call : h.Calls())
        if (call.code == 34) {
            seen = true;
            EXPECT_EQ(call.value, 2);
            // The callback gets the block's length in *out, and OnData uses that number to copy
            // the block, so both checks depend on it.
            EXPECT_EQ(call.outIn, 72);
            EXPECT_EQ(call.data, records);
        }
    EXPECT_TRUE(seen);
    h.ClearCalls();
    // A body sent with a refused cookie must not reach the host as a schedule.
    reply = Curl("setpersonschedule&oper=2", "WRONG", records);
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    for (const auto& call : h.Calls()) EXPECT_NE(call.code, 34);
}

// importdata over openssl s_client: the interim reply comes before the data
// is sent, the final reply only after the host has seen all of it.
TEST(ActionApi, ImportDataOverOpensslClient) {
    Host& h = Host::Instance();
    // The 1 admits each call with code 26: the question about the kind, the one about the length
    // and the delivery itself.
    h.Answer(26, 1);
    h.ClearCalls();
    // With -quiet, s_client prints no session details and does not take input lines as its own
    // commands, so the output holds just the replies. -verify_return_error ends the handshake if
    // the certificate does not verify.
    Subprocess s({kOpenssl, "s_client", "-quiet", "-verify_return_error", "-CAfile", h.CaFile(), "-connect",
                  "127.0.0.1:" + std::to_string(h.Port())},
                 true);
    // The block is held back until the first success text has come, which proves that the interim
    // reply does not wait for data.
    ASSERT_TRUE(s.Write(testhost::ActionRequest("importdata&type=4")));
    ASSERT_TRUE(
        s.ReadUntil([](const std::string& o) { return o.find("Response=Success\r\n\r\n") != std::string::npos; }, 30s))
        << s.Output();
    const std::string data(3000, 'D');
    uint32_t n = uint32_t(data.size());
    // The block is sent behind its own 4-byte length, here 3000, so the server reads 3004 bytes in
    // all.
    ASSERT_TRUE(s.Write(std::string(reinterpret_cast<const char*>(&n), 4) + data));
    ASSERT_TRUE(s.ReadUntil(
        [](const std::string& o) {
            // Output() keeps everything read so far, including the interim reply. The search
            // therefore goes on behind the first match, since the same text marks the final reply.
            size_t first = o.find("Response=Success\r\n\r\n");
            return first != std::string::npos && o.find("Response=Success\r\n\r\n", first + 1) != std::string::npos;
        },
        30s))
        << s.Output();
    // Asked first without data: the kind (-1), then the announced length.
    std::vector<int> asked;
    bool seen = false;
    for (const auto& call : h.Calls())
        if (call.code == 26) {
            EXPECT_EQ(call.value, 4);
            // Empty data marks an asking call. The kind is asked with -1 and the length with 3000,
            // and the order of the two is checked below.
            if (call.data.empty()) {
                asked.push_back(call.outIn);
                continue;
            }
            seen = true;
            EXPECT_EQ(call.data, data);
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(asked, (std::vector<int>{-1, 3000}));
}

TEST(ActionApi, ImportDataCutShortIsAnErrorAndNeverReachesHost) {
    Host& h = Host::Instance();
    h.ClearCalls();
    // The host admits the kind and the length, so that only the short block
    // is left to refuse (ctest runs each test in a process of its own).
    h.Answer(26, 1);
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(h.Port()));
    // A refused cookie gets no interim reply: the client sends no data.
    ASSERT_TRUE(c.Send(testhost::ActionRequest("importdata&type=4", "WRONG")));
    std::string refused;
    ASSERT_TRUE(c.ReadUntil(refused, testhost::ReplyComplete, 30s));
    EXPECT_EQ(testhost::ReplyBody(refused), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    // Sent on the same connection, so the refusal before it must have left the connection usable.
    ASSERT_TRUE(c.Send(testhost::ActionRequest("importdata&type=4")));
    std::string reply;
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s));
    uint32_t n = 1000;
    // Announces 1000 bytes and sends 10. The connection stays open, so the server has to give up
    // waiting by itself; the longer limit below leaves time for that.
    ASSERT_TRUE(c.Send(std::string(reinterpret_cast<const char*>(&n), 4) + std::string(10, 'x')));
    // The interim reply has to go first: ReadUntil tests the old text before it reads and would
    // return at once.
    reply.clear();
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 60s));
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\n\r\n");
    // Asking calls with code 26 are allowed, but none may carry data, so the 10 bytes that did
    // arrive were not handed on.
    for (const auto& call : h.Calls()) EXPECT_FALSE(call.code == 26 && !call.data.empty());
}

// A kind the host refuses before the block: the first reply is the refusal,
// no block is asked for; a length it refuses ends the connection after the
// refusal, so the block's bytes are never read as a request.
TEST(ActionApi, ImportDataRefusedBeforeItsBlock) {
    Host& h = Host::Instance();
    // An answer of 0 refuses the first question, so the only reply is the error and the client
    // sends no block.
    h.Answer(26, 0);
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(h.Port()));
    ASSERT_TRUE(c.Send(testhost::ActionRequest("importdata&type=4")));
    std::string reply;
    ASSERT_TRUE(c.ReadUntil(reply, testhost::ReplyComplete, 30s));
    EXPECT_EQ(testhost::ReplyBody(reply), "Response=Error\r\n\r\n");
    // Answers outlive the test, so the admitting one is put back for tests that follow in the same
    // process.
    h.Answer(26, 1);
}

// Record-file log query: every announced byte is sent, even for a file that
// vanished after the host listed it.
TEST(ActionApi, LogQueryStreamsFilesWithAnnouncedLength) {
    Host& h = Host::Instance();
    const std::string dir = h.Home() + "/KDXLog";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/20260105_2.log2";
    std::ofstream(file, std::ios::binary) << std::string(2500, 'R');
    std::string entries;
    // Builds one 400-byte entry: the name's length at 0, the name at 4, the path at 136 and the
    // file size at 396. Unused bytes stay zero, which also terminates the path.
    auto entry = [](const std::string& name, const std::string& path, uint32_t size) {
        std::string e(400, '\0');
        uint32_t len = uint32_t(name.size());
        std::memcpy(e.data(), &len, 4);
        std::memcpy(e.data() + 4, name.data(), name.size());
        std::memcpy(e.data() + 136, path.data(), path.size());
        std::memcpy(e.data() + 396, &size, 4);
        return e;
    };
    // Two entries make 800 bytes, which the host reports as a count of 2. The second path is not
    // created, yet its entry claims 100 bytes.
    entries += entry("dev1", file, 2500);
    entries += entry("dev1", dir + "/20260106_0.log2", 100);  // missing file
    h.SetLogEntries(entries);
    // Type 0 is needed here, since OnData answers type 1 with its fixed text and does not look at
    // the entries.
    std::string reply = Curl("logquery&type=0&chan=10&starttime=1&endtime=2", "GOOD");
    // Taken back at once, so later log queries in this process do not get entries for these files.
    h.SetLogEntries({});
    const std::string body = testhost::ReplyBody(reply);
    // Each file is sent as 16 bytes of header, 4 more bytes and its content: 2520 for the first
    // and 120 for the second, 2640 in all.
    ASSERT_EQ(body.size(), (16 + 4 + 2500) + (16 + 4 + 100u));
    uint32_t date, index;
    // The entry holds no date or index field; both come from the file name 20260105_2.log2.
    std::memcpy(&date, body.data() + 8, 4);
    std::memcpy(&index, body.data() + 12, 4);
    EXPECT_EQ(date, 20260105u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(body.substr(20, 2500), std::string(2500, 'R'));
    // The missing file's 100 bytes arrive as zeros, so a reader that trusts the announced sizes
    // stays in step.
    EXPECT_EQ(body.substr(body.size() - 100), std::string(100, '\0'));
}

}  // namespace
