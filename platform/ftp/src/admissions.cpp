/*
 * Keeps the admitted devices in a map under one mutex and answers whether a peer address belongs
 * to one of them. Numeric hosts are settled under the lock; names are looked up only when no
 * numeric host matched.
 */
#include "platform/ftp/src/admissions.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace kdx::ftp {

bool Admissions::Add(uint32_t id, const std::string& host, int port, int kind, void* context) {
    if (host.empty()) return false;
    std::lock_guard lock(m_mutex);
    m_devices[id] = Device{host, port, kind, context};
    return true;
}

bool Admissions::Remove(uint32_t id) {
    std::lock_guard lock(m_mutex);
    return m_devices.erase(id) > 0;
}

void Admissions::Clear() {
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

bool Admissions::Admits(uint32_t peer) const {
    // Copied so that the lookups can run after the lock is released: a slow resolver then does not
    // hold up Add or Remove, which may change the map meanwhile.
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, device] : m_devices) {
            in_addr a{};
            if (inet_pton(AF_INET, device.host.c_str(), &a) == 1) {
                if (ntohl(a.s_addr) == peer) return true;
            } else {
                names.push_back(device.host);
            }
        }
    }
    for (const auto& name : names) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        // A name that does not resolve admits nobody, and the remaining names are still tried.
        if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) continue;
        bool match = false;
        // The hints ask for AF_INET only, which makes the cast to sockaddr_in valid.
        for (addrinfo* ai = list; ai && !match; ai = ai->ai_next)
            match = ntohl(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr) == peer;
        freeaddrinfo(list);
        if (match) return true;
    }
    return false;
}

std::string PeerText(uint32_t peer) {
    char text[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = htonl(peer);
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace kdx::ftp
