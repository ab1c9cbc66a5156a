/*
 * Speaks RTSP to a device over one TCP connection and owns the UDP sockets of three tracks. After
 * Open, a caller runs Start for a stream or StartBackChannel for sound towards the device; both go
 * through Describe, which settles the credentials and base URL for later requests. Requests are
 * built in request_, and answers land in reply_, which the next exchange overwrites. Requests sent
 * while a stream runs hold lock_, wakeLock_ guards the control socket against Wake, and destLock_
 * guards the RTCP destinations. Start and StartBackChannel do not take lock_, so they must finish
 * before another thread sends.
 */
#include "netclient/source/RtspSession.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/media/DisplayRules.h"
#include "netclient/source/SdpInfo.h"

using namespace netclient;

namespace {

constexpr char kProtocol[] = "RTSP/1.0";
// The allocator cycles through 16383 ports (32769 to 65533 in steps of two), so these attempts do
// not try a port twice unless other sessions draw from it meanwhile.
constexpr int kBindAttempts = 10000;

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
    char buf[CRtspSession::kRequestSize];
    va_list args;
    va_start(args, format);
    // The result is the length the whole text needs, so a value of sizeof buf or more means that
    // the text was cut.
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // A request that does not fit is left empty: SetRequest refuses it.
    return n < 0 || size_t(n) >= sizeof buf ? std::string() : std::string(buf, size_t(n));
}

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// The Range line of a PLAY that starts a stream. A replay starts at the
// recording's beginning. A live stream is joined where it is: a start
// position would make a server that can seek its source (a file, a
// recording) rewind it for every viewer sharing it, and GStreamer's server
// deadlocks when several such rewinds of one shared stream meet.
std::string StartRange(const ClientSession& s) { return s.remoteReplay.load() ? "Range: npt=0.000-\r\n" : ""; }

// A negative descriptor fails here, so a chain of option calls also catches a socket() that failed
// just before.
bool SetOpt(int fd, int level, int name, const void* value, socklen_t size) {
    return fd >= 0 && setsockopt(fd, level, name, value, size) == 0;
}

bool SetTimeout(int fd, int name, int ms) {
    // Whole seconds and the rest in microseconds: 5000 ms gives {5, 0} and 500 ms gives {0,
    // 500000}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return SetOpt(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

bool SetInt(int fd, int level, int name, int value) { return SetOpt(fd, level, name, &value, sizeof value); }

// The shutdown wakes a thread still blocked on the socket, which close alone does not promise.
// Setting fd to -1 makes a second call harmless and marks the slot as empty for the checks
// elsewhere.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    fd = -1;
}

// The SDP section of an ONVIF back channel: the first audio section that the
// device marks "a=sendonly" (it sends nothing there, it receives), else the
// first audio section; empty without one.
std::string BackChannelSection(const char* reply) {
    const char* first = nullptr;
    for (const char* m = std::strstr(reply, "m=audio"); m; m = std::strstr(m + 1, "m=audio")) {
        // A section starts at the beginning of a line; the same text inside another line is passed
        // over.
        if (m != reply && m[-1] != '\n') continue;
        const char* next = std::strstr(m + 1, "\nm=");
        // The section ends with the newline before the next m= line, or with the reply when it is
        // the last one.
        const std::string section(m, next ? size_t(next + 1 - m) : std::strlen(m));
        if (section.find("a=sendonly") != std::string::npos) return section;
        if (!first) first = m;
    }
    if (!first) return {};
    const char* next = std::strstr(first + 1, "\nm=");
    return std::string(first, next ? size_t(next + 1 - first) : std::strlen(first));
}

// The first payload type of the section's m= line ("m=audio 0 RTP/AVP 8"), or -1.
int FirstPayloadType(const char* section) {
    int port = 0, type = -1;
    char profile[32];
    // The width of 31 leaves room for the terminating zero in profile. All three items must be
    // read, otherwise type would not come from the line.
    if (std::sscanf(section, "m=audio %d %31s %d", &port, profile, &type) != 3) return -1;
    return type;
}

}  // namespace

CRtspSession::CRtspSession(ClientSession* owner) : owner_(owner) {}

CRtspSession::~CRtspSession() { Close(); }

// ---- control --------------------------------------------------------------------------

bool CRtspSession::Open() {
    // Close takes lock_ itself, so it has to run before the guard below. It lets a repeated Open
    // begin without old sockets.
    Close();
    std::memcpy(owner_->hostCopy, owner_->host, sizeof owner_->hostCopy);
    owner_->hostCopy[sizeof owner_->hostCopy - 1] = 0;
    const std::string host = HostPart(owner_->host);

    std::lock_guard<std::mutex> lk(lock_);
    {
        std::lock_guard<std::mutex> wk(wakeLock_);
        // The flag is tested and the socket created under one lock. A Wake that came earlier makes
        // Open fail, and one that comes later finds a socket to shut down.
        if (woken_ || !sock_.Create(host.c_str(), owner_->port, kTimeoutMs, kTimeoutMs, kTimeoutMs)) return false;
    }
    stream_.Clear();
    // The reader pulls its bytes from the control socket. A connection closed by the device is
    // reported as -1 just like an error, so a reply cut short ends the read.
    stream_.SetSource([this](uint8_t* buf, size_t size) {
        int got = 0;
        if (!sock_.Recv(reinterpret_cast<char*>(buf), int(size), got) || got <= 0) return -1;
        return got;
    });
    // Transport 0 is RTP over UDP. The sockets are made after sock_.Create because their address
    // family is taken from the control socket's address.
    if (owner_->param.transport == 0) {
        for (int i = 0; i < 3; ++i) {
            if (!MakeTrackSockets(i)) return false;
        }
    }
    return true;
}

// Starts a request in request_. A text that does not fit leaves the buffer empty; AppendText and
// AppendAuth keep it empty and SendRequest refuses it, so callers need not check each step.
bool CRtspSession::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(request_, sizeof request_, format, args);
    va_end(args);
    if (n < 0 || size_t(n) >= sizeof request_) {
        request_[0] = 0;
        return false;
    }
    return true;
}

bool CRtspSession::AppendText(const std::string& text) {
    const size_t n = std::strlen(request_);
    // The terminating zero is copied too, so the sum must stay below the size: a buffer of 1000
    // holding 990 characters takes 9 more but not 10. An emptied request stays empty, otherwise
    // later headers would go out without a request line.
    if (request_[0] == 0 || n + text.size() >= sizeof request_) {
        request_[0] = 0;
        return false;
    }
    std::memcpy(request_ + n, text.c_str(), text.size() + 1);
    return true;
}

// Gives no line until a 401 has set authNeeded_. Scheme 1 is Basic; otherwise a digest is computed
// over the method and uri, so a line made for one method cannot be reused for another.
std::string CRtspSession::AuthLine(const char* method, const std::string& uri) const {
    if (!authNeeded_) return {};
    const ClientParam& p = owner_->param;
    if (scheme_ == 1) {
        const std::string pair = std::string(p.user) + ":" + p.password;
        return "Authorization: Basic " + Base64EncodeText(pair.data(), pair.size()) + "\r\n";
    }
    const std::string response =
        BuildDigestResponse(p.user, realm_.c_str(), p.password, nonce_.c_str(), method, uri.c_str());
    return Fmt("Authorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\"\r\n",
               p.user, realm_.c_str(), nonce_.c_str(), uri.c_str(), response.c_str());
}

// For requests that are already complete. The blank line at the end is cut off, the credentials
// are added and the request is closed again. Without a challenge the request goes out as it was
// formatted.
void CRtspSession::AppendAuth(const char* method) {
    if (!authNeeded_ || request_[0] == 0) return;
    const size_t n = std::strlen(request_);
    request_[n - 2] = 0;  // the final CRLF
    const std::string line = AuthLine(method, baseUrl_);
    AppendText(scheme_ == 1 ? line + "\r\n" : line + kUserAgent + "\r\n");
}

bool CRtspSession::SendRequest() {
    // Credentials and paths come from settings: a line break in one of them
    // would add headers of its own, so such a request is not sent.
    const ClientParam& p = owner_->param;
    if (request_[0] == 0 || HasLineBreak(p.user) || HasLineBreak(p.password) || HasLineBreak(owner_->path))
        return false;
    // The text is sent whole or the request counts as failed.
    return sock_.SendFull(request_, int(std::strlen(request_)), kTimeoutMs) == 1;
}

bool CRtspSession::Exchange() {
    // The old reply is cleared first, so that after a failed send neither ReplyOk nor FailureText
    // sees the status of an earlier request.
    reply_[0] = 0;
    if (Woken() || !SendRequest()) return false;
    // The number is already printed in the request just sent, so this prepares the next one.
    // Methods that call SendRequest directly have to advance it themselves.
    ++cseq_;
    return ReadReply(stream_, reply_, sizeof reply_) >= 0;
}

bool CRtspSession::ReplyOk() const { return ReplyStatus(reply_) == 200; }

std::string CRtspSession::FailureText() const {
    // The query part is left out of the text. Of the reply just the status line is used, at most
    // 80 characters of it; strnlen keeps the read inside reply_.
    const std::string where = url_.substr(0, url_.find('?'));
    const std::string reply(reply_, strnlen(reply_, sizeof reply_));
    const std::string status = reply.substr(0, reply.find_first_of("\r\n"));
    return where + ": " + (status.empty() ? std::string("no connection or no answer") : status.substr(0, 80));
}

void CRtspSession::TakeSessionId() {
    // The first id found is kept for the whole session; Describe clears it for the next one.
    if (sessionId_[0] == 0) ParseSessionId(reply_, sessionId_, sizeof sessionId_);
}

// Fetches the SDP and repeats the request once with credentials after a 401. On kOk reply_ still
// holds the SDP for the caller, and url_, baseUrl_ and the authentication fields are ready for the
// requests that follow.
RtspResult CRtspSession::Describe(bool backChannel) {
    // Left in place, an old id would be kept by TakeSessionId, and an old challenge would make
    // AuthLine answer one that this connection has not received.
    sessionId_[0] = 0;
    authNeeded_ = false;
    interleaved_.Reset();
    cseq_ = 2;
    url_ = MakePresentationUrl(*owner_);
    // A failed Connect below returns before Exchange could clear the reply, and FailureText would
    // then quote an old status.
    reply_[0] = 0;
    if (!sock_.Connect()) return RtspResult::kFailed;
    // Bytes left from an earlier connection would be taken for the start of the first reply.
    stream_.Clear();

    const char* require = backChannel ? kBackChannelRequire : "";
    Format("DESCRIBE %s%s %s\r\nCSeq: %d\r\nAccept: application/sdp\r\n%s%s\r\n", url_.c_str(), owner_->path, kProtocol,
           cseq_, require, kUserAgent);
    if (!Exchange()) return RtspResult::kFailed;
    if (ReplyStatus(reply_) == 401) {
        // Must be set before AuthLine is called, which otherwise returns an empty line.
        authNeeded_ = true;
        AuthChallenge challenge;
        if (!ParseAuthenticate(reply_, challenge)) return RtspResult::kFailed;
        scheme_ = challenge.scheme;
        realm_ = challenge.realm;
        nonce_ = challenge.nonce;
        Format("DESCRIBE %s%s %s\r\nCSeq: %d\r\nAccept: application/sdp\r\n", url_.c_str(), owner_->path, kProtocol,
               cseq_);
        // The request above was left without its blank line so that these headers can still
        // follow; the last CRLF ends it.
        AppendText(AuthLine("DESCRIBE", url_) + require + kUserAgent + "\r\n");
        if (!Exchange()) return RtspResult::kFailed;
        // Only the answer to the credentials says whether they were refused;
        // a first answer of 404 is an ordinary failure.
        switch (ReplyStatus(reply_)) {
        case 200: break;
        case 401: return RtspResult::kUnauthorized;
        case 404: return RtspResult::kNotFound;
        default: return RtspResult::kFailed;
        }
    } else if (!ReplyOk()) {
        return RtspResult::kFailed;
    }
    const int base = ParseContentBase(reply_, baseUrl_, sizeof baseUrl_);
    if (base < 0) return RtspResult::kFailed;
    // Zero means that the reply names no base. The request URL with a slash takes its place, so
    // that ControlUrl can append a relative control directly.
    if (base == 0) {
        // The slash and the terminating zero both need room, hence the extra 1 and the test for
        // equality.
        if (url_.size() + 1 >= sizeof baseUrl_) return RtspResult::kFailed;
        std::snprintf(baseUrl_, sizeof baseUrl_, "%s/", url_.c_str());
    }
    return RtspResult::kOk;
}

// Runs DESCRIBE, the SETUPs and PLAY. The SDP lives in reply_ only until the first SETUP
// overwrites it, so tracks, parameter sets and banner are all read before SetupTracks is called.
RtspResult CRtspSession::Start() {
    const RtspResult described = Describe(false);
    if (described != RtspResult::kOk) return described;

    ClientSession& s = *owner_;
    SdpInfo sdp;
    ReadSdp(reply_, sdp);
    hasVideo_ = sdp.video.present;
    hasAudio_ = sdp.audio.present;
    std::memcpy(videoControl_, sdp.video.control, sizeof videoControl_);
    std::memcpy(audioControl_, sdp.audio.control, sizeof audioControl_);
    s.videoCodec = sdp.videoCodec;
    s.audioCodec = sdp.audioCodec;
    if (sdp.audioKnown) {
        s.audioSampleRate = sdp.audioRate;
        s.audioChannels = sdp.audioChannels;
    }
    // Cleared for every codec, so that a JPEG stream does not keep the parameter sets of an
    // earlier H.264 or H.265 one.
    sps_.clear();
    pps_.clear();
    if (sdp.videoCodec == kVideoH264 || sdp.videoCodec == kVideoH265) {
        const SpsInfo info(sdp.videoCodec, reply_);
        sps_ = info.SpsText();
        pps_ = info.PpsText();
        s.width = int32_t(info.GetWidth());
        s.height = int32_t(info.GetHeight());
    }

    int width, height, fps, bitRate;
    width = height = fps = bitRate = 0;
    const int banner = ParseBanner(reply_, &width, &height, &fps, &bitRate);
    if (banner == 1) s.serverKind = 1;
    // A banner counts when at least one of its values is not zero. It then replaces all four,
    // zeros included, and so overrides the picture size taken from the SPS.
    const bool hasBanner = banner && (width || height || fps || bitRate);
    if (hasBanner) {
        s.width = width;
        s.height = height;
        s.frameRate = fps;
        s.bitRate = bitRate;
    }
    s.frameRateKnown = hasBanner && fps > 0 ? 1 : 0;
    const int frameRate = s.frameRate;
    // A delay in milliseconds can be turned into frames only with a frame rate; without one the
    // delay is 0 frames.
    if (frameRate != 0) {
        int ms = s.displayDelayMs;
        // -1 means that no delay was chosen. The value derived from the bit rate is stored back,
        // so a later Start finds it as if it had been set.
        if (ms == -1) {
            ms = DelayForBitRate(s.bitRate);
            s.displayDelayMs = ms;
        }
        s.delayFrames = DelayFrames(ms, frameRate);
    } else {
        s.delayFrames = 0;
    }

    if (!SetupTracks(sdp)) return RtspResult::kFailed;
    // SetupTracks takes the id from the video reply; this call covers a session whose id came with
    // the audio reply.
    TakeSessionId();

    // The speed is a power of two: 0 gives scale 1, 2 gives 4 and -1 gives 0.5.
    const double scale = std::pow(2.0, double(s.speed.load()));
    Format("PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\nScale: %.6f\r\n", baseUrl_, kProtocol, cseq_, sessionId_, scale);
    AppendText(AuthLine("PLAY", url_) + StartRange(s) + kUserAgent + "\r\n");
    if (!Exchange() || !ReplyOk()) return RtspResult::kFailed;
    // The current replay time starts again at the start time, 19 characters and a terminating
    // zero.
    std::memcpy(s.replayCurrentTime, s.replayStartTime, 19);
    s.replayCurrentTime[19] = 0;
    return RtspResult::kOk;
}

std::string CRtspSession::ControlUrl(const char* control) const {
    // An absolute control URL names the track itself (RFC 2326 C.1.1).
    if (strncasecmp(control, "rtsp://", 7) == 0) return std::string(control);
    // Nothing is put between the two parts, so the base has to bring its own slash.
    return std::string(baseUrl_) + control;
}

// Sets up video first and audio second, because the audio request carries the session id from the
// video reply and so joins the same session. Over UDP a track's sockets are bound before its SETUP
// is written.
bool CRtspSession::SetupTracks(const SdpInfo& sdp) {
    const bool udp = owner_->param.transport == 0;
    auto prepareUdp = [&](int i, const SdpTrack& t) {
        // SetupUdpTrack picks port, socket options and group membership from these fields, so they
        // are filled in first. The group stays 0 for a unicast track.
        RtpTrack& tr = tracks_[i];
        tr.multicastPort = uint32_t(t.port);
        tr.multicast = IsMulticastAddressText(t.address);
        tr.group = 0;
        if (tr.multicast) inet_pton(AF_INET, t.address, &tr.group);
        return SetupUdpTrack(i);
    };

    if (hasVideo_) {
        // The Transport line names the port that was really bound, so binding cannot wait until
        // after the request.
        if (udp && !prepareUdp(0, sdp.video)) return false;
        Format("SETUP %s %s\r\nCSeq: %d\r\n", ControlUrl(videoControl_).c_str(), kProtocol, cseq_);
        const RtpTrack& t = tracks_[0];
        const std::string transport =
            udp ? Fmt("Transport: RTP/AVP;%s;client_port=%d-%d\r\n\r\n", t.multicast ? "multicast" : "unicast",
                      t.rtpPort, uint16_t(t.rtpPort + 1))
                : std::string("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
        // This transport text brings the blank line that ends the request, so it must come last.
        // The audio text has a single CRLF and can stand before the credentials.
        AppendText(AuthLine("SETUP", url_) + kUserAgent + transport);
        if (!Exchange() || !ReplyOk()) return false;
        TakeSessionId();
        if (udp && tracks_[0].multicast && !RebindMulticast(0)) return false;
    }
    if (udp) {
        // Has to run before the audio SETUP, whose reply replaces the video one in reply_.
        ReadTrackPort(0);
        if (hasAudio_ && !prepareUdp(1, sdp.audio)) return false;
    } else {
        const int port = ParseTransportPort(reply_, "server_port=");
        if (port >= 0) serverRtpPort_ = uint16_t(port);
    }
    if (audioControl_[0]) {
        Format("SETUP %s %s\r\nCSeq: %d\r\nSession: %s\r\n", ControlUrl(audioControl_).c_str(), kProtocol, cseq_,
               sessionId_);
        const RtpTrack& t = tracks_[1];
        const std::string transport =
            udp ? Fmt("Transport: RTP/AVP;%s;client_port=%d-%d\r\n", t.multicast ? "multicast" : "unicast", t.rtpPort,
                      uint16_t(t.rtpPort + 1))
                : std::string("Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n");
        AppendText(transport + AuthLine("SETUP", url_) + kUserAgent + "\r\n");
        if (!Exchange() || !ReplyOk()) return false;
        if (udp) {
            ReadTrackPort(1);
            // As for video, the server may have answered with another group or port than the SDP
            // announced.
            if (tracks_[1].multicast && !RebindMulticast(1)) return false;
        } else if (serverRtpPort_ == 0) {
            // Tried only while the video reply has given no port, so the first one found is kept.
            const int port = ParseTransportPort(reply_, "server_port=");
            if (port >= 0) serverRtpPort_ = uint16_t(port);
        }
    }
    return true;
}

// Builds the device's RTP address from the peer of the control connection and the port in the
// SETUP reply. Without a port the old address stays; for an IPv6 peer the port is stored but the
// address remains zero.
void CRtspSession::ReadTrackPort(int track) {
    int port = ParseTransportPort(reply_, "server_port=");
    if (port < 0) port = ParseTransportPort(reply_, "port=");
    if (port < 0) return;
    const addrinfo* ai = sock_.getAddrInfo();
    sockaddr_in& a = tracks_[track].serverRtp;
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    if (ai && ai->ai_family == AF_INET) a.sin_addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
    a.sin_port = htons(uint16_t(port));
}

bool CRtspSession::RebindMulticast(int track) {
    // A server that chooses the group and port itself (the SDP announcing port
    // 0) names them in the SETUP reply; the track follows them.
    RtpTrack& t = tracks_[track];
    const int port = ParseTransportPort(reply_, "port=");
    const std::string destination = ParseTransportDestination(reply_);
    // The group from the SDP is the default; a destination that is missing or not multicast leaves
    // it unchanged.
    uint32_t group = t.group;
    if (!destination.empty() && IsMulticastAddressText(destination.c_str()))
        inet_pton(AF_INET, destination.c_str(), &group);
    // Without a usable port, or when the reply confirms what is bound already, the sockets stay as
    // they are. A track bound to 5000 whose reply names 6000 goes on and is bound anew to 6000 and
    // 6001.
    if (port <= 0 || (uint32_t(port) == t.rtpPort && group == t.group)) return true;
    // The order matters: CloseTrack leaves the group stored in the track, so the new group may be
    // written only afterwards.
    CloseTrack(track);
    if (!MakeTrackSockets(track)) return false;
    t.multicast = true;
    t.group = group;
    t.multicastPort = uint32_t(port);
    return SetupUdpTrack(track);
}

// Sends the request without waiting for its answer, which arrives on the control connection among
// the other data. The PLAY has no Range line, which in RTSP resumes a paused stream where it
// stopped.
bool CRtspSession::Pause(bool pause) {
    std::lock_guard<std::mutex> lk(lock_);
    const char* method = pause ? "PAUSE" : "PLAY";
    Format("%s %s %s\r\nCSeq: %d\r\nSession: %s\r\n\r\n", method, baseUrl_, kProtocol, cseq_, sessionId_);
    AppendAuth(method);
    ++cseq_;
    return SendRequest();
}

// The scale is 2 to the power of step, so step 3 asks for 8.000000 and step -2 for 0.250000. As in
// Pause, the answer is not read here.
bool CRtspSession::SetScale(int step) {
    std::lock_guard<std::mutex> lk(lock_);
    Format("PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\nScale: %.6f\r\nRange: npt=0.000-\r\n\r\n", baseUrl_, kProtocol,
           cseq_, sessionId_, std::pow(2.0, double(step)));
    AppendAuth("PLAY");
    ++cseq_;
    return SendRequest();
}

// Waits for the answer, unlike Pause and KeepAlive, so no other thread may be reading stream_ at
// that time. After a Wake, Exchange refuses and nothing is sent.
bool CRtspSession::TearDown() {
    std::lock_guard<std::mutex> lk(lock_);
    Format("TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %s\r\n\r\n", baseUrl_, kProtocol, cseq_, sessionId_);
    AppendAuth("TEARDOWN");
    return Exchange() && ReplyOk();
}

bool CRtspSession::KeepAlive() {
    std::lock_guard<std::mutex> lk(lock_);
    // The body is "alive" with its CRLF, 5 + 2 = 7 bytes, which must agree with the
    // Content-Length.
    Format("GET_PARAMETER %s %s\r\nCSeq: %d\r\nSession: %s\r\nContent-Length: 7\r\n\r\n%s\r\n", baseUrl_, kProtocol,
           cseq_, sessionId_, "alive");
    ++cseq_;
    return SendRequest();
}

bool CRtspSession::StartBackChannel() {
    // Stays -1 until the PLAY has been accepted, so a failed start leaves no channel number from
    // an earlier one.
    backChannel_ = -1;
    // A device that knows no back channel answers 551, which Describe refuses.
    if (Describe(true) != RtspResult::kOk) return BackChannelFailed("DESCRIBE");
    // A device without a back channel answers with its usual SDP.
    const std::string section = BackChannelSection(reply_);
    if (section.empty()) return BackChannelFailed("DESCRIBE (no audio section)");
    ClientSession& s = *owner_;
    SdpInfo sdp;
    // Only the chosen section is parsed, so its control, codec and payload type cannot be mixed
    // with those of another audio section.
    ReadSdp(section.c_str(), sdp);
    // The session's audio codec stays the live sound's: its decoder reads it.
    backChannelCodec_ = sdp.audioCodec;
    const int payloadType = FirstPayloadType(section.c_str());
    // An RTP payload type has 7 bits. A missing type (-1) or one above 127 becomes 0.
    backChannelPayload_ = uint8_t(payloadType >= 0 && payloadType < 128 ? payloadType : 0);
    std::memcpy(audioControl_, sdp.audio.control, sizeof audioControl_);
    // Devices that name no control take the back channel at "audioback".
    const std::string track = audioControl_[0] ? ControlUrl(audioControl_) : url_ + "/audioback";
    // The request is left open here: session id, transport and credentials follow, and the CRLF
    // after the user agent ends it.
    Format("SETUP %s %s\r\nCSeq: %d\r\n%s", track.c_str(), kProtocol, cseq_, kBackChannelRequire);
    if (sessionId_[0]) AppendText(std::string("Session: ") + sessionId_ + "\r\n");
    AppendText(std::string("Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n") + AuthLine("SETUP", url_) +
               kUserAgent + "\r\n");
    if (!Exchange() || !ReplyOk()) return BackChannelFailed("SETUP");
    if (serverRtpPort_ == 0) {
        const int port = ParseTransportPort(reply_, "server_port=");
        if (port >= 0) serverRtpPort_ = uint16_t(port);
    }
    TakeSessionId();
    // The device may move the pair; its reply names the channel it reads.
    const int channel = ParseTransportPort(reply_, "interleaved=");
    // A channel is one byte in the interleaved framing. A missing number or one outside 0 to 255
    // falls back to 2, the channel that was asked for.
    const int interleave = channel >= 0 && channel <= 255 ? channel : 2;
    Format("PLAY %s%s %s\r\n%sCSeq: %d\r\nSession: %s\r\nScale: %.6f\r\n", url_.c_str(), owner_->path, kProtocol,
           kBackChannelRequire, cseq_, sessionId_, std::pow(2.0, double(s.speed.load())));
    AppendText(AuthLine("PLAY", url_) + StartRange(s) + kUserAgent + "\r\n");
    if (!Exchange() || !ReplyOk()) return BackChannelFailed("PLAY");
    std::memcpy(s.replayCurrentTime, s.replayStartTime, 19);
    s.replayCurrentTime[19] = 0;
    // Set last, when DESCRIBE, SETUP and PLAY have all succeeded.
    backChannel_ = interleave;
    return true;
}

// Logs the failed step and returns false, so that a caller can return the call itself. A Wake
// takes precedence over the status line, which is cut to 80 characters.
bool CRtspSession::BackChannelFailed(const char* step) {
    // The status line only: the rest of a reply may echo what was sent.
    const std::string status = Woken()     ? std::string("stopped")
                               : reply_[0] ? std::string(reply_, std::min<size_t>(std::strcspn(reply_, "\r\n"), 80))
                                           : std::string("no reply");
    NetLog("RTSP back channel: %s of %s failed: %s", step, url_.c_str(), status.c_str());
    return false;
}

bool CRtspSession::TearDownBackChannel() {
    std::lock_guard<std::mutex> lk(lock_);
    // The Require header is repeated here as in the requests that set up the back channel.
    Format("TEARDOWN %s %s\r\n%sCSeq: %d\r\nSession: %s\r\n\r\n", baseUrl_, kProtocol, kBackChannelRequire, cseq_,
           sessionId_);
    AppendAuth("TEARDOWN");
    return Exchange() && ReplyOk();
}

// Asks over a connection of its own, so the RTSP socket, its stream and lock_ are not touched.
// Returns -1 when connecting, sending or receiving fails, otherwise what ParseRelayReply makes of
// the answer.
int CRtspSession::QueryRelayChannel() {
    CNQSockwire relay(false);
    if (!relay.Create(HostPart(owner_->host).c_str(), owner_->port, kTimeoutMs, kTimeoutMs, kTimeoutMs) ||
        !relay.Connect())
        return -1;
    const std::string cookie = OperatorCookie();
    char text[160];
    // The cookie line is left out when there is no cookie: channel 3 then gives the three lines
    // SYSTEM QUERY KEY, channel:3 and END.
    std::snprintf(text, sizeof text, "SYSTEM QUERY KEY\nchannel:%u\n%s%s%sEND\n", owner_->relayChannel.load(),
                  cookie.empty() ? "" : "cookie:", cookie.c_str(), cookie.empty() ? "" : "\n");
    if (relay.SendFull(text, int(std::strlen(text)), kTimeoutMs) != 1) return -1;
    char reply[1024] = {};
    int got = 0;
    // One byte is held back so that the terminating zero below fits even when the reply fills the
    // buffer.
    if (!relay.Recv(reply, sizeof reply - 1, got) || got <= 0) return -1;
    reply[got] = 0;
    return ParseRelayReply(reply);
}

bool CRtspSession::Send(const void* data, int length) {
    return sock_.SendFull(static_cast<const char*>(data), length, kTimeoutMs) == 1;
}

// Returns what is already buffered, up to 1024 bytes, and waits on the socket only when there is
// nothing. A longer rest stays in stream_ for the next call.
int CRtspSession::Receive(char (&buffer)[1024]) {
    if (stream_.Buffered() == 0 && !stream_.Ensure(1)) return -1;
    const size_t n = std::min<size_t>(stream_.Buffered(), sizeof buffer);
    std::memcpy(buffer, stream_.Data(), n);
    stream_.Consume(n);
    return int(n);
}

// Waits for lock_, which a request may hold until its answer comes or times out; calling Wake
// first shortens that wait.
void CRtspSession::Close() {
    std::lock_guard<std::mutex> lk(lock_);
    for (int i = 0; i < 3; ++i) CloseTrack(i);
    {
        // Wake reads the socket number under the same lock, so it cannot shut down a number that
        // was closed here and given to another socket.
        std::lock_guard<std::mutex> wk(wakeLock_);
        sock_.Close();
    }
    stream_.Clear();
}

// Takes only wakeLock_, because the thread to be woken may hold lock_ while it waits for an
// answer. The socket is shut down but not closed, which stays with Close. Neither Open nor Close
// resets the flag, so later calls of Open and Exchange fail.
void CRtspSession::Wake() {
    std::lock_guard<std::mutex> wk(wakeLock_);
    woken_ = true;
    if (sock_.getSocket() != INVALID_SOCKET) ::shutdown(int(sock_.getSocket()), SHUT_RDWR);
}

bool CRtspSession::Woken() {
    std::lock_guard<std::mutex> wk(wakeLock_);
    return woken_;
}

int CRtspSession::PollControl(int ms) {
    // Bytes that stream_ has read ahead are invisible to poll. They count as readable, and the
    // timeout becomes 0 so that they do not wait for new data.
    const bool readAhead = stream_.Buffered() > 0;
    pollfd p{int(sock_.getSocket()), POLLIN | POLLOUT, 0};
    const int n = ::poll(&p, 1, readAhead ? 0 : ms);
    if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLNVAL)))) return -1;
    // A hang-up counts as readable, so that the caller goes on to read and finds the end of the
    // connection. -1 is kept for errors, and 0 means that the time ran out.
    const bool readable = readAhead || (n > 0 && (p.revents & (POLLIN | POLLHUP)));
    return (readable ? kReadable : 0) | (n > 0 && (p.revents & POLLOUT) ? kWritable : 0);
}

int CRtspSession::ReadInterleaved(uint8_t* buffer, size_t capacity, size_t* length) {
    return interleaved_.Next(stream_, buffer, capacity, length);
}

// ---- tracks -----------------------------------------------------------------------------------

int CRtspSession::Family() const {
    // IPv4 is the default, also while the control socket has no address yet.
    const addrinfo* ai = sock_.getAddrInfo();
    return ai && ai->ai_family == AF_INET6 ? AF_INET6 : AF_INET;
}

// Replaces both sockets with fresh ones that have neither options nor a port; SetupUdpTrack adds
// these. If one of the two cannot be made, the other stays in the track until CloseTrack or the
// next call.
bool CRtspSession::MakeTrackSockets(int track) {
    RtpTrack& t = tracks_[track];
    CloseFd(t.rtpSocket);
    CloseFd(t.rtcpSocket);
    t.rtpSocket = ::socket(Family(), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    t.rtcpSocket = ::socket(Family(), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return t.rtpSocket >= 0 && t.rtcpSocket >= 0;
}

void CRtspSession::CloseTrack(int track) {
    RtpTrack& t = tracks_[track];
    CloseFd(t.rtcpSocket);
    // The membership is left while the socket is still open, using the group stored when it was
    // joined. The multicast flag and the group are not cleared.
    if (t.multicast && t.rtpSocket >= 0) {
        ip_mreq m{};
        m.imr_multiaddr.s_addr = t.group;
        m.imr_interface.s_addr = htonl(INADDR_ANY);
        setsockopt(t.rtpSocket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m);
    }
    CloseFd(t.rtpSocket);
}

bool CRtspSession::BindAny(int fd, int family, uint16_t port) {
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// Gives the track a bound pair of ports, RTP at n and RTCP at n + 1, then sets the report
// destination and joins the group of a multicast track. multicast, group and multicastPort must be
// set beforehand.
bool CRtspSession::SetupUdpTrack(int track) {
    RtpTrack& t = tracks_[track];
    const int family = Family();
    auto rtpOptions = [&] {
        // After 5 s without a packet a receive fails, which the video receiver takes as a loss.
        // Video gets a receive buffer of 512 KiB and audio 64 KiB. For multicast the address is
        // made reusable, which must precede the bind, so that several receivers on one host can
        // share the group's port.
        return SetTimeout(t.rtpSocket, SO_RCVTIMEO, 5000) &&
               SetInt(t.rtpSocket, SOL_SOCKET, SO_RCVBUF, track == 0 ? 0x80000 : 0x10000) &&
               (!t.multicast || SetInt(t.rtpSocket, SOL_SOCKET, SO_REUSEADDR, 1));
    };
    auto rtcpOptions = [&] {
        return SetTimeout(t.rtcpSocket, SO_RCVTIMEO, 500) && SetTimeout(t.rtcpSocket, SO_SNDTIMEO, 500) &&
               SetInt(t.rtcpSocket, SOL_SOCKET, SO_RCVBUF, 1024) &&
               (!t.multicast || SetInt(t.rtcpSocket, SOL_SOCKET, SO_REUSEADDR, 1));
    };
    // Open has normally made the pair already; this serves a track whose sockets were closed
    // since.
    if (t.rtpSocket < 0 && t.rtcpSocket < 0 && !MakeTrackSockets(track)) return false;
    if (!rtpOptions() || !rtcpOptions()) return false;

    bool bound = false;
    // A multicast track has one port to try; another attempt at it cannot do better.
    const int attempts = t.multicast ? 1 : kBindAttempts;
    for (int i = 0; i < attempts && !bound; ++i) {
        const uint16_t port = uint16_t(t.multicast ? t.multicastPort : uint32_t(AllocateRtpPort()));
        t.rtpPort = port;
        if (BindAny(t.rtpSocket, family, port)) {
            t.rtcpPort = uint16_t(port + 1);
            // Both ports must be free. If 32769 is bound but 32770 is taken, both sockets are
            // replaced and the next attempt uses 32771, because a bound socket cannot be bound
            // again. If the RTP bind fails, the RTCP socket is still unbound and is kept.
            if (BindAny(t.rtcpSocket, family, t.rtcpPort)) {
                bound = true;
                break;
            }
            CloseFd(t.rtcpSocket);
            t.rtcpSocket = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
            // A new socket has none of the options, so they are set again before the next bind.
            if (t.rtcpSocket < 0 || !rtcpOptions()) return false;
        }
        CloseFd(t.rtpSocket);
        t.rtpSocket = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (t.rtpSocket < 0 || !rtpOptions()) return false;
        NetLog("bind failed! port = %u", unsigned(port));
    }
    if (!bound) return false;

    // Receiver reports go to the device at the track's own RTCP port until the
    // device's first RTCP packet names its source.
    {
        std::lock_guard<std::mutex> lk(destLock_);
        sockaddr_storage& d = rtcpDest_[track];
        d = sockaddr_storage{};
        // Without an address the family stays 0, which the report senders take as no destination.
        if (const addrinfo* ai = sock_.getAddrInfo()) {
            std::memcpy(&d, ai->ai_addr, std::min<size_t>(ai->ai_addrlen, sizeof d));
            if (d.ss_family == AF_INET6)
                reinterpret_cast<sockaddr_in6*>(&d)->sin6_port = htons(t.rtcpPort);
            else
                reinterpret_cast<sockaddr_in*>(&d)->sin_port = htons(t.rtcpPort);
        }
    }
    if (t.multicast) {
        ip_mreq m{};
        m.imr_multiaddr.s_addr = t.group;
        m.imr_interface.s_addr = htonl(INADDR_ANY);
        // The group is joined on the RTP socket alone.
        if (setsockopt(t.rtpSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return false;
    }
    return true;
}

// Receives a group without any RTSP exchange, IPv4 only. No RTCP socket is made, so WaitRtcp
// returns -1 for this track and reports are not sent.
bool CRtspSession::JoinMulticast(int track, const char* group, int port) {
    RtpTrack& t = tracks_[track];
    in_addr g{};
    if (!group || inet_pton(AF_INET, group, &g) != 1) return false;
    // Closing comes before the new group is stored, so that the old membership is dropped with the
    // old group.
    CloseTrack(track);
    t.rtpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (!SetTimeout(t.rtpSocket, SO_RCVTIMEO, 5000) ||
        !SetInt(t.rtpSocket, SOL_SOCKET, SO_RCVBUF, track == 0 ? 0x80000 : 0x10000) ||
        !SetInt(t.rtpSocket, IPPROTO_IP, IP_MULTICAST_TTL, 255) || !SetInt(t.rtpSocket, SOL_SOCKET, SO_REUSEADDR, 1))
        return false;
    t.multicast = true;
    t.group = g.s_addr;
    t.rtpPort = uint16_t(port);
    if (!BindAny(t.rtpSocket, AF_INET, t.rtpPort)) {
        NetLog("bind failed! port = %u", unsigned(t.rtpPort));
        return false;
    }
    t.rtcpPort = uint16_t(t.rtpPort + 1);
    if (!SetInt(t.rtpSocket, IPPROTO_IP, IP_MULTICAST_LOOP, 1)) {
        std::fprintf(stderr, "setsockopt():IP_MULTICAST_LOOP\n");
        return false;
    }
    ip_mreq m{};
    m.imr_multiaddr.s_addr = t.group;
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(t.rtpSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}

// Sends the closing report with BYE. The destination is copied under the lock, so the RTCP thread
// can update it while the datagram is being sent.
void CRtspSession::SendReport(int track, const RtcpReport& report) {
    uint8_t out[kRtcpReportMax];
    const size_t n = SerializeReportBye(report, out);
    sockaddr_storage dest;
    {
        std::lock_guard<std::mutex> lk(destLock_);
        dest = rtcpDest_[track];
    }
    if (tracks_[track].rtcpSocket < 0 || dest.ss_family == 0) return;
    ::sendto(tracks_[track].rtcpSocket, out, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dest),
             dest.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
}

// The same path as SendReport but with the host name as CNAME. Returns the number of bytes sent,
// or -1 without a socket, without a destination or when sending fails.
int CRtspSession::SendReportWithName(int track, const RtcpReport& report) {
    uint8_t out[kRtcpReportMax];
    const size_t n = SerializeReportSdes(report, HostName(), out);
    sockaddr_storage dest;
    {
        std::lock_guard<std::mutex> lk(destLock_);
        dest = rtcpDest_[track];
    }
    if (tracks_[track].rtcpSocket < 0 || dest.ss_family == 0) return -1;
    return int(::sendto(tracks_[track].rtcpSocket, out, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dest),
                        dest.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)));
}

// Positive when a packet is waiting, 0 after 50 ms without one, -1 when the track has no RTCP
// socket.
int CRtspSession::WaitRtcp(int track) {
    pollfd p{tracks_[track].rtcpSocket, POLLIN, 0};
    if (p.fd < 0) return -1;
    return ::poll(&p, 1, 50);
}

// Returns the datagram's length for a sender report, 0 for another packet type and a negative
// value on failure. out must hold 168 bytes.
int CRtspSession::ReceiveSenderReport(int track, uint8_t* out) {
    uint8_t buf[1024];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(tracks_[track].rtcpSocket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 1) return int(n);
    {
        std::lock_guard<std::mutex> lk(destLock_);
        // The source becomes the destination of later reports before the packet type is checked,
        // so a packet that is not a sender report sets it too.
        rtcpDest_[track] = from;
    }
    if (n < 2 || buf[1] != 200) return 0;
    // The copy stops at 168 bytes while the full length is returned: a datagram of 300 bytes
    // copies 168 and returns 300.
    std::memcpy(out, buf, std::min<size_t>(size_t(n), 168));
    return int(n);
}

// Gives -1 when the 5 s timeout set on the socket runs out, and 0 once WakeTracks has shut it
// down.
int CRtspSession::ReceiveRtp(int track, uint8_t* buffer, size_t size) {
    return int(::recv(tracks_[track].rtpSocket, buffer, size, 0));
}

// Makes blocked receives return but leaves the descriptors open, as the receiver threads may still
// use the numbers. They are closed in CloseTrack, once those threads have ended.
void CRtspSession::WakeTracks() {
    for (const RtpTrack& t : tracks_) {
        if (t.rtpSocket >= 0) ::shutdown(t.rtpSocket, SHUT_RDWR);
        if (t.rtcpSocket >= 0) ::shutdown(t.rtcpSocket, SHUT_RDWR);
    }
}
