#pragma once
// Owns every session: the active list (sessions serving or holding a
// connection until the host stops them) and one idle pool per protocol.
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "egserver/Client.h"
#include "egserver/HTTPClient.h"

namespace nqeg {

class EventNotifyClient;

class ClientManager {
public:
    // Request threads of the action API at most, and how many of them only
    // serve connections that have shown an operator's cookie.
    static constexpr size_t kRequestThreads = 64;
    static constexpr size_t kReservedThreads = 8;

    // idleLimit: pooled sessions per protocol; idleMs: how long an action
    // API connection without an accepted cookie may wait between requests.
    explicit ClientManager(int idleLimit, int idleMs = 10000);
    ~ClientManager() { DestroyAll(); }

    // 0 the session took the connection; -1 unknown protocol; -2 no session
    // could be opened (the connection is closed then).
    int CreateClient(Connection conn, std::string firstBytes, int protocol);
    // 0 done; -1 for a null, unknown or already stopped session.
    int StopClient(CClient* client);
    void DisconnectAll();
    void DestroyAll();
    // Queues text on every active event session.
    void PostEvent(const char* text);
    int ActiveCount();
    // Stops sessions whose end the host never heard of (done before each new
    // session is made; the list is walked only when some session has become
    // one since the last time).
    void ReapOrphans();
    // The action API's request threads, for the tests and the benchmark.
    size_t RequestThreads() { return serving_->pool.Threads(); }
    // Has the active relay session named name answer a viewer's keep-alive
    // on fd: its result (0 sent), or -1 when no session has that name.
    int SendAlive(const std::string& name, int fd);
    // True when client is a session of this manager (stale handles are refused).
    bool Knows(CClient* client);
    // True while the client serves a connection the host has not stopped
    // (a pooled session keeps the data of its last connection).
    bool IsActive(CClient* client);

private:
    int Retire(CClient* client);
    CClient* MakeSession(int protocol);
    std::vector<CClient*>& Idle(int protocol) {
        return idle_[protocol == kProtocolHttp ? 0 : protocol == kProtocolRtsp ? 1 : 2];
    }

    // Declared first, so it goes last: sessions use it until they are gone.
    std::unique_ptr<HttpServing> serving_;
    const int idleLimit_;
    std::mutex idleLock_;
    std::vector<CClient*> idle_[3];
    std::mutex activeLock_;
    std::list<CClient*> active_;
    // The event sessions, kept apart from active_ so that a post reads a
    // flat list instead of every session's node and protocol; and where the
    // next post's round starts: the order turns so that the last written to
    // are not always the same subscribers. A post holds subscribersLock_
    // through its writes (1,000 of them take milliseconds), so it has a lock
    // of its own: new connections, stops and relay keep-alives, which take
    // activeLock_, never wait for a post. Neither lock is taken while the
    // other is held.
    std::mutex subscribersLock_;
    std::vector<EventNotifyClient*> subscribers_;
    size_t firstSubscriber_ = 0;
    std::mutex allLock_;
    std::unordered_set<CClient*> all_;
};

}  // namespace nqeg
