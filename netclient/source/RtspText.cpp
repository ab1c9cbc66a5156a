/*
 * Turns the bytes of an RTSP control connection into whole replies and media frames, then picks
 * single values out of the reply text. Reading goes through a ByteStream that both readers must
 * share: ReadReply takes one reply and leaves what follows it buffered, and
 * InterleavedReader::Next carries on from exactly that point. The search functions work on
 * zero-terminated text such as ReadReply leaves, keep no state between calls, and show a missing
 * value in their return value.
 */
#include "netclient/source/RtspText.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace netclient {

// ---- byte stream ----------------------------------------------------------------

ByteStream::ByteStream(size_t capacity) : data_(new uint8_t[capacity]), capacity_(capacity) {}

// Makes one receive into the free space behind end_. No source, a full buffer, a closed peer and a
// failure all give false, and end_ moves only by what arrived.
bool ByteStream::Fill() {
    if (!read_ || end_ == capacity_) return false;
    const int r = read_(data_.get() + end_, capacity_ - end_);
    if (r <= 0) return false;
    end_ += size_t(r);
    return true;
}

// Pointers taken from Data() may be stale after this call, because the buffered bytes can move to
// the front. On failure the bytes that did arrive stay buffered.
bool ByteStream::Ensure(size_t n) {
    if (n > capacity_) return false;
    if (Buffered() >= n) return true;
    // Moves the bytes only when the space from begin_ onwards cannot hold n: with capacity 100,
    // begin_ 90 and n 20, only 10 remain. Without the move Fill would meet a full buffer and the
    // loop below would fail.
    if (capacity_ - begin_ < n) {
        std::memmove(data_.get(), data_.get() + begin_, Buffered());
        end_ -= begin_;
        begin_ = 0;
    }
    while (Buffered() < n) {
        if (!Fill()) return false;
    }
    return true;
}

// Copies in pieces, so n may exceed the buffer's capacity. After a failure the pieces already
// copied are consumed and cannot be read again.
bool ByteStream::Read(uint8_t* out, size_t n) {
    while (n > 0) {
        if (Buffered() == 0 && !Ensure(1)) return false;
        const size_t k = std::min(n, Buffered());
        std::memcpy(out, Data(), k);
        Consume(k);
        out += k;
        n -= k;
    }
    return true;
}

// ---- replies --------------------------------------------------------------------------

namespace {

// Drops the bytes piece by piece instead of asking Ensure for all of them: a frame of 65535 bytes
// plus its 4-byte header is 65539, more than the default capacity of 65536.
bool Skip(ByteStream& in, size_t n) {
    while (n > 0) {
        if (in.Buffered() == 0 && !in.Ensure(1)) return false;
        const size_t k = std::min(n, in.Buffered());
        in.Consume(k);
        n -= k;
    }
    return true;
}

// The result points just behind the blank line, where a body starts; null means the headers are
// not complete yet.
const char* FindHeaderEnd(const char* d, size_t n) {
    for (size_t i = 0; i + 4 <= n; ++i) {
        if (d[i] == '\r' && d[i + 1] == '\n' && d[i + 2] == '\r' && d[i + 3] == '\n') return d + i + 4;
    }
    return nullptr;
}

// The Content-Length of a header block of n bytes (0 when absent).
long ContentLength(const char* header, size_t n) {
    // The leading newline ties the key to the start of a line, so X-Content-Length does not match.
    static constexpr char kKey[] = "\ncontent-length:";
    const size_t k = sizeof kKey - 1;
    for (size_t i = 0; i + k <= n; ++i) {
        if (strncasecmp(header + i, kKey, k) == 0) {
            long v = 0;
            size_t j = i + k;
            while (j < n && (header[j] == ' ' || header[j] == '\t')) ++j;
            // A header without a number gives -1, unlike an absent one, and makes ReadReply fail.
            if (j >= n || !std::isdigit(static_cast<unsigned char>(header[j]))) return -1;
            while (j < n && std::isdigit(static_cast<unsigned char>(header[j]))) {
                v = v * 10 + (header[j] - '0');
                // Checked after each digit, so v cannot overflow however many digits follow;
                // 16777216 itself still passes.
                if (v > 1 << 24) return -1;
                ++j;
            }
            return v;
        }
    }
    return 0;
}

}  // namespace

int ReadReply(ByteStream& in, char* out, size_t capacity) {
    // Leaves room for at least one byte and the terminator, and keeps capacity - 1 from wrapping
    // at 0.
    if (capacity < 2) return -1;
    for (;;) {  // interleaved frames that arrive before the reply
        if (!in.Ensure(1)) return -1;
        if (in.Data()[0] != '$') break;
        if (!in.Ensure(4)) return -1;
        // The length is big-endian: 0x05 0xDC gives 5 * 256 + 220 = 1500, so Skip drops 1504 bytes
        // with the header.
        const size_t len = (size_t(in.Data()[2]) << 8) | in.Data()[3];
        if (!Skip(in, 4 + len)) return -1;
    }
    const size_t limit = capacity - 1;
    const char* end = nullptr;
    for (;;) {
        // Taken afresh in each pass, since Ensure may have moved the bytes.
        const char* d = reinterpret_cast<const char*>(in.Data());
        const size_t n = std::min(in.Buffered(), limit);
        end = FindHeaderEnd(d, n);
        if (end) break;
        // Asks for just one byte more than is buffered, so a short reply does not wait for bytes
        // the server has no reason to send. Fails once limit bytes hold no blank line.
        if (n >= limit || !in.Ensure(in.Buffered() + 1)) return -1;
    }
    const size_t header = size_t(end - reinterpret_cast<const char*>(in.Data()));
    const long body = ContentLength(reinterpret_cast<const char*>(in.Data()), header);
    if (body < 0 || header + size_t(body) > limit) return -1;
    const size_t total = header + size_t(body);
    // header and total are sizes, not pointers, so they still hold if Ensure moves the bytes; the
    // copy below asks Data() again.
    if (!in.Ensure(total)) return -1;
    std::memcpy(out, in.Data(), total);
    out[total] = 0;
    in.Consume(total);
    return int(total);
}

// ---- interleaved frames ------------------------------------------------------------------

int InterleavedReader::Next(ByteStream& in, uint8_t* packet, size_t capacity, size_t* length) {
    if (!in.Ensure(1)) return kInterleavedLoss;
    if (in.Data()[0] != '$') {
        size_t skipped = 0;
        // Drops text up to the next '$' or for one full run, whichever comes first. The '$' stays
        // buffered, so the next call can read it as a frame header.
        while (skipped < kTextRun) {
            if (in.Buffered() == 0 && !in.Ensure(1)) return kInterleavedLoss;
            const size_t n = std::min(in.Buffered(), kTextRun - skipped);
            const void* dollar = std::memchr(in.Data(), '$', n);
            const size_t k = dollar ? size_t(static_cast<const uint8_t*>(dollar) - in.Data()) : n;
            in.Consume(k);
            skipped += k;
            if (dollar) break;
        }
        // Adds up over calls until a frame arrives: with text alone, the 65th full run of 1024
        // passes the limit and becomes a loss.
        garbage_ += skipped;
        *length = 1;
        return garbage_ > kGarbageLimit ? kInterleavedLoss : kInterleavedText;
    }
    if (!in.Ensure(4)) return kInterleavedLoss;
    const uint8_t* d = in.Data();
    const int channel = d[1];
    const size_t len = (size_t(d[2]) << 8) | d[3];
    // A false header costs only its '$', since a real one may stand among the three bytes after
    // it.
    if (channel > 3 || len == 0 || len > capacity) {
        // Not a frame header: the '$' belongs to garbage.
        in.Consume(1);
        *length = 1;
        return ++garbage_ > kGarbageLimit ? kInterleavedLoss : kInterleavedText;
    }
    // channel and len are copied out by now; Read may refill and move the buffer, after which d no
    // longer points at the header.
    in.Consume(4);
    if (!in.Read(packet, len)) return kInterleavedLoss;
    garbage_ = 0;
    *length = len;
    return channel;
}

// ---- reply searches ---------------------------------------------------------------------------

namespace {

// The text between begin and the next end after it, within [from, limit).
bool Between(const std::string& text, const char* begin, const char* end, std::string& out) {
    // The first begin in the text decides, and an empty value counts as missing: nonce="ab1" gives
    // ab1, nonce="" gives false.
    const size_t b = text.find(begin);
    if (b == std::string::npos) return false;
    const size_t from = b + std::strlen(begin);
    const size_t e = text.find(end, from);
    if (e == std::string::npos || e == from || e - from > 65534) return false;
    out = text.substr(from, e - from);
    return true;
}

}  // namespace

int ReplyStatus(const char* reply) {
    // "RTSP/" version SP three digits, then SP or the line's end.
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!reply || std::strncmp(reply, "RTSP/", 5) != 0) return -1;
    const char* p = reply + 5;
    while (digit(*p) || *p == '.') ++p;
    if (p == reply + 5 || *p != ' ') return -1;
    ++p;
    // The tests stop at the first character that is not a digit, so a reply cut short is not read
    // past its terminating zero.
    if (!digit(p[0]) || !digit(p[1]) || !digit(p[2])) return -1;
    // Refuses a fourth digit, so 4010 is not taken for 401.
    if (p[3] != ' ' && p[3] != '\r' && p[3] != '\n') return -1;
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

bool ParseAuthenticate(const char* reply, AuthChallenge& out) {
    // Cleared first, so a failed call leaves nothing of an earlier challenge.
    out = AuthChallenge{};
    static constexpr char kKey[] = "WWW-Authenticate:";
    // A server may offer several schemes; Digest keeps the password off the wire.
    bool found = false;
    // A usable Digest ends the search at once, while a Basic is only remembered, so the order in
    // which the server lists them does not matter.
    for (const char* p = std::strstr(reply, kKey); p; p = std::strstr(p + 1, kKey)) {
        const char* v = p + sizeof kKey - 1;
        const char* e = std::strstr(v, "\r\n");
        if (!e || e == v || e - v > 65534) continue;
        const std::string value(v, size_t(e - v));
        if (value.size() >= 6 && value.find("Digest") != std::string::npos) {
            AuthChallenge d;
            d.scheme = 0;
            // An incomplete Digest is passed over; as it was read into d, a Basic already stored
            // in out survives.
            if (!Between(value, "realm=\"", "\"", d.realm) || !Between(value, "nonce=\"", "\"", d.nonce)) continue;
            out = d;
            return true;
        }
        if (!found && value.size() >= 5 && value.find("Basic") != std::string::npos) {
            out.scheme = 1;
            // The result is ignored: Basic is accepted without a realm, which then stays empty.
            Between(value, "realm=\"", "\"", out.realm);
            found = true;
        }
    }
    return found;
}

int ParseContentBase(const char* reply, char* out, size_t capacity) {
    const char* p = std::strstr(reply, "Content-Base: ");
    if (!p) return 0;
    p += 14;
    size_t n = 0;
    while (p[n] && !std::isspace(static_cast<unsigned char>(p[n]))) ++n;
    // Refused rather than cut, because a shortened URL would name something else.
    if (n == 0 || n >= capacity) return -1;
    std::memcpy(out, p, n);
    out[n] = 0;
    return 1;
}

// "Session: 1234;timeout=60" gives 1234. With a capacity below 2 no character fits and the result
// is false.
bool ParseSessionId(const char* reply, char* out, size_t capacity) {
    const char* p = std::strstr(reply, "Session:");
    if (!p) return false;
    p += 8;
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = 0;
    while (p[n] && p[n] != ';' && p[n] != '\r' && p[n] != '\n' && n + 1 < capacity) ++n;
    if (n == 0) return false;
    std::memcpy(out, p, n);
    out[n] = 0;
    return true;
}

int ParseTransportPort(const char* reply, const char* key) {
    const size_t k = std::strlen(key);
    for (const char* p = std::strstr(reply, key); p; p = std::strstr(p + 1, key)) {
        if (p != reply && p[-1] != ';' && p[-1] != ' ' && p[-1] != ':') continue;
        char* end = nullptr;
        const long v = std::strtol(p + k, &end, 10);
        // strtol stops at the dash, so server_port=6970-6971 gives 6970. The first properly placed
        // key decides; a bad number there ends the search with -1.
        if (end == p + k || v < 0 || v > 65535) return -1;
        return int(v);
    }
    return -1;
}

std::string ParseTransportDestination(const char* reply) {
    const char* p = std::strstr(reply, "destination=");
    if (!p || p == reply || (p[-1] != ';' && p[-1] != ' ')) return {};
    p += 12;
    size_t n = 0;
    while (p[n] && p[n] != ';' && p[n] != '\r' && p[n] != '\n' && n < 63) ++n;
    return std::string(p, n);
}

int ParseBanner(const char* reply, int* width, int* height, int* fps, int* bitRate) {
    static constexpr char kV200[] = "\r\nServer: Velmoracine Rtsp Server V200R001";
    static constexpr char kPlain[] = "\r\nServer: Velmoracine Rtsp Server ";
    int kind = 0;
    const char* at = nullptr;
    // The longer banner is tried first, because the plain one is its prefix and would match both.
    if (const char* p = std::strstr(reply, kV200)) {
        kind = 1;
        at = p + sizeof kV200;  // one character past the match
    } else if (const char* q = std::strstr(reply, kPlain)) {
        kind = 2;
        at = q + sizeof kPlain - 1;
    }
    if (!at) return 0;
    int w, h, f, b;
    // Either all four outputs are set or none, while kind still tells which banner matched.
    // 1920*1080*25*4096 gives a bit rate of 4096 * 1024 = 4194304.
    if (std::sscanf(at, "%d*%d*%d*%d", &w, &h, &f, &b) == 4) {
        *width = w;
        *height = h;
        *fps = f;
        *bitRate = int(int64_t(b) * 1024);
    }
    return kind;
}

int ParseRelayReply(const char* reply) {
    if (!std::strstr(reply, "SYSTEM OK\n")) return -1;
    const char* c = std::strstr(reply, "channel:");
    // A line end has to follow the key, so text that stops within the number is refused.
    if (!c || !std::strchr(c, '\n')) return -1;
    c += 8;
    while (*c == ' ' || *c == '\t') ++c;
    bool negative = false;
    if (*c == '-' || *c == '+') negative = *c++ == '-';
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*c)) && v < 1000000000) v = v * 10 + (*c++ - '0');
    return int(negative ? -v : v);
}

int DelayFrames(int delayMs, int frameRate) {
    if (frameRate == 0) return 0;
    // At 25 frames a second one frame lasts 40 ms, so 200 ms give 5 frames. Above 1000 frames a
    // second the quotient is 0, and the lower bound of 1 keeps the division below defined.
    const int perFrame = std::max(1, 1000 / frameRate);
    return delayMs / perFrame;
}

}  // namespace netclient
