// The older operator interface end to end: curl against the library in the
// test host with the interface on. The library keeps the logins itself, so
// the host is never asked about a cookie (code 69).
//
// Sections: helpers / login and cookies / the older actions
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/records/UserUnit.h"
#include "egserver/NQEGOlder.h"
#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

namespace {
using namespace std::chrono_literals;
using testhost::DataCall;
using testhost::Host;

// ---- helpers ------------------------------------------------------------------------
Host& OlderHost() {
    Host::EnableOlderInterface();
    return Host::Instance();
}

// The reply (headers and body) of one request; body, when given, is sent as
// the request body.
std::string Curl(const std::string& query, const std::string& cookie, const std::string& body = {}) {
    Host& h = OlderHost();
    std::vector<std::string> argv = {kCurl,        "-sS", "-i",
                                     "--max-time", "30",  "--cacert",
                                     h.CaFile(),   "-H",  "Cookie: usertype=1; usercookie=" + cookie};
    std::string input;
    if (!body.empty()) {
        argv.insert(argv.end(), {"--data-binary", "@-"});
        input = body;
    }
    argv.push_back("https://127.0.0.1:" + std::to_string(h.Port()) + "/manager?action=" + query + "&time=1");
    return RunProgram(argv, input, 60s);
}

std::string Body(const std::string& reply) { return testhost::ReplyBody(reply); }

// The cookie of a "Response=Success\r\nRight=..\r\nCookie=..\r\n\r\n" body.
std::string CookieOf(const std::string& body) {
    const size_t at = body.find("Cookie=");
    if (at == std::string::npos) return {};
    return body.substr(at + 7, body.find("\r\n", at) - at - 7);
}

std::vector<DataCall> CallsWithCode(int code) {
    std::vector<DataCall> out;
    for (const DataCall& c : OlderHost().Calls())
        if (c.code == code) out.push_back(c);
    return out;
}

std::string Login(const std::string& user = "op", const std::string& password = "pw") {
    return Body(Curl("login", "", "user=" + user + "&password=" + password));
}

// ---- login and cookies ------------------------------------------------------------------
TEST(OlderInterface, LoginHandsOutACookieThatTheLibraryChecks) {
    Host& h = OlderHost();
    h.ClearCalls();
    EXPECT_EQ(Body(Curl("getloginduration", "")), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    EXPECT_EQ(Login("op", "wrong"), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    const std::string body = Login();
    ASSERT_EQ(body.rfind("Response=Success\r\nRight=6\r\nCookie=", 0), 0u) << body;
    const std::string cookie = CookieOf(body);
    EXPECT_EQ(cookie.size(), 32u);

    // The host saw both attempts as login records, and never a cookie check.
    auto logins = CallsWithCode(NQEG_OLD_LOGIN);
    ASSERT_EQ(logins.size(), 2u);
    NQEG_LOGIN_RECORD r{};
    std::memcpy(&r, logins[0].data.data(), sizeof r);
    EXPECT_STREQ(r.user, "op");
    EXPECT_STREQ(r.password, "wrong");
    EXPECT_TRUE(CallsWithCode(NQEG_DATA_COOKIE_CHECK).empty());

    // With the cookie the action reaches the host, which knows its commander.
    h.Answer(NQEG_DATA_GET_LOGIN_DURATION, 1, std::string("\x1e\0\0\0", 4));
    EXPECT_EQ(Body(Curl("getloginduration", cookie)), "Response=Success\r\nduration=30\r\n\r\n");
    auto durations = CallsWithCode(NQEG_DATA_GET_LOGIN_DURATION);
    ASSERT_EQ(durations.size(), 1u);
    EXPECT_EQ(durations[0].commander, "op");
    // Outside a request there is no commander.
    NQEG_LOGIN_RECORD none{};
    EXPECT_EQ(NQEGServerGetCurCommender(&none), 0);

    // A later login of the same account ends the earlier cookie.
    const std::string second = CookieOf(Login());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, cookie);
    EXPECT_EQ(Body(Curl("getloginduration", cookie)), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
    EXPECT_EQ(Body(Curl("getloginduration", second)), "Response=Success\r\nduration=30\r\n\r\n");
}

TEST(OlderInterface, LoginKeysComeFromTheBodyOnly) {
    Host& h = OlderHost();
    h.ClearCalls();
    // Credentials in the address are not read (addresses end up in logs).
    EXPECT_EQ(Body(Curl("login&user=op&password=pw", "")), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    // A name over 31 characters or a password over 63 is refused unasked.
    EXPECT_EQ(Login(std::string(32, 'n'), "pw"), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    EXPECT_EQ(Login("op", std::string(64, 'p')), "Response=Error\r\nMessage=Login failed\r\n\r\n");
    EXPECT_TRUE(CallsWithCode(NQEG_OLD_LOGIN).empty());
    // Percent-encoded texts are decoded.
    EXPECT_EQ(Login("%6Fp", "p%77").rfind("Response=Success", 0), 0u);
}

// ---- the older actions ------------------------------------------------------------------------
TEST(OlderInterface, SearchAndDeviceActions) {
    Host& h = OlderHost();
    const std::string cookie = CookieOf(Login());
    ASSERT_FALSE(cookie.empty());
    h.ClearCalls();

    // Whole 220-byte records only; the host's count is clamped to them.
    h.Answer(NQEG_OLD_SEARCH_DEVICES, 2 * 220 + 5, std::string(2 * 220, 'D'));
    EXPECT_EQ(Body(Curl("searchdevice", cookie)), std::string(2 * 220, 'D'));
    auto searches = CallsWithCode(NQEG_OLD_SEARCH_DEVICES);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].outIn, int(kOlderSearchRecords * kOlderSearchRecordSize));

    h.Answer(NQEG_OLD_ADD_DEVICE, 1);
    EXPECT_EQ(Body(Curl("adddevice&type=1283&name=Gate%201&addr=10.0.0.9&user=admin&password=p%26w&rtspport=554"
                        "&webport=80",
                        cookie)),
              "Response=Success\r\n\r\n");
    auto adds = CallsWithCode(NQEG_OLD_ADD_DEVICE);
    ASSERT_EQ(adds.size(), 1u);
    NQEG_DEVICE_ENTRY d{};
    std::memcpy(&d, adds[0].data.data(), sizeof d);
    EXPECT_EQ(d.type, 1283u);
    EXPECT_STREQ(d.name, "Gate 1");
    EXPECT_STREQ(d.address, "10.0.0.9");
    EXPECT_STREQ(d.password, "p&w");
    EXPECT_EQ(d.rtspPort, 554);
    EXPECT_EQ(d.protocol, 1);
    EXPECT_EQ(adds[0].commander, "op");

    // A text longer than its field refuses the request before the host.
    h.ClearCalls();
    EXPECT_EQ(Body(Curl("modifydevice&id=10&name=" + std::string(128, 'n'), cookie)), "Response=Error\r\n\r\n");
    EXPECT_TRUE(CallsWithCode(NQEG_OLD_MODIFY_DEVICE).empty());

    h.Answer(NQEG_OLD_DELETE_DEVICE, 0);
    EXPECT_EQ(Body(Curl("deletedevice&id=20", cookie)), "Response=Error\r\n\r\n");
    auto deletes = CallsWithCode(NQEG_OLD_DELETE_DEVICE);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].value, 20);
}

TEST(OlderInterface, AccountAndPortraitActions) {
    Host& h = OlderHost();
    const std::string cookie = CookieOf(Login());
    ASSERT_FALSE(cookie.empty());
    h.ClearCalls();

    // The list: whole records, as many as the host counted.
    h.Answer(NQEG_DATA_USER_LIST, 2, std::string(2 * sizeof(USER_UNIT), 'U'));
    EXPECT_EQ(Body(Curl("getuserlist", cookie)), std::string(2 * sizeof(USER_UNIT), 'U'));
    ASSERT_EQ(CallsWithCode(NQEG_DATA_USER_LIST).size(), 1u);
    EXPECT_EQ(CallsWithCode(NQEG_DATA_USER_LIST)[0].outIn, int(kOlderUserRecords * sizeof(USER_UNIT)));

    // A change: name and password from the body; a delete needs neither.
    h.Answer(NQEG_DATA_USER_SET, 1);
    EXPECT_EQ(Body(Curl("setuser&oper=1&id=5&right=6", cookie, "user=ann&password=p%26w")), "Response=Success\r\n\r\n");
    h.Answer(NQEG_DATA_USER_SET, 0);
    EXPECT_EQ(Body(Curl("setuser&oper=2&id=5", cookie)), "Response=Error\r\n\r\n");
    auto sets = CallsWithCode(NQEG_DATA_USER_SET);
    ASSERT_EQ(sets.size(), 2u);
    USER_UNIT u{};
    std::memcpy(&u, sets[0].data.data(), sizeof u);
    EXPECT_EQ(sets[0].value, 1);
    EXPECT_EQ(u.ID, 5u);
    EXPECT_EQ(u.Operate, 6);
    EXPECT_STREQ(u.UserName, "ann");
    EXPECT_STREQ(u.Password, "p&w");
    std::memcpy(&u, sets[1].data.data(), sizeof u);
    EXPECT_EQ(sets[1].value, 2);
    EXPECT_STREQ(u.UserName, "");
    // A name over 31 characters never reaches the host.
    h.ClearCalls();
    EXPECT_EQ(Body(Curl("setuser&oper=0", cookie, "user=" + std::string(32, 'n') + "&password=x")),
              "Response=Error\r\n\r\n");
    EXPECT_TRUE(CallsWithCode(NQEG_DATA_USER_SET).empty());

    // A portrait: the file the host names, or nothing.
    const std::string file = h.Home() + "/portrait.jpg";
    std::ofstream(file, std::ios::binary) << std::string("\xff\xd8 picture", 10);
    h.Answer(NQEG_DATA_HEAD_PORTRAIT_FILE, 1, file + std::string(1, '\0'));
    EXPECT_EQ(Body(Curl("downloadheadportrait&personnum=12", cookie)), std::string("\xff\xd8 picture", 10));
    EXPECT_EQ(CallsWithCode(NQEG_DATA_HEAD_PORTRAIT_FILE).back().value, 12);
    h.Answer(NQEG_DATA_HEAD_PORTRAIT_FILE, 0);
    EXPECT_EQ(Body(Curl("downloadheadportrait&personnum=13", cookie)), "");
    std::filesystem::remove(file);

    // An ended login's cookie is refused.
    EXPECT_EQ(NQEGServerEndLogin("op"), 1);
    EXPECT_EQ(NQEGServerEndLogin("op"), 0);
    EXPECT_EQ(Body(Curl("getuserlist", cookie)), "Response=Error\r\nMessage=Authentication Required\r\n\r\n");
}

}  // namespace
