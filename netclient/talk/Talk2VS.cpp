// Talk with the device of a live session: the talk thread and its sender.
//
// Sections: sender / talk thread / handshake / the session's talk maker
#include "netclient/talk/Talk2VS.h"

#include <cstdio>
#include <cstring>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/talk/TalkWire.h"

namespace netclient::talk {
namespace {
constexpr uint32_t kRetryMs = 10000;  // between two handshakes that failed
constexpr int kSendWaitMs = 20;       // a frame not written within it is dropped
}  // namespace

// ---- sender -------------------------------------------------------------------------------

CSendThread::CSendThread(TalkSocket& sock, TalkSignals& owner, int serverKind, int talkCodec, bool receive)
    : sock_(sock), owner_(owner), kind_(serverKind), talkCodec_(talkCodec), receive_(receive) {}

CSendThread::~CSendThread() { Stop(); }

bool CSendThread::Prepare() { return encoder_.Reset(kind_, talkCodec_); }

bool CSendThread::ReadDeviceFrame() {
    CNQSockwire& sock = sock_.Get();
    uint8_t header[4];
    if (sock.RecvFull(reinterpret_cast<char*>(header), 4) != 4) return false;
    const int payload = DevicePayloadBytes(header);
    if (payload < 0) return false;
    char skip[kMaxDevicePayload];
    return payload == 0 || sock.RecvFull(skip, payload) == payload;
}

int CSendThread::Thread() {
    ThreadStarted();
    const int frameBytes = encoder_.FrameBytes();
    int16_t pcm[320];
    // The first frames of a capture are the device's start-up, not speech.
    for (int i = 0; i < 2; ++i) capture_.Read(pcm, frameBytes);
    if (!encoder_.Ready()) NetLog("talk: no encoder for codec %d, nothing is sent", talkCodec_);
    uint8_t message[1100];
    CNQSockwire& sock = sock_.Get();
    while (!StopRequested()) {
        if (capture_.Read(pcm, frameBytes)) {
            const size_t n = encoder_.Encode(pcm, TickCount(), message, sizeof message);
            if (n && sock.SelectWrite(kSendWaitMs) > 0 &&
                !sock.SendFull(reinterpret_cast<const char*>(message), int(n), 5000))
                break;
        }
        if (receive_ && sock.SelectRead(kSendWaitMs) > 0 && !ReadDeviceFrame()) break;
    }
    owner_.SenderEnded();
    return 0;
}

// ---- talk thread ----------------------------------------------------------------------------

CTalk2VS::CTalk2VS(ClientSession& session) : s_(session) {}

CTalk2VS::~CTalk2VS() { Stop(); }

int CTalk2VS::Start() { return JThread::Start() == 0 ? 1 : 0; }

void CTalk2VS::RequestStop() {
    JThread::RequestStop();
    signals_.Stop();
    sock_.Shutdown();
}

void CTalk2VS::EndSender() { talk::EndSender(sock_, sender_); }

int CTalk2VS::Thread() {
    ThreadStarted();
    while (!signals_.Stopped()) {
        EndSender();
        if (!Handshake()) {
            if (signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
            continue;
        }
        if (signals_.Stopped()) break;
        signals_.ResetSenderEnded();
        auto sender =
            std::make_unique<CSendThread>(sock_, signals_, s_.serverKind.load(), talkCodec_.load(), receive_.load());
        if (!sender->Prepare()) {
            NetLog("talk: the codec library refused codec %d", talkCodec_.load());
            if (signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
            continue;
        }
        if (!sender->Capture().Open(sender->Encoder().FrameBytes(), sender->Encoder().SampleRate())) {
            NetLog("talk: no microphone");
            break;
        }
        if (sender->Start() != 0) {
            sender->Capture().Close();
            break;
        }
        sender_ = std::move(sender);
        signals_.Wait(UINT32_MAX, true);
    }
    EndSender();
    return 0;
}

// ---- handshake --------------------------------------------------------------------------------

int CTalk2VS::Handshake() {
    if (s_.state.load() != kStateStreaming) return 0;
    sock_.Close();
    const int kind = s_.serverKind.load();
    if (kind == kKindOwnPath) {
        NetLog("talk: the RTSP back channel is not available in this build");
        return 0;
    }
    if (signals_.Stopped() || !sock_.Open(s_.host, s_.port)) return 0;
    CNQSockwire& sock = sock_.Get();
    char reply[kReplyBytes + 1] = {};
    int got = 0;
    if (kind == kKindRecorder) {
        std::array<char, 200> login;
        if (!NqTalkLogin(s_.param.user, s_.param.password, &login) || !sock.Send(login.data(), int(login.size())))
            return 0;
        if (!sock.Recv(reply, 12, got) || got <= 0 || std::strcmp(reply, "ok") != 0) return 0;
        char channel[16];
        const int n = std::snprintf(channel, sizeof channel, "%u", s_.param.channel / 10);
        std::memset(reply, 0, sizeof reply);
        if (!sock.Send(channel, n) || !sock.Recv(reply, kReplyBytes, got) || got <= 0) return 0;
        talkCodec_ = kCodecULaw;
        receive_ = false;
        return NqTalkAccepted(reply) ? 1 : 0;
    }
    const std::string request = TalkRequest(int(s_.param.channel), kind);
    if (!sock.SendFull(request.data(), int(request.size()), 5000)) return 0;
    if (sock.SelectRead(3000) <= 0 || !sock.Recv(reply, kReplyBytes, got) || got <= 0) return 0;
    const TalkAnswer answer = ReadTalkReply(reply);
    if (!answer.accepted) return 0;
    if (answer.codec >= 0) talkCodec_ = answer.codec;
    receive_ = answer.receive;
    return 1;
}

// ---- the session's talk maker ---------------------------------------------------------------------

namespace {
std::unique_ptr<ISessionTalk> MakeTalk(ClientSession& session) { return std::make_unique<CTalk2VS>(session); }
[[maybe_unused]] const bool g_registered = [] {
    RegisterTalkMaker(&MakeTalk);
    return true;
}();
}  // namespace

}  // namespace netclient::talk
