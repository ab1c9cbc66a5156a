#pragma once
// Owns every session: the active list (sessions serving or holding a
// connection until the host stops them) and one idle pool per protocol.
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "egserver/Client.h"

namespace nqeg {

class ClientManager {
public:
    // Operator clients are few; beyond this many live sessions a new
    // connection is refused rather than given another thread.
    static constexpr size_t kMaxActive = 1024;

    explicit ClientManager(int idleLimit) : idleLimit_(idleLimit) {}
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
    // session is made).
    void ReapOrphans();
    // Has the active relay session named name answer a viewer's keep-alive
    // on fd: its result (0 sent), or -1 when no session has that name.
    int SendAlive(const std::string& name, int fd);
    // True when client is a session of this manager (stale handles are refused).
    bool Knows(CClient* client);

private:
    CClient* MakeSession(int protocol);
    std::vector<CClient*>& Idle(int protocol) {
        return idle_[protocol == kProtocolHttp ? 0 : protocol == kProtocolRtsp ? 1 : 2];
    }

    const int idleLimit_;
    std::mutex idleLock_;
    std::vector<CClient*> idle_[3];
    std::mutex activeLock_;
    std::list<CClient*> active_;
    std::mutex allLock_;
    std::unordered_set<CClient*> all_;
};

}  // namespace nqeg
