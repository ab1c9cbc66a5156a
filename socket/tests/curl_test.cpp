// CurlSocket against a local HTTP(S) peer (Python's http.server, started by
// the test): GET, form POST, multipart upload, redirects, time-out, refused
// connection, peer verification, and the fixed form upload.
#include "socket/CurlSocket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sockwire_test;

namespace {

class CurlPeer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_certs.Make(m_dir)); }

    void Start(bool tls) {
        std::vector<std::string> argv = {Python(), TestSourceDir() + "/https_server.py", "--out", m_dir.path()};
        if (tls) argv.insert(argv.end(), {"--cert", m_certs.serverPem, "--key", m_certs.serverKey});
        ASSERT_TRUE(m_server.Start(argv));
        std::string line;
        ASSERT_TRUE(m_server.WaitFor("PORT ", 30000, &line)) << m_server.Output();
        m_base = std::string(tls ? "https" : "http") + "://127.0.0.1:" + line.substr(5);
    }

    // An object set up to trust the test CA, with room for a loaded machine.
    void Init(CurlSocket& c) {
        ASSERT_TRUE(c.easyInit());
        c.easySetopt(CURLOPT_TIMEOUT, 60);
        c.setCAFile(m_certs.caPem.c_str());
    }

    // Members are destroyed in reverse order, so m_server ends the peer process before the folder
    // it was given goes.
    TempDir m_dir;
    TestCerts m_certs;
    Process m_server;
    std::string m_base;
};

TEST_F(CurlPeer, GetVerifiesTheServerAndKeepsRepliesApart) {
    Start(true);
    CurlSocket c(false);
    Init(c);
    ASSERT_TRUE(c.easyPerform((m_base + "/hello").c_str()));
    EXPECT_EQ(c.getLastError(), CURLE_OK);
    EXPECT_EQ(c.getResponseBody(), "hello");
    EXPECT_NE(c.getResponseHeader().find("200"), std::string::npos);
    EXPECT_NE(c.getResponseHeader().find("X-Peer: https_server"), std::string::npos);

    // A second request on the same object holds only its own reply.
    ASSERT_TRUE(c.easyPerform((m_base + "/redirect/0").c_str()));
    EXPECT_EQ(c.getResponseBody(), "landed");
    // The first reply carried X-Peer and this one must not, so a header left over from the earlier
    // request would show up here.
    EXPECT_EQ(c.getResponseHeader().find("X-Peer"), std::string::npos);

    // The body can go to a file instead; the next request writes to the body again.
    const std::string file = m_dir.file("body.txt");
    ASSERT_TRUE(c.easyPerform((m_base + "/hello").c_str(), file.c_str()));
    EXPECT_EQ(ReadFile(file), "hello");
    EXPECT_TRUE(c.getResponseBody().empty());
    ASSERT_TRUE(c.easyPerform((m_base + "/hello").c_str()));
    EXPECT_EQ(c.getResponseBody(), "hello");
}

TEST_F(CurlPeer, PeerVerificationChoices) {
    Start(true);
    const std::string url = m_base + "/hello";
    {
        CurlSocket c(false);  // default: system roots, which do not hold the test CA
        ASSERT_TRUE(c.easyInit());
        c.easySetopt(CURLOPT_TIMEOUT, 60);
        EXPECT_FALSE(c.easyPerform(url.c_str()));
        EXPECT_EQ(c.getLastError(), CURLE_PEER_FAILED_VERIFICATION);
    }
    {
        CurlSocket c(false);
        ASSERT_TRUE(c.easyInit());
        c.easySetopt(CURLOPT_TIMEOUT, 60);
        // No CA is set on this object, so the pin alone has to make the certificate acceptable.
        ASSERT_TRUE(c.setPinnedSha256(m_certs.serverSha256.c_str()));
        EXPECT_TRUE(c.easyPerform(url.c_str()));
        EXPECT_EQ(c.getResponseBody(), "hello");
    }
    {
        CurlSocket c(false);
        ASSERT_TRUE(c.easyInit());
        c.easySetopt(CURLOPT_TIMEOUT, 60);
        // A SHA-256 has 32 bytes, so 64 hex digits are a well-formed pin and the setter takes
        // them. Only the request fails, as the peer's certificate has another fingerprint. Which
        // error it gives is left open.
        ASSERT_TRUE(c.setPinnedSha256(std::string(64, 'a').c_str()));
        EXPECT_FALSE(c.easyPerform(url.c_str()));
        EXPECT_NE(c.getLastError(), CURLE_OK);
    }
    {
        CurlSocket c(false);
        ASSERT_TRUE(c.easyInit());
        c.easySetopt(CURLOPT_TIMEOUT, 60);
        c.disableVerify();
        EXPECT_TRUE(c.easyPerform(url.c_str()));
    }
}

TEST_F(CurlPeer, FormPostAndMultipartUpload) {
    Start(true);
    CurlSocket c(false);
    Init(c);
    char fields[] = "name=door%201&id=42";
    // libcurl does not copy what CURLOPT_POSTFIELDS points to, so fields has to stay alive and
    // unchanged until the transfer is over.
    c.easySetopt(CURLOPT_POSTFIELDS, static_cast<void*>(fields));
    ASSERT_TRUE(c.easyPerform((m_base + "/echo").c_str()));
    EXPECT_EQ(c.getResponseBody(), fields);
    EXPECT_NE(c.getResponseHeader().find("X-Got-Type: application/x-www-form-urlencoded"), std::string::npos);

    CurlSocket m(false);
    Init(m);
    // The length is given because the data starts with a zero byte, at which a C string would end.
    // The line break followed by "--" resembles the start of a multipart delimiter, and the nine
    // bytes must still arrive unchanged.
    const std::string binary("\x00\x01\xff\r\n--x\x00", 9);
    m.formadd("file", "user_data.csv", binary.data(), static_cast<long>(binary.size()), "application/octet-stream");
    m.formadd("note", "note.txt", "second part", 11, "text/plain");
    ASSERT_TRUE(m.easyPerform((m_base + "/echo").c_str()));
    const std::string& body = m.getResponseBody();
    EXPECT_NE(m.getResponseHeader().find("multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(body.find("name=\"file\"; filename=\"user_data.csv\""), std::string::npos);
    EXPECT_NE(body.find(binary), std::string::npos);
    EXPECT_NE(body.find("name=\"note\"; filename=\"note.txt\""), std::string::npos);
    EXPECT_NE(body.find("second part"), std::string::npos);
}

TEST_F(CurlPeer, FailuresGiveTheirResultCodes) {
    Start(true);
    // A timeout of 0 keeps the 60 seconds set by Init. The code serves twice: as the expected last
    // error and, compared with CURLE_OK, as the expected return value of easyPerform.
    struct Case {
        const char* name;
        std::string url;
        long timeout;
        CURLcode code;
    };
    const Case cases[] = {
        {"five redirects are followed", m_base + "/redirect/5", 0, CURLE_OK},
        {"six are too many", m_base + "/redirect/6", 0, CURLE_TOO_MANY_REDIRECTS},
        {"no fall-back from https to http", m_base + "/to-http", 0, CURLE_UNSUPPORTED_PROTOCOL},
        {"time-out", m_base + "/slow", 1, CURLE_OPERATION_TIMEDOUT},
        {"refused", "https://127.0.0.1:" + std::to_string(FreePort()) + "/", 0, CURLE_COULDNT_CONNECT},
    };
    for (const auto& k : cases) {
        CurlSocket c(false);
        Init(c);
        if (k.timeout) c.easySetopt(CURLOPT_TIMEOUT, static_cast<int>(k.timeout));
        EXPECT_EQ(c.easyPerform(k.url.c_str()), k.code == CURLE_OK) << k.name;
        EXPECT_EQ(c.getLastError(), k.code) << k.name;
    }
}

TEST(CurlSocketObject, NothingHappensWithoutAHandle) {
    CurlSocket c(false);
    c.easySetopt(CURLOPT_TIMEOUT, 1);
    // Without a handle the request fails, yet the last error stays CURLE_OK. The return value
    // therefore decides whether a request succeeded, not the error code alone.
    EXPECT_FALSE(c.easyPerform("http://127.0.0.1:1/"));
    EXPECT_EQ(c.getLastError(), CURLE_OK);
    ASSERT_TRUE(c.easyInit());
    EXPECT_FALSE(c.easyPerform("http://127.0.0.1:1/", "/nonexistent-folder/body.txt"));  // the file does not open
    EXPECT_EQ(c.getLastError(), CURLE_OK);

    static int calls = 0;
    static int last = -1;
    // The plus sign turns the lambda into a plain function pointer, which can travel as void*.
    // Such a lambda captures nothing, so the counters are static.
    auto fn = +[](int percent) {
        ++calls;
        last = percent;
    };
    // The total is 0 here, so no percentage exists and the function is not called. Below, 50 of
    // 200 gives 25. The result has to be 0 each time, since libcurl aborts a transfer when its
    // progress callback returns anything else.
    EXPECT_EQ(CurlSocket::ProgressCallback(reinterpret_cast<void*>(fn), 0.0, 10.0, 0, 0), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CurlSocket::ProgressCallback(reinterpret_cast<void*>(fn), 200.0, 50.0, 0, 0), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, 25);
    EXPECT_EQ(CurlSocket::ProgressCallback(nullptr, 200.0, 50.0, 0, 0), 0);
}

TEST_F(CurlPeer, FixedFormUploadReportsItsOutcome) {
    Start(false);
    const std::string csv = "id,name\n1,Ann\n";
    ASSERT_TRUE(WriteFile(m_dir.file("user_data.csv"), csv));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);  // the upload reads the file of the current folder
    // The three results are kept and checked only after the way back. The current folder belongs
    // to the whole process, and an ASSERT that failed in between would leave it changed for the
    // tests that follow.
    const int stored = CurlSocket::upload((m_base + "/store").c_str(), "session=abc", nullptr);
    const int missing = CurlSocket::upload((m_base + "/nowhere").c_str(), "session=abc", nullptr);
    const int refused =
        CurlSocket::upload(("http://127.0.0.1:" + std::to_string(FreePort()) + "/store").c_str(), "", nullptr);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(refused, -1);
    const std::string posted = ReadFile(m_dir.file("posted.bin"));
    EXPECT_NE(posted.find("name=\"sendfile\"; filename=\"user_data.csv\""), std::string::npos);
    EXPECT_NE(posted.find(csv), std::string::npos);
    EXPECT_NE(posted.find("name=\"submit\""), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir.file("cookie.txt")), "session=abc");
}

}  // namespace
