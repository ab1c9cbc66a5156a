/*
 * Answers UDP search probes on a thread of its own. Start binds the socket and launches Run, which
 * records the address text of a matching probe and sends back one SearchReply per station. The
 * probe list is shared with callers under a lock, while the station list is set before the thread
 * starts and stays unchanged while it runs.
 */
#include "tools/doorsim/SearchResponder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/records/NetParam.h"
#include "tools/doorsim/DoorStation.h"

namespace doorsim {

bool SearchResponder::Start(const std::string& address, int port, std::vector<const Station*> stations) {
    Stop();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    stations_ = std::move(stations);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SearchResponder::Stop() {
    stop_ = true;
    // The thread is joined before the socket closes, so Run cannot poll a descriptor number that
    // has been reused.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::vector<std::string> SearchResponder::Probes() const {
    std::lock_guard<std::mutex> g(lock_);
    return probes_;
}

void SearchResponder::Run() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms timeout bounds how long Stop waits for the loop to see the flag.
        if (::poll(&p, 1, 100) <= 0) continue;
        uint8_t probe[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n != static_cast<ssize_t>(kSearchProbeSize) ||
            std::memcmp(probe, kSearchMakerWord, sizeof kSearchMakerWord - 1) != 0 || probe[12] != 2)
            continue;
        {
            std::lock_guard<std::mutex> g(lock_);
            // strnlen keeps the read inside the field when the sender's text fills it without a
            // terminator.
            probes_.emplace_back(
                reinterpret_cast<const char*>(probe + kProbeAddressOffset),
                strnlen(reinterpret_cast<const char*>(probe + kProbeAddressOffset), kProbeAddressSize));
        }
        for (const Station* s : stations_) {
            const std::vector<uint8_t> reply = s->SearchReply();
            (void)::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
}

}  // namespace doorsim
