// Sections: parsing / rewriting / entries
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/ControlRelay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/RtspDeviceClient.h"

namespace nqeg {
using relayio::NowMs;
namespace {
// Reads "@n@n..." numbers; how many were read (stops at the first that fails).
int ReadFields(std::string_view line, long long* values, int want) {
    int got = 0;
    size_t pos = 0;
    while (got < want) {
        if (pos >= line.size() || line[pos] != '@') break;
        ++pos;
        const bool negative = pos < line.size() && line[pos] == '-';
        if (negative) ++pos;
        const size_t start = pos;
        long long v = 0;
        // Twelve digits at most keep v far from overflow. A thirteenth ends the field, and since
        // it is not an '@', the next round stops there.
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && pos - start < 12)
            v = v * 10 + (line[pos++] - '0');
        // A bare "@" or "@-" has no digits and is not counted.
        if (pos == start) break;
        values[got++] = negative ? -v : v;
    }
    return got;
}

// 0 nothing yet, 1 ready, -1 failed.
int Ready(int fd, short events) {
    // The timeout of 0 only asks for the present state, so Step never waits here.
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0) return -1;
    if (r == 0) return 0;
    // POLLHUP is left out on purpose of the failure test: a device that answers and closes at once
    // still has bytes to read.
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    return 1;
}
}  // namespace

// ---- parsing ----------------------------------------------------------------------
bool ParseControlRequest(std::string_view request, ControlRequest* out) {
    if (request.size() >= 1024 || request.size() < 5) return false;
    const size_t space = request.find(' ');
    // A space before position 4 would make the length below wrap around. "CMD:PTZ MCTP/1.0" gives
    // the name "PTZ".
    if (space == std::string_view::npos || space < 4) return false;
    const std::string_view name = request.substr(4, space - 4);
    // The first line ends at the first '\n' at or after the 17th character.
    const size_t first = request.find('\n', 16);
    if (first == std::string_view::npos) return false;
    const size_t second = request.find('\n', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view line = request.substr(first + 1, second - first - 1);
    struct Kind {
        std::string_view name;
        int kind, count, idField;
    };
    // count is how many numbers the value line must have, and idField is the one-based place of
    // the source id: in "@1@12@3..." of an MD request it is 12.
    static constexpr Kind kKinds[] = {{"MD", kControlMd, 8, 2},
                                      {"PTZ", kControlPtz, 3, 1},
                                      {"VCTRL", kControlVctrl, 5, 2},
                                      {"ALARM", kControlAlarm, 3, 1}};
    for (const Kind& k : kKinds) {
        if (name != k.name) continue;
        long long v[8];
        // Extra numbers are ignored, but too few refuse the whole request.
        if (ReadFields(line, v, k.count) < k.count) return false;
        out->kind = k.kind;
        out->sourceId = int(v[k.idField - 1]);
        out->cookie = CookieLine(request);
        out->text = std::string(WithoutCookieLine(request));
        return true;
    }
    return false;
}

// ---- rewriting ---------------------------------------------------------------------
int RewriteControlFields(std::string* out, std::string_view in, int field, int value) {
    out->clear();
    const size_t eol = in.find('\n');
    if (eol == std::string_view::npos) return -1;
    out->append(in.substr(0, eol + 1));
    size_t pos = eol + 1;
    for (;;) {
        // The field-th '@' from here.
        size_t at = pos;
        bool found = true;
        for (int i = 0; i < field; ++i) {
            // The first search may match at pos itself, where a value line begins; later ones must
            // step past the '@' just found.
            at = in.find('@', i == 0 ? at : at + 1);
            if (at == std::string_view::npos) {
                found = false;
                break;
            }
        }
        if (!found) break;
        out->append(in.substr(pos, at + 1 - pos));
        out->append(std::to_string(value));
        const size_t next = in.find('@', at + 1);
        if (next == std::string_view::npos) return -2;
        const size_t lineEnd = in.find('\n', next);
        if (lineEnd == std::string_view::npos || lineEnd + 1 >= in.size()) return -3;
        out->append(in.substr(next, lineEnd + 1 - next));
        pos = lineEnd + 1;
    }
    // Whatever followed the last rewritten line was not copied, so the END line is written anew.
    out->append("END\n");
    return 0;
}

// ---- entries -------------------------------------------------------------------------
ControlRelays::~ControlRelays() {
    std::lock_guard<std::mutex> lk(lock_);
    for (Entry& e : entries_) End(e);
    entries_.clear();
    pending_ = 0;
}

// An entry holds both sockets, so this runs before one is dropped: ahead of clear in the
// destructor and of erase in Service.
void ControlRelays::End(Entry& e) {
    relayio::CloseSocket(&e.clientFd);
    relayio::CloseSocket(&e.deviceFd);
}

// On 0 the entry takes over clientFd; on -1 (no usable socket) and -2 (Connect failed) it is left
// untouched and stays with the caller.
int ControlRelays::Add(RtspDeviceClient& device, int clientFd, int kind, std::string text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd < 0 || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (device.Connect(fd) != 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return -2;
    }
    Entry e;
    e.clientFd = clientFd;
    e.deviceFd = fd;
    e.kind = kind;
    e.changedMs = NowMs();
    // A command too long for the device's buffer ends at its first rewrite.
    if (text.size() <= 755) e.text = std::move(text);
    // The entry is built before the lock is taken, so Service is held up only for the insertion.
    std::lock_guard<std::mutex> lk(lock_);
    entries_.push_back(std::move(e));
    ++pending_;
    return 0;
}

// Takes an entry at most one state further without blocking; false means it is finished or failed,
// and Service drops it. The states run 3, 4, 6, 5, 2, 7, not in numeric order.
bool ControlRelays::Step(Entry& e, int channel, int sourceId) {
    const uint64_t now = NowMs();
    // The limit applies to each state: next restarts the clock, while a round that only waits, or
    // receives part of an answer, does not.
    if (now - e.changedMs > kStateMs) return false;
    const auto next = [&](int state) {
        e.state = state;
        e.changedMs = now;
        return true;
    };
    switch (e.state) {
    case 3: {  // connecting
        const int r = Ready(e.deviceFd, POLLOUT);
        if (r < 0) return false;
        if (r == 0) return true;
        int err = 0;
        socklen_t len = sizeof err;
        // Writable only means the connection attempt has ended; SO_ERROR tells whether it
        // succeeded.
        if (::getsockopt(e.deviceFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
        return next(4);
    }
    case 4: {  // the device's channel in place of the source id
        std::string out;
        if (e.text.empty() || RewriteControlFields(&out, e.text, ControlField(e.kind), channel) != 0) return false;
        e.text = std::move(out);
        return next(6);
    }
    case 6: {  // sending the command
        const int r = Ready(e.deviceFd, POLLOUT);
        if (r < 0) return false;
        if (r == 0) return true;
        // A partial send counts as failure, as no position is kept to resume from. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE.
        if (::send(e.deviceFd, e.text.data(), e.text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(e.text.size()))
            return false;
        return next(5);
    }
    case 5: {  // the device's answer, with the source id put back
        const int r = Ready(e.deviceFd, POLLIN);
        if (r < 0) return false;
        if (r == 0) return true;
        // The answer is taken whole: up to its END line, or 755 bytes.
        char buf[756];
        // The length asked for cannot be 0 here, because an answer of 755 bytes has already left
        // this state.
        const ssize_t n = ::recv(e.deviceFd, buf, 755 - e.answer.size(), MSG_DONTWAIT);
        if (n < 0 || (n == 0 && e.answer.empty())) return false;
        e.answer.append(buf, size_t(n));
        // A close after some bytes also ends the answer. The search runs over all bytes gathered,
        // so an END line split between two reads is still found.
        const bool whole = n == 0 || e.answer.size() >= 755 || e.answer.rfind("END\n", 0) == 0 ||
                           e.answer.find("\nEND\n") != std::string::npos;
        if (!whole) return true;
        std::string out;
        if (RewriteControlFields(&out, e.answer, ControlField(e.kind), sourceId) != 0) return false;
        e.text = std::move(out);
        return next(2);
    }
    case 2: {  // giving the answer to the viewer
        const int r = Ready(e.clientFd, POLLOUT);
        if (r < 0) return false;
        if (r == 0) return true;
        if (::send(e.clientFd, e.text.data(), e.text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(e.text.size()))
            return false;
        return next(7);
    }
    case 7:  // until the viewer closes (or the time is up)
        // Readable means the viewer closed or sent something more; both end the entry, as does an
        // error.
        return Ready(e.clientFd, POLLIN) == 0;
    default: return false;
    }
}

// Must be called again and again, since one call moves an entry by a single state at most. The
// lock is held for the whole pass, which is tolerable because Step does not block.
void ControlRelays::Service(int channel, int sourceId) {
    std::lock_guard<std::mutex> lk(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (Step(*it, channel, sourceId)) {
            ++it;
            continue;
        }
        End(*it);
        // erase returns the following entry, so the loop does not advance by itself here, and
        // pending_ drops along with the list.
        it = entries_.erase(it);
        --pending_;
    }
}

}  // namespace nqeg
