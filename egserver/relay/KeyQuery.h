#pragma once
// The key query of the plain mode: a viewer asks ("SYSTEM QUERY KEY" with a
// "channel:" line) whether the server knows the device channel it means to
// have relayed; the host answers (data callback code 1) and the reply names
// the channel ("SYSTEM OK\nchannel:%d\nEND\n"). Unknown channels, and queries
// without an operator's cookie, are closed without a reply.
//
// Threading: Queue runs on a dispatcher thread; one thread serves the list.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

#include "egserver/relay/RelayIo.h"

namespace nqeg {

class KeyQuery {
public:
    // A query and its reply must be done within this time.
    static constexpr uint32_t kLifeMs = 10000;

    ~KeyQuery() { Stop(); }
    bool Start();
    void Stop();
    bool Running() const { return worker_.Running(); }
    // Takes the connection (true) or leaves it to the caller (false).
    bool Queue(int fd, std::string_view query);

private:
    struct Entry {
        int fd = -1;
        uint64_t queuedMs = 0;
        std::string text;
        size_t sent = 0;
        int state = 9;  // 9 received, 2 replying, 7 waiting for the peer to close
    };
    void Loop();
    // One step of e; false when it is done with.
    bool Step(Entry& e, short revents);

    std::mutex lock_;
    std::list<Entry> entries_;
    relayio::WakeableThread worker_;
};

}  // namespace nqeg
