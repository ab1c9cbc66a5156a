// The listener of the device-link library with the server's command dispatch
// behind it, driven from outside by an operator client written in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "egserver/NQEGServer.h"
#include "platform/base/kernel.h"
#include "platform/base/tests/test_util.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/LoginChallenges.h"
#include "server/db/tables/SessionList.h"
#include "server/protocol/CommandDispatch.h"
#include "socket/NQSockwire.h"
#include "tests/support/TestPaths.h"

namespace {
// The listener runs inside the test process, so a test can reach the server's singletons directly
// while the client comes in over the network. Folder, databases and port are made once and shared
// by the tests of the suite; accounts and persons added by one test stay for the next.
class LoginE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kdx-login-XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("KDX_HOME", home_.c_str(), 1);
        std::filesystem::create_directories(home_ + "/Data");
        // Two different folders on a case-sensitive file system; the certificate and key go into
        // the capitalised one.
        std::filesystem::create_directories(home_ + "/data");
        std::string crt = home_ + "/Data/server.crt", key = home_ + "/Data/server.key";
        // A self-signed certificate for the loopback address. The key is written without a
        // passphrase (-nodes), since nobody is there to type one.
        ASSERT_EQ(system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + key +
                          "' -out '" + crt + "' >/dev/null 2>&1")
                             .c_str()),
                  0);
        ASSERT_TRUE(OpenServerDatabases(CreateSchema));
        ASSERT_TRUE(CreateSchema(SystemDataDb, DbFile::kSystemData));
        ASSERT_TRUE(CreateSchema(ClientLogDb, DbFile::kClientLog));
        ASSERT_TRUE(UpgradeOperatorPasswords());
        // A right of -1 has every bit set; the viewer's 0x20 is a single bit that admits neither
        // the person write (36) nor the account write (35).
        ASSERT_TRUE(AddUser(L"chief", L"s3cret pass", -1));
        ASSERT_TRUE(AddUser(L"viewer", L"look only", 0x20));
        LoadOperatorSessions();
        RegisterPersonCommands();
        RegisterGroupCommands();
        ASSERT_EQ(NQEGLibSetup(), 1);
        // Set before the listener starts, so that the first request already finds the dispatcher.
        NQEGSetCmdCallback(OnCmdCallback);
        port_ = FreePort();
        NQEGServerConfig cfg{};
        std::snprintf(cfg.bindAddress, sizeof cfg.bindAddress, "127.0.0.1");
        cfg.listenPort = port_;
        cfg.notifyWindow = nullptr;
        // Success is 0 here, but 1 for NQEGLibSetup above.
        ASSERT_EQ(NQEGServerRun(&cfg), 0);
    }
    static void TearDownTestSuite() {
        // The listener stops first, so no request can meet a closed database; the files go only
        // after the databases are closed.
        NQEGServerStop();
        NQEGLibClose();
        DbClose(SystemDataDb);
        DbClose(ClientLogDb);
        std::filesystem::remove_all(home_);
        unsetenv("KDX_HOME");
    }

    // Runs the outside client and parses what it printed.
    static std::string client(const std::string& args) {
        // The line goes through a shell, so arguments with spaces or JSON need quote(). That
        // helper escapes nothing: a value must not contain a single quote itself.
        std::string cmd = "/usr/bin/python3 '" + kdx_test::TestDir() + "/operator_client.py' 127.0.0.1 " +
                          std::to_string(port_) + " '" + home_ + "/Data/server.crt' " + args;
        return runCapture(cmd);
    }
    // A missing key gives "", so a comparison fails instead of reading a null pointer. Numbers are
    // compared as text too, such as "-1" for the right.
    static std::string field(const std::string& json, const char* key) {
        ZBJson j(false);
        j.parse(json.c_str());
        const char* v = j.getString(key, "");
        return v ? v : "";
    }
    static std::string quote(const std::string& s) { return "'" + s + "'"; }

    static inline std::string home_;
    static inline int port_ = 0;
};

TEST_F(LoginE2E, TwoStepLoginOpensASessionThatRunsCommands) {
    std::string out = client("login chief " + quote("s3cret pass"));
    ASSERT_EQ(field(out, "res"), "ok") << out;
    std::string cookie = field(out, "cookie");
    EXPECT_EQ(cookie.size(), 20u);
    EXPECT_EQ(field(out, "right"), "-1");
    // a person is added and found again
    out = client("cmd " + cookie + " 36 " + quote(R"({"oper":"add","id":7,"name":"Zhang San","cardNum":"00AB12"})"));
    // The echoed number only shows that command 36 answered; the query after it shows that the
    // person was stored.
    EXPECT_EQ(field(out, "cmd"), "36") << out;
    out = client("cmd " + cookie + " 38 " +
                 quote(R"({"type":0,"filter":"","exact":0,"begin_index":0,"size_limit":100})"));
    EXPECT_NE(out.find("Zhang San"), std::string::npos) << out;
    // accounts are listed without passwords
    out = client("cmd " + cookie + " 34 '{}'");
    EXPECT_NE(out.find("viewer"), std::string::npos) << out;
    EXPECT_EQ(out.find("look only"), std::string::npos);
    // the device groups travel as a JSON text inside "data"
    out = client("cmd " + cookie + " 6 '{}'");
    EXPECT_EQ(field(out, "cmd"), "6") << out;
    ZBJson inner(false);
    EXPECT_TRUE(inner.parse(field(out, "data").c_str())) << out;
}

TEST_F(LoginE2E, RefusalsOfTheLogin) {
    EXPECT_EQ(field(client("login chief wrong"), "res"), "invalid pin");
    EXPECT_EQ(field(client("login nobody whatever"), "res"), "invalid pin") << "like a wrong password";

    // an expired challenge
    std::string first = client("step1 chief");
    ASSERT_EQ(field(first, "res"), "ok") << first;
    // Expire is handed a clock reading 40 seconds ahead, so the challenge just given out counts as
    // too old without the test waiting. The password in step 2 is correct; only the age can cause
    // the refusal.
    LoginChallenges::Instance().Expire(GetTickCount() + 40000);
    std::string args = "step2 chief " + quote("s3cret pass") + " " + field(first, "challenge_code") + " " +
                       field(first, "salt") + " " + field(first, "iterations");
    EXPECT_EQ(field(client(args), "res"), "invalid pin");

    // a replayed challenge: the proof that worked once never works again
    first = client("step1 chief");
    args = "step2 chief " + quote("s3cret pass") + " " + field(first, "challenge_code") + " " + field(first, "salt") +
           " " + field(first, "iterations");
    // Both calls send identical arguments. The first uses up the challenge, so the second is
    // refused although its password is right.
    EXPECT_EQ(field(client(args), "res"), "ok");
    EXPECT_EQ(field(client(args), "res"), "invalid pin");
}

TEST_F(LoginE2E, StaleCookieAndMissingRights) {
    std::string c1 = field(client("login chief " + quote("s3cret pass")), "cookie");
    // A second login of the same account replaces its session: c1 stops working and c2 carries on.
    std::string c2 = field(client("login chief " + quote("s3cret pass")), "cookie");
    ASSERT_FALSE(c1.empty());
    ASSERT_NE(c1, c2);
    std::string out = client("cmd " + c1 + " 34 '{}'");
    EXPECT_NE(out.find("Authentication Required"), std::string::npos) << out;
    EXPECT_EQ(field(client("cmd " + c2 + " 34 '{}'"), "cmd"), "34");
    // no cookie at all
    out = client("cmd '' 34 '{}'");
    EXPECT_NE(out.find("Authentication Required"), std::string::npos) << out;

    std::string viewer = field(client("login viewer " + quote("look only")), "cookie");
    ASSERT_FALSE(viewer.empty());
    out = client("cmd " + viewer + " 36 " + quote(R"({"oper":"add","id":8,"name":"Li Si"})"));
    EXPECT_EQ(field(out, "res"), "no right") << out;
    // The request asks for an account with every right, so admitting it would let a restricted
    // operator raise itself.
    out = client("cmd " + viewer + " 35 " + quote(R"({"oper":"add","user_name":"x","password":"y","right":-1})"));
    EXPECT_EQ(field(out, "res"), "no right") << out;
    // a command outside the table is named as unknown, never answered with success
    out = client("cmd " + viewer + " 14 '{}'");
    EXPECT_EQ(field(out, "res"), "unknown command") << out;
}

// The same login from a client built on the socket layer, pinning the
// listener's certificate as the operator client does after its first login.
std::string socketCommand(int port, const std::string& pin, const std::string& envelope) {
    CNQSockwire sock(true);
    // The pin has to be set before Connect, where the certificate is checked. A failure of any of
    // the three steps gives the same text.
    if (!sock.Create("127.0.0.1", port, 5000, 5000, 20000) || !sock.SetTlsPinnedSha256(pin.c_str()) || !sock.Connect())
        return "connect failed";
    std::string req =
        "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(envelope.size()) +
        "\r\nHost: 127.0.0.1\r\nCookie: UserType=admin; usercookie=\r\n\r\n" + envelope;
    if (!sock.SendFull(req.data(), static_cast<int>(req.size()), 5000)) return "send failed";
    static char buf[65536];
    int got = 0;
    if (!sock.RecvFullHttp(buf, sizeof buf, got)) return "receive failed";
    std::string all(buf, static_cast<size_t>(got));
    size_t body = all.find("\r\n\r\n");
    // Without a blank line after the headers the whole answer is returned, so that a failed
    // assertion can print it.
    return body == std::string::npos ? all : all.substr(body + 4);
}

// The cookie stays empty because this helper serves the login, the one command that needs no
// session.
std::string envelope(int cmd, const std::string& data) {
    ZBJson e(true);
    e.addNumber("cmd", cmd);
    e.addString("cookie", "");
    e.addString("data", data);
    return e.writeBuffer();
}

TEST_F(LoginE2E, SocketLayerClientLogsInWithAPinnedCertificate) {
    ASSERT_EQ(CNQSockwire::InitSSL(), 1);
    std::string fp = runCapture("openssl x509 -noout -fingerprint -sha256 -in '" + home_ + "/Data/server.crt'");
    std::string pin;
    // Keeps the hex digits after "=" and lowers them, dropping colons and the line end: "AB:0C"
    // becomes "ab0c". A SHA-256 fingerprint has 32 bytes, hence the 64 digits expected below,
    // which also catch an error text from openssl.
    for (char c : fp.substr(fp.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) pin.push_back(static_cast<char>(std::tolower(c)));
    ASSERT_EQ(pin.size(), 64u) << fp;

    std::string first = socketCommand(port_, pin, envelope(33, R"({"user":"chief"})"));
    ASSERT_EQ(field(first, "res"), "ok") << first;
    std::vector<uint8_t> salt;
    ASSERT_TRUE(kdx::crypto::Base64Decode(field(first, "salt"), salt));
    kdx::crypto::ScramKeys keys;
    ASSERT_TRUE(kdx::crypto::DeriveScramKeys("s3cret pass", salt.data(), salt.size(),
                                             static_cast<uint32_t>(std::stoul(field(first, "iterations"))), keys));
    // The proof covers the challenge code and the name, so it fits this one challenge of this
    // account; the password itself is never sent.
    auto proof = kdx::crypto::ClientProof(keys, kdx::crypto::LoginAuthMessage(field(first, "challenge_code"), "chief"));
    // Step 2 is the same command with "auth_code" added, sent over a new connection. The challenge
    // code is not sent back; it enters only through the proof.
    std::string second = socketCommand(port_, pin,
                                       envelope(33, std::string(R"({"user":"chief","auth_code":")") +
                                                        kdx::crypto::HexEncode(proof.data(), proof.size()) + "\"}"));
    EXPECT_EQ(field(second, "res"), "ok") << second;
    EXPECT_EQ(field(second, "cookie").size(), 20u);

    // a certificate other than the pinned one is refused before anything is sent
    std::string wrongPin(64, '0');
    // This text comes from the steps ahead of SendFull, which shows that the envelope never left.
    EXPECT_EQ(socketCommand(port_, wrongPin, envelope(33, R"({"user":"chief"})")), "connect failed");
}
}  // namespace
