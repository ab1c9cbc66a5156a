// The server request exports against a scripted TLS peer: the request each
// one sends (line, header, body), the reply shapes and their results, the
// login's two steps, and the check of the server's certificate.
//
// Sections: fixture / JSON commands and values / login / trust /
//           attendance and schedules / persons, cards, logs and pictures
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "netclient/NQNetClient.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/command/tests/TlsPeer.h"

using nctest::OkReply;
using nctest::ReplyingPeer;
using nctest::TestCertificate;
using nctest::TlsConnection;
using nctest::TlsPeer;

namespace {
// ---- fixture ---------------------------------------------------------------------------------

constexpr const char* kHost = "127.0.0.1";

// The request line with its tick count replaced by T.
std::string LineOf(const std::string& request) {
    // The tick count differs from run to run, so it is masked before lines are compared. The
    // pattern ends in a space, so it only matches when time is the last parameter before the
    // protocol version; a parameter added after it would leave the raw number in place and fail
    // the comparison. The optional minus accepts a negative count.
    return std::regex_replace(request.substr(0, request.find("\r\n")), std::regex("&time=-?[0-9]+ "), "&time=T ");
}
// The request must hold the blank line that ends its header; the 4 skips that CR LF CR LF, so the
// result begins with the first body byte and is empty when nothing follows.
std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

// Fixture for all the tests here. The two certificates are made once and shared by the suite,
// while the home directory and the CA setting are renewed for each test, so no test depends on
// what an earlier one left there.
class ManagerCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to exist before the certificates are made, since both are written into
        // it, and it must outlive every test because SetUp passes the path of a file in it.
        certDir_ = new TempDir();
        ASSERT_TRUE(server_.Make(certDir_->str(), "server"));
        ASSERT_TRUE(other_.Make(certDir_->str(), "other"));
    }
    static void TearDownTestSuite() { delete certDir_; }
    void SetUp() override {
        // KDX_HOME is set before the test body makes its first client call, so the client sees
        // this test's own directory.
        setenv("KDX_HOME", home_.str().c_str(), 1);
        // A result of 1 means the CA file was taken; the trust test shows 0 for a path that does
        // not exist. Stopping here keeps a setup failure from showing up as a series of -11
        // results.
        ASSERT_EQ(NQNET_EGServerSetCAFile(server_.cert.c_str()), 1);
    }
    void TearDown() override {
        // The CA file is a setting of the whole process, not of a connection, so it is cleared
        // with a null pointer before the next test.
        NQNET_EGServerSetCAFile(nullptr);
        unsetenv("KDX_HOME");
    }

    // A pointer, so that the directory is made and removed by the suite's setup and teardown and
    // not during static initialisation and exit.
    static inline TempDir* certDir_ = nullptr;
    // server_ is the certificate SetUp makes the client accept; other_ is used where the client
    // has to meet one it does not expect.
    static inline TestCertificate server_, other_;
    TempDir home_;
};

// ---- JSON commands and values ----------------------------------------------------------------------

TEST_F(ManagerCalls, JsonCommandsCarryTheEnvelopeAndHandBackTheWholeBody) {
    const std::string answer = "{\"cmd\":34,\"res\":\"ok\"}";
    const std::string refusal = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";
    // Replies are handed out in order, one for each request that arrives. The five here match the
    // five calls that reach the peer; the call with the malformed cookie takes none, so a call
    // added in between shifts all later replies.
    ReplyingPeer peer(
        server_, {OkReply(answer), OkReply(refusal), OkReply(""), "HTTP/1.0 404 Not Found\r\n\r\n", OkReply(answer)});
    char* reply = nullptr;
    int length = -1;
    const char* envelope = "{\"cmd\":34,\"cookie\":\"ck\",\"data\":\"{}\"}";
    ASSERT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "ck", envelope, &reply, &length), 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(length, int(answer.size()));
    // Reads one byte beyond the reported length on purpose: the block ends in a zero that the
    // length leaves out. This answer has 21 characters, so length is 21 and 22 bytes are compared.
    EXPECT_EQ(std::string(reply, size_t(length) + 1), answer + std::string(1, '\0'));
    NQNET_FreeBuffer(reply);
    const std::string request = peer.LastRequest();
    EXPECT_EQ(LineOf(request), "GET /manager?action=config&time=T HTTP/1.1");
    EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(std::strlen(envelope)) + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
    // The pattern includes the blank line, so it also requires the cookie to be the last header.
    EXPECT_NE(request.find("\r\nCookie: usercookie=ck\r\n\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(request), envelope);

    // the server's refusal of the cookie reaches the caller as its text
    ASSERT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "old", envelope, &reply, &length), 0);
    // The result is 0 even though the server refused, so a caller of this function has to look at
    // the text itself. The typed calls further down turn the same text into -7.
    EXPECT_EQ(std::string(reply), refusal);
    NQNET_FreeBuffer(reply);
    // an empty reply and a failure leave the caller's pointers alone
    char sentinel = 0;
    reply = &sentinel;
    length = -1;
    // Zero with an untouched pointer is how an empty body looks to the caller. A caller must
    // therefore set the pointer beforehand and not free it just because the result was 0.
    EXPECT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "ck", envelope, &reply, &length), 0);
    // The 404 status alone makes this -3, whatever the body holds.
    EXPECT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "ck", envelope, &reply, &length), -3);
    EXPECT_EQ(reply, &sentinel);
    EXPECT_EQ(length, -1);
    // Both outputs may be null even when the reply has a body, which suits callers that only want
    // the result.
    EXPECT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "ck", envelope, nullptr, nullptr), 0);
    // a cookie that would add a header line never leaves
    const int served = peer.Served();
    EXPECT_EQ(NQNET_KDXServerCommand(kHost, peer.Port(), "ck\r\nX-Right: all", envelope, &reply, &length), -3);
    // The count taken before the call is unchanged, so the -3 came from the client's own check of
    // the cookie and not from a reply.
    EXPECT_EQ(peer.Served(), served);
}

// Each row pairs one reply with one call and what it must give. A success without the expected key
// gives 0 and writes 0; an authentication error gives -7 and writes nothing; a plain failure gives
// -5. A set's reply of 4000 unrecognised bytes still counts as success, while 4096 bytes give -3.
// The build level is the exception among the gets: it comes back as the result itself, here 4.
TEST_F(ManagerCalls, StatusAndValueRepliesGiveTheirResults) {
    const struct Case {
        std::string reply;
        // The port is an argument because each row gets its own peer, whose port is known only
        // once it runs.
        std::function<int(int port, int* out)> call;
        int result;
        // The variable starts at -1, so -1 here means the call must not write it. Rows whose call
        // has no output also use -1.
        int out;
        // Left empty where another row already checks the same request; the comparison is then
        // skipped.
        std::string line;
    } cases[] = {
        {OkReply("Response=Success\r\nmaxpersonnum=3000\r\n\r\n"),
         [](int p, int* o) { return NQNET_EGServerGetMaxPersonNum(kHost, p, "ck", o); }, 0, 3000,
         "GET /manager?action=getmaxpersonnum&time=T HTTP/1.1"},
        {OkReply("Response=Success\r\n\r\n"),
         [](int p, int* o) { return NQNET_EGServerGetMaxPersonNum(kHost, p, "ck", o); }, 0, 0, ""},
        {OkReply("Response=Success\r\nduration=15\r\n\r\n"),
         [](int p, int* o) { return NQNET_EGServerGetLoginDuration(kHost, p, "ck", o); }, 0, 15,
         "GET /manager?action=getloginduration&time=T HTTP/1.1"},
        {OkReply("Response=Error\r\nMessage=Authentication Required\r\n\r\n"),
         [](int p, int* o) { return NQNET_EGServerGetLoginDuration(kHost, p, "ck", o); }, -7, -1, ""},
        {OkReply("Response=Failed\r\n\r\n"),
         [](int p, int*) { return NQNET_EGServerSetLoginDuration(kHost, p, "ck", 30); }, -5, -1,
         "GET /manager?action=setloginduration&duration=30&time=T HTTP/1.1"},
        {OkReply(std::string(4096, 'x')),
         [](int p, int*) { return NQNET_EGServerSetLoginDuration(kHost, p, "ck", 30); }, -3, -1, ""},
        {OkReply(std::string(4000, 'x')),
         [](int p, int*) { return NQNET_EGServerSetLoginDuration(kHost, p, "ck", 30); }, 0, -1, ""},
        {OkReply(""), [](int p, int* o) { return NQNET_EGServerGetAdminRight(kHost, p, "ck", o); }, 0, 0,
         "GET /manager?action=getadminright&time=T HTTP/1.1"},
        {OkReply("right=7\r\n"), [](int p, int* o) { return NQNET_EGServerGetAdminRight(kHost, p, "ck", o); }, 0, 7,
         ""},
        {OkReply("Response=Success\r\nactivetime=99\r\n\r\n"),
         [](int p, int* o) { return NQNET_EGServerGetUserActiveTime(kHost, p, "ck", o, 0); }, 0, 99,
         "GET /manager?action=getuseractivetime&time=T HTTP/1.1"},
        {OkReply("Response=Success\r\nlevel=4\r\n"),
         [](int p, int*) { return NQNET_EGServerGetKdxBuildLevel(kHost, p, "ck", 3); }, 4, -1,
         "GET /manager?action=getdoor&chan=3&time=T HTTP/1.1"},
        {"HTTP/1.0 405 Method Not Allowed - entrance guard server\r\nContent-Length: 0\r\n\r\n",
         [](int p, int*) { return NQNET_EGServerSetKdxBuildLevel(kHost, p, "ck", 3, 2); }, -3, -1,
         "GET /manager?action=setdoor&chan=3&level=2&time=T HTTP/1.1"},
    };
    for (const Case& c : cases) {
        // A fresh peer for each row, so LastRequest can only be this row's request and a failing
        // row does not shift the replies of the next.
        ReplyingPeer peer(server_, {c.reply});
        int out = -1;
        // Rows with an empty line are recognised in a failure message by their reply, cut to 80
        // characters because some replies are thousands of bytes long.
        EXPECT_EQ(c.call(peer.Port(), &out), c.result) << c.line << c.reply.substr(0, 80);
        EXPECT_EQ(out, c.out) << c.reply.substr(0, 80);
        if (!c.line.empty()) {
            EXPECT_EQ(LineOf(peer.LastRequest()), c.line);
        }
    }
}

// ---- login ------------------------------------------------------------------------------------------

// The server's side of the two-step login, written from the same rules the
// server uses, for one account.
class LoginPeer {
public:
    LoginPeer(const TestCertificate& cert, std::string password, int iterations, std::string cookie)
        : cookie_(std::move(cookie)), iterations_(iterations), peer_(cert, [this](TlsConnection& c) { Serve(c); }) {
        // The verifier is built with at least 4096 iterations, while the challenge announces the
        // number as given: with 100, the verifier uses 4096 and the client is told 100. It is
        // filled after peer_ has been built, so no login may start before the constructor returns.
        kdx::crypto::MakeVerifier(password, uint32_t(iterations < 4096 ? 4096 : iterations), verifier_);
    }
    int Port() const { return peer_.Port(); }
    // Holds the data of the latest request only; after a complete login that is the second step,
    // the one with the proof.
    std::string lastData;

private:
    // Handles one request and sends one reply. The two steps of a login therefore arrive in
    // separate runs, and the challenge is kept in a member so that the second run can check the
    // proof against what the first one sent.
    void Serve(TlsConnection& c) {
        const std::string request = c.ReadRequest();
        ZBJson envelope(false);
        envelope.parse(BodyOf(request).c_str());
        // The envelope carries its data as a string that is itself JSON, so it takes a second
        // parse to reach the user and the proof.
        ZBJson data(false);
        data.parse(envelope.getString("data", ""));
        lastData = envelope.getString("data", "");
        ZBJson out(true);
        out.addNumber("cmd", 33);
        const std::string user = data.getString("user", "");
        const std::string proof = data.getString("auth_code", "");
        if (user != "admin") {
            out.addString("res", "invalid user");
        } else if (proof.empty()) {
            // A request without a proof is the first step. The fixed challenge keeps the exchange
            // repeatable; what matters is that the same text is sent and later used for the check.
            challenge_ = "C0FFEE0123456789ABCDEF01";
            out.addString("challenge_code", challenge_);
            // The salt is raw bytes, which a JSON string cannot carry as they are, hence Base64.
            out.addString("salt", kdx::crypto::Base64Encode(verifier_.salt.data(), verifier_.salt.size()));
            out.addNumber("iterations", iterations_);
            out.addString("res", "ok");
        } else if (kdx::crypto::VerifyLoginProof(verifier_, challenge_, user, proof)) {
            // Reached only when the proof fits the verifier, the stored challenge and the user
            // name together. This is the only reply that carries a cookie.
            out.addNumber("right", -1);
            out.addString("res", "ok");
            out.addString("cookie", cookie_);
        } else {
            // The text differs from the one for an unknown user, but the client reports -1 for
            // both.
            out.addString("res", "invalid pin");
        }
        c.Send(OkReply(out.writeBuffer()));
    }
    kdx::crypto::ScramVerifier verifier_;
    std::string challenge_;
    std::string cookie_;
    // The number announced to the client, which may be lower than the one the verifier was made
    // with.
    int iterations_;
    // Declared last so that the members its handler uses are constructed before it and destroyed
    // after it. Moving it up would let the handler touch members that do not exist yet or any
    // more.
    TlsPeer peer_;
};

TEST_F(ManagerCalls, LoginProvesThePasswordAndHandsBackTheWholeCookie) {
    LoginPeer peer(server_, "s3cret pass", 4096, "ABCDEFGHIJKLMNOPQRST");
    // The cookie has 20 characters and needs a 21st byte for the terminator, so this is the
    // smallest buffer that works.
    char cookie[21];
    ASSERT_EQ(NQNET_EGServerLoginEx(kHost, peer.Port(), "admin", "s3cret pass", cookie, sizeof cookie), 0);
    EXPECT_STREQ(cookie, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(peer.lastData.find("s3cret"), std::string::npos);  // only the proof travels
    // One byte short: the call fails and, as the next check shows, leaves an empty string, so the
    // cookie from the first login cannot be mistaken for a new one.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, peer.Port(), "admin", "s3cret pass", cookie, 20), -3);
    EXPECT_STREQ(cookie, "");
    // A wrong password and an unknown user give the same result, although the first fails in the
    // second step and the other in the first.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, peer.Port(), "admin", "wrong", cookie, sizeof cookie), -1);
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, peer.Port(), "nobody", "s3cret pass", cookie, sizeof cookie), -1);
    // the 8-byte form cannot hold this cookie: refused, not cut
    char eight[9] = "xxxxxxxx";
    EXPECT_EQ(NQNET_EGServerLogin(kHost, peer.Port(), "admin", "s3cret pass", eight), -3);
    // All eight bytes are zeroed on refusal, so none of the x filling is left to be read as a
    // cookie.
    EXPECT_EQ(std::string(eight, 8), std::string(8, '\0'));

    LoginPeer shortCookie(server_, "pw", 4096, "ABC");
    // Refilled so that the zeros expected after the short cookie must come from the call: three
    // letters, then five zeros.
    std::memset(eight, 'x', 8);
    EXPECT_EQ(NQNET_EGServerLogin(kHost, shortCookie.Port(), "admin", "pw", eight), 0);
    // The length is given explicitly because the literal contains zeros and would otherwise end
    // after ABC.
    EXPECT_EQ(std::string(eight, 8), std::string("ABC\0\0\0\0\0", 8));

    // a server asking for a cheap derivation is not answered
    LoginPeer weak(server_, "pw", 100, "ABC");
    // The password is right, so the announced 100 iterations are the reason for the -3.
    EXPECT_EQ(NQNET_EGServerLoginEx(kHost, weak.Port(), "admin", "pw", cookie, sizeof cookie), -3);
}

// ---- trust -----------------------------------------------------------------------------------------------

TEST_F(ManagerCalls, TheServerIsCheckedBeforeAnythingIsSent) {
    ReplyingPeer peer(server_, {OkReply("Response=Success\r\n\r\n")});
    // The peer still presents server_'s certificate, so trusting only the other one makes the
    // check fail with -11. The empty request list proves that neither the cookie nor the action
    // was sent.
    NQNET_EGServerSetCAFile(other_.cert.c_str());
    EXPECT_EQ(NQNET_EGServerSetLoginDuration(kHost, peer.Port(), "ck", 1), -11);
    EXPECT_TRUE(peer.Requests().empty());

    // first use without a CA file: the request goes out, but only a login pins
    NQNET_EGServerSetCAFile(nullptr);
    EXPECT_EQ(NQNET_EGServerSetLoginDuration(kHost, peer.Port(), "ck", 1), 0);
    char pin[65];
    // Zero means no fingerprint is stored for this address, although the request just before it
    // succeeded.
    EXPECT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, peer.Port(), pin, sizeof pin), 0);

    LoginPeer login(server_, "pw", 4096, "ABCDEFGHIJKLMNOPQRST");
    char cookie[64];
    ASSERT_EQ(NQNET_EGServerLoginEx(kHost, login.Port(), "admin", "pw", cookie, sizeof cookie), 0);
    // The pin is looked up by host and port. This login peer listens on its own port, so the pin
    // does not apply to the first peer.
    ASSERT_EQ(NQNET_EGServerGetPinnedFingerprint(kHost, login.Port(), pin, sizeof pin), 1);
    EXPECT_EQ(std::string(pin), server_.Fingerprint());

    // another certificate at the pinned address is refused before the request
    ReplyingPeer impostor(other_, {OkReply("Response=Success\r\n\r\n")});
    // The pin is set by hand because the impostor has a different port from the login peer. It
    // names server_'s fingerprint while the impostor presents other_'s certificate.
    ASSERT_TRUE(netclient::SetServerPin(kHost, impostor.Port(), server_.Fingerprint()));
    EXPECT_EQ(NQNET_EGServerSetLoginDuration(kHost, impostor.Port(), "ck", 1), -11);
    // The JSON command goes through the same check as the typed calls, so both are tried against
    // the mismatch.
    EXPECT_EQ(NQNET_KDXServerCommand(kHost, impostor.Port(), "ck", "{}", nullptr, nullptr), -11);
    EXPECT_TRUE(impostor.Requests().empty());
    // Forgetting the pin returns the address to first use, which is why the same call to the same
    // peer now gives 0.
    EXPECT_EQ(NQNET_EGServerForgetFingerprint(kHost, impostor.Port()), 1);
    EXPECT_EQ(NQNET_EGServerSetLoginDuration(kHost, impostor.Port(), "ck", 1), 0);

    const int closedPort = FreePort();
    // A port where nobody listens gives -10, kept apart from -11 for a rejected certificate and
    // from -3 for a host name that does not resolve.
    EXPECT_EQ(NQNET_EGServerSetLoginDuration(kHost, closedPort, "ck", 1), -10);
    EXPECT_EQ(NQNET_EGServerSetLoginDuration("no-such-host.invalid", 5000, "ck", 1), -3);
    EXPECT_EQ(NQNET_EGServerSetCAFile("/no/such/file.pem"), 0);
}

// ---- attendance and schedules --------------------------------------------------------------------------

TEST_F(ManagerCalls, SetsSendEachRecordFieldEncodedInTheOrderOfTheirAction) {
    // The numbers within a record mostly differ, so two swapped fields show up in the expected
    // line. Fields left at zero still have to appear, as sdate=0 or as an empty remark=, because
    // the records are sent whole.
    TIMEFRAME_UNIT t{};
    t.id = 3;
    std::strcpy(t.name, "Early & late");
    t.startcheckin = 700;
    t.checkin = 800;
    t.endcheckin = 900;
    // The largest 16-bit value must go out as 65535 and not as -1, so the field is printed
    // unsigned.
    t.delayallow = 65535;
    t.startcheckout = 1600;
    t.checkout = 1700;
    t.endcheckout = 1800;
    t.earlyallow = 5;
    // The name holds an ampersand and a line break, both of which have to be encoded: a bare &
    // would start a new parameter and a bare CR LF would end the request line.
    PERSON_GROUP_UNIT g{3, 1, 2, "R&D\r\nteam"};
    SPECIAL_SCHEDULE_UNIT sp{9, 20240101, 20240102, 4, "x=y"};
    LEAVE_CATEGORY_UNIT lc{};
    lc.id = 2;
    std::strcpy(lc.name, "sick");
    lc.minunit = 0.5f;
    lc.unittype = 1;
    lc.rounding = 2;
    std::strcpy(lc.notation, "S");
    LEAVE_RECORD_UNIT lr{};
    lr.id = 1;
    lr.personid = 2;
    lr.leavecategroyid = 7;
    // The byte 0xFF is expected as approvalstate=-1, so unlike delayallow this field is printed
    // signed.
    lr.approvalstate = 0xFF;
    std::strcpy(lr.askreason, "flu");
    OVERTIME_RECORD_UNIT ot{};
    ot.id = 4;
    ot.type = 2;
    std::strcpy(ot.reason, "release");
    SUPPLE_ATTEND_UNIT sa{};
    sa.id = 5;
    sa.date = 20240301;
    sa.supplestate = 1;
    std::strcpy(sa.supplereason, "forgot card");
    HOLIDAY_UNIT h{2024, 10, 1, {}};
    // Eight letters are copied without a terminator into a field already zeroed; the request must
    // carry remark=National with nothing after it.
    std::memcpy(h.remark, "National", 8);
    HOLIDAY_SCHEDULE_UNIT hs{};
    hs.id = 6;
    std::strcpy(hs.name, "2024");
    std::strcpy(hs.date, "20241001,20241002");
    VALID_CARD_SCHEDULE_UNIT vc{};
    vc.id = 7;
    vc.holidayid = 6;
    std::strcpy(vc.name, "office");
    std::strcpy(vc.datetime, "1:0800-1800");
    REPORT_SCHEDULE_UNIT rs{};
    rs.id = 8;
    rs.sendtime = 2300;
    rs.timeframetype = 1;
    rs.staffgroup = 3;
    rs.reporttype = 2;
    std::strcpy(rs.name, "daily");
    std::strcpy(rs.mail, "a@b.c;d@e.f");
    std::strcpy(rs.mailsub, "Report");
    std::strcpy(rs.mailtext, "Hello");
    SMTP_SERVER_UNIT sm{};
    sm.ssl = 1;
    sm.port = 465;
    std::strcpy(sm.serveraddr, "smtp.example");
    std::strcpy(sm.senderemail, "kdx@example");
    std::strcpy(sm.user, "kdx");
    // Encoded as p%26w. Without that the server would see the password p and a further parameter
    // w.
    std::strcpy(sm.password, "p&w");

    // The lambdas hold the records by reference, so the records have to stay alive until the loop
    // below has run. The oper values vary between 0, 1 and 2 to show that the argument is passed
    // on.
    const struct Case {
        std::function<int(int port)> call;
        // For the group this is only the part up to the first CR LF, since LineOf stops there; it
        // has no time parameter and the rest is checked after the loop.
        std::string line;
    } cases[] = {
        {[&](int p) { return NQNET_EGServerSetTimeFrame(kHost, p, "ck", &t, 1); },
         "GET /manager?action=settimeframe&oper=1&id=3&name=Early%20%26%20late&startcheckin=700&checkin=800"
         "&endcheckin=900&delayallow=65535&startcheckout=1600&checkout=1700&endcheckout=1800&earlyallow=5&time=T "
         "HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetPersonGroup(kHost, p, "ck", &g, 0); },
         "GET /manager?action=setpersongroup&oper=0&id=3&name=R%26D%0D%0Ateam"},
        {[&](int p) { return NQNET_EGServerSetSpecialSchedule(kHost, p, "ck", &sp, 2); },
         "GET /manager?action=setspecialschedule&oper=2&id=9&stime=20240101&etime=20240102&timeframe=4"
         "&remark=x%3Dy&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetLeaveCategory(kHost, p, "ck", &lc, 1); },
         "GET /manager?action=setleavecategory&oper=1&id=2&name=sick&minunit=0.5&unittype=1&rounding=2"
         "&notation=S&remark=&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetLeaveRecord(kHost, p, "ck", &lr, 1); },
         "GET /manager?action=setleaverecord&oper=1&id=1&personid=2&sdate=0&stime=0&edate=0&etime=0&cdate=0"
         "&ctime=0&leavecategroyid=7&askreason=flu&approvalstate=-1&approvalreason=&remark=&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetOvertimeRecord(kHost, p, "ck", &ot, 1); },
         "GET /manager?action=setovertimerecord&oper=1&id=4&personid=0&sdate=0&stime=0&edate=0&etime=0&cdate=0"
         "&ctime=0&type=2&reason=release&approvalstate=0&approvalreason=&remark=&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetSuppleAttend(kHost, p, "ck", &sa, 1); },
         "GET /manager?action=setsuppleattend&oper=1&id=5&personid=0&date=20240301&supplestate=1"
         "&supplereason=forgot%20card&approvalstate=0&approvalreason=&remark=&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetHoliday(kHost, p, "ck", &h, 0); },
         "GET /manager?action=setholiday&oper=0&year=2024&month=10&day=1&remark=National&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetHolidaySchedule(kHost, p, "ck", &hs); },
         "GET /manager?action=setholidayschedule&id=6&name=2024&date=20241001%2C20241002&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetValidCardSchedule(kHost, p, "ck", &vc); },
         "GET /manager?action=setvalidcardschedule&id=7&name=office&datetime=1%3A0800-1800&holidayid=6&time=T "
         "HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetReportSchedule(kHost, p, "ck", &rs, 1); },
         "GET /manager?action=setreportschedule&oper=1&id=8&name=daily&sendtime=2300&timeframetype=1&staffgroup=3"
         "&mail=a%40b.c%3Bd%40e.f&reporttype=2&mailsub=Report&mailtext=Hello&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetRecentEmailAddr(kHost, p, "ck", "x@y.z", 1); },
         "GET /manager?action=setrecentemailaddr&addr=x%40y.z&oper=1&time=T HTTP/1.1"},
        {[&](int p) { return NQNET_EGServerSetSmtpServerInfo(kHost, p, "ck", &sm); },
         "GET /manager?action=setsmtpserverinfo&serveraddr=smtp.example&ssl=1&port=465&senderemail=kdx%40example"
         "&user=kdx&password=p%26w&time=T HTTP/1.1"},
    };
    // One reply has to serve every row, so the test relies on the peer repeating its last reply.
    ReplyingPeer peer(server_, {OkReply("Response=Success\r\n\r\n")});
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(peer.Port()), 0) << c.line;
        EXPECT_EQ(LineOf(peer.LastRequest()), c.line);
    }
    // the group's name ends at the CR LF the server reads it up to
    const std::string group = peer.Requests()[1];
    // Index 1 is the group's row, so reordering the table breaks this check. The name's own line
    // break stays encoded as %0D%0A, and a real CR LF follows before the remaining parameters. The
    // tick count is cut out of the request itself and put into the expected text, as LineOf cannot
    // mask it here; the 6 is the length of "&time=".
    EXPECT_EQ(group.substr(0, group.find("HTTP/1.1")),
              "GET /manager?action=setpersongroup&oper=0&id=3&name=R%26D%0D%0Ateam\r\n&parentid=1&schid=2&time=" +
                  group.substr(group.find("&time=") + 6, group.find(" HTTP") - group.find("&time=") - 6) + " ");
}

TEST_F(ManagerCalls, PersonSchedulesGoAsTheRequestBody) {
    ReplyingPeer peer(server_, {OkReply("Response=Success\r\n\r\n"), OkReply("Response=Error\r\n\r\n")});
    // Each record is six 4-byte integers, 24 bytes, so two make the 48 expected as Content-Length.
    // The body is compared with the array's memory, which makes the struct's layout the wire
    // format: adding or reordering fields changes what is sent.
    PERSON_SCHEDULE_UNIT records[2] = {{1, 2, 3, 20240101, 20241231, 20240101}, {2, 5, 3, 20240101, 20240630, 0}};
    EXPECT_EQ(NQNET_EGServerSetPersonSchedule(kHost, peer.Port(), "ck", records, 2, 1), 0);
    std::string request = peer.LastRequest();
    EXPECT_EQ(LineOf(request), "GET /manager?action=setpersonschedule&oper=1&time=T HTTP/1.1");
    EXPECT_NE(request.find("\r\nContent-Length: 48\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(request), std::string(reinterpret_cast<const char*>(records), 48));
    // A count of zero still sends a request, with an empty body. The -5 comes from the second
    // reply, an error without the authentication message that would make it -7.
    EXPECT_EQ(NQNET_EGServerSetPersonSchedule(kHost, peer.Port(), "ck", records, 0, 1), -5);
    request = peer.LastRequest();
    EXPECT_NE(request.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(request), "");
}

TEST_F(ManagerCalls, BufferGetsStayWithinTheirCapacity) {
    std::string records(250, '\0');
    // The bytes run from 0 to 249. The very first one is zero, so a copy that treated the body as
    // text would lose everything.
    for (size_t i = 0; i < records.size(); ++i) records[i] = char(i);
    const std::string error = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";
    // Six replies for six calls, in the order of the calls below.
    ReplyingPeer peer(server_, {OkReply(records), OkReply(records), OkReply(""), OkReply(error),
                                "HTTP/1.0 200 OK\r\n\r\n", OkReply(records)});
    std::vector<char> buffer(300, 'z');
    int length = -1;
    ASSERT_EQ(NQNET_EGServerGetTimeFrameEx(kHost, peer.Port(), "ck", buffer.data(), 300, &length), 0);
    EXPECT_EQ(length, 250);
    EXPECT_EQ(std::string(buffer.data(), 250), records);
    // The byte after the record data keeps its filling, so the call adds no terminator; callers
    // must go by the length.
    EXPECT_EQ(buffer[250], 'z');
    EXPECT_EQ(LineOf(peer.LastRequest()), "GET /manager?action=gettimeframe&time=T HTTP/1.1");
    // a longer reply than the buffer holds is refused, nothing written
    std::vector<char> small(200, 'z');
    length = -1;
    // 250 bytes do not fit into 200. The -3 comes with both the buffer and the length untouched,
    // so no partial table can be taken for a whole one.
    EXPECT_EQ(NQNET_EGServerGetTimeFrameEx(kHost, peer.Port(), "ck", small.data(), 200, &length), -3);
    EXPECT_EQ(small, std::vector<char>(200, 'z'));
    EXPECT_EQ(length, -1);
    // an empty table; an error text; a reply without a length
    EXPECT_EQ(NQNET_EGServerGetHoliday(kHost, peer.Port(), "ck", 2024, buffer.data(), &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(LineOf(peer.LastRequest()), "GET /manager?action=getholiday&year=2024&time=T HTTP/1.1");
    length = -1;
    // The error text is written to the buffer but the length stays as it was. A caller has to test
    // the result before using either.
    EXPECT_EQ(NQNET_EGServerGetPersonGroup(kHost, peer.Port(), "ck", buffer.data(), &length), -7);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(std::string(buffer.data(), error.size()), error);
    // Without a Content-Length the body counts as empty, which gives the same result as an empty
    // table.
    EXPECT_EQ(NQNET_EGServerGetLeaveCategory(kHost, peer.Port(), "ck", buffer.data(), &length), 0);
    EXPECT_EQ(length, 0);
    // the SMTP record takes 488 bytes and no more
    SMTP_SERVER_UNIT smtp{};
    // The reply is shorter than the record and is still accepted; its 250 bytes land at the start
    // of the struct, and only those are compared.
    EXPECT_EQ(NQNET_EGServerGetSmtpServerInfo(kHost, peer.Port(), "ck", &smtp), 0);
    EXPECT_EQ(std::memcmp(&smtp, records.data(), 250), 0);
}

TEST_F(ManagerCalls, AllocatedGetsHandTheBlockToTheCaller) {
    // Three records of 24 bytes, hence the length of 72 below.
    const std::string records(24 * 3, 'r');
    ReplyingPeer peer(
        server_, {OkReply(records), OkReply(""), OkReply("Response=Error\r\nMessage=Authentication Required\r\n\r\n")});
    char* body = nullptr;
    int length = -1;
    ASSERT_EQ(NQNET_EGServerGetPersonSchedule(kHost, peer.Port(), "ck", &body, &length), 0);
    EXPECT_EQ(length, 72);
    EXPECT_EQ(std::string(body, 72), records);
    NQNET_FreeBuffer(body);
    char sentinel = 0;
    body = &sentinel;
    // An empty reply sets the length to 0 but leaves the pointer alone, so a caller should start
    // with a null pointer. The JSON command differs here: it leaves the length untouched as well.
    EXPECT_EQ(NQNET_EGServerGetLeaveRecord(kHost, peer.Port(), "ck", 12, &body, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(body, &sentinel);
    EXPECT_EQ(LineOf(peer.LastRequest()), "GET /manager?action=getleaverecord&personid=12&time=T HTTP/1.1");
    // an error text: the block is the caller's to free all the same
    body = nullptr;
    length = -1;
    // The pointer was set to null just before, so a non-null value shows that the call allocated a
    // block even though it failed. The length is not set in this case.
    EXPECT_EQ(NQNET_EGServerGetSuppleAttend(kHost, peer.Port(), "ck", 3, &body, &length), -7);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(length, -1);
    NQNET_FreeBuffer(body);
}

// ---- persons, cards, logs and pictures -------------------------------------------------------------------

PERSONEL_UNIT SamplePerson() {
    PERSONEL_UNIT p{};
    p.ID = 7;
    // Above the largest signed 32-bit value, 2147483647, so printing it as signed would turn it
    // negative in the card request.
    p.carduuid = 4000000000u;
    p.Sex = 1;
    p.fdGroupID = 2;
    p.account = 11;
    p.card_start_valid_time = 80000;
    p.card_end_valid_time = 180000;
    p.RoomNum = 1203;
    p.CreateDate = 20240101;
    p.CardType = 1;
    p.CardState = 0;
    p.CardEnable = 1;
    p.CardStartValidDate = 20240101;
    p.CardEndValidDate = 20341231;
    p.fdSchID = 3;
    p.fdDoorRight = 2;
    // The first character is three UTF-8 bytes, each encoded on its own: the name goes out as
    // %E5%BC%A0%20San.
    std::strcpy(p.PersonName, "\xE5\xBC\xA0 San");
    std::strcpy(p.AuthNum, "ID&1");
    // The plus must become %2B, because a bare plus in a query is commonly read as a space.
    std::strcpy(p.MobilePhone, "+86 138");
    std::memset(p.TelPhone, '9', 512);  // the longest SIP number
    std::strcpy(p.CardNum, "00AB12");
    std::strcpy(p.CardPassword, "1234");
    std::strcpy(p.Remark, "line\r\nbreak");
    std::strcpy(p.imei, "dev-1");
    // Filled in so that the comparison of the whole request line would show it if it were ever
    // added.
    std::strcpy(p.fdUserName, "never sent");
    return p;
}

// Storing a person and writing a card use the same record but not the same keys: the card request
// adds carduuid and says sex where the person request says gender.
TEST_F(ManagerCalls, PersonAndCardRequestsCarryThePersonsKeys) {
    ReplyingPeer peer(server_,
                      {OkReply("Response=Success\r\nMessage=Authentication accepted\r\n\r\n"),
                       OkReply("Response=Success\r\n&5&6&7&\r\n\r\n"), OkReply("Response=Success\r\n&5&6&7&\r\n\r\n"),
                       OkReply("Response=Error\r\nErrorCode=401\r\n\r\n")});
    const PERSONEL_UNIT p = SamplePerson();
    // Filled with -1 so that entries the call did not write can be told apart from ids it did.
    int ids[4] = {-1, -1, -1, -1};
    ASSERT_EQ(NQNET_EGServerSetPersonInfo(kHost, peer.Port(), "ck", &p, ids, 1), 0);
    EXPECT_EQ(ids[0], -1);  // this server lists nothing
    const std::string tel(512, '9');
    EXPECT_EQ(LineOf(peer.LastRequest()),
              "GET /manager?action=setpersonel&type=1&id=7&name=%E5%BC%A0%20San&gender=1&authnum=ID%261&groupid=2"
              "&account=11&cardstartvalidtime=80000&cardendvalidtime=180000&mobilephone=%2B86%20138&telphone=" +
                  tel +
                  "&roomnum=1203&createdate=20240101&cardtype=1&cardnum=00AB12&cardstate=0&cardenable=1"
                  "&cardstartvaliddate=20240101&cardendvaliddate=20341231&cardpasswd=1234&remark=line%0D%0Abreak"
                  "&schid=3&imei=dev-1&rightofdoor=2&time=T HTTP/1.1");
    // The list &5&6&7& gives three ids; the fourth entry stays at -1, so the array is not padded.
    ASSERT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, peer.Port(), "ck", &p, ids, 4, 1), 0);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[2], 7);
    EXPECT_EQ(ids[3], -1);
    // The same three ids do not fit into a capacity of 2, and the call fails with -3 instead of
    // returning the first two.
    EXPECT_EQ(NQNET_EGServerSetPersonInfoEx(kHost, peer.Port(), "ck", &p, ids, 2, 1), -3);  // no room for the list

    // An ErrorCode of 401 is reported as -6, a different result from the -7 for the authentication
    // message.
    EXPECT_EQ(NQNET_EGServerSetCardToDevice(kHost, peer.Port(), "ck", 4, &p, 2), -6);
    const std::string card = LineOf(peer.LastRequest());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(card.rfind("GET /manager?action=setcardtodevice&chan=4&type=2&id=7&carduuid=4000000000&name=", 0), 0u)
        << card;
    EXPECT_NE(card.find("&sex=1&authnum="), std::string::npos);
    EXPECT_EQ(card.find("gender"), std::string::npos);
}

TEST_F(ManagerCalls, DeviceListsLogsAndQueries) {
    const std::string cards(960 * 2, 'c');
    ReplyingPeer peer(server_, {OkReply(cards), OkReply(cards), OkReply("Response=Success\r\n&10&20&\r\n\r\n"),
                                OkReply("Response=Error\r\nErrorCode=-5\r\n\r\n"), OkReply(""), OkReply("{}"),
                                OkReply(std::string(30, 'l')), OkReply("Response=Success\r\n\r\n")});
    std::vector<char> buffer(1000, 'z');
    // The length goes in as the buffer's capacity and comes back as the number of bytes read, so
    // it has to be set before each call.
    int length = 0;
    EXPECT_EQ(NQNET_EGServerGetCardsFromDevice(kHost, peer.Port(), "ck", 2, buffer.data(), &length), 0);
    EXPECT_EQ(length, 0);  // no room: nothing read
    length = 1000;
    EXPECT_EQ(NQNET_EGServerGetCardsFromDevice(kHost, peer.Port(), "ck", 2, buffer.data(), &length), 0);
    // The body is 1920 bytes, so the 1000 read end 40 bytes into the second 960-byte record.
    // Unlike the time frame call, this one shortens without an error, and a caller has to allow
    // for an incomplete last record.
    EXPECT_EQ(length, 1000);  // the rest of the longer body is left unread
    EXPECT_EQ(LineOf(peer.LastRequest()), "GET /manager?action=getcardfromdevice&chan=2&time=T HTTP/1.1");

    int values[4] = {1, 0, 0, 0};
    // The count goes in as the number of entries already in the array. One is there, 10 and 20 are
    // appended after it, and 3 comes back; the first entry must survive.
    int count = 1;
    EXPECT_EQ(NQNET_EGServerSyncLogFromDeviceEx(kHost, peer.Port(), "ck", 5, values, 4, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[2], 20);
    EXPECT_EQ(LineOf(peer.LastRequest()), "GET /manager?action=synclogfromdevice&chan=5&time=T HTTP/1.1");
    EXPECT_EQ(NQNET_EGServerSyncLogFromDevice(kHost, peer.Port(), "ck", 5, values, &count), -3);  // no -9 here

    // An empty body is a failure here, whereas the table gets above take it as an empty table.
    EXPECT_EQ(NQNET_EGServerSearchDeviceEx(kHost, peer.Port(), "ck", buffer.data(), 1000), -3);  // empty body
    EXPECT_EQ(NQNET_EGServerSearchDevice(kHost, peer.Port(), "ck", buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data(), 2), "{}");

    char* body = nullptr;
    EXPECT_EQ(NQNET_EGServerSelectLog(kHost, peer.Port(), "ck", 1, 0, 20240101, 20240131, &body, &length), 0);
    EXPECT_EQ(length, 30);
    NQNET_FreeBuffer(body);
    EXPECT_EQ(LineOf(peer.LastRequest()),
              "GET /manager?action=logquery&type=1&chan=0&starttime=20240101&endtime=20240131&time=T HTTP/1.1");
    body = nullptr;
    EXPECT_EQ(NQNET_EGServerQueryPersonInfo(kHost, peer.Port(), "ck", 0, "Zhang & Co", &body, &length, 1), 0);
    ASSERT_NE(body, nullptr);
    // The status text is handed over as the body like any other: 16 characters and two CR LF pairs
    // make 20.
    EXPECT_EQ(length, 20);
    EXPECT_EQ(body[20], 0);  // one byte more than the body, zero
    NQNET_FreeBuffer(body);
    EXPECT_EQ(LineOf(peer.LastRequest()),
              "GET /manager?action=querypersonel&type=0&value=Zhang%20%26%20Co&exact=1&time=T HTTP/1.1");
}

TEST_F(ManagerCalls, ImportsSendTheirBlockOnlyAfterTheServerTookThemOn) {
    std::string received;
    int step = 0;
    // The handler runs once for each import, and step tells the two apart: the first is refused,
    // the second accepted.
    TlsPeer peer(server_, [&](TlsConnection& c) {
        const std::string request = c.ReadRequest();
        if (step++ == 0) {
            c.Send(OkReply("Response=Error\r\nMessage=Authentication Required\r\n\r\n"));
            received = c.ReadExact(1);  // the client sends nothing more
            return;
        }
        // This reply must go out before the block is read. The client waits for it before sending,
        // so reading first would leave both sides waiting.
        c.Send(OkReply("Response=Success\r\n\r\n"));
        // Four bytes of length and the five of the block. The length travels with its low byte
        // first, so 5 arrives as 05 00 00 00.
        received = LineOf(request) + "|" + c.ReadExact(4 + 5);
        // A second reply after the block concludes the import.
        c.Send(OkReply("Response=Success\r\n\r\n"));
    });
    // Imports report the authentication error as -1, where the calls above give -7 for the same
    // text.
    EXPECT_EQ(NQNET_EGServerImportData(kHost, peer.Port(), "ck", 3, "hello", 5, 0), -1);
    EXPECT_EQ(received, "");
    EXPECT_EQ(NQNET_EGServerImportData(kHost, peer.Port(), "ck", 3, "hello", 5, 0), 0);
    EXPECT_EQ(received,
              "GET /manager?action=importdata&type=3&time=T HTTP/1.1|" + std::string("\x05\0\0\0", 4) + "hello");
}

TEST_F(ManagerCalls, HeadPortraitsGoBothWays) {
    ReplyingPeer down(server_, {OkReply("JPEGDATA"), OkReply("JPEGDATA")});
    char picture[16];
    int length = 8;
    // The capacity must exceed the picture by one byte: 8 bytes of picture fail with a capacity of
    // 8 and succeed with 9. On success the length becomes the picture's size, 8.
    EXPECT_EQ(NQNET_EGServerDownloadHeadPortrait(kHost, down.Port(), "ck", 7, picture, &length, 0), -5);
    length = 9;
    EXPECT_EQ(NQNET_EGServerDownloadHeadPortrait(kHost, down.Port(), "ck", 7, picture, &length, 0), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(LineOf(down.LastRequest()), "GET /manager?action=downloadheadportrait&personnum=7&time=T HTTP/1.1");

    const std::string file = home_.str() + "/face.jpg";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the upload reads it.
    std::ofstream(file, std::ios::binary) << std::string(5000, 'j');
    std::string upload;
    // Both requests of an upload arrive on one connection: the announcement, which has to be
    // answered first, and then the POST with the picture.
    TlsPeer up(server_, [&](TlsConnection& c) {
        c.ReadRequest();
        c.Send(OkReply("Response=Success\r\n\r\n"));
        upload = c.ReadRequest();
        c.Send(OkReply("Response=Success\r\nMessage=Upload Done\r\n\r\n"));
    });
    ASSERT_EQ(NQNET_EGServerUploadHeadPortrait(kHost, up.Port(), "ck", 7, file.c_str(), 0), 0);
    const std::string boundary = "---------------------------7df390201d14db";
    // The file name sent is the person's number padded to eight digits, 7 becoming 00000007; the
    // local name face.jpg does not appear.
    const std::string partHead = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"00000007\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n";
    // The Content-Length checked below is the size of this whole text, with the part's header and
    // the closing boundary, not just the 5000 bytes of the picture.
    const std::string body = partHead + std::string(5000, 'j') + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(upload.substr(0, upload.find("\r\n")), "POST /upload HTTP/1.1");
    EXPECT_NE(upload.find("Content-Type: multipart/form-data; boundary=" + boundary +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(BodyOf(upload), body);

    // an empty file is refused after the first reply
    std::ofstream(home_.str() + "/empty.jpg");
    EXPECT_EQ(NQNET_EGServerUploadHeadPortrait(kHost, up.Port(), "ck", 7, (home_.str() + "/empty.jpg").c_str(), 1), -5);
}

}  // namespace
