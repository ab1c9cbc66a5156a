#include "recordserver/ServerWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {
constexpr int kCheckMs = 500;

bool IsServer(int pid) {
    std::error_code ec;
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename().string();
    return !ec && exe.rfind("KDXServer", 0) == 0;
}
}  // namespace

ServerWatch::ServerWatch(std::function<void()> onGone) : onGone_(std::move(onGone)) {
    const int parent = static_cast<int>(getppid());
    // The parent read after the check is still the one checked: it had not
    // gone (and left us to another) in between.
    if (!IsServer(parent) || static_cast<int>(getppid()) != parent) return;
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return;
    watching_ = true;
    thread_ = std::thread([this, parent] { Run(parent); });
}

ServerWatch::~ServerWatch() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) close(stopFd_);
}

void ServerWatch::Run(int parent) {
    for (;;) {
        pollfd p{stopFd_, POLLIN, 0};
        if (poll(&p, 1, kCheckMs) > 0) return;
        // An orphan is given to another parent (init or a subreaper).
        if (static_cast<int>(getppid()) != parent) break;
    }
    if (onGone_) onGone_();
}
