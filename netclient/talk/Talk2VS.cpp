// Talk with the device of a live session: the talk thread and its sender.
//
// Sections: sender / talk thread / handshake / the session's talk maker
#include "netclient/talk/Talk2VS.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/talk/TalkWire.h"

namespace netclient::talk {
namespace {
constexpr uint32_t kRetryMs = 10000;  // between two handshakes that failed
constexpr int kSendWaitMs = 20;       // a frame not written within it is dropped
// A back channel's sender ends with a TEARDOWN; a device that does not
// answer it within this is cut off.
constexpr uint32_t kTeardownWaitMs = 1000;

uint32_t NewSsrc() {
    std::random_device random;
    return uint32_t(random());
}
}  // namespace

// ---- sender -------------------------------------------------------------------------------

CSendThread::CSendThread(TalkSocket& sock, TalkSignals& owner, int serverKind, int talkCodec, bool receive,
                         std::unique_ptr<CRtspSession> backChannel)
    : sock_(sock),
      owner_(owner),
      kind_(serverKind),
      talkCodec_(talkCodec),
      receive_(receive),
      backChannel_(std::move(backChannel)) {}

CSendThread::~CSendThread() { Stop(); }

bool CSendThread::Prepare() {
    if (!encoder_.Reset(kind_, talkCodec_)) return false;
    if (!backChannel_) return true;
    encoder_.UseBackChannel(uint8_t(backChannel_->BackChannelInterleave()), backChannel_->BackChannelPayloadType(),
                            NewSsrc());
    return encoder_.Ready();
}

bool CSendThread::WaitEnded(uint32_t ms) {
    for (uint32_t waited = 0; IsRunning(); waited += 10) {
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void CSendThread::WakeBackChannel() {
    if (backChannel_) backChannel_->Wake();
}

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
    if (backChannel_) {
        SendOnBackChannel(frameBytes);
        owner_.SenderEnded();
        backChannel_->TearDownBackChannel();
    } else {
        SendOnTalkSocket(frameBytes);
        owner_.SenderEnded();
    }
    return 0;
}

void CSendThread::SendOnTalkSocket(int frameBytes) {
    int16_t pcm[320];
    uint8_t message[1100];
    CNQSockwire& sock = sock_.Get();
    while (!StopRequested()) {
        if (capture_.Read(pcm, frameBytes)) {
            const size_t n = encoder_.Encode(pcm, TickCount(), message, sizeof message);
            if (n && sock.SelectWrite(kSendWaitMs) > 0 &&
                !sock.SendFull(reinterpret_cast<const char*>(message), int(n), 5000))
                return;
        }
        if (receive_ && sock.SelectRead(kSendWaitMs) > 0 && !ReadDeviceFrame()) return;
    }
}

void CSendThread::SendOnBackChannel(int frameBytes) {
    int16_t pcm[320];
    uint8_t message[1100];
    CRtspSession& rtsp = *backChannel_;
    while (!StopRequested()) {
        if (!capture_.Read(pcm, frameBytes)) continue;
        const size_t n = encoder_.Encode(pcm, 0, message, sizeof message);
        if (!n) continue;
        const int io = rtsp.PollControl(kSendWaitMs);
        if (io < 0) return;
        // What the device sends on the connection (its reports) is not used.
        char drop[1024];
        if ((io & CRtspSession::kReadable) && rtsp.Receive(drop) <= 0) return;
        if ((io & CRtspSession::kWritable) && !rtsp.Send(message, int(n))) return;
    }
}

// ---- talk thread ----------------------------------------------------------------------------

CTalk2VS::CTalk2VS(ClientSession& session) : s_(session) {}

CTalk2VS::~CTalk2VS() { Stop(); }

int CTalk2VS::Start() { return JThread::Start() == 0 ? 1 : 0; }

void CTalk2VS::RequestStop() {
    JThread::RequestStop();
    signals_.Stop();
    sock_.Shutdown();
    std::lock_guard<std::mutex> lk(setupLock_);
    if (setup_) setup_->Wake();
}

void CTalk2VS::EndSender() {
    if (sender_) {
        sender_->RequestStop();
        if (!sender_->WaitEnded(kTeardownWaitMs)) sender_->WakeBackChannel();
    }
    talk::EndSender(sock_, sender_);
}

std::unique_ptr<CRtspSession> CTalk2VS::OpenBackChannel() {
    auto rtsp = std::make_unique<CRtspSession>(&s_);
    {
        std::lock_guard<std::mutex> lk(setupLock_);
        if (signals_.Stopped()) return nullptr;
        setup_ = rtsp.get();
    }
    const bool up = rtsp->Open() == 0 && rtsp->StartBackChannel();
    {
        std::lock_guard<std::mutex> lk(setupLock_);
        setup_ = nullptr;
    }
    if (!up) {
        NetLog("talk: the device set up no RTSP back channel");
        return nullptr;
    }
    talkCodec_ = BackChannelTalkCodec(rtsp->BackChannelCodec());
    receive_ = false;
    return rtsp;
}

int CTalk2VS::Thread() {
    ThreadStarted();
    while (!signals_.Stopped()) {
        EndSender();
        const int kind = s_.serverKind.load();
        std::unique_ptr<CRtspSession> backChannel;
        if (!Handshake() || (kind == kKindOwnPath && !(backChannel = OpenBackChannel()))) {
            if (signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
            continue;
        }
        if (signals_.Stopped()) break;
        signals_.ResetSenderEnded();
        auto sender = std::make_unique<CSendThread>(sock_, signals_, kind, talkCodec_.load(), receive_.load(),
                                                    std::move(backChannel));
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
    // The back channel needs no talk connection: the talk thread sets it up.
    if (kind == kKindOwnPath) return 1;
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
