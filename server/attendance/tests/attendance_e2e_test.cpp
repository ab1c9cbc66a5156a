// The attendance tables through the built server: an operator client made
// from the socket layer logs in over TLS (the listener's certificate pinned)
// and writes every record type with its typed action, as the client library
// spells the requests, then reads it back byte for byte; the refusals; the
// mail password on the wire and in the file (the sqlite3 shell); and every
// table again after a restart. One server start for the suite.
//
// Sections: the server and its client / records round trip / refusals and
//           limits / the mail server / restart
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "common/records/AttendanceRecords.h"
#include "platform/base/tests/test_util.h"
#include "server/app/tests/server_process.h"
#include "server/attendance/tests/ServerClient.h"
#include "socket/NQSockwire.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- the server and its client -------------------------------------------------------------

using servertest::Reply;
using servertest::ServerClient;

class AttendanceE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        port_ = FreePort();
        // Fast verifiers: the login's key derivation under the sanitizers.
        home_ = servertest::MakeServerFolder("kdx-attendance-e2e", port_, "VerifierIterations=4096\r\n");
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        Start();
    }
    static void TearDownTestSuite() {
        Stop();
        fs::remove_all(home_);
    }

    static void Start() {
        const size_t runs = servertest::RunningCount(home_);
        pid_ = servertest::SpawnServer(home_);
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(servertest::WaitFor([] { return servertest::PortOpen(port_); }, 180s))
            << servertest::ServerLog(home_);
        ASSERT_TRUE(servertest::WaitRunning(home_, runs)) << servertest::ServerLog(home_);
        ASSERT_TRUE(client_.Pin(port_, home_));
        std::string why;
        ASSERT_TRUE(client_.Login(&why)) << why;
    }
    static void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const int status = servertest::WaitStatus(pid_, 120s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pid_ = -1;
    }

    static Reply Send(const std::string& requestLine, const std::string& body = {}) {
        return client_.Send(requestLine, body);
    }
    static Reply Action(const std::string& query, const std::string& body = {}) { return client_.Action(query, body); }
    static bool Succeeded(const Reply& r) { return ServerClient::Succeeded(r); }
    static bool Refused(const Reply& r) { return ServerClient::Refused(r); }

    static std::string Db(const std::string& sql) {
        return runCapture("sqlite3 '" + (home_ / "Data/SystemData.db").string() + "' \"" + sql + "\"");
    }

    static inline fs::path home_;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
    static inline ServerClient client_;
};

// Request values as the client library puts them into the request line.
std::string Enc(const char* field) { return kdx::crypto::PercentEncode(field); }
std::string N(long long v) { return std::to_string(v); }
template <typename Rec>
std::string Bytes(const Rec& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
template <typename Rec>
std::vector<Rec> Records(const Reply& r) {
    EXPECT_EQ(r.body.size() % sizeof(Rec), 0u) << r.body.substr(0, 80);
    std::vector<Rec> v(r.body.size() / sizeof(Rec));
    if (!v.empty()) std::memcpy(v.data(), r.body.data(), v.size() * sizeof(Rec));
    return v;
}
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}
// n bytes of UTF-8 text (the server's ANSI code page here), starting with é.
std::string Filler(size_t n) {
    std::string s = "\xC3\xA9";
    s.resize(n, 'x');
    return s;
}

std::string DatedHead(const char* name, int oper, const LEAVE_RECORD_UNIT& r) {
    return std::string(name) + "&oper=" + N(oper) + "&id=" + N(r.id) + "&personid=" + N(r.personid) +
           "&sdate=" + N(r.sdate) + "&stime=" + N(r.stime) + "&edate=" + N(r.edate) + "&etime=" + N(r.etime) +
           "&cdate=" + N(r.cdate) + "&ctime=" + N(r.ctime);
}

// ---- records round trip ---------------------------------------------------------------------

// Each section writes its records with their set actions and reads them back.
class RoundTrip : public AttendanceE2E {
protected:
    void HolidaysTimeFramesAndTheLockTime() {
        HOLIDAY_UNIT h{2026, 10, 1, {}};
        Put(h.remark, "National Day & " + Filler(100));
        ASSERT_TRUE(Succeeded(Action("setholiday&oper=0&year=2026&month=10&day=1&remark=" + Enc(h.remark))));
        auto holidays = Records<HOLIDAY_UNIT>(Action("getholiday&year=2026"));
        ASSERT_EQ(holidays.size(), 1u);
        EXPECT_EQ(Bytes(holidays[0]), Bytes(h));
        EXPECT_TRUE(Action("getholiday&year=2031").body.empty());

        TIMEFRAME_UNIT t{};
        Put(t.name, Filler(63));
        t.startcheckin = 73000, t.checkin = 83000, t.endcheckin = 93000, t.delayallow = 65535;
        t.startcheckout = 170000, t.checkout = 173000, t.endcheckout = 235959, t.earlyallow = 10;
        const std::string frame = "&name=" + Enc(t.name) + "&startcheckin=73000&checkin=83000&endcheckin=93000" +
                                  "&delayallow=65535&startcheckout=170000&checkout=173000&endcheckout=235959" +
                                  "&earlyallow=10";
        ASSERT_TRUE(Succeeded(Action("settimeframe&oper=0&id=0" + frame)));
        auto frames = Records<TIMEFRAME_UNIT>(Action("gettimeframe"));
        ASSERT_EQ(frames.size(), 1u);
        t.id = 1;  // the first free id
        EXPECT_EQ(Bytes(frames[0]), Bytes(t));

        ASSERT_TRUE(Succeeded(Action("setloginduration&duration=30")));
        EXPECT_EQ(Action("getloginduration").body, "Response=Success\r\nduration=30\r\n\r\n");
    }

    void SchedulesGroupsAndLeaveCategories() {
        PERSON_SCHEDULE_UNIT s[2] = {{0, 12, 3, 20260101, 20261231, 20251224}, {0, 13, 4, 20260201, 20260228, 1}};
        ASSERT_TRUE(Succeeded(Action("setpersonschedule&oper=0", Bytes(s))));
        auto schedules = Records<PERSON_SCHEDULE_UNIT>(Action("getpersonschedule"));
        ASSERT_EQ(schedules.size(), 2u);
        s[0].ID = schedules[0].ID, s[1].ID = schedules[1].ID;
        EXPECT_EQ(Bytes(schedules[0]) + Bytes(schedules[1]), Bytes(s));

        // The group name runs to the CR LF in the request line, ampersands and all.
        PERSON_GROUP_UNIT g{7, 1, 9, {}};
        Put(g.name, "R&D \xE7\xA0\x94\xE5\x8F\x91");
        ASSERT_TRUE(Succeeded(Send("GET /manager?action=setpersongroup&oper=0&id=7&name=" + std::string(g.name) +
                                   "\r\n&parentid=1&schid=9&time=1 HTTP/1.1")));
        auto groups = Records<PERSON_GROUP_UNIT>(Action("getpersongroup"));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(Bytes(groups[0]), Bytes(g));

        LEAVE_CATEGORY_UNIT l{};
        l.id = 3;
        Put(l.name, Filler(31));
        l.minunit = 0.5f;
        l.unittype = 1;
        l.rounding = 1;
        Put(l.notation, "\xE2\x97\x8B");  // ○, three bytes of the four
        Put(l.remark, Filler(127));
        ASSERT_TRUE(Succeeded(Action("setleavecategory&oper=0&id=3&name=" + Enc(l.name) +
                                     "&minunit=0.5&unittype=1&rounding=1&notation=" + Enc(l.notation) +
                                     "&remark=" + Enc(l.remark))));
        auto categories = Records<LEAVE_CATEGORY_UNIT>(Action("getleavecategory"));
        ASSERT_EQ(categories.size(), 1u);
        EXPECT_EQ(Bytes(categories[0]), Bytes(l));
    }

    void SupplementsLeaveOvertimeAndSpecialSchedules() {
        SUPPLE_ATTEND_UNIT a{};
        a.personid = 12, a.date = 20260105, a.supplestate = 1, a.approvalstate = 0xFF;
        Put(a.supplereason, Filler(31));
        Put(a.approvalreason, Filler(63));
        Put(a.remark, Filler(127));
        ASSERT_TRUE(Succeeded(Action(
            "setsuppleattend&oper=0&id=0&personid=12&date=20260105&supplestate=1&supplereason=" + Enc(a.supplereason) +
            "&approvalstate=-1&approvalreason=" + Enc(a.approvalreason) + "&remark=" + Enc(a.remark))));
        auto supple = Records<SUPPLE_ATTEND_UNIT>(Action("getsuppleattend&personid=12"));
        ASSERT_EQ(supple.size(), 1u);
        a.id = supple[0].id;
        EXPECT_EQ(Bytes(supple[0]), Bytes(a));

        LEAVE_RECORD_UNIT r{0, 12, 20260301, 90000, 20260302, 180000, 20260228, 235959, 3, {}, 1, {}, {}, {}};
        Put(r.askreason, Filler(63));
        Put(r.approvalreason, "ok");
        Put(r.remark, Filler(127));
        ASSERT_TRUE(Succeeded(Action(DatedHead("setleaverecord", 0, r) + "&leavecategroyid=3&askreason=" +
                                     Enc(r.askreason) + "&approvalstate=1&approvalreason=ok&remark=" + Enc(r.remark))));
        ASSERT_TRUE(Succeeded(Action(DatedHead("setleaverecord", 0, r) + "&leavecategroyid=3&approvalstate=1")));
        auto leave = Records<LEAVE_RECORD_UNIT>(Action("getleaverecord&personid=12"));
        ASSERT_EQ(leave.size(), 2u);
        EXPECT_GT(leave[0].id, leave[1].id) << "newest first";
        r.id = leave[1].id;
        EXPECT_EQ(Bytes(leave[1]), Bytes(r));

        OVERTIME_RECORD_UNIT o{};
        o.personid = 12, o.sdate = 20260307, o.stime = 80000, o.edate = 20260307, o.etime = 120000;
        o.cdate = 20260306, o.ctime = 1, o.type = 1, o.approvalstate = 2;
        Put(o.reason, Filler(63));
        Put(o.remark, "weekend");
        LEAVE_RECORD_UNIT head{};
        std::memcpy(&head, &o, 32);
        ASSERT_TRUE(Succeeded(Action(DatedHead("setovertimerecord", 0, head) + "&type=1&reason=" + Enc(o.reason) +
                                     "&approvalstate=2&remark=weekend")));
        auto overtime = Records<OVERTIME_RECORD_UNIT>(Action("getovertimerecord&personid=0"));
        ASSERT_EQ(overtime.size(), 1u);
        o.id = overtime[0].id;
        EXPECT_EQ(Bytes(overtime[0]), Bytes(o));

        SPECIAL_SCHEDULE_UNIT p{0, 20261001, 20261007, 0, {}};
        Put(p.remark, Filler(127));
        ASSERT_TRUE(Succeeded(Action(
            "setspecialschedule&oper=0&id=0&stime=20261001&etime=20261007&timeframe=0&remark=" + Enc(p.remark))));
        auto special = Records<SPECIAL_SCHEDULE_UNIT>(Action("getspecialschedule"));
        ASSERT_EQ(special.size(), 1u);
        p.id = special[0].id;
        EXPECT_EQ(Bytes(special[0]), Bytes(p));
    }

    void CardHolidayAndReportSchedules() {
        VALID_CARD_SCHEDULE_UNIT v{3, {}, 2, {}};
        Put(v.name, "\xE9\x97\xA8\xE7\xA6\x81 A");
        std::string spans;
        for (int day = 0; day < 8; ++day)
            for (int i = 0; i < 8; ++i)
                spans += (spans.empty() ? "" : ",") + N(day) + (i ? "@0000@0000" : "@0800@1200");
        ASSERT_EQ(spans.size(), 767u);
        Put(v.datetime, spans);
        ASSERT_TRUE(Succeeded(
            Action("setvalidcardschedule&id=3&name=" + Enc(v.name) + "&datetime=" + Enc(v.datetime) + "&holidayid=2")));
        auto cards = Records<VALID_CARD_SCHEDULE_UNIT>(Action("getvalidcardschedule"));
        ASSERT_EQ(cards.size(), 10u);
        EXPECT_EQ(Bytes(cards[2]), Bytes(v));
        EXPECT_STREQ(cards[3].name, "schedule_4");

        HOLIDAY_SCHEDULE_UNIT hs{10, {}, {}};
        Put(hs.name, "Spring");
        Put(hs.date, "20260215@20260217,20260401@20260407");
        ASSERT_TRUE(Succeeded(Action("setholidayschedule&id=10&name=Spring&date=" + Enc(hs.date))));
        auto hol = Records<HOLIDAY_SCHEDULE_UNIT>(Action("getholidayschedule"));
        ASSERT_EQ(hol.size(), 10u);
        EXPECT_EQ(Bytes(hol[9]), Bytes(hs));

        REPORT_SCHEDULE_UNIT rs{};
        Put(rs.name, "Monthly");
        rs.sendtime = (1 << 16) | 1;
        rs.timeframetype = 1;
        rs.staffgroup = 7;
        Put(rs.mail, "hr@example.org\r\nboss@example.org");
        rs.reporttype = 0x1FF;
        Put(rs.mailsub, Filler(255));
        Put(rs.mailtext, Filler(1023));
        ASSERT_TRUE(Succeeded(Action("setreportschedule&oper=0&id=0&name=Monthly&sendtime=" + N(rs.sendtime) +
                                     "&timeframetype=1&staffgroup=7&mail=" + Enc(rs.mail) +
                                     "&reporttype=511&mailsub=" + Enc(rs.mailsub) + "&mailtext=" + Enc(rs.mailtext))));
        auto reports = Records<REPORT_SCHEDULE_UNIT>(Action("getreportschedule"));
        ASSERT_EQ(reports.size(), 1u);
        rs.id = 1;
        EXPECT_EQ(Bytes(reports[0]), Bytes(rs));
    }
};

TEST_F(RoundTrip, EveryRecordTypeAndEveryTableAfterARestart) {
    {
        SCOPED_TRACE("holidays, time frames, lock time");
        HolidaysTimeFramesAndTheLockTime();
    }
    {
        SCOPED_TRACE("schedules, groups, leave categories");
        SchedulesGroupsAndLeaveCategories();
    }
    {
        SCOPED_TRACE("supplements, leave, overtime, special schedules");
        SupplementsLeaveOvertimeAndSpecialSchedules();
    }
    {
        SCOPED_TRACE("card, holiday and report schedules");
        CardHolidayAndReportSchedules();
    }
    const char* gets[] = {"getholiday&year=0",
                          "gettimeframe",
                          "getpersonschedule",
                          "getpersongroup",
                          "getsuppleattend&personid=0",
                          "getleavecategory",
                          "getleaverecord&personid=0",
                          "getovertimerecord&personid=0",
                          "getspecialschedule",
                          "getvalidcardschedule",
                          "getholidayschedule",
                          "getreportschedule",
                          "getloginduration"};
    std::vector<std::string> before;
    for (const char* g : gets) before.push_back(Action(g).body);
    Stop();
    Start();
    for (size_t i = 0; i < std::size(gets); ++i) EXPECT_EQ(Action(gets[i]).body, before[i]) << gets[i];
}

// ---- refusals and limits ----------------------------------------------------------------------

TEST_F(AttendanceE2E, RefusalsReachTheClientAndChangeNothing) {
    // 128 remark bytes with no room for the end: the library passes them, the table refuses
    EXPECT_TRUE(Refused(Action("setholiday&oper=0&year=2030&month=1&day=1&remark=" + std::string(128, 'r'))));
    // a name one byte too long never reaches the table
    EXPECT_TRUE(Refused(Action("settimeframe&oper=0&id=0&name=" + std::string(64, 'n'))));
    // id 0 is not "every row"
    ASSERT_TRUE(Succeeded(Action("settimeframe&oper=0&id=0&name=Day")));
    ASSERT_TRUE(Succeeded(Action("setspecialschedule&oper=0&id=0&stime=20261001&etime=20261007&timeframe=1")));
    const std::string before = Action("gettimeframe").body + Action("getspecialschedule").body;
    ASSERT_EQ(before.size(), sizeof(TIMEFRAME_UNIT) + sizeof(SPECIAL_SCHEDULE_UNIT));
    EXPECT_TRUE(Refused(Action("settimeframe&oper=2&id=0")));
    EXPECT_TRUE(Refused(Action("setspecialschedule&oper=2&id=0")));
    // a change of a row that is not there
    EXPECT_TRUE(Refused(Action("setholidayschedule&id=11&name=x&date=")));
    EXPECT_TRUE(Refused(Action("setleaverecord&oper=1&id=999")));
    EXPECT_EQ(Action("gettimeframe").body + Action("getspecialschedule").body, before);
    EXPECT_TRUE(Action("getholiday&year=2030").body.empty());

    // limits, the same for every add (and what the readers have room for)
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Succeeded(Action("setreportschedule&oper=0&id=0&name=r" + N(i))));
    EXPECT_TRUE(Refused(Action("setreportschedule&oper=0&id=0&name=eleventh")));
    EXPECT_EQ(Records<REPORT_SCHEDULE_UNIT>(Action("getreportschedule")).size(), 10u);
}

// ---- the mail server ---------------------------------------------------------------------------------

TEST_F(AttendanceE2E, TheMailPasswordIsSealedAndNeverSentBack) {
    SMTP_SERVER_UNIT s{};
    auto fresh = Records<SMTP_SERVER_UNIT>(Action("getsmtpserverinfo"));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].ssl, 1);
    EXPECT_EQ(fresh[0].port, 465);

    s.ssl = 0, s.port = 587;
    Put(s.serveraddr, "smtp." + std::string(190, 'm') + ".example");
    Put(s.senderemail, "reports@example.org");
    Put(s.user, "reports");
    ASSERT_TRUE(Succeeded(Action("setsmtpserverinfo&serveraddr=" + Enc(s.serveraddr) +
                                 "&ssl=0&port=587&senderemail=" + Enc(s.senderemail) +
                                 "&user=reports&password=" + kdx::crypto::PercentEncode("s3cret&pass"))));
    const Reply got = Action("getsmtpserverinfo");
    ASSERT_EQ(got.body.size(), sizeof s);
    EXPECT_EQ(got.body, Bytes(s)) << "every setting, and no password";
    EXPECT_EQ(got.body.find("s3cret"), std::string::npos);
    const std::string stored = Db("SELECT fdPassword FROM tbSmtpServer");
    EXPECT_EQ(stored.rfind("kdx1:", 0), 0u) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);

    // what the client sends back after reading keeps the password
    ASSERT_TRUE(Succeeded(Action("setsmtpserverinfo&serveraddr=" + Enc(s.serveraddr) +
                                 "&ssl=0&port=2525&senderemail=" + Enc(s.senderemail) + "&user=reports&password=")));
    EXPECT_EQ(Db("SELECT fdPassword FROM tbSmtpServer"), stored);
}

}  // namespace
