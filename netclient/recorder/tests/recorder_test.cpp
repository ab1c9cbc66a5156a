// The recorder and file-server calls against a small fake recorder: its
// login, lists, presets, channels, firmware upload and upgrade, record
// queries, and the file server's two queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/recorder/RecorderUpgrade.h"

using namespace nctest;

namespace {

// The body given here holds the "Response=" lines. For a list it has a blank line of its own
// before the JSON text. Content-Length is computed from it, so the client can tell where the reply
// ends on a connection that stays open.
std::string Reply(const std::string& body, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A recorder's management interface: keep-alive connections, one request at
// a time. The handler gets the request (head and body) and answers with a
// whole reply, or with nothing to close the connection.
class FakeRecorder {
public:
    using Handler = std::function<std::string(const std::string& request)>;
    explicit FakeRecorder(Handler h) : handler_(std::move(h)), peer_([this](int fd) { Serve(fd); }) {}
    int Port() const { return peer_.Port(); }
    int Connections() const { return peer_.Accepted(); }
    // A copy made under the lock, because Serve may add requests while a test looks at them.
    std::vector<std::string> Requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }
    // The request lines, in order.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& r : Requests()) out.push_back(r.substr(0, r.find("\r\n")));
        return out;
    }

private:
    // Serves one connection until the client stops sending, a wait runs out or the handler returns
    // nothing. pending may hold more than one request's bytes; what lies behind the current one
    // stays for the next round.
    void Serve(int fd) {
        std::string pending;
        for (;;) {
            while (pending.find("\r\n\r\n") == std::string::npos) {
                const std::string more = TcpPeer::ReadUntil(fd, "\r\n\r\n", 3000);
                if (more.empty()) return;
                pending += more;
            }
            size_t end = pending.find("\r\n\r\n") + 4;
            const size_t cl = pending.find("Content-Length: ");
            // Only a Content-Length inside the head counts, hence the comparison with end; find's
            // "not found" value is larger than any end and gives length 0. The 16 is the length of
            // "Content-Length: ".
            size_t length = cl < end ? std::stoul(pending.substr(cl + 16)) : 0;
            while (pending.size() < end + length) {
                pollfd p{fd, POLLIN, 0};
                char buf[65536];
                if (poll(&p, 1, 3000) <= 0) return;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                pending.append(buf, size_t(n));
            }
            const std::string request = pending.substr(0, end + length);
            pending.erase(0, end + length);
            {
                std::lock_guard lk(mu_);
                // Stored before the answer is sent, so a test that has its reply also finds the
                // request here. The lock is released before the handler runs.
                requests_.push_back(request);
            }
            const std::string answer = handler_(request);
            if (answer.empty()) return;
            TcpPeer::Send(fd, answer);
        }
    }
    Handler handler_;
    std::mutex mu_;
    std::vector<std::string> requests_;
    // Declared last on purpose: handler_, mu_ and requests_ are then built before it, since it
    // calls Serve which uses them, and are destroyed after it.
    TcpPeer peer_;
};

bool Has(const std::string& request, const std::string& text) { return request.find(text) != std::string::npos; }

// The challenge login of a recorder whose user "admin" has password "pw";
// loginReply replaces the answer to a correct login.
std::string Login(const std::string& request, const std::string& loginReply = {}) {
    // Step one of the login; the client must mix this challenge into its password hash.
    if (Has(request, "action=getchallenge")) return Reply("Response=Success\r\nChallenge=c0ffee\r\n");
    // Any other request gets no answer, which closes the connection. Handlers can therefore end
    // with a call to Login for whatever they do not handle themselves.
    if (!Has(request, "action=login")) return {};
    // The expected hash is the MD5 of user, challenge and password run together, "adminc0ffeepw".
    // The '&' makes sure the value ends there.
    if (!Has(request, "passwd=" + netclient::MD5Hex("adminc0ffeepw") + "&"))
        return Reply("Response=Error\r\nMessage=Authentication failed\r\n");
    // The cookie has ten characters on purpose: the client keeps the first eight, "ab12cd34".
    return Reply(loginReply.empty() ? "Response=Success\r\nusercookie=ab12cd34ef\r\n" : loginReply);
}

// ---- login and presets ---------------------------------------------------------------------------

TEST(Recorder, PresetListAfterALoginAndWithTheCookieOfAnEarlierOne) {
    FakeRecorder rec([](const std::string& r) {
        if (Has(r, "action=getpreset"))
            return Reply(
                "Response=Success\r\n\r\n{\"Data\":[{\"preset\":\"1\",\"name\":\"Gate\"},"
                "{\"preset\":\"7\",\"name\":\"Yard\"}]}");
        return Login(r);
    });
    auto list = std::make_unique<RecorderPresetList>();
    EXPECT_EQ(NQNET_ClientNVRPtzGetPreset("127.0.0.1", rec.Port(), 3, list.get(), "admin", "pw", 0, 1), 1);
    // Both entries of the reply were stored, while the call itself returns 1 for success and not
    // the number of presets.
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->cookie, "ab12cd34");
    EXPECT_EQ(list->presets[1].preset, 7);
    EXPECT_STREQ(list->presets[1].name, "Yard");
    auto reqs = rec.Requests();
    // Challenge, login and the preset query, in that order.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(Has(reqs[0], "Cookie: UserType=admin; usercookie=5c8e4a71\r\n")) << "the pre-login cookie";
    EXPECT_TRUE(Has(reqs[2], "GET /manager?action=getpreset&chan=3&time=1402025254547 HTTP/1.1\r\n"));
    // The query carries the session cookie from the login reply, no longer the pre-login one.
    EXPECT_TRUE(Has(reqs[2], "usercookie=ab12cd34\r\n"));

    // login 0: the list's cookie, no challenge.
    EXPECT_EQ(NQNET_ClientNVRPtzGetPreset("127.0.0.1", rec.Port(), 3, list.get(), nullptr, nullptr, 0, 0), 1);
    // count was not reset, so the same two presets are appended behind the first two.
    EXPECT_EQ(list->count, 4);
    // One more request than before: the query alone, without a challenge or login.
    EXPECT_EQ(rec.Requests().size(), 4u);
    EXPECT_EQ(NQNET_ClientSetRecorderPreLoginCookie("ABCDEF12"), 0) << "lowercase hex only";
}

TEST(Recorder, RefusedLoginsAndLoginsWithoutACookie) {
    // reply replaces the answer to a correct login; an empty one would stand for the normal
    // success. The first case never gets that far, because its wrong password already fails the
    // hash check in the fake recorder. The last one is refused because "ab1" is shorter than the 8
    // characters a session cookie needs.
    struct Case {
        const char* password;
        std::string reply;
        int result;
    } cases[] = {
        {"wrong", "", -1},
        {"pw", "Response=Error\r\nMessage=User not exist\r\n", -2},
        {"pw", "Response=Error\r\nMessage=User already loged in\r\n", -3},
        {"pw", "Response=Error\r\nMessage=Busy\r\n", -1},
        {"pw", "Response=Success\r\n", -1},  // accepted without a session cookie
        {"pw", "Response=Success\r\nusercookie=ab1\r\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        FakeRecorder rec([&](const std::string& r) { return Login(r, c.reply); });
        RecorderPresetList list{};
        EXPECT_EQ(NQNET_ClientNVRPtzGetPreset("127.0.0.1", rec.Port(), 1, &list, "admin", c.password, 0, 1), c.result);
        // A failed login must leave the list's cookie empty, or a later call with login 0 would
        // send a useless one.
        EXPECT_EQ(list.cookie[0], 0);
    }
    FakeRecorder rec([](const std::string& r) { return Login(r); });
    RecorderPresetList list{};
    // The space would split the request line, so the call fails before the challenge is even asked
    // for.
    EXPECT_EQ(NQNET_ClientNVRPtzGetPreset("127.0.0.1", rec.Port(), 1, &list, "ad min", "pw", 0, 1), -1);
    EXPECT_EQ(rec.Requests().size(), 0u) << "a user name with a space is not sent";
}

TEST(Recorder, SettingsTalkChannelsAndPresetChanges) {
    std::string talkReply;
    // talkReply is captured by reference; the cases below change it between calls, while no
    // request is running.
    FakeRecorder rec([&](const std::string& r) {
        if (Has(r, "action=gettalkchan")) return Reply(talkReply);
        if (Has(r, "action=settalkchan")) return Reply("Status=1\r\n");  // no "Response=": passes
        if (Has(r, "action=setvoicechan")) return Reply("Response=Error\r\n");
        if (Has(r, "type=add&name=Door")) return Reply("Response=Success\r\n");
        if (Has(r, "type=add&name=Hall")) return Reply("Response=Success\r\npreset=5\r\n");
        if (Has(r, "type=edit")) return Reply("Response=Success\r\n");
        // The text says success but the status line says 404. The call must fail, which shows that
        // "Response=" alone is not enough.
        if (Has(r, "gotoremovepreset")) return Reply("Response=Success\r\n", "404 Not Found");
        return std::string();
    });
    const int port = rec.Port();
    EXPECT_EQ(NQNET_ClientSetPVQTalkChannel("127.0.0.1", port, "ab12cd34", 2, 1, 0), 1);
    EXPECT_EQ(NQNET_ClientSetPVQVoiceChannel("127.0.0.1", port, "ab12cd34", 2, 0), 0);
    EXPECT_EQ(NQNET_ClientNVRPtzGotoRemovePreset("127.0.0.1", port, 1, 2, 3, "ab12cd34", 0, 0, 0, 0), 0);
    EXPECT_EQ(rec.Lines()[0], "GET /manager?action=settalkchan&chan=2&val=1&time=1402025254547 HTTP/1.1");

    // Expected results of the talk channel query: the number of remote channels, the local channel
    // and the remote list. "1,2," counts as three items, because the empty text behind the last
    // comma is read as 0. Without "remotechan=" the result is 0, and the local channel is then not
    // compared.
    struct Case {
        const char* reply;
        int result, local;
        std::vector<int> remote;
    } lists[] = {{"locchan=4\r\nremotechan=7\r\n", 1, 4, {7}},
                 {"locchan=4\r\nremotechan=1,2,\r\n", 3, 4, {1, 2, 0}},
                 {"locchan=4\r\n", 0, -1, {}}};
    for (const Case& c : lists) {
        talkReply = c.reply;
        int local = -1, remote[50] = {};
        EXPECT_EQ(NQNET_ClientGetPVQTalkChannels("127.0.0.1", port, "ab12cd34", &local, remote, 0), c.result)
            << c.reply;
        if (c.result > 0) {
            EXPECT_EQ(local, c.local);
        }
        for (size_t i = 0; i < c.remote.size(); ++i) EXPECT_EQ(remote[i], c.remote[i]) << c.reply;
    }

    // With preset at 0 the call sends type=add. "Door" is answered without a "preset=" number, so
    // the call returns 0 and preset stays 0. "Hall" gets number 5, and with that number in preset
    // the third call sends type=edit for the same entry.
    int preset = 0;
    EXPECT_EQ(NQNET_ClientNVRPtzSetPreset("127.0.0.1", port, 1, &preset, "ab12cd34", "Door", 0, 0, 0, 0), 0);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(NQNET_ClientNVRPtzSetPreset("127.0.0.1", port, 1, &preset, "ab12cd34", "Hall", 0, 0, 0, 0), 1);
    EXPECT_EQ(preset, 5);
    EXPECT_EQ(NQNET_ClientNVRPtzSetPreset("127.0.0.1", port, 1, &preset, "ab12cd34", "Hall", 0, 0, 0, 0), 1);
    EXPECT_EQ(rec.Lines().back(),
              "GET /manager?action=setpreset&chan=1&type=edit&preset=5&name=Hall&time=1402025254547 HTTP/1.1");
    // Compared after the refused call to prove that nothing went out.
    const size_t before = rec.Requests().size();
    EXPECT_EQ(NQNET_ClientNVRPtzSetPreset("127.0.0.1", port, 1, &preset, "ab12cd34", "a&b=1", 0, 0, 0, 0), 0);
    EXPECT_EQ(rec.Requests().size(), before) << "a name with '&' is not sent";
}

TEST(Recorder, AReplyThatFillsItsBufferIsAReceiveFailure) {
    // 4,096 bytes with the terminator: a reply of 4,095 fills it.
    for (const auto& [size, result] : std::vector<std::pair<size_t, int>>{{4094, 1}, {4095, 0}, {4096, 0}}) {
        std::string r;
        // Finds the body length that makes the whole reply exactly size bytes. The first guess
        // subtracts the 64 bytes of an empty reply, whose length field is the single digit 0. For
        // 4,094 that gives a body of 4,030 and a reply of 4,097 bytes, because the field now has
        // four digits; the loop shortens the body to 4,027.
        for (size_t body = size - Reply("").size(); (r = Reply(std::string(body, 'x'))).size() > size;) --body;
        ASSERT_EQ(r.size(), size);
        FakeRecorder rec([&](const std::string&) { return r; });
        // The reply has no "Response=" line, which this call accepts, so only the size decides the
        // result.
        EXPECT_EQ(NQNET_ClientSetPVQTalkChannel("127.0.0.1", rec.Port(), "ab12cd34", 1, 1, 0), result) << size;
    }
}

TEST(Recorder, PanTiltZoomCommandsAreSortedIntoKinds) {
    FakeRecorder rec([](const std::string&) { return Reply("Response=Success\r\n"); });
    netclient::StreamSession s;
    std::strcpy(s.host, "127.0.0.1");
    s.param.recorderPort = uint32_t(rec.Port());
    // Channel 31 is expected as chan=3 in each of the request lines below.
    s.param.channel = 31;
    EXPECT_EQ(NQNET_ClientNVRPTZCtrl(nullptr, 1, 0, "ab12cd34", 0), 0);
    // One command for each kind, in the order of want: 200 goes out as kind 2 with arg1=2, 12 as
    // kind 3, 3 as kind 0 and 16 as kind 1. The 9 is passed through as arg2.
    for (int cmd : {200, 12, 3, 16}) EXPECT_EQ(NQNET_ClientNVRPTZCtrl(&s, cmd, 9, "ab12cd34", 0), 1);
    const auto lines = rec.Lines();
    // Four requests for four commands; the call without a session sent none.
    ASSERT_EQ(lines.size(), 4u);
    const char* want[] = {"chan=3&cmd=2&arg1=2&arg2=9", "chan=3&cmd=3&arg1=12&arg2=9", "chan=3&cmd=0&arg1=3&arg2=9",
                          "chan=3&cmd=1&arg1=16&arg2=9"};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Has(lines[size_t(i)], want[i])) << lines[size_t(i)];
}

// ---- channel list ---------------------------------------------------------------------------------

TEST(Recorder, ChannelListLogsInWhenAskedAndSkipsBadAddresses) {
    int queries = 0;
    std::string portReply = "Response=Success\r\n\r\nrtsp=8554";
    FakeRecorder rec([&](const std::string& r) {
        if (Has(r, "action=ipcbaseqry")) {
            // Only the very first query is refused. It makes the client log in and ask again,
            // although the caller passed login 0.
            if (++queries == 1) return Reply("Response=Error\r\nMessage=Authentication Required\r\n");
            return Reply(
                "Response=Success\r\n\r\n{\"Data\":[{\"chan\":\"1\",\"addr\":\"10.0.0.5\"},"
                "{\"chan\":\"2\",\"addr\":\"camera.local\"},{\"chan\":\"3\",\"addr\":\"10.0.0.7\"}]}");
        }
        if (Has(r, "action=getrtspport")) return Reply(portReply);
        return Login(r);
    });
    auto list = std::make_unique<RecorderChannelList>();
    // Two of the three entries count: channel 2 has a host name instead of a dotted address and is
    // skipped, so channel 3 moves up to index 1.
    EXPECT_EQ(NQNET_ClientNVRGetChannels("127.0.0.1", rec.Port(), "admin", "pw", list.get(), 0, 0), 2);
    EXPECT_STREQ(list->channels[0].addr, "10.0.0.5");
    EXPECT_EQ(list->channels[1].chan, 3);
    EXPECT_STREQ(list->channels[1].addr, "10.0.0.7");
    EXPECT_EQ(list->rtspPort, 8554);
    EXPECT_STREQ(list->cookie, "ab12cd34") << "logged in although login was 0";

    // A port reply without "rtsp=" makes the call fall back to 554, the standard RTSP port. count
    // is reset so that the result is again 2.
    portReply = "Response=Success\r\n\r\n";
    list->count = 0;
    EXPECT_EQ(NQNET_ClientNVRGetChannels("127.0.0.1", rec.Port(), "admin", "pw", list.get(), 0, 0), 2);
    EXPECT_EQ(list->rtspPort, 554);

    // A recorder without cameras answers with an error, yet the call returns 0, an empty list, and
    // not a negative code.
    FakeRecorder empty([](const std::string& r) {
        return Has(r, "ipcbaseqry") ? Reply("Response=Error\r\nMessage=No IPC Found\r\n") : Login(r);
    });
    EXPECT_EQ(NQNET_ClientNVRGetChannels("127.0.0.1", empty.Port(), "admin", "pw", list.get(), 0, 1), 0);
    // Logging in works here, but the query is refused each time. The call must end with -1 and not
    // go on logging in.
    FakeRecorder nagging([](const std::string& r) {
        return Has(r, "ipcbaseqry") ? Reply("Response=Error\r\nMessage=Authentication Required\r\n") : Login(r);
    });
    EXPECT_EQ(NQNET_ClientNVRGetChannels("127.0.0.1", nagging.Port(), "admin", "pw", list.get(), 0, 0), -1)
        << "a recorder that keeps asking is given up";
    // The ending .invalid is reserved and never resolves, so this tests the failed name lookup
    // without depending on a real host.
    EXPECT_EQ(NQNET_ClientNVRGetChannels("no-such-host.invalid", 80, "admin", "pw", list.get(), 0, 0), -11);
}

// ---- firmware upload and upgrade --------------------------------------------------------------------

std::vector<std::pair<int, int>> g_progress;
// The calls run this callback on the thread that called them, so g_progress needs no lock. The
// check on user shows that the caller's pointer comes back unchanged.
void OnProgress(int kind, int percent, void* user) {
    EXPECT_EQ(user, reinterpret_cast<void*>(0x77));
    g_progress.emplace_back(kind, percent);
}

TEST(Recorder, FirmwareUploadSendsTheFileAsAFormPartAndReportsProgress) {
    TempDir dir;
    // On a POSIX file system backslashes are ordinary characters, so this is one file in the
    // temporary directory whose name looks like a Windows path. The upload must cut it down to
    // "image.bin".
    const std::string path = (dir.path / "C:\\fw\\image.bin").string();
    std::string image(40000, '\0');
    // 7 is odd, so each run of 256 bytes holds every byte value once, including zeros and line
    // breaks. An upload that treated the file as text would be noticed.
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 7);
    ASSERT_TRUE(WriteBytes(path, image.data(), image.size()));
    // Status 2 lets the upload go on; the handler reads this variable at each request, so the
    // later calls see the changed values.
    std::string status = "status=2\r\n";
    FakeRecorder rec([&](const std::string& r) {
        if (Has(r, "action=upgradestatus")) return Reply("Response=Success\r\n" + status);
        if (Has(r, "POST /upload")) return Reply("Response=Success\r\nMessage=Upload Done\r\n");
        return Login(r);
    });
    g_progress.clear();
    char cookie[9] = {};
    EXPECT_EQ(NQNET_ClientNVRUploadFile("127.0.0.1", rec.Port(), "admin", "pw", path.c_str(), cookie, &OnProgress,
                                        reinterpret_cast<void*>(0x77), 0),
              0);
    EXPECT_STREQ(cookie, "ab12cd34");
    // 40,000 bytes go out in chunks of 4,096. After five chunks 20,480 bytes are sent, 51.2
    // percent, reported as 51. The ninth gives 92, and the last step to 100 is only 8 points,
    // below the 10 needed for a report.
    const std::vector<std::pair<int, int>> want = {{1, 10}, {1, 20}, {1, 30}, {1, 40}, {1, 51},
                                                   {1, 61}, {1, 71}, {1, 81}, {1, 92}};
    EXPECT_EQ(g_progress, want);
    // The upload is the last request on the connection, after challenge, login and status query.
    const std::string upload = rec.Requests().back();
    const std::string boundary = "---------------------------7df390201d14da";
    EXPECT_TRUE(Has(upload, "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Length: "));
    // The whole part is compared in one piece, so a changed byte in the file or a missing line
    // break before the closing boundary fails the test.
    EXPECT_TRUE(Has(upload, "name=\"file\"; filename=\"image.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                image + "\r\n--" + boundary + "--\r\n"));

    status = "status=1\r\n";
    EXPECT_EQ(NQNET_ClientNVRUploadFile("127.0.0.1", rec.Port(), "admin", "pw", path.c_str(), nullptr, &OnProgress,
                                        reinterpret_cast<void*>(0x77), 0),
              1)
        << "a recorder busy upgrading takes nothing";
    // No status line at all counts as status 0, so the call goes on to the file and finds it
    // empty.
    status.clear();
    const std::string empty = (dir.path / "empty.bin").string();
    ASSERT_TRUE(WriteBytes(empty, "", 0));
    EXPECT_EQ(NQNET_ClientNVRUploadFile("127.0.0.1", rec.Port(), "admin", "pw", empty.c_str(), nullptr, &OnProgress,
                                        reinterpret_cast<void*>(0x77), 0),
              -6);
    // The login comes before the status query and the file, so its refusal decides the result.
    EXPECT_EQ(NQNET_ClientNVRUploadFile("127.0.0.1", rec.Port(), "admin", "wrong", path.c_str(), nullptr, &OnProgress,
                                        reinterpret_cast<void*>(0x77), 0),
              -1);
}

TEST(Recorder, UpgradeReportsEachStageOnceAndAsksForTheReboot) {
    netclient::recorder::UpgradeWaits fast;
    // Waits of 1 ms instead of seconds; 40 polls are more than the longest case needs.
    fast.pollMs = fast.beforeRebootMs = fast.afterRebootMs = 1;
    fast.polls = 40;
    netclient::recorder::SetUpgradeWaits(fast);
    // In the first case the second "start:" and the "x" report nothing, and "1:decend" comes after
    // "2:decend" and is dropped, so 60 is missing. The third case closes ten connections, the most
    // the call survives, and then finishes with 100 as its only report. The fourth closes eleven
    // and fails.
    struct Case {
        std::vector<std::string> results;  // "" closes the connection without a reply
        int result;
        std::vector<int> reported;
        bool reboot;
    } cases[] = {
        {{"start:", "start:", "x", "0:decend", "2:decend", "1:decend", "end:0"}, 0, {20, 40, 80, 100}, true},
        {{"start:", "end:3"}, -5, {20}, false},
        {{"", "", "", "", "", "", "", "", "", "", "end:0"}, 0, {100}, true},
        {std::vector<std::string>(11, ""), -5, {}, false},
    };
    for (const Case& c : cases) {
        // Counts across connections, so after a reconnect the recorder goes on with the next
        // result instead of starting over.
        size_t poll = 0;
        // Atomic because the fake recorder's handler sets it while the test may be reading it.
        std::atomic<bool> reboot{false};
        FakeRecorder rec([&](const std::string& r) {
            if (Has(r, "upgradelocalnow")) return Reply("Response=Success\r\n");
            if (Has(r, "upgradereboot")) {
                reboot = true;
                return std::string();
            }
            // Once the results are used up, further polls are met with a closed connection.
            if (!Has(r, "upgraderesult") || poll >= c.results.size()) return std::string();
            const std::string result = c.results[poll++];
            return result.empty() ? std::string() : Reply("Response=Success\r\nresult=" + result + "\r\n");
        });
        g_progress.clear();
        EXPECT_EQ(NQNET_ClientNVRManualUpdate("127.0.0.1", rec.Port(), "ab12cd34", &OnProgress,
                                              reinterpret_cast<void*>(0x77), 0),
                  c.result);
        std::vector<int> reported;
        for (auto [kind, percent] : g_progress) {
            EXPECT_EQ(kind, 2);
            reported.push_back(percent);
        }
        EXPECT_EQ(reported, c.reported);
        // The call returns without waiting for an answer to the reboot request, so the recorder
        // may handle it a little later. This waits up to 2 seconds, and only in the cases that
        // expect a reboot.
        for (int i = 0; c.reboot && i < 200 && !reboot; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(reboot, c.reboot);
        const auto lines = rec.Lines();
        if (lines.size() > 2) {
            EXPECT_NE(lines[1].find("init=1"), std::string::npos);
        }
    }
    // The waits belong to the whole process; the defaults are put back for the tests that follow.
    netclient::recorder::SetUpgradeWaits({});
}

// ---- record queries -----------------------------------------------------------------------------------

TEST(Recorder, RecordQueryKeysAndRecordsWithSeveralTypes) {
    // Three entries: one with two types, one with a single type, and one that stops after its
    // type. The last has no begin and must not be counted, so the expected total is 2 + 1 = 3.
    std::string answer =
        "Response=Success\r\n\r\n{\"Records\":["
        "{\"chan\":\"2\",\"type\":\"1,4\",\"begin\":\"20240101120000\",\"end\":\"20240101121500\","
        "\"lock\":\"0\",\"id\":\"11\"},"
        "{\"chan\":\"5\",\"type\":\"2\",\"begin\":\"20240101130000\",\"end\":\"20240101131500\","
        "\"lock\":\"1\",\"id\":\"12\"},{\"chan\":\"6\",\"type\":\"2\"}]}";
    FakeRecorder rec([&](const std::string& r) {
        if (Has(r, "action=recordquery")) return Reply(answer);
        return Login(r);
    });
    auto list = std::make_unique<RecorderRecordList>();
    // The first query passes a count of 2, so only 5 and 7 may appear in the request and chan3 and
    // chan4 are filled with 0.
    const int chans[] = {5, 7, 9, 10, 11};
    EXPECT_EQ(NQNET_ClientNVRRecordQuery("127.0.0.1", rec.Port(), "admin", "pw", 2, chans, "20240101", "000000",
                                         list.get(), 0, 1),
              3);
    EXPECT_EQ(rec.Lines().back(),
              "GET /manager?action=recordquery&datestr=20240101&starttime=000000&chan1=5&chan2=7&"
              "chan3=0&chan4=0&locktype=alltype&time=1402476336110 HTTP/1.1");
    EXPECT_EQ(list->records[0].type, 1);
    EXPECT_EQ(list->records[1].type, 4) << "the second type is a record of its own";
    EXPECT_STREQ(list->records[1].end, "20240101121500");
    EXPECT_EQ(list->records[2].id, 12);
    EXPECT_EQ(list->records[2].lock, 1);

    // Reset because the scan appends and the result is the list's total. This call has login 0 and
    // relies on the cookie the first query stored in the list.
    list->count = 0;
    EXPECT_EQ(NQNET_ClientNVRRecordQuery("127.0.0.1", rec.Port(), nullptr, nullptr, 5, chans, "20240101", "0",
                                         list.get(), 0, 0),
              3);
    EXPECT_TRUE(Has(rec.Lines().back(), "chan4=10&chan5=11&locktype"));
    // With five channels there is nothing left to fill, so no zero key follows the last channel.
    EXPECT_FALSE(Has(rec.Lines().back(), "=0&locktype"));
    // The space in the date is refused before a request is built.
    EXPECT_EQ(NQNET_ClientNVRRecordQuery("127.0.0.1", rec.Port(), nullptr, nullptr, 0, nullptr, "2024 01", "0",
                                         list.get(), 0, 0),
              -1);
    answer = "Response=Error\r\nMessage=No Record Found\r\n";
    // The result is a plain 0, not the list's count, which is still 3 from the query above.
    EXPECT_EQ(NQNET_ClientNVRRecordQuery("127.0.0.1", rec.Port(), nullptr, nullptr, 0, nullptr, "20240101", "0",
                                         list.get(), 0, 0),
              0);
    // A count of 0 with no channel array is allowed and sends four zero keys.
    EXPECT_TRUE(Has(rec.Lines().back(), "chan1=0&chan2=0&chan3=0&chan4=0&locktype"));
    // A success reply whose list is called "Data" instead of "Records" cannot be read as a record
    // list and gives -7.
    answer = "Response=Success\r\n\r\n{\"Data\":[]}";
    EXPECT_EQ(NQNET_ClientNVRRecordQuery("127.0.0.1", rec.Port(), nullptr, nullptr, 0, nullptr, "20240101", "0",
                                         list.get(), 0, 0),
              -7);
}

TEST(FileServer, QueriesAppendTheBodyToTheCallersString) {
    // Captured by reference, so the same server can switch to refusing later in the test.
    const char* status = "200 OK";
    FakeRecorder fs([&](const std::string&) { return Reply("<list/>", status); });
    // Text that is already in the string must survive, since the calls append to it.
    std::string body = "kept:";
    EXPECT_EQ(NQNET_ClientFileServerGetChannel("127.0.0.1", fs.Port(), &body), 0);
    EXPECT_EQ(body, "kept:<list/>");
    // rfind from position 0 tests only the start of the line, which leaves the time value behind
    // it open.
    EXPECT_EQ(fs.Lines()[0].rfind("GET /manager?action=ipcbaseqry&time=", 0), 0u);
    const int chans[] = {3, 4};
    EXPECT_EQ(NQNET_ClientFileServerRecordQuery("127.0.0.1", fs.Port(), 2, chans, "20240101", "120000", &body), 0);
    EXPECT_EQ(fs.Lines()[1].rfind("GET /manager?action=recordquery&datestr=20240101&starttime=120000&chan1=3&chan2=4&"
                                  "chan3=0&chan4=0&locktype=alltype&time=",
                                  0),
              0u);
    status = "404 Not Found";
    // The result is -1 for the 404, yet its body is appended like the others. That makes three
    // lists: the channel query, the record query and this one.
    EXPECT_EQ(NQNET_ClientFileServerGetChannel("127.0.0.1", fs.Port(), &body), -1);
    EXPECT_EQ(body, "kept:<list/><list/><list/>") << "the body of a refusal is kept too";
    // A '#' in the date is refused; here that gives -5, where the recorder's own record query
    // gives -1.
    EXPECT_EQ(NQNET_ClientFileServerRecordQuery("127.0.0.1", fs.Port(), 0, nullptr, "2024#01", "0", &body), -5);
    EXPECT_EQ(NQNET_ClientFileServerGetChannel("127.0.0.1", FreePort(), &body), -5) << "nobody listens";
}

}  // namespace
