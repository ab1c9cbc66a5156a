#include "egserver/HTTPClient.h"

#include <exception>

#include "egserver/ActionContext.h"
#include "egserver/HostBridge.h"
#include "egserver/HttpRequest.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr int kSendWaitMs = 5000;
constexpr int kLingerMs = 2000;

const char* FramingError(ReadStatus st) {
    switch (st) {
    case ReadStatus::kHeaderTooLarge:
        return "HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kBodyTooLarge:
        return "HTTP/1.0 413 Payload Too Large\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
               "Response=Failed\r\n\r\n";
    case ReadStatus::kBadRequest: return "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kTimeout: return "HTTP/1.0 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    default: return nullptr;
    }
}
}  // namespace

CHTTPClient::~CHTTPClient() {
    // A request thread may still be serving or about to serve this session.
    Disconnect();
    CloseConnection();
}

void CHTTPClient::ResetForAttach() {
    std::lock_guard<std::mutex> lk(parkLock_);
    token_ = 0;
    loggedIn_ = false;
    readySent_ = false;
}

void CHTTPClient::Kick() {
    serving_->pool.Submit([this] { RunSlice(false); }, false);
}

void CHTTPClient::Disconnect() {
    CClient::Disconnect();
    std::lock_guard<std::mutex> lk(parkLock_);
    // A parked connection has nobody to see the flag: a request thread ends it.
    if (token_ != 0 && serving_->lot.Unpark(token_)) {
        token_ = 0;
        serving_->pool.Submit([this] { RunSlice(false); }, true);
    }
}

bool CHTTPClient::Park() {
    std::lock_guard<std::mutex> lk(parkLock_);
    if (!active_.load()) return false;
    const uint64_t deadline = loggedIn_ ? 0 : SteadyMs() + uint64_t(serving_->idleMs);
    token_ = serving_->lot.Park(conn_.Fd(), deadline, [this](bool expired) { Resume(expired); });
    if (token_ == 0) DebugTrace("session %p: its connection cannot wait for a request\n", static_cast<void*>(this));
    return token_ != 0;
}

void CHTTPClient::Resume(bool expired) {
    bool priority;
    {
        std::lock_guard<std::mutex> lk(parkLock_);
        token_ = 0;
        priority = loggedIn_;
    }
    serving_->pool.Submit([this, expired] { RunSlice(expired); }, priority);
}

void CHTTPClient::RunSlice(bool expired) {
    bool park = false;
    try {
        if (!expired && conn_.Valid()) park = ServeAvailable();
    } catch (const std::exception& e) {
        // Out of memory while serving one client ends that connection only.
        DebugTrace("session %p ended: %s\n", static_cast<void*>(this), e.what());
    }
    if (park && Park()) return;
    if (expired) DebugTrace("connection without a login closed after %d ms idle\n", serving_->idleMs);
    if (active_.load() &&
        !NotifyHost(NQEG_WM_CLIENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), LPARAM(-1)))
        orphaned_ = true;
    FinishConnection();
}

bool CHTTPClient::ServeAvailable() {
    RequestReader reader(conn_, pending_, WakeFd());
    while (active_.load()) {
        HttpRequest req;
        // Only what has arrived: an idle connection waits in the lot, not here.
        const ReadStatus st = reader.Next(req, 0);
        if (st == ReadStatus::kIdle) return true;
        if (st == ReadStatus::kStopped) {
            DrainWake();
            continue;
        }
        if (st == ReadStatus::kOk) {
            const bool last = ClientCloses(req.head);
            if (last) conn_.HoldUntilClose();
            HandleActionRequest(req, conn_, reader, &loggedIn_);
            if (!readySent_) {
                readySent_ = true;
                NotifyHost(NQEG_WM_CLIENT_READY, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), 0);
            }
            // The client ends the connection after this reply: it closes now
            // rather than waiting in the lot for the client's close (a wake
            // of the lot's thread and of a request thread saved).
            if (last) return false;
            continue;
        }
        if (const char* reply = FramingError(st)) {
            DebugTrace("action request refused: %.40s\n", reply + 9);
            if (conn_.WriteAll(reply, std::char_traits<char>::length(reply), kSendWaitMs))
                conn_.LingerClose(kLingerMs, 8 * kMaxBodyBytes);
        }
        return false;
    }
    return false;
}

}  // namespace nqeg
