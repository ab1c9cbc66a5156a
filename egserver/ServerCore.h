#pragma once
// The library's one server object: the TLS context, the listening socket, the
// accept and dispatch threads, the connections waiting for their first
// request, and the client manager.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <openssl/ssl.h>

#include "egserver/ClientManager.h"
#include "egserver/Connection.h"
#include "egserver/NQEGServer.h"

namespace nqeg {

class ServiceThread;
class SourceManager;
class TalkRelay;
class KeyQuery;

// A connection between accept and its first whole request.
struct PendingConnection {
    Connection conn;
    uint64_t deadlineMs = 0;  // steady clock; dropped after it
    bool handshaken = false;
    bool decided = false;  // TLS or plain text (plain mode only)
    bool plain = false;
    std::string bytes;
};

class ServerCore {
public:
    // A handshake and first request must complete within this time.
    static constexpr int kFirstRequestMs = 10000;
    static constexpr size_t kMaxPending = 256;  // per dispatcher
    static constexpr unsigned kMaxDispatchers = 4;

    ServerCore();
    ~ServerCore();

    int Run(const NQEGServerConfig& config);
    int Stop();
    bool Running() const { return running_; }
    ClientManager* Clients() { return clients_.get(); }
    SourceManager* Sources() { return sources_.get(); }
    // The plain mode: beside TLS, the listener serves the relay services
    // (RTSP relay, talk relay, device commands, key query) in plain text.
    // Read by the next Run.
    void SetPlainMode(bool on) { plainWanted_ = on; }
    bool PlainMode() const { return plainMode_; }
    // True when the TLS context holds a matching certificate and key.
    bool InitServerTls();

private:
    // One dispatcher with its own waiting connections; handshakes are spread
    // over several so that one slow handshake never queues the others.
    struct Dispatcher {
        std::unique_ptr<ServiceThread> thread;
        int wake = -1;
        std::mutex lock;
        std::vector<PendingConnection> incoming;
    };

    void AcceptLoop();
    void DispatchLoop(Dispatcher& d);
    // Advances one pending connection; false when it is done with (handed
    // over or to be closed).
    bool Advance(PendingConnection& p);
    // The plain-text branch of Advance.
    bool AdvancePlain(PendingConnection& p);
    int RunSteps(const NQEGServerConfig& config);
    void Teardown();

    std::atomic<bool> running_{false};
    int listenFd_ = -1;
    int udpFd_ = -1;
    int acceptWake_ = -1;
    NQEGServerConfig config_{};
    SSL_CTX* tls_ = nullptr;
    bool tlsReady_ = false;
    std::unique_ptr<ClientManager> clients_;
    std::unique_ptr<SourceManager> sources_;
    std::unique_ptr<TalkRelay> talk_;
    std::unique_ptr<KeyQuery> keyQuery_;
    std::atomic<bool> plainWanted_{false};
    bool plainMode_ = false;
    std::unique_ptr<ServiceThread> acceptThread_;
    std::vector<std::unique_ptr<Dispatcher>> dispatchers_;
    size_t nextDispatcher_ = 0;
};

// The object made by NQEGLibSetup (null before and after the library's life).
ServerCore* Core();

}  // namespace nqeg
