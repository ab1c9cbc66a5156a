/*
 * Keeps an event subscription to a station alive on a worker thread and passes what arrives to the
 * host as messages. Each round connects, logs in and then alternates keep-alives with reading,
 * feeding received bytes to a scanner that calls back per event. A failed round returns to the top
 * of the outer loop, where the link is reset and the reason reported before the next try. The C
 * functions at the end create and destroy the worker behind an opaque handle.
 */
#include "egserver/device/TCPEventNotify.h"

#include "egserver/device/DeviceHost.h"
#include "egserver/device/MctpProtocol.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationLink.h"

namespace kdx::device {

namespace {
constexpr int kLinkDown = 10, kLoginRefused = 11, kLinkAlive = 12;
constexpr uint64_t kKeepAliveMs = 10000;
}  // namespace

TCPEventNotify::TCPEventNotify(const char* host, int port, const char* user, const char* password, void* userdata)
    : EventNotify(host, port, userdata), user_(user ? user : ""), password_(password ? password : "") {}

// Stops here because Thread reads user_ and password_, which are gone once this destructor ends.
TCPEventNotify::~TCPEventNotify() { Stop(); }

int TCPEventNotify::Thread() {
    ThreadStarted();
    StationLink link;
    mctp::EventScanner scanner;
    mctp::ReplyReader reply;
    Backoff backoff;
    // Carries the reason a round ended to the report at the top of the next one.
    int status = kLinkDown;
    bool first = true;
    for (;;) {
        link.Close();
        // Bytes of an event cut off by the old connection must not be joined to the new one's.
        scanner.Clear();
        if (!first) {
            HostMessage(61, status, nullptr, userdata_);
            if (WaitForStop(500)) break;
        }
        first = false;
        if (StopRequested()) break;

        int opened = link.Open(host_.c_str(), port_, 5000, 5000, 5000);
        if (opened == 0) {
            // A name that does not resolve (yet) is tried again later rather
            // than ending the subscription for good.
            status = kLinkDown;
            if (WaitForStop(backoff.Next())) break;
            continue;
        }
        if (opened < 0) {
            status = kLinkDown;
            if (WaitForStop(500)) break;
            continue;
        }
        backoff.Reset();
        if (!link.SendText(mctp::LoginBlock(mctp::Service::AlarmCenter, user_.c_str(), password_.c_str()))) {
            status = kLinkDown;
            continue;
        }
        StationLink::ReadResult r = link.ReadReply(&reply, [this] { return StopRequested(); });
        if (r == StationLink::kStopped) break;
        if (r == StationLink::kFailed) {
            status = kLinkDown;
            continue;
        }
        // Status is left alone, so the next report repeats the reason already held, kLinkDown at
        // first.
        if (r == StationLink::kClosed) continue;
        int32_t result = 0;
        if (mctp::ParseLoginReply(reply.Text(), "ALARMCENTER", 99, &result, 1) < 1) {
            status = kLinkDown;
            continue;
        }
        if (result != 1) {
            status = kLoginRefused;
            continue;
        }

        // Zero makes the first pass send a keep-alive at once, right after login.
        uint64_t keepTick = 0;
        status = kLinkDown;
        for (;;) {
            uint64_t now = NowMs();
            if (keepTick == 0 || now - keepTick >= kKeepAliveMs) {
                if (!link.SendText(mctp::kAlarmKeepAlive)) break;
                keepTick = now;
            }
            // The short wait bounds how long a stop request or a due keep-alive goes unnoticed on
            // a quiet link.
            if (link.Socket().SelectRead(100) > 0) {
                int got = 0;
                int room = static_cast<int>(scanner.Room());
                if (!link.Socket().Recv(scanner.WritePtr(), room, got) || got <= 0) break;
                HostMessage(61, kLinkAlive, nullptr, userdata_);
                scanner.Commit(static_cast<size_t>(got), [this](int param, int value) {
                    // The host gets the address of this local, which lives only until the callback
                    // returns.
                    int v = value;
                    HostMessage(62, param, &v, userdata_);
                });
            }
            if (StopRequested()) break;
        }
        // The inner break left only the session loop; leaving here ends a requested stop without a
        // link-down report.
        if (StopRequested()) break;
    }
    link.Close();
    return 0;
}

}  // namespace kdx::device

extern "C" void* NQNET_KDXStartTCPEventNotify(const char* host, int port, const char* user, const char* password,
                                              void* userdata) {
    auto* n = new kdx::device::TCPEventNotify(host, port, user, password, userdata);
    if (n->Start() != 0) {
        delete n;
        return nullptr;
    }
    // The handle must hold a DeviceWorker pointer, since the stop function casts it back to
    // exactly that type.
    return static_cast<kdx::device::DeviceWorker*>(n);
}

extern "C" void NQNET_KDXStopEventNotify(void* handle) {
    if (!handle) return;
    auto* w = static_cast<kdx::device::DeviceWorker*>(handle);
    w->StopWorker();
    delete w;
}

extern "C" void NQNET_KDXStopHTTPLogRecord(void* handle) { NQNET_KDXStopEventNotify(handle); }
