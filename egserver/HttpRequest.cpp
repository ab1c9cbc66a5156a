/*
 * Splits the bytes received on a connection into whole HTTP requests and refuses heads whose
 * framing is in doubt. ParseHead walks the head line by line and keeps its place in a HeadScan, so
 * that more bytes can be added and the walk resumed. FrameRequest builds on it and cuts a request
 * off the front of the buffer only when its body is complete too. RequestReader adds blocking
 * reads and their deadlines; a caller that must not wait can use FrameRequest directly with a scan
 * of its own, as CHTTPClient does.
 */
#include "egserver/HttpRequest.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "egserver/relay/RtspText.h"

namespace nqeg {
namespace {
using Clock = std::chrono::steady_clock;

uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// RFC 9110's token characters (a method, a header's name).
bool IsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // strchr also matches the terminator of its list, so a NUL byte has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!IsTokenChar(c)) return false;
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view TrimBlanks(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// One whole line of the head (without its CRLF); false when it cannot be
// part of a head this server frames.
bool TakeLine(std::string_view line, HeadScan& scan) {
    // lineStart is 0 only for the first line. "GET /x" passes: the blank is at 3, "GET" is a token
    // and something follows the blank.
    if (scan.lineStart == 0) {
        // The request line: a method, a blank, and its target (the action
        // API's own, which may carry blanks in a name).
        const size_t blank = line.find(' ');
        return blank != std::string_view::npos && IsToken(line.substr(0, blank)) && blank + 1 < line.size();
    }
    // The clients end a person group's name with a line end inside the
    // request line: the line that follows goes on with "&" parameters.
    if (scan.inRequestLine && line.front() == '&') return true;
    // From the first line without a leading "&" on, a later "&" line is judged as a header and
    // fails, as it has no token before a colon. Reading front() relies on ParseHead never passing
    // an empty line.
    scan.inRequestLine = false;
    // A header: a name, its colon at once (a blank before it is refused),
    // and a value; a line that begins with a blank would fold a value
    // onto the next line (obs-fold).
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return false;
    const std::string_view name = line.substr(0, colon);
    // The body's extent comes from Content-Length alone, so a head that announces another framing
    // is refused.
    if (SameName(name, "Transfer-Encoding")) return false;
    if (!SameName(name, "Content-Length")) return true;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // A second Content-Length is refused even when it repeats the same number, so one length at
    // most decides where the next request begins.
    if (scan.haveLength || value.empty()) return false;
    uint64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        // Sticks at UINT64_MAX instead of wrapping round: a huge number must not turn into a small
        // length that passes the body limit. Below the bound, v * 10 + 9 still fits.
        v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + uint64_t(c - '0');
    }
    scan.haveLength = true;
    scan.length = v;
    return true;
}
}  // namespace

HeadFrame ParseHead(std::string_view b, HeadScan& scan) {
    HeadFrame f;
    for (;;) {
        // Resumes where the last call stopped. With "GET /x HTTP/1.0" and its CR received, scanned
        // stays 15 and the call returns incomplete; when the LF arrives, the walk goes on at the
        // CR and the next line starts at 17. This holds only while the bytes already scanned stay
        // unchanged at the front of b.
        size_t j = scan.lineStart + scan.scanned;
        for (; j < b.size() && j < kMaxHeaderBytes; ++j) {
            const unsigned char c = static_cast<unsigned char>(b[j]);
            if (c == '\r' || c == '\n') break;
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                f.state = HeadFrame::kBad;
                return f;
            }
        }
        scan.scanned = j - scan.lineStart;
        if (j >= kMaxHeaderBytes) {
            f.state = HeadFrame::kTooLarge;
            return f;
        }
        if (j >= b.size()) return f;  // the line goes on
        // A line ends with CR LF and nothing else.
        if (b[j] == '\n') {
            f.state = HeadFrame::kBad;
            return f;
        }
        if (j + 1 >= b.size()) return f;
        if (b[j + 1] != '\n') {
            f.state = HeadFrame::kBad;
            return f;
        }
        // The line end counts towards the limit as well: a CR on the last permitted byte would put
        // its LF beyond it.
        if (j + 2 > kMaxHeaderBytes) {
            f.state = HeadFrame::kTooLarge;
            return f;
        }
        const std::string_view line = b.substr(scan.lineStart, j - scan.lineStart);
        // An empty line ends the head, but not as the very first line, which is refused below. The
        // scan is not moved past it, so another call with the same scan finds the head whole
        // again; FrameRequest needs this while a body is arriving.
        if (line.empty() && scan.lineStart > 0) {
            f.state = HeadFrame::kWhole;
            f.bytes = scan.headBytes = j + 2;
            f.bodyLength = scan.length;
            return f;
        }
        if (line.empty() || !TakeLine(line, scan)) {
            f.state = HeadFrame::kBad;
            return f;
        }
        scan.lineStart = j + 2;
        scan.scanned = 0;
    }
}

// A plain text search for two spellings of the name, apart from the framing above. 0 means either
// that no value was found or that the value is 0.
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
        // Compares whole list items in any letter case: "keep-alive, Close" matches at its second
        // item, "closed" does not.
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

// Leaves pending untouched unless the result is kWhole, so the caller can append bytes and call
// again, or try a larger bodyLimit with the same scan. Without a scan, the head is read from its
// start at each call.
Frame FrameRequest(std::string& pending, HttpRequest& req, size_t bodyLimit, HeadScan* scan) {
    HeadScan fresh;
    HeadScan& s = scan ? *scan : fresh;
    const HeadFrame h = ParseHead(pending, s);
    switch (h.state) {
    case HeadFrame::kIncomplete: return Frame::kNeedHeader;
    case HeadFrame::kBad: return Frame::kBadRequest;
    case HeadFrame::kTooLarge: return Frame::kHeaderTooLarge;
    case HeadFrame::kWhole: break;
    }
    // Checked before the length is narrowed to size_t and before the body is waited for, so an
    // oversized request is refused on its head alone.
    if (h.bodyLength > bodyLimit) return Frame::kBodyTooLarge;
    const size_t body = size_t(h.bodyLength);
    if (pending.size() < h.bytes + body) return Frame::kNeedBody;
    req.head.assign(pending, 0, h.bytes);
    req.body.assign(pending, h.bytes, body);
    // Bytes of a following request stay in front for the next call: with a head of 40, a body of
    // 10 and 60 pending, 10 remain. The scan's positions refer to the erased bytes and must be
    // reset with them.
    pending.erase(0, h.bytes + body);
    s = HeadScan{};
    return Frame::kWhole;
}

ReadStatus RequestReader::Next(HttpRequest& req, int idleMs, size_t bodyLimit) {
    req.head.clear();
    req.body.clear();
    // idleMs applies only when nothing is left over from an earlier read. Running out here is
    // kIdle, as no request has begun; later it is kTimeout.
    if (pending_.empty()) {
        int n = Fill(idleMs);
        if (n == kIoWoken) return ReadStatus::kStopped;
        if (n == kIoTimeout) return ReadStatus::kIdle;
        if (n <= 0) return ReadStatus::kClosed;
    }
    const uint64_t start = NowMs();
    uint64_t bodyStart = 0;
    HeadScan scan;
    for (;;) {
        // The head's deadline is fixed from the start, so single bytes trickling in do not extend
        // it. Only a body's deadline moves with what has arrived.
        uint64_t deadline = start + kHeaderWaitMs;
        switch (FrameRequest(pending_, req, bodyLimit, &scan)) {
        case Frame::kWhole: return ReadStatus::kOk;
        case Frame::kHeaderTooLarge: return ReadStatus::kHeaderTooLarge;
        case Frame::kBodyTooLarge: return ReadStatus::kBodyTooLarge;
        case Frame::kBadRequest: return ReadStatus::kBadRequest;
        case Frame::kNeedHeader: break;
        case Frame::kNeedBody:
            if (bodyStart == 0) bodyStart = NowMs();
            deadline = RateDeadlineMs(bodyStart, pending_.size());
            break;
        }
        const uint64_t now = NowMs();
        if (now >= deadline) return ReadStatus::kTimeout;
        int n = Fill(int(std::min<uint64_t>(deadline - now, uint64_t(kReadWaitMs))));
        if (n == kIoWoken) return ReadStatus::kStopped;
        // One wait lasts at most kReadWaitMs, and a silence of that length ends the request even
        // if its deadline is further off.
        if (n == kIoTimeout) return ReadStatus::kTimeout;
        if (n <= 0) return ReadStatus::kClosed;
    }
}

// Takes n bytes, first those already buffered and then straight from the connection, never asking
// for more than are missing. On false, out holds what had arrived, and those bytes are no longer
// in pending_.
bool RequestReader::ReadExact(std::string& out, size_t n) {
    out.clear();
    out.reserve(n + 1);
    const size_t first = std::min(n, pending_.size());
    out.append(pending_, 0, first);
    pending_.erase(0, first);
    const uint64_t start = NowMs();
    constexpr size_t kChunk = 1 << 20;
    while (out.size() < n) {
        // The rate is kept all along: what has arrived buys the time for the
        // next bytes.
        const uint64_t deadline = RateDeadlineMs(start, out.size()), now = NowMs();
        if (now >= deadline) return false;
        const int wait = int(std::min<uint64_t>(deadline - now, uint64_t(kReadWaitMs)));
        const size_t had = out.size();
        // Within the reserved room: no reallocation, and only what arrives
        // is touched.
        out.resize(had + std::min(kChunk, n - had));
        const int r = conn_.Read(out.data() + had, out.size() - had, wait, wakeFd_);
        // Cuts out back to the bytes really received; a negative result counts as none.
        out.resize(had + size_t(std::max(r, 0)));
        if (r <= 0) return false;
    }
    return true;
}

}  // namespace nqeg
