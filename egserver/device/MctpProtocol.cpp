/*
 * Builds and takes apart the text blocks exchanged with door stations, without doing any input or
 * output itself. For a login, LoginBlock makes the request, ReplyReader collects the answer byte
 * by byte and ParseLoginReply reads the numbers on its second line. For events, the caller writes
 * at WritePtr, at most Room bytes, then calls Commit, which cuts out whole blocks and passes them
 * to DecodeBlock. Both paths rely on ParseAtNumbers for their number lines.
 */
#include "egserver/device/MctpProtocol.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "egserver/device/Base64.h"

namespace kdx::mctp {

// Each number needs its own "@" in front, so "@1@2@" gives 2 numbers and "@12x@3" gives only 12.
// Entries of out beyond the returned count are left untouched.
int ParseAtNumbers(const char* line, int32_t* out, int maxCount) {
    if (!line) return 0;
    const char* p = line;
    int n = 0;
    while (n < maxCount) {
        if (*p != '@') break;
        ++p;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        // strtoll returns 0 for text without digits, so an empty field would pass as a number
        // without this test.
        if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
              ((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1])))))
            break;
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(p, &end, 10);
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) break;
        out[n++] = static_cast<int32_t>(v);
        p = end;
    }
    return n;
}

std::string LoginBlock(Service service, const char* user, const char* password, int kind) {
    const char* u = user ? user : "";
    const char* p = password ? password : "";
    std::string fields =
        "@" + device::Base64Encode(u, std::strlen(u)) + "@" + device::Base64Encode(p, std::strlen(p)) + "@";
    switch (service) {
    case Service::AlarmCenter: return "CMD:ALARMCENTER MCTP/1.0 CS\n" + fields + "\nEND\n";
    case Service::SetCard: return "CMD:AUTH_USERNAME SET_CARD/1.0 CS\n" + fields + std::to_string(kind) + "@\nEND\n";
    case Service::GetCard: return "CMD:AUTH_USERNAME GET_CARD/1.0 CS\n" + fields + std::to_string(kind) + "@\nEND\n";
    case Service::Log: return "CMD:AUTH_USERNAME LOG/1.0 CS\n" + fields + "\nEND\n";
    }
    return {};
}

ReplyReader::Status ReplyReader::Feed(char c) {
    if (len_ >= kMaxReply) return kOverflow;
    buf_[len_++] = c;
    buf_[len_] = 0;
    // Tested before the size limit, so a reply whose end falls exactly on byte 1,023 is still
    // done. Call Reset before collecting the next reply.
    if (len_ >= 4 && std::memcmp(buf_ + len_ - 4, "END\n", 4) == 0) return kDone;
    return len_ >= kMaxReply ? kOverflow : kMore;
}

int ParseLoginReply(const char* reply, const char* word, size_t maxLine, int32_t* numbers, int want) {
    if (!reply || !std::strstr(reply, word)) return -1;
    const char* first = std::strchr(reply, '\n');
    if (!first) return -1;
    const char* second = std::strchr(first + 1, '\n');
    if (!second) return -1;
    size_t lineLen = static_cast<size_t>(second - (first + 1));
    if (lineLen > maxLine) return -1;
    // The copy ends the text at the line's end; ParseAtNumbers skips line breaks after "@" and
    // could otherwise read on into the next line.
    std::string line(first + 1, lineLen);
    return ParseAtNumbers(line.c_str(), numbers, want);
}

// Must run before the first ReadLine: len_ is 0 until then, and ReadLine would report the end of
// the text.
int LineReader::CountLines() {
    pos_ = 0;
    len_ = 0;
    if (!text_) return 0;
    size_t len = std::strlen(text_);
    if (len > INT32_MAX) len = INT32_MAX;
    len_ = static_cast<int32_t>(len);
    int lines = 0;
    for (int32_t i = 0; i < len_; ++i)
        if (text_[i] == '\n') ++lines;
    if (len_ > 0 && text_[len_ - 1] != '\n') ++lines;
    return lines;
}

bool LineReader::ReadLine(char* out, size_t cap) {
    if (!text_ || pos_ >= len_ || !out || cap == 0) return false;
    int32_t end = pos_;
    while (end < len_ && text_[end] != '\n') ++end;
    if (end < len_) ++end;  // include the '\n'
    size_t n = static_cast<size_t>(end - pos_);
    size_t copy = n < cap - 1 ? n : cap - 1;
    std::memcpy(out, text_ + pos_, copy);
    out[copy] = 0;
    // Moves past the whole line even when out was too small: with cap 4, "abcdef\n" gives "abc"
    // and the next call starts behind the line break.
    pos_ = end;
    return true;
}

void EventScanner::DecodeBlock(const char* block, const AlarmSink& sink) {
    char line[256];
    int32_t v[8];
    if (std::strstr(block, "CMD:ALARM")) {
        LineReader r(block);
        // The three lines are the command, the numbers and END; the first read only skips the
        // command. The search also matches CMD:ALARMCENTER, but a two-line block of that kind
        // fails the count.
        if (r.CountLines() == 3 && r.ReadLine(line, sizeof line) && r.ReadLine(line, sizeof line) &&
            ParseAtNumbers(line, v, 2) == 2)
            sink(v[0], v[1]);
    }
    // The param is always 1 here; the first number must be present but is not passed on.
    if (std::strstr(block, "CMD:TAMPER_ALARM")) {
        LineReader r(block);
        if (r.CountLines() == 3 && r.ReadLine(line, sizeof line) && r.ReadLine(line, sizeof line) &&
            ParseAtNumbers(line, v, 2) == 2)
            sink(1, v[1]);
    }
    if (std::strstr(block, "CMD:MD")) {
        LineReader r(block);
        // The command and END lines are taken off, so a block of 4 lines has 2 value lines. One
        // with fewer than 8 numbers is skipped and the rest still count.
        int values = r.CountLines() - 2;
        if (values >= 1 && values <= 16) {
            r.ReadLine(line, sizeof line);
            for (int i = 0; i < values; ++i) {
                if (!r.ReadLine(line, sizeof line)) break;
                if (ParseAtNumbers(line, v, 8) == 8) sink(0, v[1]);
            }
        }
    }
}

void EventScanner::Consume(size_t n) {
    if (n >= fill_) {
        fill_ = 0;
    } else {
        std::memmove(buf_, buf_ + n, fill_ - n);
        fill_ -= n;
    }
    buf_[fill_] = 0;
}

void EventScanner::Commit(size_t n, const AlarmSink& sink) {
    if (n > Room()) n = Room();
    fill_ += n;
    buf_[fill_] = 0;
    // A zero byte from the peer would hide what follows from the text search;
    // such bytes carry nothing in this protocol.
    for (size_t i = 0; i < fill_; ++i)
        if (buf_[i] == 0) buf_[i] = ' ';
    for (;;) {
        const char* cmd = std::strstr(buf_, "CMD");
        const char* end = std::strstr(buf_, "END\n");
        if (!cmd || !end) break;
        size_t after = static_cast<size_t>(end - buf_) + 4;
        // An END before the first CMD belongs to a block whose start is gone, so the text up to it
        // is dropped undecoded. A whole block is copied out so that DecodeBlock's searches cannot
        // run into the next one.
        if (end > cmd) {
            std::string block(cmd, static_cast<size_t>(end + 4 - cmd));
            DecodeBlock(block.c_str(), sink);
        }
        Consume(after);
    }
    if (Room() == 0) {
        // Full without a whole block: keep the last partial block if it can
        // still complete, else start afresh.
        const char* last = nullptr;
        // With the last CMD at offset 1,000 of 1,023 bytes, 23 bytes stay. A CMD at offset 0
        // already fills the buffer and is cleared, so there is room for the next read either way.
        for (const char* p = std::strstr(buf_, "CMD"); p; p = std::strstr(p + 1, "CMD")) last = p;
        if (last && last != buf_)
            Consume(static_cast<size_t>(last - buf_));
        else
            Clear();
    }
}

}  // namespace kdx::mctp
