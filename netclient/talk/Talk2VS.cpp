// Talk with the device of a live session: the talk thread and its sender.
//
// Sections: sender / talk thread / handshake / the session's talk maker
#include "netclient/talk/Talk2VS.h"

#include <algorithm>
#include <cstdarg>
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

// Drawn once per sender, so the RTP stream of a new connection does not pass for a continuation of
// the last one.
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

// Must run before the capture is opened, which takes frame size and rate from the codec chosen
// here. Reset also succeeds when the talk codec names no encoder. On the talk socket that is let
// through and the sender runs without sending; on a back channel Ready() turns it into a failure.
bool CSendThread::Prepare() {
    if (!encoder_.Reset(kind_, talkCodec_)) return false;
    if (!backChannel_) return true;
    encoder_.UseBackChannel(uint8_t(backChannel_->BackChannelInterleave()), backChannel_->BackChannelPayloadType(),
                            NewSsrc());
    return encoder_.Ready();
}

// Counts its 10 ms sleeps instead of reading a clock, so 1000 means 100 sleeps and may last
// somewhat longer. With ms 0 it just tells whether the thread has ended.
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

// Takes one whole frame off the stream so that the next read starts at a header again. After a
// short read or a bad length that boundary is lost, hence false, which ends the connection.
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
    // 320 samples hold the larger frame, 640 bytes of 16 kHz audio.
    int16_t pcm[320];
    // The first frames of a capture are the device's start-up, not speech.
    for (int i = 0; i < 2; ++i) capture_.Read(pcm, frameBytes);
    if (!encoder_.Ready()) NetLog("talk: no encoder for codec %d, nothing is sent", talkCodec_);
    if (backChannel_) {
        SendOnBackChannel(frameBytes);
        // Signalled before the TEARDOWN: the talk thread wakes, and its EndSender gives this
        // thread up to kTeardownWaitMs to finish the exchange.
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
            // A frame the encoder dropped (n is 0) is skipped, and so is one the socket has no
            // room for in time: live audio is lost rather than queued. A failed SendFull may have
            // cut a message in half, so it ends the connection.
            if (n && sock.SelectWrite(kSendWaitMs) > 0 &&
                !sock.SendFull(reinterpret_cast<const char*>(message), int(n), 5000))
                return Ended("a send on the talk connection failed");
        }
        if (receive_ && sock.SelectRead(kSendWaitMs) > 0 && !ReadDeviceFrame())
            return Ended("the device's audio on the talk connection could not be read");
    }
}

void CSendThread::SendOnBackChannel(int frameBytes) {
    int16_t pcm[320];
    uint8_t message[1100];
    CRtspSession& rtsp = *backChannel_;
    while (!StopRequested()) {
        if (!capture_.Read(pcm, frameBytes)) continue;
        // Encode does not use the stamp for a back channel, hence 0. The sequence number has
        // already advanced, so a frame dropped below for want of room leaves a gap in the
        // numbering.
        const size_t n = encoder_.Encode(pcm, 0, message, sizeof message);
        if (!n) continue;
        const int io = rtsp.PollControl(kSendWaitMs);
        if (io < 0) return Ended("the back channel's connection failed");
        // What the device sends on the connection (its reports) is not used.
        char drop[1024];
        if ((io & CRtspSession::kReadable) && rtsp.Receive(drop) <= 0)
            return Ended("the device closed the back channel");
        if ((io & CRtspSession::kWritable) && !rtsp.Send(message, int(n)))
            return Ended("a send on the back channel failed");
    }
}

void CSendThread::Ended(const char* why) {
    // A stop request breaks the connection on purpose: nothing to report then.
    if (!StopRequested()) NetLog("talk: the sender ended: %s; connecting again", why);
}

// ---- talk thread ----------------------------------------------------------------------------

CTalk2VS::CTalk2VS(ClientSession& session) : s_(session) {}

CTalk2VS::~CTalk2VS() { Stop(); }

int CTalk2VS::Start() { return JThread::Start() == 0 ? 1 : 0; }

// The stop is set before anything is broken, so a thread thrown out of a blocked step finds
// Stopped() true and does not connect again. setupLock_ pairs with OpenBackChannel: either that
// sees the stop before it publishes setup_, or setup_ is seen and woken here, and the lock keeps
// it alive meanwhile.
void CTalk2VS::RequestStop() {
    JThread::RequestStop();
    signals_.Stop();
    sock_.Shutdown();
    std::lock_guard<std::mutex> lk(setupLock_);
    if (setup_) setup_->Wake();
}

// The sender is first asked to stop and given a second to leave its loop and send its TEARDOWN;
// after that its connection is broken. The shared helper then joins it and closes the socket.
// Without a sender, as on the first pass, just the socket is closed.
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
    const bool up = rtsp->Open() && rtsp->StartBackChannel();
    {
        // Cleared before rtsp is destroyed or handed to the sender, or RequestStop could wake a
        // session that is gone.
        std::lock_guard<std::mutex> lk(setupLock_);
        setup_ = nullptr;
    }
    if (!up) {
        NetLog("talk: the device set up no RTSP back channel");
        return nullptr;
    }
    // Becomes 0 for a codec without an encoder; Prepare then fails and the talk thread tells a
    // refusal.
    talkCodec_ = BackChannelTalkCodec(rtsp->BackChannelCodec());
    receive_ = false;
    return rtsp;
}

int CTalk2VS::Thread() {
    ThreadStarted();
    while (!signals_.Stopped()) {
        // The previous sender must be joined before the handshake reopens the socket it was using.
        EndSender();
        const int kind = s_.serverKind.load();
        std::unique_ptr<CRtspSession> backChannel;
        if (!Handshake() || (kind == kKindOwnPath && !(backChannel = OpenBackChannel()))) {
            // A stream not up yet is waited for; anything else the device (or the way to it) refused.
            if (s_.state.load() == kStateStreaming && !signals_.Stopped()) Tell(kTalkRefused);
            if (signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
            continue;
        }
        if (signals_.Stopped()) break;
        // Must come before the new sender starts: cleared later, the signal of a sender that
        // failed at once would be lost and the wait below would not return for it.
        signals_.ResetSenderEnded();
        auto sender = std::make_unique<CSendThread>(sock_, signals_, kind, talkCodec_.load(), receive_.load(),
                                                    std::move(backChannel));
        if (!sender->Prepare()) {
            NetLog("talk: the codec library refused codec %d", talkCodec_.load());
            Tell(kTalkRefused);
            if (signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
            continue;
        }
        // A missing microphone ends the talk thread, unlike a refusal, which is tried again.
        if (!sender->Capture().Open(sender->Encoder().FrameBytes(), sender->Encoder().SampleRate())) {
            NetLog("talk: no microphone");
            Tell(kTalkEnded);
            break;
        }
        if (sender->Start() != 0) {
            // The sender is not in sender_ yet, so the EndSender after the loop would not close
            // its capture.
            sender->Capture().Close();
            Tell(kTalkEnded);
            break;
        }
        NetLog("talk: channel %u: sending codec %d", s_.param.channel, talkCodec_.load());
        Tell(kTalkSending);
        sender_ = std::move(sender);
        // Returns on a stop or on the sender's end, and the loop condition tells them apart. After
        // a sender's end the next handshake follows without the 10 s pause.
        signals_.Wait(UINT32_MAX, true);
    }
    EndSender();
    return 0;
}

// Reconnecting after a dropped connection stays silent, since sending was already told; sending,
// refused, sending gives three notifications.
void CTalk2VS::Tell(TalkOutcome outcome) {
    if (told_ == int(outcome)) return;
    told_ = int(outcome);
    NotifySession(s_, kNotifyTalk, outcome);
}

// ---- handshake --------------------------------------------------------------------------------

int CTalk2VS::Handshake() {
    const int state = s_.state.load();
    if (state != kStateStreaming) return Refused("the stream is not up (state %d)", state);
    sock_.Close();
    const int kind = s_.serverKind.load();
    // The back channel needs no talk connection: the talk thread sets it up.
    if (kind == kKindOwnPath) return 1;
    // A stop may have come before the socket exists, when Shutdown had nothing to break; without
    // this check a connection would still be opened.
    if (signals_.Stopped()) return 0;
    if (!sock_.Open(s_.host, s_.port)) return Refused("no connection to %s:%ld", s_.host, long(s_.port));
    CNQSockwire& sock = sock_.Get();
    char reply[kReplyBytes + 1] = {};
    int got = 0;
    if (kind == kKindRecorder) {
        std::array<char, 200> login;
        if (!NqTalkLogin(s_.param.user, s_.param.password, &login)) return Refused("the login does not fit");
        if (!sock.Send(login.data(), int(login.size())) || !sock.Recv(reply, 12, got) || got <= 0)
            return Refused("no answer to nq_talk");
        if (std::strcmp(reply, "ok") != 0) return Refused("nq_talk refused");
        char channel[16];
        // Channel 30 goes out as the text 3, without its terminator, which n does not count.
        const int n = std::snprintf(channel, sizeof channel, "%u", s_.param.channel / 10);
        // The earlier "ok" is wiped, or a one-character answer such as 5 would read as 5k.
        std::memset(reply, 0, sizeof reply);
        if (!sock.Send(channel, n) || !sock.Recv(reply, kReplyBytes, got) || got <= 0)
            return Refused("no answer to the channel");
        talkCodec_ = kCodecULaw;
        receive_ = false;
        return NqTalkAccepted(reply) ? 1 : Refused("channel %u refused", s_.param.channel / 10);
    }
    const std::string request = TalkRequest(int(s_.param.channel), kind);
    if (!sock.SendFull(request.data(), int(request.size()), 5000)) return Refused("the request was not sent");
    if (sock.SelectRead(3000) <= 0 || !sock.Recv(reply, kReplyBytes, got) || got <= 0)
        return Refused("no answer within 3 s");
    const TalkAnswer answer = ReadTalkReply(reply);
    if (!answer.accepted)
        return Refused("the device refused (%.*s)", int(std::min<size_t>(std::strcspn(reply, "\r\n"), 80)), reply);
    // A negative codec leaves the value as it was: u-law at first, else what an earlier handshake
    // set.
    if (answer.codec >= 0) talkCodec_ = answer.codec;
    receive_ = answer.receive;
    return 1;
}

int CTalk2VS::Refused(const char* format, ...) {
    char why[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    NetLog("talk: channel %u: %s; asked again in %u s", s_.param.channel, why, kRetryMs / 1000);
    return 0;
}

// ---- the session's talk maker ---------------------------------------------------------------------

namespace {
std::unique_ptr<ISessionTalk> MakeTalk(ClientSession& session) { return std::make_unique<CTalk2VS>(session); }
// Registers the maker during static initialization; the constant exists for that side effect
// alone.
[[maybe_unused]] const bool g_registered = [] {
    RegisterTalkMaker(&MakeTalk);
    return true;
}();
}  // namespace

}  // namespace netclient::talk
