/*
 * Chooses a route from the bytes received so far and changes nothing, so a kWait answer can be
 * followed by another call with more bytes. Refused texts are looked for first, then whole
 * keywords, and last the beginnings of keywords. AliveSessionName works on a complete keep-alive
 * and takes the name from its second line.
 */
#include "egserver/relay/PlainRequest.h"

#include <charconv>

namespace nqeg {
namespace {
bool Starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The text could still grow into one that starts with p.
bool Prefix(std::string_view s, std::string_view p) { return s.size() < p.size() && p.substr(0, s.size()) == s; }
bool HasEndLine(std::string_view s) {
    return s.find("\nEND\n") != std::string_view::npos || s.find("\nEND\r\n") != std::string_view::npos;
}
}  // namespace

PlainRoute ClassifyPlainRequest(std::string_view b) {
    // Both texts are searched for anywhere, so even a DESCRIBE containing one of them is closed.
    if (b.find("HTTP/1.1") != std::string_view::npos || b.find("event_notify_subscribe") != std::string_view::npos)
        return PlainRoute::kClose;
    if (Starts(b, "DESCRIBE") || Starts(b, "OPTIONS")) return PlainRoute::kRtsp;
    if (Starts(b, "CMD") && b.size() >= 4) {
        if (!HasEndLine(b)) return b.size() > kMaxPlainRequest ? PlainRoute::kClose : PlainRoute::kWait;
        // Offset 4 skips "CMD" and the one character after it, whatever that is.
        if (b.substr(4, 5) == "ALIVE") return PlainRoute::kAlive;
        if (b.substr(4, 4) == "TALK") return PlainRoute::kTalk;
        return PlainRoute::kControl;
    }
    if (Starts(b, "SYSTEM")) {
        // The same limit as in KeyQuery::Queue, which refuses longer queries.
        if (b.size() > 511) return PlainRoute::kClose;
        // A key query is whole at its "END" line, or (without one) once its
        // "channel:" line has ended.
        const size_t channel = b.find("\nchannel:");
        // The search starts one past the match because the match itself opens with a line end.
        const bool channelLine =
            channel != std::string_view::npos && b.find('\n', channel + 1) != std::string_view::npos;
        return HasEndLine(b) || (Starts(b, "SYSTEM QUERY KEY\n") && channelLine) ? PlainRoute::kKeyQuery
                                                                                 : PlainRoute::kWait;
    }
    // "DES" waits while "DEX" closes; an empty text begins every keyword and waits.
    for (std::string_view k : {"DESCRIBE", "OPTIONS", "CMD", "SYSTEM"})
        if (Prefix(b, k)) return PlainRoute::kWait;
    return PlainRoute::kClose;
}

std::string AliveSessionName(std::string_view request) {
    const size_t first = request.find('\n');
    if (first == std::string_view::npos) return {};
    const size_t second = request.find('\n', first + 1);
    if (second == std::string_view::npos) return {};
    std::string_view line = request.substr(first + 1, second - first - 1);
    if (line.empty() || line[0] != '@') return {};
    const size_t at = line.find('@', 1);
    // For the line "@1234@7@1" at is 5, so the name has 4 characters; an empty name or one over 8
    // is refused.
    if (at == std::string_view::npos || at == 1 || at - 1 > 8) return {};
    int number = 0;
    // The number is only checked for being there and fitting an int; its value is not used.
    auto r = std::from_chars(line.data() + at + 1, line.data() + line.size(), number);
    if (r.ec != std::errc()) return {};
    return std::string(line.substr(1, at - 1));
}

}  // namespace nqeg
