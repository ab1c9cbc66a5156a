#include "egserver/HTTPClient.h"

#include <exception>

#include "egserver/ActionContext.h"
#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr int kLingerMs = 2000;
constexpr size_t kLingerBytes = 8 * kMaxBodyBytes;

const char* FramingError(ReadStatus st) {
    switch (st) {
    case ReadStatus::kHeaderTooLarge:
        return "HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kBodyTooLarge:
        return "HTTP/1.0 413 Payload Too Large\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
               "Response=Failed\r\n\r\n";
    case ReadStatus::kBadRequest: return "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kTimeout: return "HTTP/1.0 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kBusy: return "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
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
    login_ = ConnectionLogin{};
    readySent_ = false;
    scan_ = HeadScan{};
    bodyStartMs_ = 0;
    bodySlot_.Reset();
    deadline_ = 0;
    lingering_ = false;
    lingered_ = 0;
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
    // A request under way has its own deadline; between requests only a
    // connection without a login has one.
    const uint64_t deadline = deadline_ != 0 ? deadline_ : login_.in ? 0 : SteadyMs() + uint64_t(serving_->idleMs);
    token_ = serving_->lot.Park(conn_.Fd(), deadline, [this](bool expired) { Resume(expired); });
    if (token_ == 0) DebugTrace("session %p: its connection cannot wait for a request\n", static_cast<void*>(this));
    return token_ != 0;
}

void CHTTPClient::Resume(bool expired) {
    bool priority;
    {
        std::lock_guard<std::mutex> lk(parkLock_);
        token_ = 0;
        priority = login_.in;
    }
    serving_->pool.Submit([this, expired] { RunSlice(expired); }, priority);
}

void CHTTPClient::RunSlice(bool expired) {
    // Declared first so that it ends last: the host's thread is woken for
    // the ending connection's notices only after FinishConnection, and then
    // finds the session done with instead of waiting for it.
    NoticeWakeHold ending;
    bool park = false;
    try {
        if (!active_.load() || !conn_.Valid()) {
        } else if (lingering_) {
            // A refused connection: what the client still sends is dropped
            // until it stops, its limit or the deadline.
            park = !expired && conn_.DrainSome(&lingered_, kLingerBytes);
        } else if (expired && deadline_ != 0) {
            park = Refuse(ReadStatus::kTimeout);
        } else if (!expired) {
            park = ServeAvailable(ending);
        }
    } catch (const std::exception& e) {
        // Out of memory while serving one client ends that connection only.
        DebugTrace("session %p ended: %s\n", static_cast<void*>(this), e.what());
    }
    if (park && Park()) return;
    if (expired && deadline_ == 0) DebugTrace("connection without a login closed after %d ms idle\n", serving_->idleMs);
    ending.Engage();
    bodySlot_.Reset();
    if (active_.load() &&
        !NotifyHost(NQEG_WM_CLIENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), LPARAM(-1)))
        orphaned_ = true;
    FinishConnection();
}

bool CHTTPClient::Refuse(ReadStatus st) {
    const char* reply = FramingError(st);
    if (!reply) return false;
    DebugTrace("action request refused: %.40s\n", reply + 9);
    // The refusal is small and goes at once or not at all: a client that
    // does not read holds no thread for it.
    const size_t n = std::char_traits<char>::length(reply);
    if (conn_.WriteNow(reply, n) != int(n)) return false;
    // Closed with unread bytes, the connection would be reset and could take
    // the refusal with it: the rest the client sends is dropped first.
    conn_.StopWriting();
    bodySlot_.Reset();
    lingering_ = true;
    lingered_ = 0;
    deadline_ = SteadyMs() + uint64_t(kLingerMs);
    return conn_.DrainSome(&lingered_, kLingerBytes);
}

ReadStatus CHTTPClient::NextRequest(HttpRequest& req) {
    uint32_t address = 0;
    for (;;) {
        if (!pending_.empty()) {
            if (deadline_ == 0) deadline_ = SteadyMs() + uint64_t(kHeaderWaitMs);
            const size_t limit = login_.in ? kMaxBodyBytes : kMaxAnonymousBodyBytes;
            Frame f = FrameRequest(pending_, req, limit, &scan_);
            // A body above what a request without a cookie may carry: the
            // head's own cookie may still admit it, before any of it is read.
            if (f == Frame::kBodyTooLarge && !login_.in && HeadCookieAccepted(pending_, &login_))
                f = FrameRequest(pending_, req, kMaxBodyBytes, &scan_);
            switch (f) {
            case Frame::kWhole:
                bodySlot_.Reset();
                bodyStartMs_ = 0;
                deadline_ = 0;
                return ReadStatus::kOk;
            case Frame::kHeaderTooLarge: return ReadStatus::kHeaderTooLarge;
            case Frame::kBodyTooLarge: return ReadStatus::kBodyTooLarge;
            case Frame::kBadRequest: return ReadStatus::kBadRequest;
            case Frame::kNeedHeader: break;
            case Frame::kNeedBody:
                if (bodyStartMs_ == 0) {
                    bodyStartMs_ = SteadyMs();
                    conn_.Peer(&address);
                    bodySlot_ = serving_->bodies.TryTake(address, login_.in ? login_.cookie : std::string());
                    if (!bodySlot_.Held()) return ReadStatus::kBusy;
                }
                deadline_ = RateDeadlineMs(bodyStartMs_, pending_.size() - scan_.headBytes);
                break;
            }
        }
        // Only what has arrived: a connection waits for more in the lot.
        char chunk[16384];
        const int n = conn_.Read(chunk, sizeof chunk, 0, WakeFd());
        if (n == kIoTimeout) return ReadStatus::kIdle;
        if (n == kIoWoken) return ReadStatus::kStopped;
        if (n <= 0) return ReadStatus::kClosed;
        pending_.append(chunk, size_t(n));
    }
}

bool CHTTPClient::ServeAvailable(NoticeWakeHold& ending) {
    RequestReader reader(conn_, pending_, WakeFd());
    // A reply whose client reads slowly holds this thread while it waits:
    // only a few of an address's or a session's replies may wait at once.
    uint32_t address = 0;
    conn_.Peer(&address);
    WaitingWriter gate(serving_->writers, address, login_.cookie);
    struct Ungate {
        Connection& conn;
        ~Ungate() { conn.SetWaitGate(nullptr); }
    } ungate{conn_};
    conn_.SetWaitGate(&gate);
    while (active_.load()) {
        HttpRequest req;
        const ReadStatus st = NextRequest(req);
        if (st == ReadStatus::kIdle) return true;
        if (st == ReadStatus::kStopped) {
            DrainWake();
            continue;
        }
        if (st == ReadStatus::kOk) {
            const bool last = ClientCloses(req.head);
            if (last) conn_.HoldUntilClose();
            HandleActionRequest(req, conn_, reader, &login_);
            // A reply given up on: the requests still waiting go with it.
            if (conn_.Broken()) return false;
            // The reply held for the close leaves now, before the host is
            // woken for this session: its thread would otherwise run first
            // on a busy core while the client waits.
            if (last) {
                conn_.Close();
                ending.Engage();
            }
            if (!readySent_) {
                readySent_ = true;
                NotifyHost(NQEG_WM_CLIENT_READY, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), 0);
            }
            // The client ends the connection after this reply: it closed
            // above rather than waiting in the lot for the client's close (a
            // wake of the lot's thread and of a request thread saved).
            if (last) return false;
            continue;
        }
        return Refuse(st);
    }
    return false;
}

}  // namespace nqeg
