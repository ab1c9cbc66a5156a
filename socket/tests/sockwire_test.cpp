// CNQSockwire over plain TCP against a scripted loopback peer: opening,
// options, sending, and the bounded whole-reply readers.
#include "socket/NQSockwire.h"

#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using sockwire_test::LoopbackPeer;

namespace {

// A connected plain socket to the peer (receive time-out in ms).
bool Open(CNQSockwire& s, unsigned short port, unsigned long recvMs = 10000) {
    // Connect is tried only if Create succeeded, so one false result covers both steps.
    return s.Create("127.0.0.1", port, 10000, 10000, recvMs) && s.Connect();
}

TEST(SockwireOpen, UnresolvableHostOpensNoSocket) {
    CNQSockwire s(false);
    // The top-level domain "invalid" is reserved and never resolves, so the test does not depend
    // on the network it runs in.
    EXPECT_EQ(s.Create("no-such-host.invalid", 80, 3000, 3000, 3000), 0);
    EXPECT_EQ(s.getSocket(), INVALID_SOCKET);
    EXPECT_EQ(s.getAddrInfo(), nullptr);
}

TEST(SockwireOpen, OptionsWithoutSocketAndTlsRules) {
    CNQSockwire plain(false);
    // With no socket yet, setting an option still reports success, while sending a byte fails.
    EXPECT_EQ(plain.SetNoBlock(1), 1);
    EXPECT_EQ(plain.SetNoDelay(1), 1);
    EXPECT_EQ(plain.SendFull("x", 0, 100), 1);  // nothing to send is done at once
    EXPECT_EQ(plain.Send("x", 1), 0);

    ASSERT_EQ(CNQSockwire::InitSSL(), 1);
    SSL_CTX* first = CNQSockwire::m_pSslCtx;
    EXPECT_EQ(CNQSockwire::InitSSL(), 1);
    // A repeated InitSSL succeeds and keeps the shared context, so the pointer must stay the same.
    EXPECT_EQ(CNQSockwire::m_pSslCtx, first);
    CNQSockwire tls(true);
    // Create makes no connection, so it succeeds although nothing needs to listen on this port.
    ASSERT_EQ(tls.Create("127.0.0.1", 9, 1000, 1000, 1000), 1);
    EXPECT_EQ(tls.UnBlockConnect(), 0);
    EXPECT_EQ(tls.GetTlsVerifyMode(), CNQSockwire::TLS_VERIFY_SYSTEM);  // verification is on by default
    // This is a fingerprint of two bytes, where SHA-256 has 32, so it is refused.
    EXPECT_EQ(tls.SetTlsPinnedSha256("12:34"), 0);
}

TEST(SockwireOpen, RefusedAndUnansweredConnectsFail) {
    unsigned short port;
    {
        // The peer lives only in this block: it yields a port number that was just free to use,
        // and its end leaves that port without a listener.
        LoopbackPeer gone([](int) {});
        port = gone.port();
    }
    // Nothing listens on the port any more.
    CNQSockwire refused(false);
    ASSERT_EQ(refused.Create("127.0.0.1", port, 3000, 3000, 3000), 1);
    EXPECT_EQ(refused.Connect(), 0);

    // A listener whose queue is full drops further connection requests.
    const int lst = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one, and getsockname reads it
    // back for the loop below.
    ASSERT_EQ(::bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(lst, 0), 0);
    socklen_t len = sizeof(a);
    getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<std::unique_ptr<CNQSockwire>> fillers;
    bool timedOut = false;
    // Even a queue length of 0 may let some connections through, so clients are added until one
    // fails, at most eight. The earlier ones are kept in the vector so that they stay open, and
    // the short 300 ms limit keeps the last wait brief.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        auto s = std::make_unique<CNQSockwire>(false);
        ASSERT_EQ(s->Create("127.0.0.1", ntohs(a.sin_port), 300, 3000, 3000), 1);
        timedOut = s->Connect() == 0;
        fillers.push_back(std::move(s));
    }
    EXPECT_TRUE(timedOut);
    ::close(lst);
}

// The peer's script counts into received, so the count is read only after the inner block, when
// the peer is gone. Closing the client first is what ends the script's receive loop.
TEST(SockwireSend, PartialAcceptanceFailsSendButNotSendFull) {
    const size_t big = 8 << 20;
    size_t received = 0;
    {
        LoopbackPeer peer([&](int fd) {
            char buf[65536];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof(buf), 0)) > 0) received += static_cast<size_t>(n);
        });
        CNQSockwire s(false);
        ASSERT_TRUE(Open(s, peer.port()));
        // A small send buffer, together with non-blocking mode, makes sure that one call can take
        // only part of the data.
        s.SetSendBuff(4096);
        std::vector<char> data(big, 'z');
        ASSERT_EQ(s.SetNoBlock(1), 1);
        EXPECT_EQ(s.Send(data.data(), static_cast<int>(data.size())), 0);  // one call never takes 8 MB
        ASSERT_EQ(s.SetNoBlock(0), 1);
        EXPECT_EQ(s.SendFull(data.data(), static_cast<int>(data.size()), 10000), 1);
        s.Close();
    }
    // SendFull alone delivers all 8388608 bytes. The failed Send had already handed over a part
    // that is not taken back, so the total must be larger.
    EXPECT_GT(received, big);
}

TEST(SockwireSend, FileIsStreamedWholeOrReportedShort) {
    std::string data(10000, '\0');
    // Byte i is 13 * i modulo 256, so byte 20 is 260 - 256 = 4. Neighbouring bytes differ, so a
    // lost or doubled byte shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::string received;
    {
        LoopbackPeer peer([&](int fd) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof(buf), 0)) > 0) received.append(buf, static_cast<size_t>(n));
        });
        CNQSockwire s(false);
        ASSERT_TRUE(Open(s, peer.port()));
        // The stream was just written to; C requires a repositioning before it is read, and the
        // sending has to start at the first byte.
        std::rewind(f);
        EXPECT_EQ(s.SendFullFile(f, static_cast<int>(data.size()), 5000), 1);  // three chunks, the last one short
        std::rewind(f);
        EXPECT_EQ(s.SendFullFile(f, static_cast<int>(data.size()) + 1, 5000), 0);  // the file ends early
        s.Close();
    }
    std::fclose(f);
    // The second, failing call may have sent file data before it met the end, so more than one
    // copy can arrive. Only the first 10000 bytes are compared.
    ASSERT_GE(received.size(), data.size());
    EXPECT_EQ(received.substr(0, data.size()), data);
}

TEST(SockwireOpen, AdoptedSocketKeepsItsPeerAddress) {
    LoopbackPeer peer([](int fd) { LoopbackPeer::SendAll(fd, "x"); });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(peer.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    CNQSockwire s(false);
    // The invalid handle leaves the object as it was, so it can still adopt the real socket
    // afterwards.
    s.setSocket(INVALID_SOCKET, &a);  // ignored
    EXPECT_EQ(s.getSocket(), INVALID_SOCKET);
    s.setSocket(static_cast<unsigned>(fd), &a);
    // The longest dotted IPv4 address has 15 characters, so 16 bytes hold it with its end mark.
    char ip[16];
    unsigned short port = 0;
    // Success is 0 here, unlike Create and Connect, which return 1.
    EXPECT_EQ(s.GetPeerAddr(ip, port), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(port, peer.port());
    char c;
    EXPECT_EQ(s.RecvFull(&c, 1), 1);
}

TEST(SockwireRecv, RecvFullReportsCloseAndTimeOut) {
    // The script keeps the connection open after its five bytes, so the second read runs into the
    // 200 ms limit and not into a close. RecvFull returns 0 for both, and the error code checked
    // below identifies the time-out.
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::SendAll(fd, "12345");
        LoopbackPeer::WaitClientClose(fd);
    });
    CNQSockwire s(false);
    ASSERT_TRUE(Open(s, peer.port(), 200));
    char buf[16];
    EXPECT_EQ(s.RecvFull(buf, 5), 5);
    EXPECT_EQ(s.RecvFull(buf, 4), 0);  // nothing more within the time-out
    EXPECT_EQ(WSAGetLastErrorFor(s.getSocket()), WSAETIMEDOUT);
    s.Close();

    LoopbackPeer half([](int fd) { LoopbackPeer::SendAll(fd, "abc"); });
    CNQSockwire t(false);
    ASSERT_TRUE(Open(t, half.port()));
    EXPECT_EQ(t.RecvFull(buf, 6), 0);  // the peer closed after half
}

TEST(SockwireRecv, PatternReaderStopsAtPatternAndAtBufferEnd) {
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::SendAll(fd, "line one\nEND\nrest");
        LoopbackPeer::WaitClientClose(fd);
    });
    CNQSockwire s(false);
    ASSERT_TRUE(Open(s, peer.port()));
    char buf[64] = {};
    // "line one\n" is 9 characters and "END\n" is 4, which makes 13. The text after the pattern
    // must not be lost: the next call still finds "rest".
    EXPECT_EQ(s.Recv(buf, sizeof(buf), "END\n"), 13);
    EXPECT_STREQ(buf, "line one\nEND\n");
    char small[4] = {};
    // Four bytes hold three characters and the end mark, which must be set even though the call
    // fails.
    EXPECT_EQ(s.Recv(small, sizeof(small), "\n"), 0);  // "rest" does not fit with its end mark
    EXPECT_EQ(small[3], 0);
}

struct HttpCase {
    const char* name;
    std::string reply;
    int size;
    int result;
    int got;  // -1: header length + body length
    // This may be null for the failing cases, because the body is compared only where result is 1
    // and got is -1.
    const char* body;
};

TEST(SockwireRecv, RecvFullHttpCases) {
    const std::string head5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    // In "too big" the header has 38 bytes and the body 5, so a size of 42 is one byte short.
    // "peer silent" returns 1 with a length of 0: a caller must look at the length as well before
    // using the reply.
    const HttpCase cases[] = {
        {"length", head5 + "hello", 256, 1, -1, "hello"},
        {"lower-case name", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc", 256, 1, -1, "abc"},
        {"old form", "HTTP/1.1 200 OK\r\nContent-length: 2\r\nX: y\r\n\r\nok", 256, 1, -1, "ok"},
        {"no length", "HTTP/1.1 204 No Content\r\nServer: t\r\n\r\n", 256, 1, -1, ""},
        {"too big", head5 + "hello", static_cast<int>(head5.size()) + 4, 0, 0, nullptr},
        {"body cut short", head5 + "he", 256, 0, 0, nullptr},
        {"header never ends", std::string(300, 'h'), 128, 0, 0, nullptr},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", 256, 0, 0, nullptr},
        {"peer silent", "", 256, 1, 0, ""},
    };
    for (const auto& c : cases) {
        // The script returns after sending, which closes the connection, so "body cut short" ends
        // by the close and not by a time-out.
        LoopbackPeer peer([&](int fd) { LoopbackPeer::SendAll(fd, c.reply); });
        CNQSockwire s(false);
        ASSERT_TRUE(Open(s, peer.port())) << c.name;
        // The 16 extra marked bytes lie beyond the size given to the reader and reveal any write
        // past it. The start value -7 shows whether the length is really set.
        std::vector<char> buf(static_cast<size_t>(c.size) + 16, '#');
        int got = -7;
        EXPECT_EQ(s.RecvFullHttp(buf.data(), c.size, got), c.result) << c.name;
        // Nothing is ever written past the given size.
        for (size_t i = static_cast<size_t>(c.size); i < buf.size(); ++i) ASSERT_EQ(buf[i], '#') << c.name;
        if (c.result == 1) {
            const std::string text(buf.data(), static_cast<size_t>(got));
            const size_t headEnd = text.find("\r\n\r\n");
            if (c.got == -1) {
                ASSERT_NE(headEnd, std::string::npos) << c.name;
                EXPECT_EQ(text.substr(headEnd + 4), c.body) << c.name;
                EXPECT_EQ(text, c.reply) << c.name;
            } else {
                EXPECT_EQ(got, c.got) << c.name;
            }
        }
    }
}

TEST(SockwireRecv, RecvFullXmlEndsAtRootClosingTag) {
    struct XmlCase {
        const char* name;
        std::string reply;
        int size;
        int result;
        // The text the result must begin with; null skips this check.
        const char* expect;
    };
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Response a=\"1\">\r\n<ResCode>0</ResCode>\r\n</Response>";
    // The document with the long root name has 221 bytes and would fit in 512, so it is refused
    // for its 97-character name and not for its size. In "empty root" there is no closing tag, and
    // the reader must stop at the "/>".
    const XmlCase cases[] = {
        {"attributes", "HTTP/1.1 200 OK\r\n\r\n" + doc + "trailing", 512, 1, "HTTP/1.1 200 OK\r\n\r\n"},
        {"comment first", "<?xml version=\"1.0\"?><!-- c --><Root><x/></Root>", 512, 1, nullptr},
        {"empty root", "<?xml version=\"1.0\"?><Root/>", 512, 1, nullptr},
        {"long root name", "<?xml version=\"1.0\"?><" + std::string(97, 'n') + ">x</" + std::string(97, 'n') + ">", 512,
         0, nullptr},
        {"too big", doc, 40, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The peer keeps the connection open: the reader must stop by itself.
        LoopbackPeer peer([&](int fd) {
            LoopbackPeer::SendAll(fd, c.reply);
            LoopbackPeer::WaitClientClose(fd);
        });
        CNQSockwire s(false);
        ASSERT_TRUE(Open(s, peer.port(), 20000)) << c.name;
        std::vector<char> buf(static_cast<size_t>(c.size) + 8, '#');
        int got = 0;
        EXPECT_EQ(s.RecvFullXML(buf.data(), c.size, got), c.result) << c.name;
        for (size_t i = static_cast<size_t>(c.size); i < buf.size(); ++i) ASSERT_EQ(buf[i], '#') << c.name;
        if (c.result == 1) {
            const std::string text(buf.data(), static_cast<size_t>(got));
            EXPECT_EQ(text.find("trailing"), std::string::npos) << c.name;
            if (c.expect) {
                EXPECT_EQ(text.rfind(c.expect, 0), 0u) << c.name;
            }
            // Seven characters cover "</Root>" and "<Root/>", while "</Response>" needs eleven.
            EXPECT_TRUE(text.size() >= 7 &&
                        (text.substr(text.size() - 7) == "</Root>" || text.substr(text.size() - 7) == "<Root/>" ||
                         text.substr(text.size() - 11) == "</Response>"))
                << c.name << ": " << text;
        }
        // The script is waiting for this close, and the peer can finish only after it.
        s.Close();
    }
}

}  // namespace
