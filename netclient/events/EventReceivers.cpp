// The event receiver threads.
//
// Sections: server events / recorder alarms / device events
#include "netclient/events/EventReceivers.h"

#include <cstring>

#include "egserver/device/MctpProtocol.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/Library.h"
#include "netclient/core/Notify.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"
#include "netclient/events/EventStreams.h"
#include "platform/base/kernel.h"

using namespace netclient;

namespace {
constexpr uint32_t kStepMs = 100;
constexpr int kServerTimeoutMs = 5000;
constexpr size_t kMaxReply = 1023;

// Waits steps x 100 ms on the thread's stop event; false when stopped.
template <typename Waiter>
bool WaitSteps(Waiter&& waitForStop, int steps) {
    // Waiting in short steps lets a stop cut a long wait off early. With 0 steps the result is
    // true without a look at the stop event.
    for (int i = 0; i < steps; ++i)
        if (waitForStop(kStepMs)) return false;
    return true;
}
}  // namespace

// ---- server events --------------------------------------------------------------------

CKDXEventReceiver::CKDXEventReceiver(const char* host, int port, const char* cookie, uintptr_t userValue)
    : userValue_(userValue), host_(host ? host : ""), cookie_(cookie ? cookie : ""), port_(port ? port : 554) {}

// Stop has to run here and not be left to the base class: the thread uses this class's members,
// which are gone by the time a base destructor runs.
CKDXEventReceiver::~CKDXEventReceiver() { Stop(); }

bool CKDXEventReceiver::ReconnectWait() {
    // A setting of 2 gives 2 x 5 = 10 steps, so one second.
    return WaitSteps([this](uint32_t ms) { return WaitForStop(ms); }, GetWaitTimes().reconnectWait * 5);
}

// Reads one byte at a time on purpose: events may follow right behind the reply, and whatever a
// larger read took beyond the blank line would be lost to the splitter in Thread.
int CKDXEventReceiver::ReadReply(CNQSockwire& s, std::string* reply) {
    reply->clear();
    while (reply->size() < kMaxReply) {
        if (StopRequested()) return 0;
        char c;
        int got = 0;
        if (!s.Recv(&c, 1, got) || got < 0) return -1;
        if (got == 0) return 0;
        reply->push_back(c);
        if (reply->size() >= 4 && reply->compare(reply->size() - 4, 4, "\r\n\r\n") == 0) return 1;
    }
    return -1;
}

// Each pass of the outer loop is one whole connection: connect, check the certificate, subscribe,
// then read events. A continue gives the connection up and comes back through the wait at the top,
// which only the very first pass skips; a break ends the thread for good.
int CKDXEventReceiver::Thread() {
    ThreadStarted();
    bool first = true;
    while (!StopRequested()) {
        if (!first && !ReconnectWait()) break;
        first = false;
        CNQSockwire s(true);
        if (!s.Create(host_.c_str(), port_, kServerTimeoutMs, kServerTimeoutMs, kServerTimeoutMs)) {
            heartBeat_ = kStateDown;  // the host does not resolve: nothing to wait for
            break;
        }
        // The order protects the cookie: the socket is prepared before the connect, and where the
        // pin is still to be learned that happens before the subscribe line is sent. A failure in
        // either step means that the cookie never leaves.
        const bool learning = PrepareServerSocket(s, host_, port_);
        if (!s.Connect()) {
            if (!ReconnectWait()) break;
            heartBeat_ = kStateDown;
            continue;
        }
        if (learning && !LearnServerPin(s, host_, port_)) {
            heartBeat_ = kStateDown;
            continue;
        }
        const std::string subscribe = "event_notify_subscribe?cookie=" + cookie_ + "\r\n\r\n";
        if (!s.SendFull(subscribe.data(), int(subscribe.size()), kServerTimeoutMs)) {
            heartBeat_ = kStateDown;
            continue;
        }
        std::string reply;
        const int r = ReadReply(s, &reply);
        // Asked before r is looked at, because ReadReply returns 0 for a stop as well as for a
        // closed connection.
        if (StopRequested()) break;
        if (r <= 0) {
            if (r < 0) heartBeat_ = kStateDown;
            continue;
        }
        if (reply.find("Response=OK") == std::string::npos) {
            heartBeat_ = kStateDown;
            continue;
        }
        heartBeat_ = kStateUp;

        // A new splitter for each connection, so that half an event from a lost link is not joined
        // to the first bytes of the next one.
        ServerEventSplitter splitter;
        bool broken = false;
        while (!StopRequested()) {
            const int ready = s.SelectRead(1000);
            // A timeout is no error; it just brings the loop back to the stop request when the
            // server is silent.
            if (ready == 0) continue;
            char buf[4096];
            int got = 0;
            if (ready < 0 || !s.Recv(buf, sizeof buf, got) || got <= 0) {
                broken = true;
                break;
            }
            // The sink runs on this thread, inside Feed, and the text it gets lives only until it
            // returns.
            splitter.Feed(buf, size_t(got),
                          [this](const std::string& ev) { NotifyServerEvent(ev.c_str(), userValue_); });
            skipped_ = splitter.Skipped();
        }
        // Tells the two ways out of the read loop apart: a lost link is reconnected, while a stop
        // goes on to the desubscribe below.
        if (broken) {
            heartBeat_ = kStateDown;
            continue;
        }
        const std::string bye = "event_notify_desubscribe?cookie=" + cookie_ + "\r\n\r\n";
        if (s.SendFull(bye.data(), int(bye.size()), kServerTimeoutMs)) {
            // Events still on their way come before the answer; it is not waited for longer.
            char buf[4096];
            int got = 0;
            std::string rest;
            // Four things end this: the answer, 65536 bytes, a silent second wait on the socket,
            // or a failed read. What is collected only serves the search for the answer and is
            // then dropped.
            while (rest.find("Response=") == std::string::npos && rest.size() < 65536 && s.SelectRead(1000) > 0 &&
                   s.Recv(buf, sizeof buf, got) && got > 0)
                rest.append(buf, size_t(got));
        }
        break;
    }
    return 0;
}

// ---- recorder alarms ------------------------------------------------------------------------

CNVREventReceiver::CNVREventReceiver(const char* host, int port, const char* user, const char* password)
    : host_(host ? std::string(host).substr(0, 126) : ""),
      user_(user ? user : ""),
      password_(password ? password : ""),
      port_(port) {}

CNVREventReceiver::~CNVREventReceiver() { Stop(); }

bool CNVREventReceiver::ReconnectWait() {
    return WaitSteps([this](uint32_t ms) { return WaitForStop(ms); }, GetWaitTimes().reconnectWait * 10);
}

// The outer loop makes one connection and handshake per pass, the inner one feeds what arrives to
// the scanner. The login text is built once, since the credentials do not change during the
// receiver's life.
int CNVREventReceiver::Thread() {
    ThreadStarted();
    const std::string login = user_ + ":" + password_;
    const std::string hello = "nq_transmit&" + EncodeCredentials(login.c_str(), login.size()) + "&end";
    while (!StopRequested()) {
        CNQSockwire s(false);
        if (!s.Create(host_.c_str(), port_, 3000, 1000, 1000)) break;  // no such host, or no socket
        if (!s.Connect()) {
            if (!ReconnectWait()) break;
            continue;
        }
        // Five zeroed bytes for a read of at most four keep the text terminated for strstr.
        char answer[5] = {};
        int got = 0;
        if (!s.SendFull(hello.data(), int(hello.size()), 1000) || !s.Recv(answer, 4, got) || got <= 0 ||
            !std::strstr(answer, "ok")) {
            // A recorder that refuses the login is asked again after the
            // reconnect wait, not at once in a loop.
            s.Close();
            // The socket is closed ahead of the wait, so no refused connection stays open through
            // it.
            if (!ReconnectWait()) break;
            continue;
        }
        RecorderAlarmScanner scanner;
        auto raise = [this](uint32_t detail) { NotifyClient(handle_, kNotifyRecorderAlarm, detail, userValue_); };
        // Records may follow the "ok" in the same read.
        const char* ok = std::strstr(answer, "ok");
        // What lies behind the "ok" goes to the scanner. For "okke" with got 4 that is 4 - 2 = 2
        // bytes, "ke", the start of a record the next read completes; for a bare "ok" it is 0.
        scanner.Feed(ok + 2, size_t(got) - size_t(ok + 2 - answer), raise);
        while (!StopRequested()) {
            const int ready = s.SelectRead(100);
            if (ready < 0) break;
            if (ready > 0) {
                char buf[1024];
                if (!s.Recv(buf, 1023, got) || got <= 0) break;
                scanner.Feed(buf, size_t(got), raise);
            }
            // The result can be ignored, as the loop condition asks for the stop itself.
            WaitForStop(20);
        }
    }
    return 0;
}

// ---- device events ---------------------------------------------------------------------------

CEventReceiver::CEventReceiver(ClientSession* session, std::function<std::string()> rtspSessionId)
    : session_(session), rtspSessionId_(std::move(rtspSessionId)) {}

// Stop comes first and without socketLock_ held: the thread needs that lock to finish its pass, so
// joining it under the lock could wait forever.
CEventReceiver::~CEventReceiver() {
    Stop();
    CloseSocket();
}

void CEventReceiver::CloseSocket() {
    std::lock_guard<std::mutex> lk(socketLock_);
    socket_.Close();
}

// Opens the connection that Thread then reads. Thread never connects by itself, so a Login that
// returned 1 has to come before the start. A failed attempt leaves the socket closed.
int CEventReceiver::Login() {
    std::lock_guard<std::mutex> lk(socketLock_);
    socket_.Close();
    const std::string sid = rtspSessionId_ ? rtspSessionId_() : std::string();
    // The identifier comes from the device's RTSP answer: it must not add
    // lines or fields of its own to the block.
    if (!session_ || sid.find_first_of("@\r\n") != std::string::npos) return 0;
    if (!socket_.Create(session_->host, session_->port, 1000, 3000, 3000) || !socket_.Connect()) {
        socket_.Close();
        return 0;
    }
    char block[512];
    // An identifier "abc" on channel 2 gives the line "@abc@2".
    const int n = std::snprintf(block, sizeof block, "CMD:ALIVE MCTP/1.0 CS\n@%s@%d\nEND\n", sid.c_str(),
                                int(session_->param.channel));
    kdx::mctp::ReplyReader reply;
    // snprintf returns the length the whole text needs, so a block that did not fit is caught here
    // and not sent cut off.
    bool done = n > 0 && size_t(n) < sizeof block && socket_.Send(block, n);
    // Byte by byte again, so that events right behind the reply stay in the socket for Thread.
    while (done) {
        char c;
        int got = 0;
        if (!socket_.Recv(&c, 1, got) || got <= 0) {
            done = false;
            break;
        }
        const auto status = reply.Feed(c);
        if (status == kdx::mctp::ReplyReader::kDone) break;
        if (status == kdx::mctp::ReplyReader::kOverflow) done = false;
    }
    int32_t v[3] = {};
    if (done) {
        kdx::mctp::LineReader lines(reply.Text());
        char line[1024];
        // The reply must have exactly three lines, and the second ReadLine overwrites the first
        // line with the one that counts. "@0@0@1" is accepted, "@0@0@0" is not.
        done = lines.CountLines() == 3 && lines.ReadLine(line, sizeof line) && lines.ReadLine(line, sizeof line) &&
               kdx::mctp::ParseAtNumbers(line, v, 3) == 3 && v[2] != 0;
    }
    if (!done) {
        socket_.Close();
        return 0;
    }
    // Shorter than the 3000 of the login, because Thread holds socketLock_ while it receives.
    socket_.SetRecvTimeOut(1000);
    return 1;
}

// Serves the one connection Login made and ends when it fails; there is no reconnect here. The
// lock is held for sending, waiting and receiving, and given up before events are handed out.
int CEventReceiver::Thread() {
    ThreadStarted();
    static constexpr char kAlive[] = "CMD:ALIVE MCTP/1.0 CS\nEND\n";
    DeviceEventScanner scanner;
    uint32_t lastAlive = GetTickCount();
    while (!StopRequested()) {
        std::unique_lock<std::mutex> lk(socketLock_);
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFF000 to 0x1710
        // it is 10000, and the alive block is due.
        if (GetTickCount() - lastAlive > 9999) {
            if (!socket_.Send(kAlive, int(sizeof kAlive - 1))) break;
            lastAlive = GetTickCount();
        }
        const int ready = socket_.SelectRead(100);
        if (ready < 0) break;
        if (ready == 0) continue;
        char buf[DeviceEventScanner::kBufferSize];
        int got = 0;
        // Asks for no more than the scanner has space for: with 96 bytes held, 4000. Feed never
        // leaves the buffer full, so room is at least 1.
        const int room = int(DeviceEventScanner::kBufferSize - scanner.Held());
        if (!socket_.Recv(buf, room, got) || got < 0) {
            if (WSAGetLastErrorFor(socket_.getSocket()) == WSAETIMEDOUT) continue;
            break;
        }
        if (got == 0) break;  // the device closed the link
        // The mutex is not recursive, so a notification that came back to CloseSocket or Login on
        // this thread would block if it were still held.
        lk.unlock();
        scanner.Feed(buf, size_t(got), [this](const DeviceEvent& ev) {
            if (ev.kind == DeviceEvent::kMotion) {
                const uint32_t now = GetTickCount();
                // Covers the session's overlay fields only; the lock ends with this block, before
                // NotifySession is called.
                std::lock_guard<std::mutex> overlay(session_->overlayLock);
                for (int i = 0; i < 16; ++i)
                    if (ev.detail & (1u << i)) {
                        session_->regions[i] = ev.regions[i];
                        session_->regionTicks[i] = now;
                    }
                // Replaces the whole mask, so a motion block without an active region clears it.
                // Regions outside the mask keep their last rectangle and tick.
                session_->alarmMask = ev.detail;
            }
            NotifySession(*session_, ev.notifyClass, ev.detail);
        });
    }
    return 0;
}
