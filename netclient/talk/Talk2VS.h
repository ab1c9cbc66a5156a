#pragma once
// Talk: the operator's microphone to the device a live session shows.
//
// CTalk2VS's thread connects and asks the device (the text protocol's
// "CMD:TALK", or the recorder's nq_talk login), then runs one CSendThread per
// connection: the sender captures 20 ms frames, encodes them (TalkEncoder)
// and sends them; when a send or a read fails it ends, and the talk thread
// connects again. While the session's stream is not up, or the device
// refuses, the talk thread asks again every 10 s. The start call returns
// before the device answers, so what became of the talk is notified to the
// session's host (kNotifyTalk, each time it changes): sending, refused, or
// ended for want of a microphone. A stream not up yet is not a refusal.
// NQNET_ClientIsTalking says only that a talk object exists.
//
// Threads: the caller's thread makes, starts and destroys the object (the
// destructor stops both threads: every blocking step is bounded or broken by
// the socket's shutdown, so the threads end before the object goes). The
// talk thread alone opens and closes the connection and makes and ends the
// sender; the sender uses the connection in between.
//
// A session of server kind -1 (an address with its own path) talks over the
// device's RTSP back channel instead: the talk thread opens a connection of
// its own, sets the back channel up (its codec chooses the encoder), and the
// sender writes interleaved RTP on it, reads and drops what the device sends,
// and tears the back channel down when it ends. A device without a back
// channel counts as a refusal: asked again after 10 s.
#include <atomic>
#include <memory>
#include <mutex>

#include "common/thread/JThread.h"
#include "netclient/source/RtspSession.h"
#include "netclient/api/SessionSource.h"
#include "netclient/core/Notify.h"
#include "netclient/audio/WaveIn.h"
#include "netclient/talk/TalkEncoder.h"
#include "netclient/talk/TalkSignals.h"
#include "netclient/talk/TalkSocket.h"
#include "netclient/talk/TalkWire.h"

struct ClientSession;

namespace netclient::talk {

// One connection's sender: capture, encode, send; reads and drops what the
// device sends back when it announced that.
class CSendThread : public JThread {
public:
    // With backChannel (server kind -1) it sends there and owns it.
    CSendThread(TalkSocket& sock, TalkSignals& owner, int serverKind, int talkCodec, bool receive,
                std::unique_ptr<CRtspSession> backChannel = nullptr);
    ~CSendThread() override;
    // Prepares the encoder; false when the codec library refuses (or has no
    // encoder for a back channel's codec).
    bool Prepare();
    // Waits up to ms for the thread to end; true when it has.
    bool WaitEnded(uint32_t ms);
    // Any thread: breaks a blocked step on the back channel's connection.
    void WakeBackChannel();
    CWaveIn& Capture() { return capture_; }
    const TalkEncoder& Encoder() const { return encoder_; }

protected:
    int Thread() override;

private:
    bool ReadDeviceFrame();
    void SendOnTalkSocket(int frameBytes);
    void SendOnBackChannel(int frameBytes);
    void Ended(const char* why);

    TalkSocket& sock_;
    TalkSignals& owner_;
    const int kind_;
    const int talkCodec_;
    const bool receive_;
    TalkEncoder encoder_;
    std::unique_ptr<CRtspSession> backChannel_;
    CWaveIn capture_;
};

class CTalk2VS : public JThread, public ISessionTalk {
public:
    explicit CTalk2VS(ClientSession& session);
    ~CTalk2VS() override;

    // 1 when the talk thread runs.
    int Start() override;
    void RequestStop() override;
    // One connection and request: 1 accepted, 0 not.
    int Handshake();
    int TalkCodec() const { return talkCodec_; }
    bool Receives() const { return receive_; }

protected:
    int Thread() override;

private:
    void EndSender();
    // Logs why a handshake failed (the talk asks again later); 0.
    int Refused(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Kind -1: the back channel set up on a connection of its own, or null.
    std::unique_ptr<CRtspSession> OpenBackChannel();
    // Notifies the session's host of an outcome other than the last one told.
    void Tell(TalkOutcome outcome);

    ClientSession& s_;
    TalkSocket sock_;
    TalkSignals signals_;
    // The codec the device asked for; u-law, which the request names, until it says.
    std::atomic<int> talkCodec_{kCodecULaw};
    std::atomic<bool> receive_{false};
    int told_ = -1;  // the outcome last notified; talk thread only
    std::unique_ptr<CSendThread> sender_;
    // The back channel being set up, for RequestStop to break.
    std::mutex setupLock_;
    CRtspSession* setup_ = nullptr;
};

}  // namespace netclient::talk
