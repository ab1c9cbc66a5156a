#include "egserver/EventNotifyClient.h"

#include <poll.h>

#include <cerrno>

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr char kOk[] = "Response=OK\r\n\r\n";
constexpr char kAuthError[] = "Response=Error\r\nMessage=Authentication Required\r\n\r\n";
// A subscriber that sends nothing sleeps this long between looks; an event,
// a request and the end of the session wake it at once.
constexpr int kIdleWaitMs = 30000;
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
    sending_ = false;
    failed_ = false;
}

void EventNotifyClient::QueueLocked(EncodedEvent event, bool front, bool* wake) {
    const size_t n = event->size() > kEndSize ? event->size() - kEndSize : 0;
    if (queue_.size() >= kMaxQueuedTexts || queuedBytes_ + n > kMaxQueuedBytes) {
        overflow_ = true;
    } else {
        queuedBytes_ += n;
        if (front)
            queue_.push_front(std::move(event));
        else
            queue_.push_back(std::move(event));
    }
    *wake = overflow_ || queue_.size() == 1;
}

void EventNotifyClient::Enqueue(const EncodedEvent& event) {
    bool wake = false;
    {
        std::unique_lock<std::mutex> lk(queueLock_);
        if (!accepting_ || overflow_ || failed_) return;
        if (queue_.empty() && !sending_ && ioLock_.try_lock()) {
            // The session's thread is asleep and nothing is waiting: write
            // now. sending_ keeps later texts behind this one meanwhile.
            sending_ = true;
            lk.unlock();
            const int r = conn_.WriteNow(event->data(), event->size());
            ioLock_.unlock();
            lk.lock();
            sending_ = false;
            if (r == int(event->size())) return;
            if (r < 0) {
                failed_ = true;
                wake = true;
            } else {
                // The socket is full: the session's thread writes the rest,
                // the same bytes from where this write stopped.
                QueueLocked(r == 0 ? event : std::make_shared<const std::string>(event->substr(size_t(r))), true,
                            &wake);
                wake = true;
            }
        } else {
            QueueLocked(event, false, &wake);
        }
    }
    if (wake) Poke();
}

bool EventNotifyClient::HandleEventRequest(const std::string& request) {
    const char* reply = nullptr;
    bool holds = false;
    if (request.find("event_notify_subscribe") != std::string::npos) {
        std::string_view v;
        int ok = 0;
        // An over-long cookie is refused outright rather than cut to fit, as
        // is one the host would read cut short.
        if (GetParamView(request, "cookie=", "\r\n", &v) && CookieShaped(v)) {
            cookie_.assign(v);
            CallHostData(0, cookie_.data(), NQEG_DATA_COOKIE_CHECK, &ok);
        }
        holds = ok != 0;
        reply = holds ? kOk : kAuthError;
    } else if (request.find("event_notify_desubscribe") != std::string::npos) {
        reply = kOk;
    }
    std::lock_guard<std::mutex> io(ioLock_);
    if (holds) {
        // From here on texts are taken, so none posted after the client has
        // read its "OK" can be missed; none goes before the "OK" either,
        // as the reply holds the connection until it is written.
        std::lock_guard<std::mutex> lk(queueLock_);
        accepting_ = true;
    }
    if (reply) conn_.WriteAll(reply, std::char_traits<char>::length(reply));
    return holds;
}

bool EventNotifyClient::SendQueued() {
    std::deque<EncodedEvent> batch;
    std::string out;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(queueLock_);
            if (overflow_ || failed_) {
                DebugTrace("event client %p stopped reading; dropping it\n", static_cast<void*>(this));
                return false;
            }
            if (queue_.empty() || sending_) return true;
            batch.swap(queue_);
            queuedBytes_ = 0;
            sending_ = true;
        }
        // Everything queued goes out in one write, in the order posted; a
        // single event is written from the shared copy itself.
        bool sent;
        {
            std::lock_guard<std::mutex> io(ioLock_);
            if (batch.size() == 1) {
                sent = conn_.WriteAll(*batch.front());
            } else {
                out.clear();
                for (const auto& e : batch) out.append(*e);
                sent = conn_.WriteAll(out);
            }
        }
        batch.clear();
        {
            std::lock_guard<std::mutex> lk(queueLock_);
            sending_ = false;
        }
        if (!sent || !active_.load()) return false;
    }
}

// 1 when the connection has bytes to read, else an IoResult. TLS bytes
// already decrypted are looked at under the connection's lock; the wait
// itself is on the socket alone, so that a direct write can go meanwhile.
int EventNotifyClient::WaitForRequest(int timeoutMs) {
    {
        std::lock_guard<std::mutex> io(ioLock_);
        if (conn_.Ssl() && SSL_has_pending(conn_.Ssl()) == 1) return 1;
    }
    pollfd p[2] = {{conn_.Fd(), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int r = ::poll(p, WakeFd() >= 0 ? 2 : 1, timeoutMs);
    if (r == 0 || (r < 0 && errno == EINTR)) return kIoTimeout;
    if (r < 0) return kIoError;
    if (WakeFd() >= 0 && (p[1].revents & POLLIN)) return kIoWoken;
    return 1;
}

void EventNotifyClient::Serve() {
    // The dispatcher hands over a whole request; a later one is read whole too.
    std::string request = std::move(pending_);
    // However the session ends, no direct write may start once it has: the
    // connection closes after this returns.
    struct EndSubscription {
        EventNotifyClient* self;
        ~EndSubscription() {
            std::lock_guard<std::mutex> io(self->ioLock_);
            self->ClearQueue();
        }
    } end{this};
    bool subscribed = HandleEventRequest(request);
    if (subscribed) {
        NotifyHost(NQEG_WM_EVENT_SUBSCRIBED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)),
                   reinterpret_cast<LPARAM>(cookie_.c_str()));
        std::string buf;
        while (active_.load()) {
            int r = WaitForRequest(kIdleWaitMs);
            if (r == kIoWoken)
                DrainWake();
            else if (r == 1) {
                char chunk[2048];
                int n;
                {
                    std::lock_guard<std::mutex> io(ioLock_);
                    n = conn_.Read(chunk, sizeof chunk, 0);
                }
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
    {
        std::lock_guard<std::mutex> io(ioLock_);
        ClearQueue();
    }
    if (active_.load() && !NotifyHost(NQEG_WM_EVENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)),
                                      reinterpret_cast<LPARAM>(cookie_.c_str())))
        orphaned_ = true;
}

}  // namespace nqeg
