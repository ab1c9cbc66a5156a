// CNQSockwire over TLS against `openssl s_server` with test certificates made
// for the run: peer verification by CA file, by pinned fingerprint, refusal of
// certificates that do not verify, and whole HTTP and XML replies read over TLS.
#include "socket/NQSockwire.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace sockwire_test;

namespace {

class TlsServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(m_certs.Make(m_dir));
    }

    // Starts s_server with the given certificate; its stdin goes to the client.
    // Quiet mode, so that no line of a reply is taken for a console command.
    void StartServer(const std::string& cert, const std::string& key) {
        m_port = FreePort();
        ASSERT_TRUE(m_server.Start({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(m_port),
                                    "-cert", cert, "-key", key},
                                   true));
        ASSERT_TRUE(WaitForPort(m_port, 30000)) << m_server.Output();
    }

    bool Connect(CNQSockwire& s) { return s.Create("127.0.0.1", m_port, 10000, 10000, 20000) && s.Connect(); }

    TempDir m_dir;
    TestCerts m_certs;
    Process m_server;
    unsigned short m_port = 0;
};

TEST_F(TlsServer, CaFileVerifiesAndDataFlowsBothWays) {
    StartServer(m_certs.serverPem, m_certs.serverKey);
    CNQSockwire s(true);
    ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
    ASSERT_EQ(Connect(s), 1);
    const std::string hello = "hello from the client\n";
    ASSERT_EQ(s.SendFull(hello.data(), static_cast<int>(hello.size()), 5000), 1);
    EXPECT_TRUE(m_server.WaitFor("hello from the client", 30000));

    // A reply with a Content-Length body, then one split over many small writes.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nhello world";
    ASSERT_TRUE(m_server.WriteStdin(reply));
    char buf[1024];
    int got = 0;
    ASSERT_EQ(s.RecvFullHttp(buf, sizeof(buf), got), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), reply);

    const std::string body(300, 'b');
    const std::string split = "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n" + body;
    for (size_t i = 0; i < split.size(); i += 7) {
        ASSERT_TRUE(m_server.WriteStdin(split.substr(i, 7)));
        // Pacing, so that the pieces travel as separate TLS records.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(s.RecvFullHttp(buf, sizeof(buf), got), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), split);
}

TEST_F(TlsServer, PinnedFingerprintVerifiesAndXmlReplyIsRead) {
    StartServer(m_certs.serverPem, m_certs.serverKey);
    CNQSockwire s(true);
    ASSERT_EQ(s.SetTlsPinnedSha256(m_certs.serverSha256.c_str()), 1);
    ASSERT_EQ(Connect(s), 1);
    char hex[65];
    ASSERT_EQ(s.GetPeerCertSha256(hex, sizeof(hex)), 1);
    std::string expect;
    for (char c : m_certs.serverSha256)
        if (c != ':') expect += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex, expect);

    const std::string xml =
        "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n<?xml version=\"1.0\"?>\n"
        "<CardList count=\"2\"><Card>1</Card><Card>2</Card></CardList>";
    ASSERT_TRUE(m_server.WriteStdin(xml));
    char buf[1024];
    int got = 0;
    ASSERT_EQ(s.RecvFullXML(buf, sizeof(buf), got), 1);  // the server keeps the connection open
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), xml);
}

TEST_F(TlsServer, CertificatesThatDoNotVerifyAreRefused) {
    StartServer(m_certs.serverPem, m_certs.serverKey);
    {
        CNQSockwire s(true);  // system roots: the test CA is not among them
        EXPECT_EQ(Connect(s), 0);
    }
    {
        CNQSockwire s(true);  // another CA
        ASSERT_EQ(s.SetTlsCAFile(m_certs.otherPem.c_str()), 1);
        EXPECT_EQ(Connect(s), 0);
    }
    {
        CNQSockwire s(true);  // the right CA, the wrong name
        ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
        ASSERT_EQ(s.Create("127.0.0.1", m_port, 10000, 10000, 10000), 1);
        s.SetTlsServerName("door.example");
        EXPECT_EQ(s.Connect(), 0);
    }
    {
        CNQSockwire s(true);  // a pin of another certificate
        ASSERT_EQ(s.SetTlsPinnedSha256(std::string(95, 'A').replace(2, 1, ":").c_str()), 0);
        ASSERT_EQ(
            s.SetTlsPinnedSha256(
                "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF"),
            1);
        EXPECT_EQ(Connect(s), 0);
    }
    {
        CNQSockwire s(true);  // switched off explicitly: accepted
        s.DisableTlsVerify();
        EXPECT_EQ(Connect(s), 1);
    }
}

TEST_F(TlsServer, SelfSignedServerIsRefusedUnlessItsCertificateIsTheCaFile) {
    StartServer(m_certs.otherPem, m_certs.otherKey);
    {
        CNQSockwire s(true);
        ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
        EXPECT_EQ(Connect(s), 0);
    }
    {
        CNQSockwire s(true);
        ASSERT_EQ(s.SetTlsCAFile(m_certs.otherPem.c_str()), 1);
        ASSERT_EQ(s.Create("127.0.0.1", m_port, 10000, 10000, 10000), 1);
        s.SetTlsServerName("localhost");
        EXPECT_EQ(s.Connect(), 1);
    }
}

// The system's roots are read at the first handshake that checks against
// them, not when the context is made nor by a pinned or unchecked handshake
// before it: a root file named after those (OpenSSL's SSL_CERT_FILE) is the
// one a verifying connection uses, and stays in force for later ones.
TEST_F(TlsServer, SystemRootsAreReadAtTheFirstHandshakeThatChecksAgainstThem) {
    StartServer(m_certs.serverPem, m_certs.serverKey);
    CNQSockwire::CloseSSL();
    ASSERT_EQ(CNQSockwire::InitSSL(), 1);
    const char* before = std::getenv("SSL_CERT_FILE");
    const std::string saved = before ? before : "";
    // Roots that would refuse the server, were they read now.
    setenv("SSL_CERT_FILE", m_certs.otherPem.c_str(), 1);
    {
        CNQSockwire s(true);
        ASSERT_EQ(s.SetTlsPinnedSha256(m_certs.serverSha256.c_str()), 1);
        EXPECT_EQ(Connect(s), 1);
    }
    {
        CNQSockwire s(true);
        s.DisableTlsVerify();
        EXPECT_EQ(Connect(s), 1);
    }
    setenv("SSL_CERT_FILE", m_certs.caPem.c_str(), 1);
    {
        CNQSockwire s(true);
        EXPECT_EQ(Connect(s), 1);
    }
    unsetenv("SSL_CERT_FILE");
    {
        CNQSockwire s(true);
        EXPECT_EQ(Connect(s), 1);
    }
    {
        CNQSockwire s(true);  // still checked: the name
        ASSERT_EQ(s.Create("127.0.0.1", m_port, 10000, 10000, 10000), 1);
        s.SetTlsServerName("door.example");
        EXPECT_EQ(s.Connect(), 0);
    }
    if (before) setenv("SSL_CERT_FILE", saved.c_str(), 1);
    // The next test gets a context with the real system roots again.
    CNQSockwire::CloseSSL();
    EXPECT_EQ(CNQSockwire::InitSSL(), 1);
}

}  // namespace
