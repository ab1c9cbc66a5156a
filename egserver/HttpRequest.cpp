#include "egserver/HttpRequest.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "egserver/relay/RtspText.h"

namespace nqeg {
namespace {
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Any spelling of the header; -1 absent, -2 unreadable or named twice (two
// lengths would let a proxy in front and this reader frame the stream
// differently).
long long AnnouncedLength(std::string_view head) {
    long long found = -1;
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
        pos += 2;
        constexpr std::string_view kName = "content-length:";
        if (head.size() - pos < kName.size() || strncasecmp(head.data() + pos, kName.data(), kName.size()) != 0)
            continue;
        if (found != -1) return -2;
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
        found = v;
    }
    return found;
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

bool ClientCloses(std::string_view head) {
    std::string_view value;
    if (!rtsp::HeaderValue(head, "Connection", &value)) return false;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view token = value.substr(0, comma);
        while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
        while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
        if (token.size() == 5 && ::strncasecmp(token.data(), "close", 5) == 0) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

int RequestReader::Fill(int timeoutMs) {
    char chunk[16384];
    int n = conn_.Read(chunk, sizeof chunk, timeoutMs, wakeFd_);
    if (n > 0) pending_.append(chunk, size_t(n));
    return n;
}

Frame FrameRequest(std::string& pending, HttpRequest& req) {
    const size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos) return pending.size() > kMaxHeaderBytes ? Frame::kHeaderTooLarge : Frame::kNeedHeader;
    if (end + 4 > kMaxHeaderBytes) return Frame::kHeaderTooLarge;
    const long long len = AnnouncedLength(std::string_view(pending).substr(0, end + 4));
    if (len == -2) return Frame::kBadRequest;
    if (len > static_cast<long long>(kMaxBodyBytes)) return Frame::kBodyTooLarge;
    const size_t body = len > 0 ? size_t(len) : 0;
    if (pending.size() < end + 4 + body) return Frame::kNeedBody;
    req.head.assign(pending, 0, end + 4);
    req.body.assign(pending, end + 4, body);
    pending.erase(0, end + 4 + body);
    return Frame::kWhole;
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
    auto bodyDeadline = Clock::time_point::max();
    for (;;) {
        int wait = 0;  // every frame state sets it; g++ -O1 cannot see that
        switch (FrameRequest(pending_, req)) {
        case Frame::kWhole: return ReadStatus::kOk;
        case Frame::kHeaderTooLarge: return ReadStatus::kHeaderTooLarge;
        case Frame::kBodyTooLarge: return ReadStatus::kBodyTooLarge;
        case Frame::kBadRequest: return ReadStatus::kBadRequest;
        case Frame::kNeedHeader: wait = MsLeft(headDeadline); break;
        case Frame::kNeedBody:
            if (bodyDeadline == Clock::time_point::max())
                bodyDeadline = Clock::now() + std::chrono::milliseconds(kBodyWaitMs);
            wait = std::min(kReadWaitMs, MsLeft(bodyDeadline));
            break;
        }
        int n = Fill(wait);
        if (n == kIoWoken) return ReadStatus::kStopped;
        if (n == kIoTimeout) return ReadStatus::kTimeout;
        if (n <= 0) return ReadStatus::kClosed;
    }
}

bool RequestReader::ReadExact(std::string& out, size_t n) {
    out.clear();
    out.reserve(n + 1);
    const size_t first = std::min(n, pending_.size());
    out.append(pending_, 0, first);
    pending_.erase(0, first);
    const auto start = Clock::now();
    constexpr size_t kChunk = 1 << 20;
    while (out.size() < n) {
        // The rate is kept all along: what has arrived buys the time for the
        // next bytes, so a trickle ends after about kBlockBaseMs whatever
        // length it announced.
        const auto deadline =
            start + std::chrono::milliseconds(kBlockBaseMs + int64_t(out.size() / (kBlockMinRate / 1000)));
        const int wait = std::min(kReadWaitMs, MsLeft(deadline));
        if (wait <= 0) return false;
        const size_t had = out.size();
        // Within the reserved room: no reallocation, and only what arrives
        // is touched.
        out.resize(had + std::min(kChunk, n - had));
        const int r = conn_.Read(out.data() + had, out.size() - had, wait, wakeFd_);
        out.resize(had + size_t(std::max(r, 0)));
        if (r <= 0) return false;
    }
    return true;
}

}  // namespace nqeg
