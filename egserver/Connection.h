#pragma once
// One accepted connection: a non-blocking socket and, in TLS mode, its TLS
// object. Every read and write waits with a time limit; a wake descriptor
// lets another thread cut a wait short.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "egserver/AddressTable.h"
#include "socket/SocketIo.h"

namespace nqeg {

enum IoResult : int {
    kIoClosed = 0,  // peer closed
    kIoError = -1,
    kIoTimeout = -2,
    kIoWoken = -3,  // the wake descriptor became readable
};

class Connection {
public:
    Connection() = default;
    // Takes ownership; the socket is switched to non-blocking mode.
    Connection(int fd, SSL* ssl);
    // A socket made non-blocking already (accept4 with SOCK_NONBLOCK): no
    // system call to ask it again, one a connection.
    struct NonBlocking {};
    Connection(int fd, SSL* ssl, NonBlocking) : fd_(fd), ssl_(ssl) {}
    ~Connection() { Close(); }
    Connection(Connection&& o) noexcept
        : fd_(o.fd_),
          ssl_(o.ssl_),
          wantWrite_(o.wantWrite_),
          corked_(o.corked_),
          peerKnown_(o.peerKnown_),
          broken_(o.broken_),
          peer_(o.peer_),
          slot_(std::move(o.slot_)),
          pace_{o.pace_.allowanceUs, nullptr} {
        o.fd_ = -1, o.ssl_ = nullptr;
    }
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Valid() const { return fd_ >= 0; }
    // The connection's place in the listener's count per source address;
    // given back when the socket closes or is released.
    void HoldSlot(AddressSlot slot) { slot_ = std::move(slot); }
    int Fd() const { return fd_; }
    SSL* Ssl() const { return ssl_; }
    // The peer as accept gave it, so that nothing asks the socket again.
    void SetPeer(const sockaddr_in& peer);
    // The peer's IPv4 address and port in host order (asked of the socket
    // once when accept did not say); false when it is not an IPv4 peer.
    bool Peer(uint32_t* address, uint16_t* port = nullptr);

    // Server handshake step on the non-blocking socket: 1 done, 0 call again
    // when WantWrite() says which readiness to wait for, -1 failed.
    int HandshakeStep();
    bool WantWrite() const { return wantWrite_; }
    // The connection closes after the next reply: what is written from now
    // on (the reply, the TLS close notice) is held back by the kernel and
    // leaves with the FIN, in one segment where it fits. A wait for the
    // peer's bytes lets what is held go first, so that no reply waits for
    // an answer to itself.
    void HoldUntilClose();

    // Up to n bytes: the count (>0), or an IoResult. timeoutMs < 0 waits
    // without limit (the wake descriptor still ends the wait).
    int Read(void* buf, size_t n, int timeoutMs, int wakeFd = -1);
    // One write that never waits: the bytes taken (0 when the socket would
    // block), or kIoError. A TLS write cut short must be repeated with the
    // same bytes from where it stopped.
    int WriteNow(const void* data, size_t n);
    // Every byte, at the connection's write pace (sockwire::io::WritePace:
    // a peer that reads slower than the minimum rate, over all the writes
    // of the connection, is given up on). False: the socket is shut down
    // both ways (what follows reads the end), Broken() turns true and the
    // close that follows resets the connection.
    bool WriteAll(const void* data, size_t n);
    bool WriteAll(std::string_view s) { return WriteAll(s.data(), s.size()); }
    bool Broken() const { return broken_; }
    // Asked before a write waits for the peer (nullptr: none); the caller
    // keeps it alive while it is set.
    void SetWaitGate(sockwire::io::WaitGate* gate) { pace_.gate = gate; }
    // Waits until a read would not block (TLS bytes already buffered count):
    // 1 readable, or an IoResult.
    int WaitReadable(int timeoutMs, int wakeFd = -1);

    // TLS close notify (one attempt, never waits), then the socket is closed.
    void Close();
    // A peer that turned out to speak plain text: the TLS object goes, the
    // socket stays.
    void DropTls();
    // Gives the socket up to a caller that serves it by itself; -1 when none.
    int Release();
    // After an error reply to a peer that may still be sending: stop writing,
    // read and drop what arrives for up to ms (at most maxBytes), then Close.
    // Closing with unread bytes would reset the connection and could take the
    // reply with it.
    void LingerClose(int ms, size_t maxBytes);
    // The same without waiting, for a caller that waits elsewhere: StopWriting
    // once, then DrainSome whenever bytes arrive. DrainSome drops what has
    // arrived (adding to *dropped) and answers true while the peer may still
    // send: false at its end, on a failure or past maxBytes in all.
    void StopWriting();
    bool DrainSome(size_t* dropped, size_t maxBytes);

private:
    int WaitFor(bool write, int timeoutMs, int wakeFd);

    int fd_ = -1;
    SSL* ssl_ = nullptr;
    bool wantWrite_ = false;
    bool corked_ = false;
    bool peerKnown_ = false;
    bool broken_ = false;
    sockaddr_in peer_{};
    AddressSlot slot_;
    sockwire::io::WritePace pace_;
};

}  // namespace nqeg
