#pragma once
// The devices admitted to the service, by id, with the host each may connect
// from. Hosts that are dotted IPv4 addresses compare as they are; other hosts
// are names, resolved (IPv4) at each check, so a device whose name moves to
// another address follows it. Thread-safe; names are resolved outside the lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kdx::ftp {

class Admissions {
public:
    // host: UTF-8; false when it is empty.
    bool Add(uint32_t id, const std::string& host, int port, int kind, void* context);
    bool Remove(uint32_t id);
    void Clear();
    // peer: IPv4 address, first octet in the most significant byte.
    bool Admits(uint32_t peer) const;

private:
    struct Device {
        std::string host;
        int port;
        int kind;
        void* context;  // the caller's; kept, never used
    };
    mutable std::mutex m_mutex;
    std::map<uint32_t, Device> m_devices;
};

// "a.b.c.d" of an address in host order.
std::string PeerText(uint32_t peer);

}  // namespace kdx::ftp
