#pragma once
// WebSocket: an RFC 6455 client over plain TCP or TLS, driven by its owner's
// loop: connect once, then repeatedly poll (move bytes between socket and
// buffers) and dispatch (hand whole messages to callbacks). Sending only
// queues frames, which the next poll writes.
//
// Client frames are always masked. A message larger than the configured limit
// (setMaxMessageSize) closes the connection with ERR_TOO_LARGE.
#include "socket/NQSockwire.h"
#include "socket/SockwireExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SOCKWIRE_API WebSocket : public CNQSockwire {
public:
    enum readyStateValues { CLOSING = 0, CLOSED = 1, CONNECTING = 2, OPEN = 3 };
    // Why the connection ended, when it ended by a fault (getErrorCode).
    enum ErrorCode : int {
        ERR_NONE = 0,
        ERR_TOO_LARGE = 1,    // a frame or message beyond the size limit
        ERR_PROTOCOL = 2,     // a frame that breaks RFC 6455
        ERR_IO = 3,           // a failed read, write or wait
        ERR_PEER_CLOSED = 4,  // the peer ended the TCP connection
    };
    static constexpr size_t DEFAULT_MAX_MESSAGE = 16u * 1024 * 1024;

    struct TextCallback_Imp {
        virtual ~TextCallback_Imp() = default;
        virtual void operator()(const std::string& message) = 0;
    };
    struct BytesCallback_Imp {
        virtual ~BytesCallback_Imp() = default;
        virtual void operator()(const std::vector<unsigned char>& message) = 0;
    };
    // Callback objects over a callable; calling one that holds none throws
    // std::bad_function_call.
    struct TextCallback : TextCallback_Imp {
        std::function<void(const std::string&)> fn;
        explicit TextCallback(std::function<void(const std::string&)> f = {}) : fn(std::move(f)) {}
        void operator()(const std::string& message) override { fn(message); }
    };
    struct BytesCallback : BytesCallback_Imp {
        std::function<void(const std::vector<unsigned char>&)> fn;
        explicit BytesCallback(std::function<void(const std::vector<unsigned char>&)> f = {}) : fn(std::move(f)) {}
        void operator()(const std::vector<unsigned char>& message) override { fn(message); }
    };

    explicit WebSocket(bool useTLS = false);
    ~WebSocket();

    bool connect(const char* host, int port, const char* path, const char* origin, const char* cookie, bool useMask);
    void poll(int ms);
    void dispatch(TextCallback_Imp* onText, BytesCallback_Imp* onBytes);
    void sendText(const std::string& message);
    void sendBinary(const std::string& message);
    void sendBinary(const std::vector<unsigned char>& message);
    void sendPing();
    readyStateValues getReadyState() const { return m_readyState; }

    // Largest message (and frame) accepted from the peer.
    void setMaxMessageSize(size_t bytes) { m_maxMessage = bytes; }
    int getErrorCode() const { return m_error; }
    // Bytes queued and not yet written (for owners that drain before closing).
    size_t pendingBytes() const { return m_txbuf.size(); }

    // Frame parser over a receive buffer, shared by dispatch and the fuzz
    // target: the size of the first whole frame in [data, data+len), 0 when it
    // is not complete yet, -1 when it breaks the protocol, -2 when its payload
    // exceeds maxPayload.
    struct FrameHeader {
        bool fin;
        int opcode;
        bool masked;
        uint64_t payloadLength;
        size_t headerSize;
        unsigned char key[4];
    };
    static long ParseFrame(const unsigned char* data, size_t len, size_t maxPayload, FrameHeader& out);

private:
    void close();
    void queueFrame(int opcode, const unsigned char* data, size_t len);
    void fail(int error);

    readyStateValues m_readyState;
    std::vector<uint8_t> m_txbuf;
    std::vector<uint8_t> m_rxbuf;
    std::vector<uint8_t> m_receivedData;
    bool m_useMask;
    // Added to the original layout.
    int m_messageOpcode;
    size_t m_maxMessage;
    int m_error;
};
