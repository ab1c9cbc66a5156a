// Broadcast of the microphone to one device.
#include "netclient/talk/Broadcast.h"

#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/talk/TalkWire.h"

namespace netclient::talk {
namespace {
constexpr uint32_t kRetryMs = 10000;
constexpr uint32_t kRunningMs = 1000;  // a sender this old counts as broadcasting
}  // namespace

// Each pass reads 160 samples, 320 bytes or 20 ms at 8000 Hz, matching the size the capture was
// opened with. A failed read or an empty encoding sends nothing and the loop goes on; only a
// failed send reports the end to the owner.
int CBroadcastSendThread::Thread() {
    ThreadStarted();
    TalkEncoder encoder;
    if (!encoder.Reset(kKindBanner, kCodecULaw)) return 0;
    int16_t pcm[160];
    uint8_t message[512];
    CNQSockwire& sock = sock_.Get();
    while (!StopRequested()) {
        if (!capture_.Read(pcm, sizeof pcm)) continue;
        const size_t n = encoder.Encode(pcm, TickCount(), message, sizeof message);
        if (n && !sock.SendFull(reinterpret_cast<const char*>(message), int(n), 5000)) {
            owner_.SenderEnded();
            break;
        }
    }
    return 0;
}

// The thread must end here, while the members it uses still exist; they are gone before the base
// destructor runs.
CBroadcast::~CBroadcast() { Stop(); }

int CBroadcast::Start(const BroadcastParams& params) {
    // Copied before the thread starts, because the thread reads it without a lock.
    p_ = params;
    return JThread::Start() == 0 ? 1 : 0;
}

void CBroadcast::RequestStop() {
    JThread::RequestStop();
    signals_.Stop();
    sock_.Shutdown();
}

void CBroadcast::Notify(uint32_t notifyClass) const { NotifyClient(p_.handle, notifyClass, 0, p_.userValue); }

void CBroadcast::EndSender() { talk::EndSender(sock_, sender_); }

int CBroadcast::Handshake() {
    sock_.Close();
    if (signals_.Stopped() || !sock_.Open(p_.host.c_str(), p_.port)) return 0;
    CNQSockwire& sock = sock_.Get();
    const std::string request = BroadcastRequest(p_.first, p_.flag);
    if (!sock.Send(request.data(), int(request.size()))) return 0;
    // The extra zero byte keeps the reply terminated even when all kReplyBytes arrive.
    char reply[kReplyBytes + 1] = {};
    int got = 0;
    if (sock.SelectRead(5000) <= 0 || !sock.Recv(reply, kReplyBytes, got) || got <= 0) return 0;
    return ReadBroadcastReply(reply) ? 1 : 0;
}

int CBroadcast::Thread() {
    ThreadStarted();
    while (!signals_.Stopped()) {
        // The previous sender goes first, since Handshake closes and reopens the socket it holds
        // by reference.
        EndSender();
        // A refused request still starts a sender: the device may take the
        // frames anyway, and a dead connection fails the first send.
        if (!Handshake() && signals_.Wait(kRetryMs, false) == TalkSignals::Woken::kStop) break;
        if (signals_.Stopped()) break;
        // Clears the previous sender's end, which would otherwise be taken for the new one's.
        signals_.ResetSenderEnded();
        auto sender = std::make_unique<CBroadcastSendThread>(sock_, signals_);
        if (!sender->Capture().Open(320, 8000)) {
            NetLog("broadcast: no microphone");
            break;
        }
        if (sender->Start() != 0) {
            sender->Capture().Close();
            break;
        }
        sender_ = std::move(sender);
        TalkSignals::Woken w = signals_.Wait(kRunningMs, true);
        if (w == TalkSignals::Woken::kTimeout) {
            Notify(kNotifyBroadcastRuns);
            w = signals_.Wait(UINT32_MAX, true);
        }
        if (w == TalkSignals::Woken::kStop) break;
        // A sender that ends within the first second is reported as ended without ever having been
        // reported as running.
        Notify(kNotifyBroadcastEnded);
    }
    EndSender();
    // Reached without a stop when the microphone or the sender thread could not be started; a
    // requested stop is not notified.
    if (!signals_.Stopped()) Notify(kNotifyBroadcastEnded);
    return 0;
}

}  // namespace netclient::talk
