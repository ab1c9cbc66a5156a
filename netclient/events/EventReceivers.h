#pragma once
// The three event receiver threads.
//
// CKDXEventReceiver holds the subscription to the server program's event push
// over TLS (the server's certificate checked as ServerTrust.h says) and hands
// each event text to EventNotifyCallback. It reconnects by itself after the
// reconnect wait x 5 (100 ms steps); its heart-beat state is -1 before the
// first attempt, 10 while the subscription is down and 0 while it holds.
//
// CNVREventReceiver reads a recorder's alarm stream after the
// "nq_transmit&<credentials>&end" handshake and raises class 0x102; it
// reconnects after the reconnect wait x 10.
//
// CEventReceiver reads the text-protocol event stream of the device a live
// RTSP session plays (motion regions, alarm inputs) once its source has
// logged it in; it records motion regions in the session for the overlay and
// raises classes 0, 20 and 21 with the session rule.
//
// Each runs on a thread of its own; Stop (or the destructor) ends and joins it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/thread/JThread.h"
#include "socket/NQSockwire.h"

struct ClientSession;

class CKDXEventReceiver : public JThread {
public:
    static constexpr int kStateUnknown = -1;
    static constexpr int kStateUp = 0;
    static constexpr int kStateDown = 10;

    CKDXEventReceiver(const char* host, int port, const char* cookie, uintptr_t userValue);
    ~CKDXEventReceiver() override;
    int HeartBeat() const { return heartBeat_.load(); }
    // Events the receiver skipped as too long.
    size_t Skipped() const { return skipped_.load(); }

protected:
    int Thread() override;

private:
    // Waits the reconnect wait; false when the receiver is stopped meanwhile.
    bool ReconnectWait();
    // Reads up to the end of one reply ("\r\n\r\n", at most 1023 bytes):
    // 1 whole, 0 nothing or stopped, -1 failure.
    int ReadReply(CNQSockwire& s, std::string* reply);

    uintptr_t userValue_;
    std::string host_;
    std::string cookie_;
    int port_;
    std::atomic<int> heartBeat_{kStateUnknown};
    std::atomic<size_t> skipped_{0};
};

class CNVREventReceiver : public JThread {
public:
    CNVREventReceiver(const char* host, int port, const char* user, const char* password);
    ~CNVREventReceiver() override;
    void SetNotify(void* handle, uintptr_t userValue) {
        handle_ = handle;
        userValue_ = userValue;
    }

protected:
    int Thread() override;

private:
    bool ReconnectWait();
    void* handle_ = nullptr;
    uintptr_t userValue_ = 0;
    std::string host_;
    std::string user_;
    std::string password_;
    int port_;
};

class CEventReceiver : public JThread {
public:
    // rtspSessionId gives the RTSP session's identifier at login time.
    CEventReceiver(ClientSession* session, std::function<std::string()> rtspSessionId);
    ~CEventReceiver() override;
    // Connects to the session's device at its command port and logs in; 1/0.
    int Login();
    void CloseSocket();

protected:
    int Thread() override;

private:
    ClientSession* session_;
    std::function<std::string()> rtspSessionId_;
    std::mutex socketLock_;
    CNQSockwire socket_{false};
};
