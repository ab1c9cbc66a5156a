#include "egserver/HttpRequest.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>

namespace nqeg {
namespace {
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Any spelling of the header; -1 absent, -2 unreadable.
long long AnnouncedLength(std::string_view head) {
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
        pos += 2;
        constexpr std::string_view kName = "content-length:";
        if (head.size() - pos < kName.size() || strncasecmp(head.data() + pos, kName.data(), kName.size()) != 0)
            continue;
        size_t i = pos + kName.size();
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
        long long v = 0;
        size_t digits = 0;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 12) {
            v = v * 10 + (head[i] - '0');
            ++i, ++digits;
        }
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
        if (digits == 0 || digits >= 12 || head.substr(i, 2) != "\r\n") return -2;
        return v;
    }
    return -1;
}
}  // namespace

int GetContentLength(std::string_view head) {
    for (std::string_view key : {std::string_view("Content-Length: "), std::string_view("Content-length: ")}) {
        size_t p = head.find(key);
        if (p == std::string_view::npos) continue;
        size_t start = p + key.size();
        size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) continue;
        std::string v(head.substr(start, end - start));
        return int(std::strtol(v.c_str(), nullptr, 10));
    }
    return 0;
}

int RequestReader::Fill(int timeoutMs) {
    char chunk[16384];
    int n = conn_.Read(chunk, sizeof chunk, timeoutMs, wakeFd_);
    if (n > 0) pending_.append(chunk, size_t(n));
    return n;
}

ReadStatus RequestReader::Next(HttpRequest& req, int idleMs) {
    req.head.clear();
    req.body.clear();
    if (pending_.empty()) {
        int n = Fill(idleMs);
        if (n == kIoWoken) return ReadStatus::kStopped;
        if (n == kIoTimeout) return ReadStatus::kIdle;
        if (n <= 0) return ReadStatus::kClosed;
    }
    const auto headDeadline = Clock::now() + std::chrono::milliseconds(kHeaderWaitMs);
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (pending_.size() > kMaxHeaderBytes) return ReadStatus::kHeaderTooLarge;
        int n = Fill(MsLeft(headDeadline));
        if (n == kIoWoken) return ReadStatus::kStopped;
        if (n == kIoTimeout) return ReadStatus::kTimeout;
        if (n <= 0) return ReadStatus::kClosed;
    }
    if (end + 4 > kMaxHeaderBytes) return ReadStatus::kHeaderTooLarge;
    req.head.assign(pending_, 0, end + 4);
    pending_.erase(0, end + 4);
    const long long len = AnnouncedLength(req.head);
    if (len == -2) return ReadStatus::kBadRequest;
    if (len > static_cast<long long>(kMaxBodyBytes)) return ReadStatus::kBodyTooLarge;
    if (len > 0 && !ReadExact(req.body, size_t(len))) return ReadStatus::kTimeout;
    return ReadStatus::kOk;
}

bool RequestReader::ReadExact(std::string& out, size_t n) {
    out.clear();
    while (pending_.size() < n) {
        int r = Fill(kReadWaitMs);
        if (r <= 0) return false;
    }
    out.assign(pending_, 0, n);
    pending_.erase(0, n);
    return true;
}

}  // namespace nqeg
