#include "egserver/ClientManager.h"

#include <algorithm>

#include "egserver/EventNotifyClient.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RTSPClient.h"

namespace nqeg {
namespace {
// How far each event's round turns from the last one's start (a prime: the
// start comes round to every place unless the count is a multiple of it).
constexpr size_t kTurn = 97;
}  // namespace

ClientManager::ClientManager(int idleLimit, int idleMs)
    : serving_(std::make_unique<HttpServing>(kRequestThreads, kReservedThreads, idleMs)), idleLimit_(idleLimit) {
    if (!serving_->lot.Start()) DebugTrace("no wait for idle connections: each is closed after its requests\n");
}

CClient* ClientManager::MakeSession(int protocol) {
    switch (protocol) {
    case kProtocolHttp: return new CHTTPClient(serving_.get());
    case kProtocolEvent: return new EventNotifyClient();
    case kProtocolRtsp: return new CRTSPClient();
    default: return nullptr;
    }
}

int ClientManager::CreateClient(Connection conn, std::string firstBytes, int protocol) {
    if (protocol != kProtocolHttp && protocol != kProtocolRtsp && protocol != kProtocolEvent) return -1;
    ReapOrphans();
    CClient* c = nullptr;
    {
        std::lock_guard<std::mutex> lk(idleLock_);
        auto& pool = Idle(protocol);
        if (!pool.empty()) {
            c = pool.front();
            pool.erase(pool.begin());
        }
    }
    if (!c) {
        c = MakeSession(protocol);
        if (!c) return -2;
        if (c->Open() != 0) {
            delete c;
            return -2;
        }
        std::lock_guard<std::mutex> lk(allLock_);
        all_.insert(c);
    }
    if (protocol == kProtocolEvent) {
        // Listed before it is attached: until its subscription holds, the
        // session takes no text, and a stop (which can only follow the
        // attach) finds it in the list.
        std::lock_guard<std::mutex> lk(subscribersLock_);
        subscribers_.push_back(static_cast<EventNotifyClient*>(c));
    }
    // Attached before it is listed (nobody else reaches a session that is
    // in no list) and started after: the list's lock, which the host's
    // window thread takes for every stop, is held for the insertion only,
    // not for the attach's socket calls or the hand-over to a thread.
    c->Attach(std::move(conn), std::move(firstBytes), protocol);
    {
        std::lock_guard<std::mutex> lk(activeLock_);
        c->activeNode = active_.insert(active_.end(), c);
        c->inActiveList = true;
    }
    c->Kick();
    return 0;
}

void ClientManager::ReapOrphans() {
    if (CClient::TakeOrphanCount() == 0) return;
    // Each orphan is taken out of the active list where it is found, under
    // the same lock: two sessions being made at once may both reap, and a
    // session one of them has already stopped can be in use again (taken
    // from the idle pool for a new connection) by the time the other gets
    // to it.
    std::vector<CClient*> orphans;
    {
        std::lock_guard<std::mutex> lk(activeLock_);
        for (auto it = active_.begin(); it != active_.end();) {
            CClient* c = *it;
            if (!c->Orphaned()) {
                ++it;
                continue;
            }
            it = active_.erase(it);
            c->inActiveList = false;
            orphans.push_back(c);
        }
    }
    for (CClient* c : orphans) Retire(c);
}

bool ClientManager::Knows(CClient* client) {
    std::lock_guard<std::mutex> lk(allLock_);
    return all_.count(client) != 0;
}

bool ClientManager::IsActive(CClient* client) {
    if (!client || !Knows(client)) return false;
    std::lock_guard<std::mutex> lk(activeLock_);
    return client->inActiveList;
}

int ClientManager::StopClient(CClient* client) {
    if (!client || !Knows(client)) return -1;
    {
        std::lock_guard<std::mutex> lk(activeLock_);
        if (!client->inActiveList) return -1;
        active_.erase(client->activeNode);
        client->inActiveList = false;
    }
    return Retire(client);
}

// A session just taken out of the active list (by whoever took it there,
// once): its connection closed, then pooled or deleted.
int ClientManager::Retire(CClient* client) {
    const int protocol = client->AttachedProtocol();
    if (protocol == kProtocolEvent) {
        // Out of the list before its connection closes: once this lock is
        // had, no post is writing to it.
        std::lock_guard<std::mutex> lk(subscribersLock_);
        auto it = std::find(subscribers_.begin(), subscribers_.end(), client);
        if (it != subscribers_.end()) {
            *it = subscribers_.back();
            subscribers_.pop_back();
        }
    }
    // Outside the list lock: the session may be posting to the host meanwhile.
    client->CloseConnection();
    if (protocol != kProtocolHttp && protocol != kProtocolRtsp && protocol != kProtocolEvent) return -1;
    {
        std::lock_guard<std::mutex> lk(idleLock_);
        auto& pool = Idle(protocol);
        if (int(pool.size()) < idleLimit_) {
            pool.push_back(client);
            return 0;
        }
    }
    {
        std::lock_guard<std::mutex> lk(allLock_);
        all_.erase(client);
    }
    // A session with a thread is joined by a request thread, never by the
    // caller (the host's window thread); the others have nothing to join.
    if (client->CreatedProtocol() == kProtocolHttp) {
        delete client;
    } else {
        serving_->pool.Submit(
            [client] {
                client->Stop();  // join before the session's own members go
                delete client;
            },
            true);
    }
    return 0;
}

void ClientManager::DisconnectAll() {
    std::vector<CClient*> sessions;
    {
        std::lock_guard<std::mutex> lk(activeLock_);
        sessions.assign(active_.begin(), active_.end());
    }
    for (CClient* c : sessions) c->Disconnect();
    for (CClient* c : sessions) c->CloseConnection();
}

void ClientManager::DestroyAll() {
    std::vector<CClient*> sessions;
    {
        std::lock_guard<std::mutex> lk(activeLock_);
        sessions.assign(active_.begin(), active_.end());
        for (CClient* c : active_) c->inActiveList = false;
        active_.clear();
    }
    {
        std::lock_guard<std::mutex> lk(subscribersLock_);
        subscribers_.clear();
    }
    {
        std::lock_guard<std::mutex> lk(idleLock_);
        for (auto& pool : idle_) {
            sessions.insert(sessions.end(), pool.begin(), pool.end());
            pool.clear();
        }
    }
    for (CClient* c : sessions) {
        c->Disconnect();
        c->RequestStop();
    }
    for (CClient* c : sessions) {
        c->Stop();
        delete c;
    }
    std::lock_guard<std::mutex> lk(allLock_);
    all_.clear();
}

void ClientManager::PostEvent(const char* text) {
    if (!text) return;
    // Encoded once: every subscriber queues the same bytes.
    const EncodedEvent event = EncodeEvent(text);
    // The list lock is held until every write is done: no session leaves
    // meanwhile, and posts stay in order.
    std::lock_guard<std::mutex> lk(subscribersLock_);
    const size_t n = subscribers_.size();
    if (n == 0) return;
    firstSubscriber_ = (firstSubscriber_ + kTurn) % n;
    for (size_t i = firstSubscriber_; i < n; ++i) subscribers_[i]->Enqueue(event);
    for (size_t i = 0; i < firstSubscriber_; ++i) subscribers_[i]->Enqueue(event);
}

int ClientManager::SendAlive(const std::string& name, int fd) {
    std::lock_guard<std::mutex> lk(activeLock_);
    for (CClient* c : active_)
        if (c->AttachedProtocol() == kProtocolRtsp) {
            auto* rtsp = static_cast<CRTSPClient*>(c);
            if (rtsp->GetName() == name) return rtsp->SendAlive(fd);
        }
    return -1;
}

int ClientManager::ActiveCount() {
    std::lock_guard<std::mutex> lk(activeLock_);
    return int(active_.size());
}

}  // namespace nqeg
