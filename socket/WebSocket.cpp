// WebSocket: RFC 6455 client: opening handshake, frame parser, poll and dispatch.
//
// Sections: object / opening handshake / frame parser / poll / dispatch / sending
#include "socket/WebSocket.h"

#include "socket/MailCompose.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <random>
#include <cstring>
#include <strings.h>
#include <thread>

namespace {
// Runs the client side of a WebSocket connection over the base class's plain or TLS channel.
// connect sends the upgrade request and checks the reply; after that the owner alternates poll and
// dispatch. poll writes m_txbuf and appends at most one read to m_rxbuf, while dispatch cuts whole
// frames out of m_rxbuf, joins fragments in m_receivedData and calls back. Messages, pongs and the
// close frame are only appended to m_txbuf, so they leave with a later poll. A fault met there is
// stored in m_error and moves the state to CLOSED.
constexpr int kSendMs = 5000;
constexpr int kReadChunk = 1500;
constexpr size_t kMaxRequest = 4095;
constexpr size_t kMaxReplyHead = 4095;
const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

void RandomBytes(unsigned char* out, size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) {
        // RAND_bytes fails only without an entropy source; fall back rather than
        // send a fixed key.
        std::random_device rd;
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(rd());
    }
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// The value of a header field of the reply head (case-insensitive name).
bool HeadValue(const std::string& head, const char* name, std::string& value) {
    const size_t nlen = std::strlen(name);
    // Starting at the first CRLF skips the status line. Each CRLF found ends one field and starts
    // the search for the next, and the blank line at the end of the head stops the loop.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
        const size_t start = pos + 2;
        const size_t end = head.find("\r\n", start);
        if (end == std::string::npos) break;
        // The length test comes first so that the colon lookup stays inside this line; the colon
        // itself rules out longer names that merely begin with the wanted one.
        if (end - start > nlen && head[start + nlen] == ':' && strncasecmp(head.c_str() + start, name, nlen) == 0) {
            size_t b = start + nlen + 1;
            size_t e = end;
            while (b < e && (head[b] == ' ' || head[b] == '\t')) ++b;
            while (e > b && (head[e - 1] == ' ' || head[e - 1] == '\t')) --e;
            value = head.substr(b, e - b);
            return true;
        }
        pos = end;
    }
    return false;
}
}  // namespace

// ---- object -------------------------------------------------------------------------------
WebSocket::WebSocket(bool useTLS)
    : CNQSockwire(useTLS),
      m_readyState(CLOSED),
      m_useMask(true),
      m_messageOpcode(-1),
      m_maxMessage(DEFAULT_MAX_MESSAGE),
      m_error(ERR_NONE) {}

WebSocket::~WebSocket() { close(); }

void WebSocket::fail(int error) {
    // The first error wins, so a follow-up failure cannot hide the cause. Buffers and socket are
    // left as they are.
    if (m_error == ERR_NONE) m_error = error;
    m_readyState = CLOSED;
}

// ---- opening handshake ------------------------------------------------------------------------
bool WebSocket::connect(const char* host, int port, const char* path, const char* origin, const char* cookie,
                        bool useMask) {
    (void)useMask;  // a client masks every frame (RFC 6455 section 5.3)
    m_useMask = true;
    m_error = ERR_NONE;
    m_txbuf.clear();
    m_rxbuf.clear();
    m_receivedData.clear();
    m_messageOpcode = -1;
    // A line break in one of these values would end its request line early and turn the rest into
    // extra header lines.
    if (!host || HasLineBreak(host) || HasLineBreak(path) || HasLineBreak(origin) || HasLineBreak(cookie)) return false;
    if (m_useTLS) {
        if (!BlockingConnect() || !TlsHandshake()) return false;
    } else if (!CNQSockwire::Connect()) {
        return false;
    }

    unsigned char nonce[16];
    RandomBytes(nonce, sizeof(nonce));
    const std::string key = sockwire::mail::Base64(std::string(reinterpret_cast<char*>(nonce), sizeof(nonce)));
    std::string request = "GET /" + std::string(path ? path : "") + " HTTP/1.1\r\n";
    request += "Host: " + std::string(host) + ":" + std::to_string(port) + "\r\n";
    request += "Upgrade: websocket\r\n";
    if (origin && *origin) request += "Origin: " + std::string(origin) + "\r\n";
    if (cookie && *cookie) request += "Cookie: " + std::string(cookie) + "\r\n";
    request += "Sec-WebSocket-Key: " + key + "\r\n";
    request += "Sec-WebSocket-Version: 13\r\nConnection: Upgrade\r\nSec-WebSocket-Protocol: nq-ws-api\r\n\r\n";
    if (request.size() > kMaxRequest) return false;
    if (!SendFull(request.data(), static_cast<int>(request.size()), kSendMs)) return false;

    std::string head;
    char c;
    // Reading one byte at a time stops exactly behind the blank line. Frames the server sends
    // right after its reply stay unread for poll instead of being lost in head.
    while (head.size() < kMaxReplyHead) {
        if (IoRead(&c, 1) != 1) return false;
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    // The loop also ends when the size limit is reached, so the terminator is checked once more.
    if (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) return false;

    // The server must switch protocols and prove it read our key.
    if (head.compare(0, 9, "HTTP/1.1 ") != 0 || head.compare(9, 3, "101") != 0) return false;
    std::string accept;
    if (!HeadValue(head, "Sec-WebSocket-Accept", accept)) return false;
    // The expected answer is the Base64 form of the SHA-1 over our key text followed by the fixed
    // GUID: 20 hash bytes, hence 28 characters.
    const std::string proof = key + kGuid;
    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned int shaLen = 0;
    if (EVP_Digest(proof.data(), proof.size(), sha, &shaLen, EVP_sha1(), nullptr) != 1) return false;
    if (accept != sockwire::mail::Base64(std::string(reinterpret_cast<char*>(sha), shaLen))) return false;

    m_readyState = OPEN;
    return true;
}

// ---- frame parser ---------------------------------------------------------------------------
long WebSocket::ParseFrame(const unsigned char* data, size_t len, size_t maxPayload, FrameHeader& out) {
    if (len < 2) return 0;
    out.fin = (data[0] & 0x80) != 0;
    out.opcode = data[0] & 0x0F;
    out.masked = (data[1] & 0x80) != 0;
    const unsigned code = data[1] & 0x7F;
    if (data[0] & 0x70) return -1;  // no extension was negotiated
    const bool control = out.opcode >= 8;
    // Opcodes 3 to 7 and 11 to 15 are reserved.
    if ((out.opcode > 2 && out.opcode < 8) || out.opcode > 10) return -1;
    // Control frames may not be fragmented and carry at most 125 bytes, so the extended length
    // codes 126 and 127 are refused for them.
    if (control && (!out.fin || code > 125)) return -1;
    // Two fixed bytes, the extended length and the mask key. A masked frame with code 126 has 2 +
    // 2 + 4 = 8 header bytes.
    size_t header = 2 + (code == 126 ? 2 : code == 127 ? 8 : 0) + (out.masked ? 4 : 0);
    if (len < header) return 0;
    uint64_t length = code;
    if (code == 126) {
        // Lengths are big-endian: the bytes 0x01 0x2C give 256 + 44 = 300.
        length = (uint64_t(data[2]) << 8) | data[3];
    } else if (code == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | data[2 + i];
        if (length >> 63) return -1;
    }
    // Tested before completeness, so an oversized frame is refused from its header alone, without
    // waiting for its payload.
    if (length > maxPayload) return -2;
    if (out.masked) std::memcpy(out.key, data + header - 4, 4);
    out.payloadLength = length;
    out.headerSize = header;
    // len is at least header here, so the subtraction cannot wrap, whereas adding a huge length to
    // header could.
    if (len - header < length) return 0;
    return static_cast<long>(header + length);
}

// ---- poll -------------------------------------------------------------------------------------
void WebSocket::poll(int ms) {
    if (m_readyState == CLOSED) {
        // Without the sleep, an owner that keeps polling a closed connection would spin.
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    bool readable = false;
    bool writable = false;
    if (SelectRead(0) > 0) {
        readable = true;
    } else {
        // POLLOUT is requested only while bytes are queued; an idle socket is nearly always
        // writable and would end the wait at once.
        pollfd p{static_cast<int>(m_socket), static_cast<short>(POLLIN | (m_txbuf.empty() ? 0 : POLLOUT)), 0};
        int r;
        do {
            // Zero or a negative ms waits without limit. An interrupted wait starts again with the
            // full time.
            r = ::poll(&p, 1, ms > 0 ? ms : -1);
        } while (r < 0 && errno == EINTR);
        if (r < 0 || (p.revents & POLLNVAL)) {
            fail(ERR_IO);
            return;
        }
        // Hang-up and error count as readable so that the read below finds out what happened and
        // sets the error code.
        readable = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        writable = (p.revents & POLLOUT) != 0;
    }
    // When SelectRead skipped the wait, writable is still false, so the socket is asked directly.
    if (!m_txbuf.empty() && (writable || kdx::net::WaitWritable(m_socket, 0) > 0)) {
        if (SendFull(reinterpret_cast<const char*>(m_txbuf.data()), static_cast<int>(m_txbuf.size()), kSendMs)) {
            m_txbuf.clear();
        } else {
            fail(ERR_IO);
        }
    }
    if (m_readyState != CLOSED && readable) {
        // Refuse to buffer beyond one whole frame of the largest allowed size.
        if (m_rxbuf.size() > m_maxMessage + 14) {
            fail(ERR_TOO_LARGE);
            return;
        }
        char chunk[kReadChunk];
        const bool wasBlocking = m_noBlock == 0;
        // Readiness does not promise payload: under TLS only part of a record may have arrived.
        // The read is therefore made non-blocking, and the previous mode is restored at once for
        // the sends.
        if (wasBlocking) SetNoBlock(1);
        bool wouldBlock = false;
        const int n = IoRead(chunk, sizeof(chunk), &wouldBlock);
        if (wasBlocking) SetNoBlock(0);
        if (n > 0) {
            m_rxbuf.insert(m_rxbuf.end(), chunk, chunk + n);
        } else if (!wouldBlock) {
            fail(n == 0 ? ERR_PEER_CLOSED : ERR_IO);
        }
    }
    // Closing ends once the queue, with the close frame in it, has been written; the peer's own
    // close frame is not awaited.
    if (m_txbuf.empty() && m_readyState == CLOSING) m_readyState = CLOSED;
}

// ---- dispatch ----------------------------------------------------------------------------------
void WebSocket::dispatch(TextCallback_Imp* onText, BytesCallback_Imp* onBytes) {
    size_t offset = 0;
    // Handled frames leave the buffer even when a callback throws, so that
    // none is delivered twice.
    struct Consume {
        std::vector<uint8_t>& buf;
        size_t& n;
        ~Consume() {
            if (n) buf.erase(buf.begin(), buf.begin() + static_cast<long>(std::min(n, buf.size())));
        }
    } consume{m_rxbuf, offset};
    while (m_rxbuf.size() - offset >= 2) {
        FrameHeader h{};
        const long whole = ParseFrame(m_rxbuf.data() + offset, m_rxbuf.size() - offset, m_maxMessage, h);
        // An incomplete frame stays in the buffer, still masked, until a later poll has added the
        // rest.
        if (whole == 0) break;
        if (whole < 0) {
            m_rxbuf.clear();
            m_receivedData.clear();
            offset = 0;
            fail(whole == -2 ? ERR_TOO_LARGE : ERR_PROTOCOL);
            return;
        }
        unsigned char* payload = m_rxbuf.data() + offset + h.headerSize;
        const size_t len = static_cast<size_t>(h.payloadLength);
        if (h.masked)
            for (size_t i = 0; i < len; ++i) payload[i] ^= h.key[i % 4];
        // Advanced before the frame is handled, because Consume erases up to offset even if a
        // callback throws.
        offset += static_cast<size_t>(whole);
        switch (h.opcode) {
        case 0:
        case 1:
        case 2: {
            if (h.opcode != 0) {
                if (m_messageOpcode >= 0) {  // a new message inside a fragmented one
                    fail(ERR_PROTOCOL);
                    m_rxbuf.clear();
                    offset = 0;
                    return;
                }
                m_messageOpcode = h.opcode;
            } else if (m_messageOpcode < 0) {  // a continuation of nothing
                fail(ERR_PROTOCOL);
                m_rxbuf.clear();
                offset = 0;
                return;
            }
            // ParseFrame limits a single frame, this limits the sum. With a limit of 100, two
            // fragments of 60 pass there, but the second fails here at 120.
            if (m_receivedData.size() + len > m_maxMessage) {
                fail(ERR_TOO_LARGE);
                m_rxbuf.clear();
                m_receivedData.clear();
                offset = 0;
                return;
            }
            m_receivedData.insert(m_receivedData.end(), payload, payload + len);
            if (h.fin) {
                const int kind = m_messageOpcode;
                // The message state is reset and the data moved out before the callback runs, so
                // an exception leaves no remains for the next message to join.
                m_messageOpcode = -1;
                std::vector<uint8_t> message;
                message.swap(m_receivedData);
                // A binary message goes to onText when onBytes is null; with both null it is
                // dropped.
                if (kind == 2 && onBytes) {
                    (*onBytes)(message);
                } else if (onText) {
                    (*onText)(std::string(message.begin(), message.end()));
                }
            }
            break;
        }
        // Queues our close frame unless one was queued before. Frames already behind this one in
        // the buffer are still handled.
        case 8: close(); break;
        // The pong repeats the ping's payload, already unmasked; ParseFrame has held it to 125
        // bytes.
        case 9: queueFrame(10, payload, len); break;
        default: break;
        }
    }
}

// ---- sending -----------------------------------------------------------------------------------------
void WebSocket::queueFrame(int opcode, const unsigned char* data, size_t len) {
    // Refusing frames from CLOSING on keeps the close frame the last one in the queue.
    if (m_readyState == CLOSING || m_readyState == CLOSED) return;
    const unsigned char maskBit = m_useMask ? 0x80 : 0x00;
    // The final bit is set on every frame, so outgoing messages are never fragmented.
    m_txbuf.push_back(static_cast<uint8_t>(0x80 | opcode));
    if (len <= 125) {
        m_txbuf.push_back(static_cast<uint8_t>(maskBit | len));
    } else if (len <= 65535) {
        // A length of 300 is sent as code 126 followed by the bytes 0x01 and 0x2C.
        m_txbuf.push_back(static_cast<uint8_t>(maskBit | 126));
        m_txbuf.push_back(static_cast<uint8_t>(len >> 8));
        m_txbuf.push_back(static_cast<uint8_t>(len));
    } else {
        m_txbuf.push_back(static_cast<uint8_t>(maskBit | 127));
        for (int i = 7; i >= 0; --i) m_txbuf.push_back(static_cast<uint8_t>(uint64_t(len) >> (8 * i)));
    }
    unsigned char key[4] = {0, 0, 0, 0};
    if (m_useMask) {
        RandomBytes(key, sizeof(key));
        m_txbuf.insert(m_txbuf.end(), key, key + 4);
    }
    // An index, not a pointer, since the insert may move the buffer. The key cycle has to begin at
    // the first payload byte.
    const size_t start = m_txbuf.size();
    m_txbuf.insert(m_txbuf.end(), data, data + len);
    if (m_useMask)
        for (size_t i = 0; i < len; ++i) m_txbuf[start + i] ^= key[i % 4];
}

void WebSocket::sendText(const std::string& message) {
    queueFrame(1, reinterpret_cast<const unsigned char*>(message.data()), message.size());
}

void WebSocket::sendBinary(const std::string& message) {
    queueFrame(2, reinterpret_cast<const unsigned char*>(message.data()), message.size());
}

void WebSocket::sendBinary(const std::vector<unsigned char>& message) { queueFrame(2, message.data(), message.size()); }

void WebSocket::sendPing() { queueFrame(9, nullptr, 0); }

void WebSocket::close() {
    // A second call does nothing, so at most one close frame is queued per connection.
    if (m_readyState == CLOSING || m_readyState == CLOSED) return;
    m_readyState = CLOSING;
    unsigned char key[4];
    RandomBytes(key, sizeof(key));
    // A final frame with opcode 8, then the mask bit with length 0. The key follows even though
    // there is no payload to mask.
    m_txbuf.push_back(0x88);
    m_txbuf.push_back(0x80);
    m_txbuf.insert(m_txbuf.end(), key, key + 4);
}
