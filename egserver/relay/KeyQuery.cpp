/*
 * Answers key queries on one worker thread that polls the sockets of every waiting viewer. Queue
 * hands over a socket with its text and wakes the worker; Loop lists the entries under the lock,
 * polls them and gives each to Step without the lock. Step takes an entry from 9 (check and build
 * the reply) through 2 (send) to 7 (wait for the peer). An ended entry has its socket closed at
 * once and leaves the list on the next round.
 */
#include "egserver/relay/RelayIo.h"
#include "egserver/relay/KeyQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "egserver/HostBridge.h"
#include "egserver/SharedRoutines.h"
#include "egserver/relay/RelayCookie.h"

namespace nqeg {
using relayio::NowMs;
bool KeyQuery::Start() {
    return worker_.Start([this] { Loop(); });
}

void KeyQuery::Stop() {
    // The worker stops before the entries are freed, because Loop uses them by pointer outside the
    // lock.
    worker_.Stop();
    std::lock_guard<std::mutex> lk(lock_);
    for (Entry& e : entries_) relayio::CloseSocket(&e.fd);
    entries_.clear();
}

bool KeyQuery::Queue(int fd, std::string_view query) {
    if (!worker_.Running() || query.size() > 511) return false;
    {
        std::lock_guard<std::mutex> lk(lock_);
        entries_.push_back(Entry{fd, NowMs(), std::string(query), 0, 9});
    }
    worker_.Wake();
    return true;
}

bool KeyQuery::Step(Entry& e, short revents) {
    switch (e.state) {
    case 9: {
        if (e.text.rfind("SYSTEM QUERY KEY\n", 0) != 0) return true;  // left until it ages out
        const size_t at = e.text.find("channel:");
        const size_t eol = at == std::string::npos ? std::string::npos : e.text.find('\n', at);
        // The 8 is the length of "channel:", so at most 16 characters may follow it on the line.
        if (eol == std::string::npos || eol - at - 8 > 16) return false;
        if (!HostAcceptsCookie(CookieLine(e.text), NQEG_COOKIE_VIDEO)) {
            DebugTrace("key query refused: no operator cookie\n");
            return false;
        }
        DEVICE_ADDRESS record{};
        record.channel = std::atoi(e.text.c_str() + at + 8);
        // Starts at 0, so a callback that leaves it alone counts as an unknown channel.
        int known = 0;
        CallHostData(0, &record, NQEG_DATA_KEY_QUERY, &known);
        if (!known) return false;
        char reply[64];
        std::snprintf(reply, sizeof reply, "SYSTEM OK\nchannel:%d\nEND\n", record.answeredChannel);
        e.text = reply;
        e.sent = 0;
        e.state = 2;
        return true;
    }
    case 2: {
        if (!(revents & POLLOUT)) return !(revents & (POLLERR | POLLHUP | POLLNVAL));
        const ssize_t n = ::send(e.fd, e.text.data() + e.sent, e.text.size() - e.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Taking nothing ends the entry; a partial send only moves sent on, and the rest goes in a
        // later round.
        if (n <= 0) return false;
        e.sent += size_t(n);
        if (e.sent == e.text.size()) e.state = 7;
        return true;
    }
    case 7: return !(revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL));
    default: return false;
    }
}

void KeyQuery::Loop() {
    std::vector<pollfd> fds;
    std::vector<Entry*> listed;
    while (worker_.Running()) {
        fds.clear();
        listed.clear();
        {
            std::lock_guard<std::mutex> lk(lock_);
            const uint64_t now = NowMs();
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (it->fd < 0 || now - it->queuedMs > kLifeMs) {
                    relayio::CloseSocket(&it->fd);
                    it = entries_.erase(it);
                    continue;
                }
                // The pointers outlive the lock: a list does not move its nodes when Queue
                // appends, and while the worker runs only this thread erases.
                listed.push_back(&*it);
                const short ev = it->state == 2 ? POLLOUT : it->state == 7 ? POLLIN : 0;
                fds.push_back(pollfd{it->fd, ev, 0});
                ++it;
            }
        }
        // Fresh queries are answered at once; the rest wait for their socket.
        bool fresh = false;
        // A state 9 entry with any other opening is not fresh: Step leaves it unchanged, so a zero
        // wait would spin until it ages out.
        for (Entry* e : listed) fresh |= e->state == 9 && e->text.rfind("SYSTEM QUERY KEY\n", 0) == 0;
        // Added last, so that fds[i] still belongs to listed[i].
        fds.push_back(pollfd{worker_.WakeFd(), POLLIN, 0});
        // With no entries only a wake matters, so the wait is endless; otherwise 100 ms lets old
        // entries be noticed.
        const int r = ::poll(fds.data(), fds.size(), fresh ? 0 : listed.empty() ? -1 : 100);
        if (r < 0) continue;
        if (fds.back().revents & POLLIN) {
            relayio::Drain(worker_.WakeFd());
        }
        for (size_t i = 0; i < listed.size(); ++i)
            if (!Step(*listed[i], fds[i].revents)) relayio::CloseSocket(&listed[i]->fd);
    }
}

}  // namespace nqeg
