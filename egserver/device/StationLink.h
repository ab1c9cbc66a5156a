#pragma once
// A plain TCP link to a door station's text-protocol service: connect with
// the service's time-outs, send a block, read a login reply byte by byte.
#include <functional>
#include <string>

#include "egserver/device/MctpProtocol.h"
#include "socket/NQSockwire.h"

namespace kdx::device {

class StationLink {
public:
    enum ReadResult { kReply = 1, kClosed = 0, kFailed = -1, kStopped = -2 };

    // Create and Connect: 1 done, 0 Create failed (lookup, socket), -1 the
    // connection could not be made.
    int Open(const char* host, int port, unsigned connectMs, unsigned sendMs, unsigned recvMs);
    void Close() { sock_.Close(); }
    bool SendText(const std::string& text);
    // Reads until "END\n"; stop (optional) is checked after each byte.
    ReadResult ReadReply(mctp::ReplyReader* reply, const std::function<bool()>& stopped = {});
    // Exactly len bytes; false on a short or failed read.
    bool RecvExact(void* buf, int len);
    bool SendExact(const void* buf, int len, int ms = 5000);
    CNQSockwire& Socket() { return sock_; }

private:
    CNQSockwire sock_{false};
};

}  // namespace kdx::device
