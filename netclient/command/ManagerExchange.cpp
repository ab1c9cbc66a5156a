// One manager request exchange with the server.
//
// Sections: connection / sending / reading
#include "netclient/command/ManagerExchange.h"

#include <climits>
#include <cstring>
#include <vector>

#include "netclient/core/Library.h"
#include "netclient/core/ServerTrust.h"
#include "socket/NQSockwire.h"

namespace netclient::manager {

// ---- connection -------------------------------------------------------------------------------

Exchange::Exchange(const char* host, int port, Timeouts timeouts, bool useTls)
    : sock_(std::make_unique<CNQSockwire>(useTls)), host_(host ? host : ""), port_(port), timeouts_(timeouts) {}

// Close also runs here after a failed Open, which may already have closed the socket itself.
Exchange::~Exchange() { sock_->Close(); }

// The order matters: Create makes the socket, PrepareServerSocket sets up the server check on it,
// and only then does Connect talk to the server. A failed connect is then sorted into -10 or -11.
int Exchange::Open() {
    // The constructor turns a null host into an empty string, so it is refused here as well.
    if (host_.empty() || port_ <= 0 || port_ > 65535) return kTransferFailed;
    if (!sock_->Create(host_.c_str(), port_, timeouts_.connectMs, timeouts_.sendMs, timeouts_.recvMs))
        return kTransferFailed;
    // The result is kept in the object because it is needed twice: below, to explain a failed
    // connect, and in PinFirstUse after a login.
    firstUse_ = PrepareServerSocket(*sock_, host_, port_);
    if (sock_->Connect() == 1) {
        // A request goes out as its head and then its body: with Nagle's
        // rule the body would wait for the server's delayed ACK (40 ms a
        // request) before the server could read the whole of it.
        sock_->SetNoDelay(1);
        return kOk;
    }
    sock_->Close();
    // On first use there is no pin or CA file that the certificate could have failed against, so
    // the failure counts as one of the connection.
    if (firstUse_) return kNoConnection;
    // A fingerprint that can be read means the server does answer, so the failed connect is put
    // down to its certificate. Without one the result is -10.
    const std::string seen = PresentedFingerprint(host_, port_);
    if (seen.empty()) return kNoConnection;
    const std::string pin = ServerPin(host_, port_);
    // An empty pin means the check was made against the CA file, and the log line says so;
    // otherwise it shows the seen and the pinned fingerprint side by side.
    NetLog("server %s:%d refused: certificate %s, %s%s", host_.c_str(), port_, seen.c_str(),
           pin.empty() ? "not valid for the CA file" : "pinned ", pin.c_str());
    return kCertificateRefused;
}

void Exchange::PinFirstUse() {
    // Does nothing when a pin or CA file was already in force, so callers need not check that
    // first.
    if (firstUse_) LearnServerPin(*sock_, host_, port_);
}

// ---- sending -------------------------------------------------------------------------------

int Exchange::SendHead(const std::string& head) {
    if (head.empty() || head.size() > INT_MAX) return kTransferFailed;
    return sock_->Send(head.data(), static_cast<int>(head.size())) == 1 ? kOk : kTransferFailed;
}

int Exchange::SendAll(const void* data, size_t length, int waitMs) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        // The socket takes an int length, so large data goes in pieces of at most 1 GiB; 2.5 GiB
        // makes pieces of 1, 1 and 0.5 GiB. waitMs applies anew to each piece. A length of 0 sends
        // nothing and succeeds.
        const int piece = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
        if (sock_->SendFull(p, piece, waitMs) != 1) return kTransferFailed;
        p += piece;
        length -= static_cast<size_t>(piece);
    }
    return kOk;
}

void Exchange::SetReceiveBuffer(int bytes) { sock_->SetRecvBuff(bytes); }

// ---- reading ------------------------------------------------------------------------------

int Exchange::ReadWhole(std::string& reply, size_t limit) {
    reply.clear();
    if (limit < 2 || limit > INT_MAX) return kTransferFailed;
    std::vector<char> buf(limit, 0);
    int got = 0;
    if (sock_->RecvFullHttp(buf.data(), static_cast<int>(limit), got) != 1) return kTransferFailed;
    // Assigned with an explicit count, so zero bytes inside the reply are kept.
    reply.assign(buf.data(), static_cast<size_t>(got));
    return kOk;
}

int Exchange::ReadBodyHeader(long long& length) {
    length = 0;
    std::vector<char> buf(kStatusReplyBytes, 0);
    int got = 0;
    if (sock_->RecvHttpHeader(buf.data(), static_cast<int>(buf.size()), got) != 1) return kTransferFailed;
    const std::string_view head(buf.data(), static_cast<size_t>(got));
    // A peer that closed before the blank line sent no whole header.
    if (head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n") return kTransferFailed;
    // Checked before the length is read, so a reply with another status gives -3 and leaves length
    // at 0.
    if (!HasOkStatus(head)) return kTransferFailed;
    // The number may be zero or negative; callers must test for n <= 0 before casting it to
    // size_t.
    length = AnnouncedLength(head);
    return kOk;
}

int Exchange::ReadBody(void* out, size_t length) {
    char* p = static_cast<char*>(out);
    while (length > 0) {
        const int piece = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
        // Anything short of the full piece is a failure, but bytes that did arrive remain in out.
        if (sock_->RecvFull(p, piece) != piece) return kTransferFailed;
        p += piece;
        length -= static_cast<size_t>(piece);
    }
    return kOk;
}

}  // namespace netclient::manager
