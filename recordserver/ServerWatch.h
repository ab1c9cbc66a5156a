#pragma once
// A receiver that a server started ends with that server: its parent is
// watched (a check at start and every half second), and when it has gone,
// whatever the way (an orderly exit, Ctrl-C, a crash, SIGKILL), onGone runs
// once on the watch's thread. Started by anything else (an operator, a
// shell) the receiver is not tied to it.
#include <functional>
#include <thread>

class ServerWatch {
public:
    // Watches the parent when its executable's name starts with "KDXServer"
    // (KDXServer, KDXServer-wine).
    explicit ServerWatch(std::function<void()> onGone);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // The parent is a server (and was alive at the start).
    bool StartedByServer() const { return watching_; }

private:
    void Run(int parent);

    std::function<void()> onGone_;
    bool watching_ = false;
    int stopFd_ = -1;
    std::thread thread_;
};
