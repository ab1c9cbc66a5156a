/*
 * Connects to a recorder, logs in and turns the messages that follow into frames for the display
 * queue, the sound queue and the recorder. Run repeats this for each connection: CreateSocket,
 * then Login on that socket, then display and sound, then MessageLoop, whose result decides
 * whether another attempt follows. Only a loss leads to one; a stop or an oversized message ends
 * the run. Payloads are read into frameBuffer_ behind room for the record header and start code,
 * so a frame is completed in place without copying its data.
 */
#include "netclient/source/AVSourcePvqTcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/media/AVDisplay.h"
#include "netclient/media/Conduit.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/SourceRules.h"

using namespace netclient;

namespace {

// Five minutes without a successful login, after which the recording is ended instead of being
// held open.
constexpr uint32_t kOutageMs = 300000;
constexpr uint32_t kKeepAliveMs = 10000;
constexpr size_t kReplySize = 1500;

// Frees the lookup result on every way out of a function. Pass it by reference: a copy would free
// the same list twice.
struct AddrInfoList {
    addrinfo* list = nullptr;
    ~AddrInfoList() {
        if (list) freeaddrinfo(list);
    }
};

// Accepts IPv4 and IPv6. Both callers use the first entry, CreateSocket for the family and Login
// for the address.
bool Resolve(const ClientSession& s, AddrInfoList& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return getaddrinfo(s.host, std::to_string(s.port).c_str(), &hints, &out.list) == 0 && out.list;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. The limit holds
// for each single recv or send, not for a whole message.
void SetTimeouts(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// ---- link ---------------------------------------------------------------------------

CTcpViewLink::CTcpViewLink(ClientSession* session) : session_(session) { session_->serverKind = 2; }

CTcpViewLink::~CTcpViewLink() { CloseSocket(); }

void CTcpViewLink::CloseSocket() {
    std::lock_guard<std::mutex> lk(lock_);
    if (socket_ >= 0) ::close(socket_);
    // Reset under the same lock as the close, so that a second call can't close a number the
    // system has since given to something else.
    socket_ = -1;
}

int CTcpViewLink::CreateSocket() {
    // Must come before the lock below: CloseSocket takes the same mutex, which isn't recursive.
    CloseSocket();
    ClientSession& s = *session_;
    std::memcpy(s.hostCopy, s.host, sizeof s.hostCopy);
    s.hostCopy[sizeof s.hostCopy - 1] = 0;
    // The lookup needs the bare host, so "recorder/x" is cut to "recorder". The cut is made in the
    // session itself, and Login's own lookup relies on it.
    if (char* slash = std::strchr(s.host, '/')) *slash = 0;
    AddrInfoList ai;
    if (!Resolve(s, ai)) return -2;
    std::lock_guard<std::mutex> lk(lock_);
    socket_ = ::socket(ai.list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return socket_ >= 0 ? 0 : -1;
}

bool CTcpViewLink::SendAll(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return instead of a SIGPIPE that would end the process.
        const ssize_t r = ::send(socket_, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool CTcpViewLink::ReceiveSome(char* buffer, size_t size, size_t* got) {
    // A single recv: got can be anything from 1 to size. Callers that need an exact count use
    // ReadFull.
    const ssize_t r = ::recv(socket_, buffer, size, 0);
    if (r <= 0) return false;
    *got = size_t(r);
    return true;
}

bool CTcpViewLink::ReadFull(uint8_t* out, size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(socket_, out, n, 0);
        // 0 means the other side closed the connection; it counts as a failure just like an error
        // or a time-out, and bytes already read are given up.
        if (r <= 0) return false;
        out += r;
        n -= size_t(r);
    }
    return true;
}

bool CTcpViewLink::Login() {
    ClientSession& s = *session_;
    AddrInfoList ai;
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (socket_ < 0) return false;
        SetTimeouts(socket_, 5000);
        if (!Resolve(s, ai)) return false;
        const int buffer = 2 * 1024 * 1024;
        // Set before connecting, because TCP settles its window scaling during the handshake.
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    // Non-blocking connect bounded by the library's connect time-out.
    const int flags = fcntl(socket_, F_GETFL);
    fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    if (::connect(socket_, ai.list->ai_addr, ai.list->ai_addrlen) != 0 && errno != EINPROGRESS) return false;
    pollfd p{socket_, POLLOUT, 0};
    if (::poll(&p, 1, GetWaitTimes().connectTimeoutSeconds * 1000) != 1) return false;
    int error = 0;
    socklen_t len = sizeof error;
    // A socket also becomes writable when the connect has failed, so only SO_ERROR tells the two
    // apart.
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
    // Blocking again, so that the 5-second limits set above apply to the reads and writes from
    // here on.
    fcntl(socket_, F_SETFL, flags);

    const std::string pair = std::string(s.param.user) + ":" + s.param.password;
    const std::string login = "nq_tcpview&" + EncodeCredentials(pair.c_str(), pair.size()) + "&end";
    char reply[kReplySize + 1] = {};
    size_t got = 0;
    if (!SendAll(login.data(), login.size()) || !ReceiveSome(reply, kReplySize, &got)) return false;

    char setup[64];
    const uint32_t channel = s.param.channel;
    // The channel goes out as tens and units: 23 gives "INIT&2&3&END", 7 gives "INIT&0&7&END".
    std::snprintf(setup, sizeof setup, "INIT&%u&%u&END", channel / 10, channel % 10);
    // The extra byte sends the terminating zero too, as the START message below does through
    // sizeof.
    if (!SendAll(setup, std::strlen(setup) + 1)) return false;
    // Clears the login answer, so that the searches below see only the new one and it ends with a
    // zero.
    std::memset(reply, 0, sizeof reply);
    if (!ReceiveSome(reply, kReplySize, &got) || !std::strstr(reply, "OK") || !std::strstr(reply, "END")) return false;
    int f[7];
    const char* ok = std::strstr(reply, "OK");
    // The height comes before the width: "OK&576&704&0&25&0&0&0&END" gives 704 x 576 at 25 frames
    // and audio codec 1. With fewer than seven numbers the size and rate stay as they were.
    if (std::sscanf(ok, "OK&%d&%d&%d&%d&%d&%d&%d&END", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]) == 7) {
        s.height = f[0];
        s.width = f[1];
        s.frameRate = f[3];
        s.frameRateKnown = f[3] > 0 ? 1 : 0;
        s.audioCodec = uint8_t(f[5] + 1);
    } else {
        s.audioCodec = kAudioAlaw;
    }
    s.videoCodec = kVideoH264;
    static constexpr char kStart[] = "START&END";
    return SendAll(kStart, sizeof kStart);
}

// ---- source ---------------------------------------------------------------------------

CAVSource_PVQ_TCP::CAVSource_PVQ_TCP() = default;

// The thread must have ended before Close, which frees the link and the frame buffer that Run
// works with.
CAVSource_PVQ_TCP::~CAVSource_PVQ_TCP() {
    RequestStop();
    Join();
    Close();
}

int CAVSource_PVQ_TCP::Open() {
    if (!session_) return 0;
    link_ = std::make_unique<CTcpViewLink>(session_);
    MakeDisplay();
    MakeReplaySound();
    return 1;
}

void CAVSource_PVQ_TCP::Close() {
    link_.reset();
    ReleaseDisplay();
    ReleaseReplaySound();
    frameBuffer_.reset();
    frameLength_ = 0;
}

int CAVSource_PVQ_TCP::Stop() { return StopSource(); }

int CAVSource_PVQ_TCP::Run() {
    ClientSession& s = *session_;
    AttemptCounter attempts(GetWaitTimes().reconnectCount);
    FrameRecorder recording(*recorder_, s, true, false);
    bool failedOnce = false;
    StreamChange stream;
    uint32_t outageStart = TickMs();

    for (;;) {
        connected_ = 0;
        attempts.Begin();
        NotifyStreamState(s, kStateConnecting);
        // A failed lookup or socket ends the run at once; only a failed login is tried again.
        if (link_->CreateSocket() != 0) break;
        if (!link_->Login()) {
            if (attempts.Fail()) {
                s.state = kStateStopped;
                break;
            }
            if (!WaitSteps(GetWaitTimes().reconnectWait * 10)) break;
            NotifyStreamState(s, kStateConnectFailed);
            failedOnce = true;
            if (TickMs() - outageStart >= kOutageMs) {
                recording.StopAll();
                outageStart = TickMs();
            }
            continue;
        }
        // Changed comes first in the condition, so it is asked on every connection, also while
        // nothing has failed yet.
        if (stream.Changed(s) && failedOnce) recording.StopAll();
        connected_ = 1;
        NotifyStreamState(s, kStateStreaming);
        attempts.Connected();
        if (!StartDisplay() || !StartReplaySound()) break;
        // Drops what the previous connection left in the queues.
        if (videoQueue_) videoQueue_->Reset();
        if (audioQueue_) audioQueue_->Reset();
        frameBuffer_.reset(new (std::nothrow) uint8_t[kFrameBuffer]);
        if (!frameBuffer_) break;
        const End end = MessageLoop(recording);
        if (end != End::kLoss) break;
        NotifyStreamState(s, kStateLost);
        StopDisplay();
        StopReplaySound();
        outageStart = TickMs();
    }

    StopDisplay();
    StopReplaySound();
    if (!Stopping()) {
        NotifySession(s, kNotifyStream, kStateStopped);
    } else if (connected_) {
        static constexpr char kStop[] = "STOP&END";
        // connected_ is cleared at the start of each pass, so the farewell is sent only when the
        // last login succeeded.
        link_->SendAll(kStop, sizeof kStop - 1);
    }
    return 0;
}

CAVSource_PVQ_TCP::End CAVSource_PVQ_TCP::MessageLoop(FrameRecorder& recording) {
    ClientSession& s = *session_;
    uint8_t* buffer = frameBuffer_.get();
    bool delivery = true;
    uint32_t keepAlive = TickMs();
    while (!Stopping()) {
        uint8_t header[16];
        // A read that fails while a stop is under way is the stop's doing and mustn't lead to a
        // reconnect.
        if (!link_->ReadFull(header, sizeof header)) return Stopping() ? End::kStop : End::kLoss;
        const uint32_t word = uint32_t(header[8]) | (uint32_t(header[9]) << 8) | (uint32_t(header[10]) << 16) |
                              (uint32_t(header[11]) << 24);
        // Shifting up and back down extends the sign of the 24-bit length: a word of 0x01000005
        // gives length 5 and kind 1, 0x00FFFFFF gives length -1 and kind 0.
        const int32_t length = int32_t(word << 8) >> 8;
        const int kind = int8_t(word >> 24);
        // The payload sits behind the record frame header and the start code.
        if (length > int32_t(kFrameBuffer - kRecordHeader - 4)) {
            NetLog("366 the frame length:%d,is larger than 1 M", length);
            frameLength_ = 0;
            return End::kTooLarge;
        }
        if (length <= 0) return End::kLoss;
        uint8_t* payload = buffer + kRecordHeader + 4;
        if (!link_->ReadFull(payload, size_t(length))) return Stopping() ? End::kStop : End::kLoss;
        if (kind < 0) return End::kLoss;
        const uint32_t now = TickMs();
        if (kind == 0) {
            // The low five bits are the H.264 NAL type: 0x67 gives 7, a sequence parameter set,
            // and 0x65 gives 5, an IDR picture.
            const int nal = payload[0] & 31;
            if (nal == 7) {
                recording.KeyFrame();
                // Once the queue has refused a frame, the display gets nothing more until a
                // parameter set arrives, since later pictures may depend on the lost one. The
                // recorder still receives every frame.
                if (!delivery && videoQueue_) {
                    videoQueue_->Reset();
                    delivery = true;
                }
            }
            uint8_t* frame = buffer + kRecordHeader;
            std::memcpy(frame, "\0\0\0\1", 4);
            frameLength_ = uint32_t(length) + 4;
            const int frameKind = nal == 5 ? 7 : nal;
            if (delivery && videoQueue_) delivery = videoQueue_->Put(frame, frameLength_, 1, now, 0);
            recording.Video(frame, frameLength_, frameKind, now, TickMs());
            frameLength_ = 0;
        } else if (kind == 1) {
            if (s.soundOn.load() && audioQueue_) {
                // A backlog is thrown away rather than played late, which keeps the sound close to
                // live.
                if (audioQueue_->GetUsed() > 3072) audioQueue_->Reset();
                audioQueue_->Put(payload, uint32_t(length), 1, 0, 0);
            }
            recording.Audio(payload, uint32_t(length), now);
        }
        // Checked only after a message has been handled, so a silent connection ends by the read
        // time-out, not here.
        if (TickMs() - keepAlive >= kKeepAliveMs) {
            link_->SendAll("LIVE", 4);
            keepAlive = TickMs();
        }
    }
    return End::kStop;
}
