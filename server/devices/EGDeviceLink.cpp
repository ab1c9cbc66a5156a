// The event link of a text-protocol station: an "ALARMCENTER" login on the
// station's stream port, a keep-alive every 10 s, every alarm block turned
// into a message of the device callback, the link state reported as it goes.
#include <poll.h>

#include <chrono>

#include "egserver/device/MctpProtocol.h"
#include "egserver/device/StationLink.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/EGDevice.h"

namespace {
constexpr int kKeepAliveMs = 10000;
// Between cycles: 500 ms after a link that worked, doubling while the
// station stays unreachable or refuses, up to this.
constexpr int kFirstRetryMs = 500;
constexpr int kMaxRetryMs = 15000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the socket or the stop signal; 1 readable, 0 time-out, -1 stop
// or error.
int WaitReadable(int sock, int stopFd, int ms) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = ::poll(fds, stopFd >= 0 ? 2 : 1, ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    if (stopFd >= 0 && (fds[1].revents & POLLIN)) return -1;
    return 1;
}
}  // namespace

int EGDevice::AlarmLinkThread() {
    kdx::device::StationLink link;
    kdx::mctp::EventScanner scanner;
    kdx::mctp::ReplyReader reply;
    uint32_t status = kLinkDown;
    int retryMs = kFirstRetryMs;
    bool first = true;
    Login();
    while (EventLinkRunning()) {
        link.Close();
        scanner.Clear();
        if (!first) {
            OnMessageCallback(kMsgLinkState, static_cast<int>(status), nullptr, this);
            if (!WaitEventLink(retryMs)) break;
            retryMs = retryMs * 2 > kMaxRetryMs ? kMaxRetryMs : retryMs * 2;
            // After the wait: a station that came back meanwhile gets its
            // session now, so the link that follows is reported.
            Login();
        }
        first = false;

        const uint32_t id = GetID();
        std::string host, user, password;
        if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
            !StationText(GetUser(), kUserChars, &user, "stream user", id) ||
            !StationText(GetPassword(), kPasswordChars, &password, "stream password", id)) {
            status = kLinkDown;
            continue;
        }
        // A socket that cannot be made (a name that does not resolve yet)
        // is tried again with the next cycle rather than ending the link.
        if (link.Open(host.c_str(), static_cast<int>(GetRtspPort()), 5000, 5000, 5000) != 1) {
            status = kLinkDown;
            continue;
        }
        if (!link.SendText(kdx::mctp::LoginBlock(kdx::mctp::Service::AlarmCenter, user.c_str(), password.c_str()))) {
            status = kLinkDown;
            continue;
        }
        const auto read = link.ReadReply(&reply, [this] { return !EventLinkRunning(); });
        if (read == kdx::device::StationLink::kStopped) break;
        if (read == kdx::device::StationLink::kFailed) {
            status = kLinkDown;
            continue;
        }
        if (read == kdx::device::StationLink::kClosed) continue;
        int32_t result = 0;
        if (kdx::mctp::ParseLoginReply(reply.Text(), "ALARMCENTER", 99, &result, 1) < 1) {
            status = kLinkDown;
            continue;
        }
        if (result != 1) {
            status = kLinkRefused;
            continue;
        }
        retryMs = kFirstRetryMs;

        // Connected: keep-alives, alarm blocks, link state.
        status = kLinkDown;
        const int sock = static_cast<int>(link.Socket().getSocket());
        int64_t lastKeepAlive = 0;
        while (EventLinkRunning()) {
            const int64_t now = NowMs();
            if (lastKeepAlive == 0 || now - lastKeepAlive >= kKeepAliveMs) {
                if (!link.SendText(kdx::mctp::kAlarmKeepAlive)) break;
                lastKeepAlive = now;
            }
            const int wait = static_cast<int>(lastKeepAlive + kKeepAliveMs - NowMs());
            const int ready = WaitReadable(sock, StopFd(), wait > 0 ? wait : 0);
            if (ready < 0) break;
            if (ready == 0) continue;
            int got = 0;
            if (!link.Socket().Recv(scanner.WritePtr(), static_cast<int>(scanner.Room()), got) || got <= 0) break;
            OnMessageCallback(kMsgLinkState, kLinkAlive, nullptr, this);
            scanner.Commit(static_cast<size_t>(got),
                           [this](int param, int value) { OnMessageCallback(kMsgAlarm, param, &value, this); });
        }
        if (EventLinkRunning()) WaitEventLink(kFirstRetryMs);
    }
    link.Close();
    return 0;
}
