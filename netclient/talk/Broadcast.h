#pragma once
// Broadcast: the operator's microphone to one device named by host and port,
// without a live session, as G.711 u-law frames after "CMD:BROADCAST".
//
// CBroadcast's thread connects and asks; a refused or failed request is
// asked again after 10 s, and a sender starts either way (a connection that
// does not work fails its first send, which starts a new cycle). Once a
// sender has run for a second the host's callback hears class 40 (0x28);
// when a sender ends, class 41 (0x29). Both go only to the process-wide
// ClientNotifyCallback, with the broadcast's handle and the caller's value.
//
// Handles: the export hands out an opaque id from a registry of its own, never
// the object's address; a stale or unknown id is ignored.
//
// Threads: as talk (Talk2VS.h): the caller starts and stops; the broadcast
// thread owns the connection and the sender; Stop breaks every blocking step.
#include <cstdint>
#include <memory>
#include <string>

#include "common/thread/JThread.h"
#include "netclient/NQNetClient.h"
#include "netclient/audio/WaveIn.h"
#include "netclient/talk/TalkEncoder.h"
#include "netclient/talk/TalkSignals.h"
#include "netclient/talk/TalkSocket.h"

namespace netclient::talk {

struct BroadcastParams {
    NQNET_HANDLE handle = nullptr;  // what notifications carry
    std::string host;
    uint16_t port = 0;
    uint32_t first = 0;  // the request's first value; nothing sets it
    bool flag = false;
    uintptr_t userValue = 0;
};

class CBroadcastSendThread : public JThread {
public:
    CBroadcastSendThread(TalkSocket& sock, TalkSignals& owner) : sock_(sock), owner_(owner) {}
    ~CBroadcastSendThread() override { Stop(); }
    CWaveIn& Capture() { return capture_; }

protected:
    int Thread() override;

private:
    TalkSocket& sock_;
    TalkSignals& owner_;
    CWaveIn capture_;
};

class CBroadcast : public JThread {
public:
    CBroadcast() = default;
    ~CBroadcast() override;
    // 1 when the broadcast thread runs.
    int Start(const BroadcastParams& params);
    void RequestStop() override;
    int Handshake();

protected:
    int Thread() override;

private:
    void EndSender();
    void Notify(uint32_t notifyClass) const;

    BroadcastParams p_;
    TalkSocket sock_;
    TalkSignals signals_;
    std::unique_ptr<CBroadcastSendThread> sender_;
};

}  // namespace netclient::talk
