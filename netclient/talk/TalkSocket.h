#pragma once
// The plain TCP connection of a talk or broadcast. Its owner's thread opens
// and closes it; its sender sends and receives on it; any thread may break
// it (Shutdown), which ends a blocked send or receive at once without
// freeing the descriptor under the sender.
#include <memory>
#include <mutex>

#include "socket/NQSockwire.h"

namespace netclient::talk {

class TalkSocket {
public:
    // Connects with 5 s time-outs, no delay, 8 KB send and 16 KB receive buffers.
    bool Open(const char* host, long port);
    void Shutdown();
    void Close();
    CNQSockwire& Get() { return sock_; }

private:
    std::mutex lock_;  // the descriptor against Shutdown from another thread
    CNQSockwire sock_{false};
};

// Ends a connection's sender: the socket is shut down (a blocked send or
// receive returns), the sender's thread joined and its capture closed, then
// the socket closed.
template <class Sender>
void EndSender(TalkSocket& sock, std::unique_ptr<Sender>& sender) {
    sock.Shutdown();
    if (sender) {
        sender->Stop();
        sender->Capture().Close();
        sender.reset();
    }
    sock.Close();
}

}  // namespace netclient::talk
