#pragma once
// The library's one server object: the TLS context, the listening socket, the
// dispatch threads (each accepts and handshakes its own connections), the connections waiting for their first
// request, and the client manager.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <openssl/ssl.h>

#include "egserver/ClientManager.h"
#include "egserver/Connection.h"
#include "egserver/HttpRequest.h"
#include "egserver/NQEGServer.h"

namespace nqeg {

class ServiceThread;
class SourceManager;
class TalkRelay;
class KeyQuery;

// A connection between accept and its first whole request.
struct PendingConnection {
    Connection conn;
    uint64_t deadlineMs = 0;    // steady clock; dropped after it, when nothing of the peer's waits
    uint64_t lastChanceMs = 0;  // dropped after it even with bytes waiting
    uint64_t heldUntilMs = 0;   // never held past it, whatever the steps' clocks say
    bool handshaken = false;
    bool decided = false;  // TLS or plain text (plain mode only)
    bool plain = false;
    std::string bytes;
    HeadScan scan;  // how far an action request's head has been read
};

class ServerCore {
public:
    // A new connection's handshake must complete within this time (or the
    // idle limit, when that is shorter) of the accept, and its first request
    // within as long again of the handshake's end. Only time spent waiting
    // for the peer counts: a connection whose bytes have arrived but not yet
    // been read by a busy dispatcher is read before it is judged, for up to
    // a step's time more. A connection is never held without a thread for
    // more than three steps' time in all, however its peer trickles bytes.
    static constexpr int kFirstRequestMs = 10000;
    // Defaults of NQEGSetConnectionLimits: connections at once from one
    // source address, and the idle limit of a connection without an accepted
    // cookie.
    static constexpr int kPerAddress = 256;
    static constexpr int kIdleMs = 10000;
    // Descriptors the listener leaves for the rest of the process (files,
    // databases, stations) out of the open-file limit.
    static constexpr size_t kSpareDescriptors = 512;
    static constexpr unsigned kMaxDispatchers = 4;
    // Each connection's send buffer (a relayed stream's bursts).
    static constexpr int kSendBufferBytes = 0x60000;

    ServerCore();
    ~ServerCore();

    int Run(const NQEGServerConfig& config);
    int Stop();
    bool Running() const { return running_; }
    ClientManager* Clients() { return clients_.get(); }
    // Hands an event to the subscribed clients. The host's device threads
    // post at any time, also while the listener starts or stops: a post
    // never meets a client list being taken down, and one made while the
    // listener is not running is dropped.
    void PostEvent(const char* text);
    SourceManager* Sources() { return sources_.get(); }
    // The plain mode: beside TLS, the listener serves the relay services
    // (RTSP relay, talk relay, device commands, key query) in plain text.
    // Read by the next Run.
    void SetPlainMode(bool on) { plainWanted_ = on; }
    bool PlainMode() const { return plainMode_; }
    // Read by the next Run; 0 keeps a default.
    void SetConnectionLimits(int perAddress, int idleMs) {
        perAddressWanted_ = perAddress > 0 ? perAddress : kPerAddress;
        idleMsWanted_ = idleMs > 0 ? idleMs : kIdleMs;
    }
    // True when the TLS context holds a matching certificate and key.
    bool InitServerTls();

private:
    // One dispatcher with its own waiting connections; handshakes are spread
    // over several so that one slow handshake never queues the others.
    // Each accepts its own connections from the shared listening socket.
    struct Dispatcher {
        std::unique_ptr<ServiceThread> thread;
        int wake = -1;  // poked to stop
    };

    // Connections a dispatcher accepts in one go before it serves its others.
    static constexpr int kAcceptBatch = 16;

    bool AcceptSome(std::vector<PendingConnection>& pending);
    void DispatchLoop(Dispatcher& d);
    // Advances one pending connection; false when it is done with (handed
    // over or to be closed).
    bool Advance(PendingConnection& p);
    // Starts a pending connection's clock for its next step.
    void StartClock(PendingConnection& p) const;
    // Traces a pending connection closed before its first request was taken
    // (a few a second, then a count of the rest).
    static void TraceDrop(PendingConnection& p, const char* why);
    // The plain-text branch of Advance.
    bool AdvancePlain(PendingConnection& p);
    int RunSteps(const NQEGServerConfig& config);
    void Teardown();

    std::atomic<bool> running_{false};
    // Posts under way, and whether a post may use the client list. The stop
    // closes posts and then waits for those under way; a post that begins
    // after the close finds it closed. Posts never wait for each other or
    // hold the stop back for longer than the posts it found under way.
    std::atomic<int> postsUnderWay_{0};
    std::atomic<bool> postsOpen_{false};
    int listenFd_ = -1;
    int udpFd_ = -1;
    NQEGServerConfig config_{};
    SSL_CTX* tls_ = nullptr;
    bool tlsReady_ = false;
    std::unique_ptr<ClientManager> clients_;
    std::unique_ptr<SourceManager> sources_;
    std::unique_ptr<TalkRelay> talk_;
    std::unique_ptr<KeyQuery> keyQuery_;
    std::atomic<bool> plainWanted_{false};
    std::atomic<int> perAddressWanted_{kPerAddress};
    std::atomic<int> idleMsWanted_{kIdleMs};
    int idleMs_ = kIdleMs;
    std::shared_ptr<AddressTable> addresses_;
    std::atomic<uint64_t> lastRefusalLogMs_{0};
    bool plainMode_ = false;
    std::vector<std::unique_ptr<Dispatcher>> dispatchers_;
};

// The object made by NQEGLibSetup (null before and after the library's life).
ServerCore* Core();

}  // namespace nqeg
