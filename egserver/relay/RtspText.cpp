/*
 * Cuts RTSP messages and session descriptions into the pieces the relay needs, keeping no state.
 * WholeMessageLength finds where a message ends, using HeaderValue to read its body length;
 * MediaControl narrows a description to one media section and lets TextAfter pick the control out
 * of it. HeaderValue and TextAfter hand back views into the caller's text, so that buffer must
 * outlive their results.
 */
#include "egserver/relay/RtspText.h"

#include <cctype>
#include <charconv>

namespace nqeg::rtsp {
namespace {
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
}
}  // namespace

bool HeaderValue(std::string_view message, std::string_view name, std::string_view* value) {
    const size_t end = message.find("\r\n\r\n");
    // Two bytes past end keep the last header line's own line break but cut off the body, so body
    // text that looks like a header is not matched.
    std::string_view head = message.substr(0, end == std::string_view::npos ? message.size() : end + 2);
    size_t pos = head.find('\n');  // the header lines follow the first line
    while (pos != std::string_view::npos && pos + 1 < head.size()) {
        const size_t start = pos + 1;
        size_t eol = head.find('\n', start);
        std::string_view line =
            head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameLetters(Trim(line.substr(0, colon)), name)) {
            *value = Trim(line.substr(colon + 1));
            return true;
        }
        pos = eol;
    }
    return false;
}

long WholeMessageLength(std::string_view buf, size_t limit) {
    const size_t end = buf.find("\r\n\r\n");
    if (end == std::string_view::npos) return buf.size() > limit ? -1 : 0;
    const size_t head = end + 4;
    if (head > limit) return -1;
    size_t body = 0;
    std::string_view v;
    if (HeaderValue(buf.substr(0, head), "Content-Length", &v)) {
        auto r = std::from_chars(v.data(), v.data() + v.size(), body);
        // Digits must fill the value: 12x stops at the x and is refused, as are an empty value and
        // one too large for size_t.
        if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return -1;
    }
    // Comparing on the limit side avoids overflow, as body may be any size_t while head is at most
    // limit here. With limit 4095 and head 200, a body of 3895 passes and 3896 is refused.
    if (body > limit - head) return -1;
    if (buf.size() < head + body) return 0;
    return long(head + body);
}

std::string_view TextAfter(std::string_view text, std::string_view key, std::string_view stops) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = text.substr(at + key.size());
    return rest.substr(0, rest.find_first_of(stops));
}

std::string MediaControl(std::string_view description, std::string_view kind) {
    const std::string marker = "m=" + std::string(kind);
    const size_t m = description.find(marker);
    if (m == std::string_view::npos) return {};
    std::string_view section = description.substr(m);
    // The section ends where the next media section begins.
    const size_t next = section.find("\nm=");
    if (next != std::string_view::npos) section = section.substr(0, next);
    return std::string(TextAfter(section, "a=control:", "\r\n"));
}

std::string TrackAddress(std::string_view base, std::string_view control) {
    if (control.substr(0, 7) == "rtsp://" || control.substr(0, 8) == "rtsps://") return std::string(control);
    return std::string(base) + std::string(control);
}

}  // namespace nqeg::rtsp
