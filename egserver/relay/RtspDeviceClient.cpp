// Sections: digest / socket / connect / exchange / describe / start / stream
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/RtspDeviceClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/crypto/codec.h"
#include "common/thread/MD5Context.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RtspText.h"

namespace nqeg {
using relayio::NowMs;
namespace {
constexpr char kUserAgent[] = "User-Agent: Velmoracine Client\r\n";

void Md5Hex(const std::string& text, char out[33]) {
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, text.data(), unsigned(text.size()));
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    MD5ToHex(digest, out);
}

// Changes only O_NONBLOCK; the other status flags are read first and written back as they were.
bool SetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// The quoted value of key= in a challenge; unchanged when absent.
void Quoted(std::string_view challenge, std::string_view key, std::string* out) {
    // The key passed in ends with the opening quote, as in realm=", so the rest starts at the
    // value itself. A value without a closing quote leaves *out as it was.
    const size_t at = challenge.find(key);
    if (at == std::string_view::npos) return;
    std::string_view rest = challenge.substr(at + key.size());
    const size_t end = rest.find('"');
    if (end != std::string_view::npos) *out = std::string(rest.substr(0, end));
}
}  // namespace

// ---- digest ---------------------------------------------------------------------
char* BuildDigestResponse(char* out, const char* user, const char* realm, const char* password, const char* nonce,
                          const char* method, const char* uri) {
    if (!out || !user || !realm || !password || !nonce || !method || !uri) return nullptr;
    char ha1[33], ha2[33];
    Md5Hex(std::string(user) + ":" + realm + ":" + password, ha1);
    Md5Hex(std::string(method) + ":" + uri, ha2);
    Md5Hex(std::string(ha1) + ":" + nonce + ":" + ha2, out);
    return out;
}

// ---- socket -------------------------------------------------------------------------
RtspDeviceClient::~RtspDeviceClient() { CloseSocket(); }

// The descriptor is closed and fd_ reset under the lock, so a Close() from another thread finds
// either the open socket or -1, never a number the system has since given to something else. The
// leftover bytes belong to the old connection and must not be read as the start of an answer on
// the next one.
void RtspDeviceClient::CloseSocket() {
    std::lock_guard<std::mutex> lk(lock_);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    fd_ = -1;
    connected_ = false;
    leftover_.clear();
}

int RtspDeviceClient::Open() {
    CloseSocket();
    status_ = kDeviceOk;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    timeval tv{2, 0};
    // The two-second limits bound a single blocking send or receive. A failure here closes the new
    // descriptor before it reaches fd_, while a failure to set TCP_NODELAY below is tolerated.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        if (fd >= 0) ::close(fd);
        status_ = kDeviceSocket;
        return -1;
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The socket is configured before it is published, so the lock is held only for the
    // assignment.
    std::lock_guard<std::mutex> lk(lock_);
    fd_ = fd;
    cseq_ = 1;
    return 0;
}

// Leaves fd_ open: the shutdown wakes a poll or read of the source thread with an end of stream,
// and the number stays reserved until that thread runs CloseSocket.
void RtspDeviceClient::Close() {
    std::lock_guard<std::mutex> lk(lock_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// ---- connect ---------------------------------------------------------------------------
int RtspDeviceClient::Connect(int s) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(info_->address.port);
    char host[sizeof info_->address.host];
    std::memcpy(host, info_->address.host, sizeof host);
    // The host field may fill its array without a terminator, so the copy gets one.
    host[sizeof host - 1] = '\0';
    // A dotted IPv4 address is used directly; anything else goes to the resolver, which may block,
    // and the first IPv4 result is taken. An empty host fails without a lookup.
    if (::inet_pton(AF_INET, host, &a.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (!host[0] || ::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
            status_ = kDeviceNoName;
            return -1;
        }
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
    }
    // In blocking mode connect could hold the thread far longer than kConnectMs. Non-blocking, it
    // returns with EINPROGRESS and WaitConnected limits the wait.
    if (!SetBlocking(s, false)) {
        status_ = kDeviceMode;
        return -2;
    }
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) return 0;
    status_ = kDeviceUnreachable;
    return -3;
}

int RtspDeviceClient::WaitConnected(int s, int ms) {
    pollfd p{s, POLLOUT, 0};
    int r;
    do {
        // An interrupted poll starts again with the full ms, so signals can lengthen the wait.
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        status_ = kDeviceUnreachable;
        return r == 0 ? 0 : -1;
    }
    // A socket also becomes writable when its connect has failed; SO_ERROR tells the two cases
    // apart.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        status_ = kDeviceUnreachable;
        return -1;
    }
    // Undoes the switch made in Connect, so that the send and receive limits set in Open apply to
    // the requests.
    if (!SetBlocking(s, true)) {
        status_ = kDeviceMode;
        return -2;
    }
    return 1;
}

// ---- exchange ----------------------------------------------------------------------------
bool RtspDeviceClient::Exchange(const std::string& request, std::string* answer) {
    if (fd_ < 0 || !SendAll(fd_, request.data(), request.size())) return false;
    // Raised once the request is sent, so the next request text built from cseq_ carries the next
    // number.
    ++cseq_;
    // Bytes that came in behind the previous answer are the beginning of this one.
    std::string buf = std::move(leftover_);
    leftover_.clear();
    // One deadline covers the whole answer; a device that sends it in small pieces gains no extra
    // time.
    const uint64_t deadline = NowMs() + kAnswerMs;
    char chunk[4096];
    for (;;) {
        // Negative gives up on the answer, 0 means that more bytes are needed, and a positive
        // value is the length of the first whole message in buf.
        const long whole = rtsp::WholeMessageLength(buf);
        if (whole < 0) return false;
        if (whole > 0) {
            answer->assign(buf, 0, size_t(whole));
            // After PLAY these bytes can already be interleaved packets, so they are kept for
            // WaitReadable and ReadStream.
            leftover_ = buf.substr(size_t(whole));
            return true;
        }
        const uint64_t now = NowMs();
        if (now >= deadline) return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(deadline - now));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that the device closed the connection before its answer was whole.
        if (n <= 0) return false;
        buf.append(chunk, size_t(n));
    }
}

std::string RtspDeviceClient::AuthLine(const char* method, const std::string& uri) const {
    const DEVICE_ADDRESS& a = info_->address;
    // strnlen stops at the field's size, as a user or password may fill its array without a
    // terminator.
    const std::string user(a.user, strnlen(a.user, sizeof a.user));
    const std::string password(a.password, strnlen(a.password, sizeof a.password));
    // Describe chose the scheme from the device's challenge. For Basic, user a with password b
    // gives the pair a:b, sent as YTpi.
    if (basicAuth_) {
        const std::string pair = user + ":" + password;
        return "Authorization: Basic " +
               kdx::crypto::Base64Encode(reinterpret_cast<const uint8_t*>(pair.data()), pair.size()) + "\r\n";
    }
    // The uri that is hashed must be the same text as the uri field of the line, because the
    // device computes its own response from that field.
    char response[33];
    BuildDigestResponse(response, user.c_str(), realm_.c_str(), password.c_str(), nonce_.c_str(), method, uri.c_str());
    return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm_ + "\", nonce=\"" + nonce_ +
           "\", uri=\"" + uri + "\", response=\"" + response + "\"\r\n";
}

// ---- describe ------------------------------------------------------------------------------
int RtspDeviceClient::Describe(std::string* answer) {
    status_ = kDeviceOk;
    // Only the first DESCRIBE on a socket connects; Open clears connected_ by way of CloseSocket,
    // so a fresh socket connects again.
    if (!connected_) {
        if (Connect(fd_) != 0 || WaitConnected(fd_, kConnectMs) != 1) return 0;
        connected_ = true;
        cseq_ = 1;
    }
    const DEVICE_ADDRESS& a = info_->address;
    const std::string host(a.host, strnlen(a.host, sizeof a.host));
    const std::string path(a.path, strnlen(a.path, sizeof a.path));
    // The channel number stands in for an empty path: port 554 and channel 3 give an address
    // ending in ":554/3".
    url_ = "rtsp://" + host + ":" + std::to_string(a.port) + "/" + (path.empty() ? std::to_string(a.channel) : path);
    if (url_.size() > 254) return 0;
    // Reads cseq_ at each call, so on a new connection the plain request carries 1 and the one
    // with credentials 2.
    const auto describe = [&](const std::string& auth) {
        return "DESCRIBE " + url_ + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_) + "\r\nAccept: application/sdp\r\n" +
               auth + kUserAgent + "\r\n";
    };
    std::string reply;
    if (!Exchange(describe(""), &reply) || reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0)
        return 0;
    if (reply.find("200 OK") == std::string::npos) {
        if (reply.find("401 Unauthorized") == std::string::npos) {
            status_ = kDeviceRefused;
            return 0;
        }
        // Makes Start add an Authorization line to SETUP and PLAY as well.
        authRequired_ = true;
        std::string_view challenge;
        if (!rtsp::HeaderValue(reply, "WWW-Authenticate", &challenge)) return 0;
        // A challenge text that names both schemes is answered with Digest.
        if (challenge.find("Digest") != std::string_view::npos) {
            basicAuth_ = false;
            Quoted(challenge, "realm=\"", &realm_);
            Quoted(challenge, "nonce=\"", &nonce_);
        } else if (challenge.find("Basic") != std::string_view::npos) {
            basicAuth_ = true;
            Quoted(challenge, "realm=\"", &realm_);
        } else {
            return 0;
        }
        // The credentials are tried once; a second refusal ends the attempt and leaves the status
        // at kDeviceOk.
        if (!Exchange(describe(AuthLine("DESCRIBE", url_)), &reply) || reply.find("200 OK") == std::string::npos)
            return 0;
    }
    std::string_view base;
    if (rtsp::HeaderValue(reply, "Content-Base", &base)) {
        // With no blank in the value, find_first_of returns npos and substr keeps it whole.
        base = base.substr(0, base.find_first_of(" \t"));
        if (base.empty() || base.size() > 254) return 0;
        contentBase_ = std::string(base);
    } else {
        contentBase_ = url_ + "/";
    }
    std::string_view sets = rtsp::TextAfter(reply, "sprop-parameter-sets=", "\r\n");
    info_->parameterSets = std::string(sets.substr(0, 159));
    *answer = std::move(reply);
    return 1;
}

// ---- start ----------------------------------------------------------------------------------
int RtspDeviceClient::Start() {
    authRequired_ = false;
    std::string answer;
    // Describe must come first: it sets contentBase_ and the authentication state that the
    // requests below are built from.
    if (!Describe(&answer)) return -1;
    info_->describeAnswer = answer.substr(0, 4095);
    info_->videoControl = rtsp::MediaControl(answer, "video");
    info_->audioControl = rtsp::MediaControl(answer, "audio");
    audioAnnounced_ = !info_->audioControl.empty();
    // JPEG has the fixed RTP payload type 26; every other answer is recorded as 96.
    info_->payloadType = answer.find("a=rtpmap:26 JPEG/90000") != std::string::npos ? 26 : 96;

    const auto auth = [&](const char* method, const std::string& uri) {
        return authRequired_ ? AuthLine(method, uri) : std::string();
    };
    std::string reply;
    // Channels 0 and 1 of the connection carry the video track's RTP and RTCP; the audio track
    // below gets 2 and 3.
    const std::string video = rtsp::TrackAddress(contentBase_, info_->videoControl);
    if (!Exchange("SETUP " + video + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_) +
                      "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + auth("SETUP", contentBase_) +
                      kUserAgent + "\r\n",
                  &reply) ||
        reply.find("200 OK") == std::string::npos)
        return -1;
    std::string_view session;
    // Keeps the identifier without its parameters, so "1234;timeout=60" gives "1234". Without a
    // delimiter find_first_of returns npos and the minimum becomes 31.
    if (rtsp::HeaderValue(reply, "Session", &session))
        session_ = std::string(session.substr(0, std::min<size_t>(session.find_first_of(";\r\n"), 31)));
    // An announced audio track is not optional here: if its SETUP fails, so does the whole start.
    if (audioAnnounced_) {
        const std::string audio = rtsp::TrackAddress(contentBase_, info_->audioControl);
        if (!Exchange("SETUP " + audio + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_) + "\r\nSession: " + session_ +
                          "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n" + auth("SETUP", contentBase_) +
                          kUserAgent + "\r\n",
                      &reply) ||
            reply.find("200 OK") == std::string::npos)
            return -1;
    }
    if (!Exchange("PLAY " + contentBase_ + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_) + "\r\nSession: " + session_ +
                      "\r\n" + auth("PLAY", contentBase_) + "Range: npt=0.000-\r\n" + kUserAgent + "\r\n",
                  &reply) ||
        reply.find("200 OK") == std::string::npos)
        return -1;
    return 0;
}

// ---- stream ------------------------------------------------------------------------------------
int RtspDeviceClient::WaitReadable(int ms) {
    // poll sees only the socket, so buffered bytes must be reported first or they would wait for
    // the next packet.
    if (!leftover_.empty()) return 1;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    return 1;  // data, or an end that the read reports
}

int RtspDeviceClient::ReadStream(uint8_t* buf, size_t n) {
    if (!leftover_.empty()) {
        // With 100 bytes left over and n = 64, the calls return 64 and then 36; only the call
        // after that reads the socket.
        const size_t k = std::min(n, leftover_.size());
        std::memcpy(buf, leftover_.data(), k);
        leftover_.erase(0, k);
        return int(k);
    }
    for (;;) {
        // MSG_DONTWAIT keeps a wake-up without data from blocking the thread. It yields -2, which
        // callers must keep apart from 0, the device's close, and -1, an error.
        const ssize_t r = ::recv(fd_, buf, n, MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;  // nothing after all
        return r < 0 ? -1 : int(r);
    }
}

}  // namespace nqeg
