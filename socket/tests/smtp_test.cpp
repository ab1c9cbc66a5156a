// SmtpSocket against aiosmtpd peers started by the test: a mail with a non-ASCII
// subject, a copy recipient and two attachments arrives intact (parsed with
// Python's email package); STARTTLS and implicit TLS; refused logins,
// recipients and plain-text credentials give their error codes.
#include "socket/SmtpSocket.h"

#include "LoopbackPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <chrono>
#include <random>
#include <thread>

using namespace sockwire_test;

namespace {

// Googletest builds a new fixture object for each test, so no directory, certificate, server
// process or port is shared between tests. The server is not started in SetUp, because each test
// needs its own TLS and login mode.
class SmtpPeer : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on the TLS
    // context, the certificates and the output directory being there.
    void SetUp() override {
        ASSERT_EQ(CNQSockwire::InitSSL(), 1);
        ASSERT_TRUE(m_certs.Make(m_dir));
        m_out = m_dir.file("out");
        std::filesystem::create_directories(m_out);
    }

    // The script chooses its own port and reports it, so the test learns the port from the
    // server's output and cannot send before that line has come.
    void StartScript(const std::string& tls, const std::string& auth) {
        ASSERT_TRUE(m_server.Start({Python(), TestSourceDir() + "/smtp_server.py", "--tls", tls, "--cert",
                                    m_certs.serverPem, "--key", m_certs.serverKey, "--auth", auth, "--out", m_out}));
        std::string line;
        ASSERT_TRUE(m_server.WaitFor("PORT ", 30000, &line)) << m_server.Output();
        // "PORT " is five characters long, so for "PORT 2525" the text from position 5 is "2525"
        // and m_port becomes 2525.
        m_port = std::stoi(line.substr(5));
    }

    // Sends one mail with the fixed test texts.
    bool Send(SmtpSocket& s, bool tls, const std::string& user, const std::string& password,
              const std::string& to = "ann@example.com") {
        std::string server = "127.0.0.1", toName = "Ann", toAddress = to, fromName = "Door Server",
                    fromAddress = "server@example.com", u = user, p = password, subject = "Test", body = "Hello";
        return s.send(server, m_port, tls, toName, toAddress, fromName, fromAddress, u, p, subject, body);
    }

    // Members are destroyed in reverse order, so m_server goes before the directory that holds its
    // certificates and its output.
    TempDir m_dir;
    TestCerts m_certs;
    Process m_server;
    std::string m_out;
    int m_port = 0;
};

TEST_F(SmtpPeer, MailWithAttachmentsArrivesIntactAtAiosmtpd) {
    // This server gets its port on the command line and prints no PORT line, so the port is picked
    // first and readiness is judged by the port itself.
    m_port = FreePort();
    const std::string maildir = m_dir.file("maildir");
    ASSERT_TRUE(m_server.Start({Python(), "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(m_port), "-c",
                                "aiosmtpd.handlers.Mailbox", maildir}));
    ASSERT_TRUE(WaitForPort(static_cast<unsigned short>(m_port), 30000)) << m_server.Output();

    // The fixed seed gives the same 102400 bytes in each run, so a failure can be repeated. The
    // end-of-data line is put in after the random fill, which would otherwise overwrite it; it
    // replaces five bytes by five, so the size stays the same.
    std::string binary(100 * 1024, '\0');
    std::mt19937 rng(7);
    for (auto& c : binary) c = static_cast<char>(rng());
    binary.replace(1000, 5, "\r\n.\r\n");  // an end-of-data line inside the data
    // The third line starts with a dot, a character that SMTP treats specially at the start of a
    // line; the file must come back with exactly one.
    const std::string csv = "id,name\r\n1,Ann\r\n.2,dot\r\n";
    ASSERT_TRUE(WriteFile(m_dir.file("data.bin"), binary));
    ASSERT_TRUE(WriteFile(m_dir.file("report.csv"), csv));

    SmtpSocket s(false);
    EXPECT_TRUE(s.addAttachment(m_dir.file("report.csv").c_str()));
    // Adding the same path again is refused, and so is the same copy address below. Neither
    // refusal spoils the object: the mail still goes out with both files and both recipients.
    EXPECT_FALSE(s.addAttachment(m_dir.file("report.csv").c_str()));
    EXPECT_TRUE(s.addAttachment(m_dir.file("data.bin").c_str()));
    EXPECT_TRUE(s.addCcMail("copy@example.com"));
    EXPECT_FALSE(s.addCcMail("copy@example.com"));
    // The quotes in toName need escaping in the header, and the other name and the subject need
    // encoding, with UTF-8 characters of two and three bytes. User and password stay empty, as
    // this server is started without a login. When editing, note that a hex escape swallows any
    // hex digit that follows it: "\xbcr" ends before the r, but an e there would be taken in.
    std::string server = "127.0.0.1", toName = "Ann \"the\" Admin", toAddress = "ann@example.com",
                fromName = "Z\xc3\xbcrich Door", fromAddress = "server@example.com", user, password,
                subject =
                    "Bericht f\xc3\xbcr M\xc3\xa4rz \xe2\x80\x93 \xe8\x80\x83\xe5\x8b\xa4\xe6\x8a\xa5\xe5\x91\x8a",
                body = "First line\n.starts with a dot\nUmlaut \xc3\xa4\n";
    ASSERT_TRUE(s.send(server, m_port, false, toName, toAddress, fromName, fromAddress, user, password, subject, body))
        << s.getErrorCode();
    EXPECT_EQ(s.getErrorCode(), 0u);

    // The mailbox names the message file itself, so the tree is searched for it. Only one mail is
    // sent, so the regular file found is taken to be that mail.
    std::string stored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(maildir))
        if (e.is_regular_file()) stored = e.path().string();
    ASSERT_FALSE(stored.empty());
    const std::string raw = ReadFile(stored);
    // aiosmtpd writes this line from the envelope, so it shows that both addresses were given as
    // recipients. The to= and cc= checks below look at the message's own headers instead.
    EXPECT_NE(raw.find("X-RcptTo: ann@example.com, copy@example.com"), std::string::npos) << raw.substr(0, 400);

    const std::string parsed = m_dir.file("parsed");
    std::filesystem::create_directories(parsed);
    std::string out;
    // The script prints its findings as key=value lines, which are checked one by one, and writes
    // the body and the attachments into the parsed directory.
    ASSERT_EQ(sockwire_test::Run({Python(), TestSourceDir() + "/parse_mail.py", stored, parsed}, &out), 0) << out;
    EXPECT_NE(out.find("subject=" + subject + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("from=Z\xc3\xbcrich Door <server@example.com>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("to=\"Ann \\\"the\\\" Admin\" <ann@example.com>\n"), std::string::npos) << out;
    // addCcMail was given an address only, and the address serves as the display name too.
    EXPECT_NE(out.find("cc=\"copy@example.com\" <copy@example.com>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("date-ok=True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("charset=utf-8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("defects=0\n"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(parsed + "/report.csv"), csv);
    EXPECT_EQ(ReadFile(parsed + "/data.bin"), binary);
    // The mailbox stores lines with LF ends.
    std::string text = ReadFile(parsed + "/body.txt");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // One line end more is expected than the body had when it was sent: it ended in one "\n" and
    // is read back with two.
    EXPECT_EQ(text, "First line\n.starts with a dot\nUmlaut \xc3\xa4\n\n");
}

TEST_F(SmtpPeer, StartTlsUpgradesBeforeCredentials) {
    StartScript("starttls", "alice:s3cret");
    SmtpSocket s(true);
    ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
    // This test and the next both pass tls as true; this call is what makes the connection start
    // in plain text and upgrade.
    s.forceStartTls(true);
    ASSERT_TRUE(Send(s, true, "alice", "s3cret")) << s.getErrorCode();
    EXPECT_TRUE(m_server.WaitFor("AUTH-SEEN alice", 10000));
    EXPECT_NE(ReadFile(m_out + "/1.eml").find("Subject: Test"), std::string::npos);
}

TEST_F(SmtpPeer, ImplicitTlsAndItsCertificateCheck) {
    StartScript("smtps", "alice:s3cret");
    {
        SmtpSocket s(true);
        ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
        ASSERT_TRUE(Send(s, true, "alice", "s3cret")) << s.getErrorCode();
    }
    {
        SmtpSocket s(true);  // system roots do not hold the test CA: no credentials go out
        EXPECT_FALSE(Send(s, true, "alice", "s3cret"));
        // The connection fails before any mail dialogue, so there is no code to report and only
        // the return value of send tells of the failure.
        EXPECT_EQ(s.getErrorCode(), 0u);
    }
    EXPECT_NE(ReadFile(m_out + "/1.eml").find("Hello"), std::string::npos);
    // The script numbers the mails it stores. The first send made 1.eml, so a second accepted mail
    // would show up as 2.eml.
    EXPECT_FALSE(std::filesystem::exists(m_out + "/2.eml"));
}

TEST_F(SmtpPeer, RefusalsGiveTheirErrorCodes) {
    StartScript("smtps", "reject");
    SmtpSocket s(true);
    ASSERT_EQ(s.SetTlsCAFile(m_certs.caPem.c_str()), 1);
    EXPECT_FALSE(Send(s, true, "alice", "wrong"));
    // 535 is the server's own SMTP reply code for a failed login, handed through unchanged.
    EXPECT_EQ(s.getErrorCode(), 535u);
    // The code belongs to the last send only; the recipient refusal is its own.
    EXPECT_FALSE(Send(s, true, "", "", "nobody@example.com"));
    EXPECT_EQ(s.getErrorCode(), 10u);
    // This object has no CA file, so a handshake with the test server would fail with code 0, as
    // in the test above. Code 10 therefore shows that an address with a line break is refused
    // before the connection is made.
    SmtpSocket bad(true);
    EXPECT_FALSE(Send(bad, true, "", "", "x@y>\r\nDATA"));
    EXPECT_EQ(bad.getErrorCode(), 10u);
}

TEST_F(SmtpPeer, CredentialsNeverTravelInPlainText) {
    StartScript("none", "alice:s3cret");
    {
        SmtpSocket s(true);  // STARTTLS asked for, the server does not offer it
        s.forceStartTls(true);
        EXPECT_FALSE(Send(s, true, "alice", "s3cret"));
        EXPECT_EQ(static_cast<long>(s.getErrorCode()), SmtpSocket::ERR_HELO_SEND);
    }
    {
        SmtpSocket s(false);  // a plain connection without the caller's consent
        EXPECT_FALSE(Send(s, false, "alice", "s3cret"));
        EXPECT_EQ(static_cast<long>(s.getErrorCode()), SmtpSocket::ERR_AUTH);
    }
    // This must stand before the permitted login below, which does print the line. The half second
    // gives a login from either refused send time to show up.
    EXPECT_FALSE(m_server.WaitFor("AUTH-SEEN", 500));
    {
        SmtpSocket s(false);  // allowed explicitly
        s.allowPlainAuth(true);
        EXPECT_TRUE(Send(s, false, "alice", "s3cret")) << s.getErrorCode();
    }
    EXPECT_TRUE(m_server.WaitFor("AUTH-SEEN alice", 10000));
}

// A scripted server that answers in small pieces, with multi-line replies,
// and records the client's command lines.
TEST(SmtpDialogue, CommandsAndWholeReplies) {
    // Declared before the peer, whose script writes to it by reference, so that it outlives the
    // script.
    std::vector<std::string> commands;
    auto peer = std::make_unique<sockwire_test::LoopbackPeer>([&](int fd) {
        auto say = [fd](const std::string& text) {
            // For example, "235 ok\r\n" leaves as "235 o" and "k\r\n", so a client that takes one
            // read for a whole reply would fail.
            for (size_t i = 0; i < text.size(); i += 5) {  // pieces, so replies span reads
                sockwire_test::LoopbackPeer::SendAll(fd, text.substr(i, 5));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Reading byte by byte leaves the following line in the socket for the next call. If the
        // client closes, the text so far is returned, possibly empty.
        auto line = [fd]() {
            std::string l;
            char c;
            while (::recv(fd, &c, 1, 0) == 1) {
                l += c;
                if (l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0) break;
            }
            return l;
        };
        say("220-first greeting line\r\n220 ready\r\n");
        // One reply for each client line, in order: greeting, login start, user, password, sender,
        // two recipients, DATA. The second recipient gets 251, which must count as accepted just
        // like 250.
        const char* replies[] = {"250-hello\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n",
                                 "334 VXNlcm5hbWU6\r\n",
                                 "334 UGFzc3dvcmQ6\r\n",
                                 "235 ok\r\n",
                                 "250 ok\r\n",
                                 "250 ok\r\n",
                                 "251 forwarded\r\n",
                                 "354 go ahead\r\n"};
        for (const char* r : replies) {
            commands.push_back(line());
            say(r);
        }
        std::string data;
        // The size test comes first because size() - 5 would wrap around on shorter data.
        while (data.size() < 5 || data.compare(data.size() - 5, 5, "\r\n.\r\n") != 0) {
            const std::string l = line();
            // A blank line of the mail still holds "\r\n", so an empty string means that the
            // client has gone; without this return the loop would never end.
            if (l.empty()) return;
            data += l;
        }
        say("250 queued\r\n");
        commands.push_back(line());
        say("221 bye\r\n");
    });
    SmtpSocket s(false);
    s.allowPlainAuth(true);
    ASSERT_TRUE(s.addCcMail("cc@example.com"));
    std::string server = "127.0.0.1", toName = "T", to = "to@example.com", fromName = "F", from = "f@example.com",
                user = "user", password = "pass", subject = "S", body = "B";
    const int port = peer->port();
    ASSERT_TRUE(s.send(server, port, false, toName, to, fromName, from, user, password, subject, body))
        << s.getErrorCode();
    peer.reset();  // the script has ended
    // Eight lines from the reply loop plus the QUIT read after the mail; the mail text itself is
    // not recorded. The space after QUIT is part of what the client sends.
    const std::vector<std::string> expect = {"EHLO 127.0.0.1\r\n",
                                             "AUTH LOGIN\r\n",
                                             "dXNlcg==\r\n",
                                             "cGFzcw==\r\n",
                                             "MAIL FROM:<f@example.com>\r\n",
                                             "RCPT TO:<to@example.com>\r\n",
                                             "RCPT TO:<cc@example.com>\r\n",
                                             "DATA\r\n",
                                             "QUIT \r\n"};
    EXPECT_EQ(commands, expect);
}

// A caller must go by the return value of send: code 0 does not mean success, it also stands after
// a connection that was never made.
TEST(SmtpObject, FreshObjectWhoseConnectFailsHasNoErrorCode) {
    SmtpSocket s(false);
    std::string server = "127.0.0.1", n = "n", to = "a@b", from = "c@d", empty;
    EXPECT_FALSE(s.send(server, FreePort(), false, n, to, n, from, empty, empty, n, n));
    EXPECT_EQ(s.getErrorCode(), 0u);
}

}  // namespace
