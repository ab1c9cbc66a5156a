// WebSocket: frame handling against a scripted loopback peer (exact bytes on
// the wire), and echo, ping, close and size limits against a python3-websockets
// peer started by the test.
#include "socket/MailCompose.h"
#include "socket/WebSocket.h"

#include "LoopbackPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <chrono>
#include <cstring>

using namespace sockwire_test;

namespace {

// ---- scripted peer ----------------------------------------------------------------------------
std::string ReadHead(int fd) {
    std::string head;
    char c;
    // Reading a byte at a time stops exactly at the blank line, so a frame the client sends right
    // behind its handshake stays in the socket for ReadClientFrame. A close, an error or 8192
    // bytes end the loop too, and the caller then gets whatever arrived.
    while (head.size() < 8192 && ::recv(fd, &c, 1, 0) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return head;
}

std::string AcceptFor(const std::string& head) {
    // The search is case-sensitive and needs the header to be present; 19 is the length of
    // "Sec-WebSocket-Key: ", so the key runs from there to the end of its line.
    const size_t k = head.find("Sec-WebSocket-Key: ");
    const std::string key = head.substr(k + 19, head.find("\r\n", k) - k - 19);
    // RFC 6455 has the server prove it understood the upgrade by hashing the client's key followed
    // by this fixed GUID, then sending the SHA-1 digest in Base64.
    const std::string proof = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char sha[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(proof.data()), proof.size(), sha);
    // The digest is binary and may hold zero bytes, so its length is given instead of being found
    // by a terminator.
    return sockwire::mail::Base64(std::string(reinterpret_cast<char*>(sha), sizeof(sha)));
}

// Answers the opening handshake (status and accept as given), then runs script.
LoopbackPeer* ScriptedPeer(std::function<void(int)> script, std::string status = "101 Switching Protocols",
                           bool wrongAccept = false, std::string* request = nullptr) {
    // The caller owns the returned peer. The lambda copies script and status, but request is
    // copied as a pointer, so that string must outlive the peer.
    return new LoopbackPeer([=](int fd) {
        const std::string head = ReadHead(fd);
        if (request) *request = head;
        std::string accept = AcceptFor(head);
        // Swapping one Base64 letter for another keeps the header well formed; only a client that
        // compares the value can notice.
        if (wrongAccept) accept[0] = accept[0] == 'A' ? 'B' : 'A';
        LoopbackPeer::SendAll(
            fd, "HTTP/1.1 " + status +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n");
        script(fd);
    });
}

// One client frame read off the wire, unmasked.
struct ClientFrame {
    // b0 carries the FIN bit, the reserved bits and the opcode; b1 carries the mask bit and the
    // 7-bit length.
    unsigned char b0 = 0, b1 = 0;
    // The frame as it travelled: header, extended length, mask key, then the still masked payload.
    std::string raw;
    std::string payload;
};

bool RecvExact(int fd, std::string& out, size_t n) {
    // One recv may return only part of what was asked for, hence the loop. With n of 0, as for an
    // empty payload, it succeeds without touching the socket; on failure out keeps its full size
    // with zeros where nothing arrived.
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, &out[got], n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool ReadClientFrame(int fd, ClientFrame& f) {
    std::string h;
    if (!RecvExact(fd, h, 2)) return false;
    f.b0 = static_cast<unsigned char>(h[0]);
    f.b1 = static_cast<unsigned char>(h[1]);
    uint64_t len = f.b1 & 0x7F;
    std::string ext;
    // A length of 126 means the real one follows in two big-endian bytes: 00 C8 gives 0 << 8 | 200
    // = 200. The casts matter, since a signed char 0xC8 would be sign-extended and spoil the upper
    // bits.
    if (len == 126 && RecvExact(fd, ext, 2)) len = (uint8_t(ext[0]) << 8) | uint8_t(ext[1]);
    if (len == 127 && RecvExact(fd, ext, 8)) {
        len = 0;
        // Most significant byte first: for 70000 the last three bytes are 01 11 70, so len goes 1,
        // 273, 70000.
        for (char c : ext) len = (len << 8) | uint8_t(c);
    }
    std::string key, data;
    if ((f.b1 & 0x80) && !RecvExact(fd, key, 4)) return false;
    if (!RecvExact(fd, data, static_cast<size_t>(len))) return false;
    f.raw = h + ext + key + data;
    f.payload = data;
    // Masking is an XOR with the four key bytes in rotation, so applying it again restores the
    // payload.
    if (f.b1 & 0x80)
        for (size_t i = 0; i < data.size(); ++i) f.payload[i] = static_cast<char>(data[i] ^ key[i % 4]);
    return true;
}

// ---- the client side ------------------------------------------------------------------------
struct Inbox {
    std::vector<std::string> texts;
    std::vector<std::vector<unsigned char>> binaries;
    // Both callbacks capture this, and dispatch is handed their addresses, so an Inbox has to stay
    // where it was built while it is in use.
    WebSocket::TextCallback onText{[this](const std::string& s) { texts.push_back(s); }};
    WebSocket::BytesCallback onBytes{[this](const std::vector<unsigned char>& b) { binaries.push_back(b); }};
};

// Polls and dispatches until done() holds or the (generous) time is up.
template <class Done>
bool PumpUntil(WebSocket& ws, Inbox& in, Done done, bool withBytes = true, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the first poll and after each dispatch, so one that already
    // holds returns without any waiting.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ws.poll(50);
        // A null bytes callback makes dispatch hand binary messages to the text callback.
        ws.dispatch(&in.onText, withBytes ? &in.onBytes : nullptr);
    }
    return true;
}

bool Open(WebSocket& ws, unsigned short port, const char* path = "ws") {
    return ws.Create("127.0.0.1", port, 10000, 10000, 10000) &&
           ws.connect("127.0.0.1", port, path, "127.0.0.1", "session=1", false);
}

TEST(WebSocketFrames, HandshakeIsChecked) {
    struct Case {
        const char* status;
        bool wrongAccept;
        bool ok;
    };
    // Status and accept value are spoiled one at a time, so each check has to refuse the
    // connection by itself.
    for (const Case c : {Case{"101 Switching Protocols", false, true}, Case{"101 Switching Protocols", true, false},
                         Case{"200 OK", false, false}}) {
        std::string request;
        std::unique_ptr<LoopbackPeer> peer(
            ScriptedPeer([](int fd) { LoopbackPeer::WaitClientClose(fd); }, c.status, c.wrongAccept, &request));
        WebSocket ws(false);
        EXPECT_EQ(Open(ws, peer->port()), c.ok) << c.status << c.wrongAccept;
        EXPECT_EQ(ws.getReadyState(), c.ok ? WebSocket::OPEN : WebSocket::CLOSED);
        // The script is waiting for the client to go away, so the client closes first; the peer is
        // destroyed before request is read because the peer's script side writes it.
        ws.Close();
        peer.reset();
        // rfind with position 0 is a starts-with test; it ends before the port, which differs from
        // run to run.
        EXPECT_EQ(request.rfind("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nCookie: session=1\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos);
    }
    WebSocket ws(false);
    ASSERT_TRUE(ws.Create("127.0.0.1", 9, 1000, 1000, 1000));
    EXPECT_FALSE(ws.connect("127.0.0.1", 9, "x", "o", "a=1\r\nEvil: yes", false));  // no header injection
}

TEST(WebSocketFrames, MessagesFromTheServer) {
    // Explicit lengths keep the zero bytes inside the frames. 0x81 is a final text frame, 0x01 and
    // 0x02 open a fragmented text or binary message, and 0x80 is the continuation that ends it, so
    // "He" and "llo" arrive as "Hello".
    const std::string frames = std::string("\x81\x05hello", 7) +                 // text
                               std::string("\x01\x02He\x80\x03llo", 9) +         // fragmented text
                               std::string("\x02\x01\x00\x80\x02\x01\x02", 7) +  // fragmented binary
                               std::string("\x82\x84\x01\x02\x03\x04", 6) +
                               std::string("\x01\x02\x03\x04", 4);  // masked
    std::unique_ptr<LoopbackPeer> peer(ScriptedPeer([&](int fd) {
        // These bytes follow directly on the handshake reply and may reach the client in the same
        // read, so anything behind the head has to be kept.
        LoopbackPeer::SendAll(fd, frames);
        LoopbackPeer::WaitClientClose(fd);
    }));
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, peer->port()));
    Inbox in;
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return in.texts.size() == 2 && in.binaries.size() == 2; }));
    EXPECT_EQ(in.texts[0], "hello");
    EXPECT_EQ(in.texts[1], "Hello");
    EXPECT_EQ(in.binaries[0], (std::vector<unsigned char>{0, 1, 2}));  // fragmented binary stays binary
    // The payload equals its mask key, 01 02 03 04, so unmasking gives four zeros.
    EXPECT_EQ(in.binaries[1], (std::vector<unsigned char>{0, 0, 0, 0}));
    ws.Close();
}

TEST(WebSocketFrames, BinaryGoesToTextWithoutABytesCallbackAndHalfFramesWait) {
    std::unique_ptr<LoopbackPeer> peer(ScriptedPeer([&](int fd) {
        // The literal is split because a and b are hex digits: written together, "\x03ab" would be
        // a single escape. The header announces three bytes and only two follow.
        LoopbackPeer::SendAll(fd, std::string("\x82\x03"
                                              "ab",
                                              4));  // half a frame
        ClientFrame f;
        ReadClientFrame(fd, f);  // the client's go-ahead
        LoopbackPeer::SendAll(fd, "c");
        LoopbackPeer::WaitClientClose(fd);
    }));
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, peer->port()));
    Inbox in;
    // Ten short rounds give a premature delivery time to show; the peer cannot send the last byte
    // before it has read "go".
    for (int i = 0; i < 10; ++i) {
        ws.poll(20);
        ws.dispatch(&in.onText, nullptr);
    }
    EXPECT_TRUE(in.texts.empty());
    ws.sendText("go");
    ASSERT_TRUE(PumpUntil(
        ws, in, [&] { return !in.texts.empty(); }, false));
    EXPECT_EQ(in.texts[0], "abc");
    ws.Close();
}

TEST(WebSocketFrames, AnEmptyCallbackThrowsAndTheMessageIsNotDeliveredTwice) {
    std::unique_ptr<LoopbackPeer> peer(ScriptedPeer([&](int fd) {
        LoopbackPeer::SendAll(fd, std::string("\x81\x03one", 5));
        ClientFrame f;
        ReadClientFrame(fd, f);
        LoopbackPeer::SendAll(fd, std::string("\x81\x03two", 5));
        LoopbackPeer::WaitClientClose(fd);
    }));
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, peer->port()));
    // Calling an empty std::function throws std::bad_function_call, so the exception comes only
    // once dispatch has a message to deliver.
    WebSocket::TextCallback empty;
    bool threw = false;
    // 600 polls of at most 50 ms match the 30 s that PumpUntil allows.
    for (int i = 0; i < 600 && !threw; ++i) {
        ws.poll(50);
        try {
            ws.dispatch(&empty, nullptr);
        } catch (const std::bad_function_call&) {
            threw = true;
        }
    }
    ASSERT_TRUE(threw);
    ws.sendText("go");
    Inbox in;
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return !in.texts.empty(); }));
    // Comparing the whole list shows that "one" was used up by the dispatch that threw.
    EXPECT_EQ(in.texts, std::vector<std::string>{"two"});
    ws.Close();
}

TEST(WebSocketFrames, ClientFramesAreMaskedAndPingsAnswered) {
    // Filled by the peer's script and read only after peer.reset(); declared before the peer so
    // that it outlives it.
    std::vector<ClientFrame> got;
    std::unique_ptr<LoopbackPeer> peer(ScriptedPeer([&](int fd) {
        LoopbackPeer::SendAll(fd, std::string("\x89\x01"
                                              "z",
                                              3));
        ClientFrame f;
        // The four frames are the text, the binary, the client's ping and its pong. The close goes
        // out only after them, and the loop that follows collects the answer until the client ends
        // the connection.
        for (int i = 0; i < 4 && ReadClientFrame(fd, f); ++i) got.push_back(f);
        LoopbackPeer::SendAll(fd, std::string("\x88\x00", 2));
        while (ReadClientFrame(fd, f)) got.push_back(f);
    }));
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, peer->port()));
    Inbox in;
    ws.sendText(std::string(200, 't'));
    ws.sendBinary(std::vector<unsigned char>(70000, 0xAB));
    ws.sendPing();
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return ws.getReadyState() != WebSocket::OPEN; }));
    // The count of five frames below proves that this text never reached the wire.
    ws.sendText("after close");  // dropped
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return ws.getReadyState() == WebSocket::CLOSED; }));
    EXPECT_EQ(ws.getErrorCode(), WebSocket::ERR_NONE);
    ws.Close();
    peer.reset();
    ASSERT_EQ(got.size(), 5u);
    // 0x81 is a final text frame, 0xFE is the mask bit plus 126, and 00 C8 is 200.
    EXPECT_EQ(got[0].raw.substr(0, 4), std::string("\x81\xFE\x00\xC8", 4));
    EXPECT_EQ(got[0].payload, std::string(200, 't'));
    // The payload starts at 8: two header bytes, two of extended length and four of mask key.
    EXPECT_NE(got[0].raw.substr(8), got[0].payload);  // the payload travels masked
    EXPECT_EQ(got[1].b0, 0x82);
    // 70000 does not fit in 16 bits, so the 64-bit length form is expected.
    EXPECT_EQ(got[1].b1, 0x80 | 127);
    EXPECT_EQ(got[1].payload, std::string(70000, '\xAB'));
    EXPECT_EQ(got[2].b0, 0x89);
    EXPECT_EQ(got[3].b0, 0x8A);  // the pong carries the ping's payload
    EXPECT_EQ(got[3].payload, "z");
    EXPECT_EQ(got[4].b0, 0x88);  // the close answered
    // Mask bit set and length 0: an empty close is answered with an empty one.
    EXPECT_EQ(got[4].b1, 0x80);
    for (const auto& f : got) EXPECT_TRUE(f.b1 & 0x80);
}

TEST(WebSocketFrames, FaultsCloseTheConnection) {
    struct Case {
        const char* name;
        std::string bytes;
        int error;
    };
    // The limit is 1000 bytes. 0x1388 is 5000, announced without any payload, so the header alone
    // must be enough to refuse it. The 64-bit length is 2^32, whose low 32 bits are zero, which
    // catches a truncated comparison. Each fragment of 512 fits, but together they make 1024. 0xC1
    // sets a reserved bit on a text frame, opcode 3 is undefined, and 0x80 continues a message
    // that was never begun.
    const Case cases[] = {
        {"frame above the limit", std::string("\x82\x7E\x13\x88", 4), WebSocket::ERR_TOO_LARGE},
        {"64-bit length above the limit", std::string("\x82\x7F\x00\x00\x00\x01\x00\x00\x00\x00", 10),
         WebSocket::ERR_TOO_LARGE},
        {"fragments above the limit",
         std::string("\x02\x7E\x02\x00", 4) + std::string(512, 'a') + std::string("\x80\x7E\x02\x00", 4) +
             std::string(512, 'b'),
         WebSocket::ERR_TOO_LARGE},
        {"reserved bits", std::string("\xC1\x01x", 3), WebSocket::ERR_PROTOCOL},
        {"unknown opcode", std::string("\x83\x00", 2), WebSocket::ERR_PROTOCOL},
        {"continuation of nothing", std::string("\x80\x01x", 3), WebSocket::ERR_PROTOCOL},
        {"peer closes", "", WebSocket::ERR_PEER_CLOSED},
    };
    for (const auto& c : cases) {
        std::unique_ptr<LoopbackPeer> peer(ScriptedPeer([&](int fd) {
            LoopbackPeer::SendAll(fd, c.bytes);
            // With no bytes to send the script returns at once, and the connection ends without a
            // close frame. In the other cases the peer waits, so the error seen is the client's
            // own finding and not the peer's departure.
            if (!c.bytes.empty()) LoopbackPeer::WaitClientClose(fd);
        }));
        WebSocket ws(false);
        ws.setMaxMessageSize(1000);
        ASSERT_TRUE(Open(ws, peer->port())) << c.name;
        Inbox in;
        EXPECT_TRUE(PumpUntil(ws, in, [&] { return ws.getReadyState() == WebSocket::CLOSED; })) << c.name;
        EXPECT_EQ(ws.getErrorCode(), c.error) << c.name;
        EXPECT_TRUE(in.texts.empty() && in.binaries.empty()) << c.name;
        ws.Close();
    }
    WebSocket idle(false);
    idle.poll(100);  // a closed object only waits
    EXPECT_EQ(idle.getReadyState(), WebSocket::CLOSED);
}

// ---- against python3-websockets ----------------------------------------------------------------
class WebSocketPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs for each test, so every one gets a server process of its own; a fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(m_server.Start({Python(), TestSourceDir() + "/ws_echo_server.py"}));
        std::string line;
        ASSERT_TRUE(m_server.WaitFor("PORT ", 30000, &line)) << m_server.Output();
        // The server reports its port as "PORT " and a number, which begins at index 5.
        m_port = static_cast<unsigned short>(std::stoi(line.substr(5)));
    }
    Process m_server;
    unsigned short m_port = 0;
};

TEST_F(WebSocketPeer, TextAndBinaryEchoAtFrameLengthEdges) {
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, m_port, "echo"));
    Inbox in;
    // 125 is the last length that fits in the 7-bit field, 126 the first to need 16 bits, 65535
    // the last that fits there, and 70000 needs 64.
    const size_t sizes[] = {1, 125, 126, 65535, 70000};
    for (size_t n : sizes) {
        std::string text(n, 'a');
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
        std::vector<unsigned char> bytes(n);
        // 31 is odd, so the pattern takes all 256 byte values before it repeats, and lost or
        // shifted bytes show.
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 31);
        ws.sendText(text);
        ws.sendBinary(bytes);
        ASSERT_TRUE(PumpUntil(ws, in, [&] { return !in.texts.empty() && !in.binaries.empty(); })) << n;
        EXPECT_EQ(in.texts.front(), text) << n;
        EXPECT_EQ(in.binaries.front(), bytes) << n;
        // Emptied so that front() in the next round is that round's echo.
        in.texts.clear();
        in.binaries.clear();
    }
    ws.sendPing();  // the server's pong is taken and ignored
    ws.sendText("still here");
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return !in.texts.empty(); }));
    EXPECT_EQ(in.texts.front(), "still here");
    EXPECT_EQ(ws.getReadyState(), WebSocket::OPEN);
}

TEST_F(WebSocketPeer, PingIsAnswered) {
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, m_port, "ping"));
    Inbox in;
    // The test sends nothing itself; the pong has to come out of the poll and dispatch rounds.
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return !in.texts.empty(); }));
    EXPECT_EQ(in.texts.front(), "pong-ok");
}

TEST_F(WebSocketPeer, CloseHandshakeCompletes) {
    WebSocket ws(false);
    ASSERT_TRUE(Open(ws, m_port, "close"));
    Inbox in;
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return ws.getReadyState() == WebSocket::CLOSED; }));
    EXPECT_EQ(ws.getErrorCode(), WebSocket::ERR_NONE);
    ws.Close();  // the owner ends the TCP connection once the handshake is done
    EXPECT_TRUE(m_server.WaitFor("CLOSE-RCVD yes", 20000)) << m_server.Output();
}

TEST_F(WebSocketPeer, OversizedFrameIsRefused) {
    WebSocket ws(false);
    // Set before connecting, so the limit already holds for the first frame.
    ws.setMaxMessageSize(1024 * 1024);
    ASSERT_TRUE(Open(ws, m_port, "big"));
    Inbox in;
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return ws.getReadyState() == WebSocket::CLOSED; }));
    EXPECT_EQ(ws.getErrorCode(), WebSocket::ERR_TOO_LARGE);
    EXPECT_TRUE(in.binaries.empty());
}

TEST(WebSocketTls, EchoOverVerifiedTls) {
    ASSERT_EQ(CNQSockwire::InitSSL(), 1);
    TempDir dir;
    TestCerts certs;
    ASSERT_TRUE(certs.Make(dir));
    Process server;
    ASSERT_TRUE(server.Start({Python(), TestSourceDir() + "/ws_echo_server.py", certs.serverPem, certs.serverKey}));
    std::string line;
    ASSERT_TRUE(server.WaitFor("PORT ", 30000, &line)) << server.Output();
    const auto port = static_cast<unsigned short>(std::stoi(line.substr(5)));
    {
        // Same server and certificate as below but without the CA file, so the only thing missing
        // is trust in the issuer.
        WebSocket refused(true);  // the test CA is not among the system's roots
        ASSERT_TRUE(refused.Create("127.0.0.1", port, 10000, 10000, 10000));
        EXPECT_FALSE(refused.connect("127.0.0.1", port, "echo", "", "", true));
    }
    WebSocket ws(true);
    // The test's CA has to be in place before connect, where the server's certificate is checked.
    ASSERT_EQ(ws.SetTlsCAFile(certs.caPem.c_str()), 1);
    ASSERT_TRUE(ws.Create("127.0.0.1", port, 10000, 10000, 10000));
    ASSERT_TRUE(ws.connect("127.0.0.1", port, "echo", "", "", true));
    Inbox in;
    // A TLS record holds at most 16384 bytes of plaintext, so this message spans several and has
    // to be put together again from them.
    const std::string text(70000, 's');
    ws.sendText(text);
    ASSERT_TRUE(PumpUntil(ws, in, [&] { return !in.texts.empty(); }));
    EXPECT_EQ(in.texts.front(), text);
}

}  // namespace
