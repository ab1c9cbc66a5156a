// The talk connection.
#include "netclient/talk/TalkSocket.h"

#include <sys/socket.h>

namespace netclient::talk {

bool TalkSocket::Open(const char* host, long port) {
    {
        // The lock covers replacing the descriptor but not Connect, so Shutdown need not wait for
        // a connect in progress.
        std::lock_guard<std::mutex> lk(lock_);
        sock_.Close();
        if (!sock_.Create(host, port, 5000, 5000, 5000)) return false;
    }
    sock_.SetNoDelay(1);
    sock_.SetSendBuff(8192);
    sock_.SetRecvBuff(16384);
    return sock_.Connect() != 0;
}

void TalkSocket::Shutdown() {
    std::lock_guard<std::mutex> lk(lock_);
    // Shut down but not closed: the descriptor stays valid for the sender until its owner closes
    // it.
    if (sock_.getSocket() != INVALID_SOCKET) ::shutdown(int(sock_.getSocket()), SHUT_RDWR);
}

void TalkSocket::Close() {
    std::lock_guard<std::mutex> lk(lock_);
    sock_.Close();
}

}  // namespace netclient::talk
