#pragma once
// One manager request exchange with the server: a TLS connection of its own,
// checked against the trusted server (core/ServerTrust.h), one request, one reply,
// closed when the object goes. No state survives between exchanges.
//
// Every read is bounded by the buffer it goes into: a reply that does not
// fit is a transfer failure (-3), never a write past the buffer. Results are
// the codes of ManagerReply.h.
//
// Threading: one exchange belongs to one thread; any number of exchanges may
// run at once.
#include <cstddef>
#include <memory>
#include <string>

#include "netclient/command/ManagerReply.h"

class CNQSockwire;

namespace netclient::manager {

struct Timeouts {
    unsigned long connectMs;
    unsigned long sendMs;
    unsigned long recvMs;
};

// Replies of status requests are read into this many bytes (a reply of this
// size or more is refused).
inline constexpr size_t kStatusReplyBytes = 4096;
// The most a call allocates for a body it hands to its caller.
inline constexpr long long kMaxAllocatedBody = 256LL << 20;

class Exchange {
public:
    Exchange(const char* host, int port, Timeouts timeouts, bool useTls = true);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Makes the socket (-3 on failure), connects (-10) and checks the server
    // (-11, logged). 0 when the request may go out.
    int Open();
    // The server had no pin yet and a login over this connection succeeded:
    // its fingerprint becomes the pin.
    void PinFirstUse();

    // The request line and header block as one send; -3 unless all of it went.
    int SendHead(const std::string& head);
    // Repeated sends, each waiting at most waitMs; -3 on failure.
    int SendAll(const void* data, size_t length, int waitMs);
    // Asks the socket for a larger receive buffer.
    void SetReceiveBuffer(int bytes);

    // The whole reply (header up to its blank line, then the body its
    // Content-Length announces) into reply; -3 when reading fails or the reply
    // does not stay below limit bytes.
    int ReadWhole(std::string& reply, size_t limit = kStatusReplyBytes);
    // The reply header alone (up to and including its blank line, below
    // kStatusReplyBytes), with "200 OK" required; length = the number after
    // "Content-length: " or, failing that, "Content-Length: " (0 when absent).
    int ReadBodyHeader(long long& length);
    // Exactly length body bytes; -3 when they do not all arrive.
    int ReadBody(void* out, size_t length);

private:
    std::unique_ptr<CNQSockwire> sock_;
    std::string host_;
    int port_;
    Timeouts timeouts_;
    bool firstUse_ = false;  // no CA file and no pin: the pin is learnt at a login
};

}  // namespace netclient::manager
