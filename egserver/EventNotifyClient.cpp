#include "egserver/EventNotifyClient.h"

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr char kOk[] = "Response=OK\r\n\r\n";
constexpr char kAuthError[] = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";
constexpr int kSendWaitMs = 5000;
constexpr size_t kMaxCookie = 99;  // the 100-byte cookie buffer of the check
constexpr size_t kMaxRequest = 4096;
constexpr char kEnd[] = "\r\n\r\n";
constexpr size_t kEndSize = sizeof kEnd - 1;
}  // namespace

EncodedEvent EncodeEvent(const char* text) {
    const size_t n = std::char_traits<char>::length(text);
    std::string wire;
    wire.reserve(n + kEndSize);
    wire.append(text, n).append(kEnd, kEndSize);
    return std::make_shared<const std::string>(std::move(wire));
}

void EventNotifyClient::ResetForAttach() {
    ClearQueue();
    cookie_.clear();
    cookie_.reserve(kMaxCookie + 1);  // the host keeps a pointer to it
}

void EventNotifyClient::ClearQueue() {
    std::lock_guard<std::mutex> lk(queueLock_);
    queue_.clear();
    queuedBytes_ = 0;
    overflow_ = false;
    accepting_ = false;
}

void EventNotifyClient::Enqueue(const EncodedEvent& event) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lk(queueLock_);
        if (!accepting_ || overflow_) return;
        const size_t n = event->size() - kEndSize;
        if (queue_.size() >= kMaxQueuedTexts || queuedBytes_ + n > kMaxQueuedBytes) {
            overflow_ = true;
        } else {
            queue_.push_back(event);
            queuedBytes_ += n;
        }
        wake = overflow_ || queue_.size() == 1;
    }
    if (wake) Poke();
}

bool EventNotifyClient::HandleEventRequest(const std::string& request) {
    const char* reply = nullptr;
    bool holds = false;
    if (request.find("event_notify_subscribe") != std::string::npos) {
        std::string_view v;
        int ok = 0;
        // An over-long cookie is refused outright rather than cut to fit.
        if (GetParamView(request, "cookie=", "\r\n", &v) && v.size() <= kMaxCookie) {
            cookie_.assign(v);
            CallHostData(0, cookie_.data(), NQEG_DATA_COOKIE_CHECK, &ok);
        }
        holds = ok != 0;
        reply = holds ? kOk : kAuthError;
        if (holds) {
            // From here on texts are queued, so none posted after the client
            // has read its "OK" can be missed.
            std::lock_guard<std::mutex> lk(queueLock_);
            accepting_ = true;
        }
    } else if (request.find("event_notify_desubscribe") != std::string::npos) {
        reply = kOk;
    }
    if (reply) conn_.WriteAll(reply, std::char_traits<char>::length(reply), kSendWaitMs);
    return holds;
}

bool EventNotifyClient::SendQueued() {
    std::deque<EncodedEvent> batch;
    std::string out;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(queueLock_);
            if (overflow_) {
                DebugTrace("event client %p stopped reading; dropping it\n", static_cast<void*>(this));
                return false;
            }
            if (queue_.empty()) return true;
            batch.swap(queue_);
            queuedBytes_ = 0;
        }
        // Everything queued goes out in one write, in the order posted; a
        // single event is written from the shared copy itself.
        bool sent;
        if (batch.size() == 1) {
            sent = conn_.WriteAll(*batch.front(), kSendWaitMs);
        } else {
            out.clear();
            for (const auto& e : batch) out.append(*e);
            sent = conn_.WriteAll(out, kSendWaitMs);
        }
        batch.clear();
        if (!sent || !active_.load()) return false;
    }
}

void EventNotifyClient::Serve() {
    // The dispatcher hands over a whole request; a later one is read whole too.
    std::string request = std::move(pending_);
    bool subscribed = HandleEventRequest(request);
    if (subscribed) {
        NotifyHost(NQEG_WM_EVENT_SUBSCRIBED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)),
                   reinterpret_cast<LPARAM>(cookie_.c_str()));
        std::string buf;
        while (active_.load()) {
            int r = conn_.WaitReadable(1000, WakeFd());
            if (r == kIoWoken)
                DrainWake();
            else if (r == 1) {
                char chunk[2048];
                int n = conn_.Read(chunk, sizeof chunk, 0);
                if (n == kIoTimeout) continue;  // a TLS record not yet complete
                if (n <= 0) break;
                buf.append(chunk, size_t(n));
                size_t end;
                bool keep = true;
                while (keep && (end = buf.find("\r\n\r\n")) != std::string::npos) {
                    keep = HandleEventRequest(buf.substr(0, end + 4));
                    buf.erase(0, end + 4);
                }
                if (!keep) break;
                if (buf.size() > kMaxRequest) break;
            } else if (r != kIoTimeout) {
                break;
            }
            if (!SendQueued()) break;
        }
    }
    // Whatever was queued for this subscription goes with it; a later
    // subscriber reusing this session must not receive it.
    ClearQueue();
    if (active_.load() && !NotifyHost(NQEG_WM_EVENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)),
                                      reinterpret_cast<LPARAM>(cookie_.c_str())))
        orphaned_ = true;
}

}  // namespace nqeg
