#pragma once
// A one-connection TCP peer on 127.0.0.1 run by a test thread: it accepts one
// client and hands the connected descriptor to the test's script.
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <poll.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sockwire_test {

class LoopbackPeer {
public:
    explicit LoopbackPeer(std::function<void(int fd)> script) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(m_listen, 4);
        socklen_t len = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, script] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            m_accepted = true;
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~LoopbackPeer() {
        // Ends an accept that never got a client; a client still queued is
        // accepted and served first.
        pollfd p{m_listen, POLLIN, 0};
        if (!m_accepted && ::poll(&p, 1, 0) <= 0) ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    unsigned short port() const { return m_port; }

    static void SendAll(int fd, const std::string& data) {
        size_t off = 0;
        while (off < data.size()) {
            const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }
    // Waits until the client has closed its side (bounded by the socket's own
    // receive time-out, so a stuck test still ends).
    static void WaitClientClose(int fd) {
        timeval tv{30, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {}
    }

private:
    int m_listen = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;
};

}  // namespace sockwire_test
