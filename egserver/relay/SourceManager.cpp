/*
 * Maps ids to sources and passes the requests of viewers and exports on to them. GetSource is
 * meant to be asked repeatedly: the first call for an id opens and starts a source and answers 1,
 * and later calls answer 1 or a status until the source streams and is handed out. AddClient then
 * lists the session on it. Lookups work under the one lock, but Stop and RemoveAll take sources
 * out of the map first and close them after releasing it.
 */
#include "egserver/relay/SourceManager.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <new>

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/ControlRelay.h"
#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/SourceRtspTcp.h"

namespace nqeg {

int SourceManager::GetSource(int id, std::shared_ptr<CAVSource>* out, SourceInfo* info) {
    out->reset();
    try {
        std::lock_guard<std::mutex> lk(lock_);
        if (auto it = sources_.find(id); it != sources_.end()) {
            CAVSource& s = *it->second;
            // Full is tested before streaming, so a source that has reached its limit answers 1
            // even when it has already ended.
            if (s.IsFull()) return 1;
            if (!s.IsStreaming()) return s.GetLastStatus();
            *out = it->second;
            s.GetSourceInfo(info);
            return 0;
        }
        DEVICE_ADDRESS address{};
        int found = 0;
        // The lookup and the insertion below share one hold of the lock, so two viewers asking for
        // the same new id cannot start two sources.
        CallHostData(id, &address, NQEG_DATA_DEVICE_LOOKUP, &found);
        address.transport = 1;
        if (found != 1 || address.kind != 0) return -5;
        address.host[sizeof address.host - 1] = '\0';
        auto source = std::make_shared<SOURCE_RTSP_TCP>(id);
        if (source->Open(&address) != 0 || source->Start() != 0) {
            // The failed source was not put in the map, so a later request for the id starts
            // afresh.
            source->Close(0);
            NotifyHost(NQEG_WM_SOURCE_FAILED, WPARAM(id), LPARAM(-2));
            return -5;
        }
        sources_[id] = std::move(source);
        return 1;
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

std::shared_ptr<CAVSource> SourceManager::AddClient(int id, CRTSPClient* session) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return nullptr;
    it->second->AddClient(session);
    return it->second;
}

int SourceManager::RemoveClient(int id, CRTSPClient* session) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    return it == sources_.end() ? -1 : it->second->RemoveClient(session);
}

void SourceManager::RemoveAll() {
    std::map<int, std::shared_ptr<CAVSource>> all;
    {
        std::lock_guard<std::mutex> lk(lock_);
        all.swap(sources_);
    }
    for (auto& [id, s] : all) s->Close(0);
}

int SourceManager::Stop(int id) {
    std::shared_ptr<CAVSource> s;
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = sources_.find(id);
        if (it == sources_.end()) return -2;
        s = std::move(it->second);
        sources_.erase(it);
    }
    // Close(1) waits for the thread and the sessions; a session that calls RemoveClient while
    // finishing needs the lock, so it must be free by now.
    s->Close(1);
    return 0;
}

int SourceManager::BitRate(int id, int* out) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    *out = it == sources_.end() ? 0 : it->second->GetSourceBitRate();
    return it == sources_.end() ? -1 : 0;
}

int SourceManager::ClientCount(int id, int* out) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    *out = it == sources_.end() ? 0 : it->second->GetClientCount();
    return it == sources_.end() ? -1 : 0;
}

int SourceManager::Clients(int id, std::vector<CRTSPClient*>* out) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return -1;
    return it->second->GetClients(out);
}

int SourceManager::SetLimitedConn(int id, int limit) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return -1;
    it->second->SetLimitedConn(limit);
    return 0;
}

int SourceManager::Count() {
    std::lock_guard<std::mutex> lk(lock_);
    return int(sources_.size());
}

int SourceManager::ForwardControl(int fd, std::string_view request) {
    ControlRequest req;
    if (!ParseControlRequest(request, &req)) return -1;
    if (!HostAcceptsCookie(req.cookie, NQEG_COOKIE_DEVICE_COMMAND)) {
        DebugTrace("device command for source %d refused: no operator cookie\n", req.sourceId);
        return -1;
    }
    int one = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return -1;
    // Taken only after the cookie check, so waiting for that answer does not hold up other
    // lookups.
    std::lock_guard<std::mutex> lk(lock_);
    auto it = sources_.find(req.sourceId);
    if (it == sources_.end()) return -1;
    // The source's own error codes, such as -2 when it does not stream, become the single refusal
    // -1.
    return it->second->SendControl(fd, req.kind, req.text.data(), int(req.text.size())) == 0 ? 0 : -1;
}

}  // namespace nqeg
