/*
 * Finds the operator's cookie in the two places a request can carry it, and cuts it out again.
 * CookieLine and WithoutCookieLine share one line search, so the text the first reads is on the
 * line the second removes. QueryCookie works on an address instead and walks its query parameter
 * by parameter.
 */
#include "egserver/relay/RelayCookie.h"

#include "egserver/ActionContext.h"

namespace nqeg {
namespace {
// The "cookie:" line: where it starts and where the next line begins.
bool FindCookieLine(std::string_view request, size_t* start, size_t* next) {
    size_t pos = 0;
    while ((pos = request.find("cookie:", pos)) != std::string_view::npos) {
        // A match inside a line, or at offset 0, is passed over and the search resumes one
        // character on.
        if (pos > 0 && request[pos - 1] == '\n') break;
        ++pos;
    }
    if (pos == std::string_view::npos) return false;
    *start = pos;
    const size_t eol = request.find('\n', pos);
    *next = eol == std::string_view::npos ? request.size() : eol + 1;
    return true;
}
}  // namespace

std::string CookieLine(std::string_view request) {
    size_t start, next;
    if (!FindCookieLine(request, &start, &next)) return {};
    // 7 is the length of "cookie:"; the line end still included here is trimmed below.
    std::string_view v = request.substr(start + 7, next - start - 7);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return std::string(v);
}

std::string WithoutCookieLine(std::string_view request) {
    size_t start, next;
    if (!FindCookieLine(request, &start, &next)) return std::string(request);
    return std::string(request.substr(0, start)) + std::string(request.substr(next));
}

std::string QueryCookie(std::string_view address) {
    const size_t q = address.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = address.substr(q + 1);
    size_t pos = 0;
    while (pos < query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        std::string_view part = query.substr(pos, amp - pos);
        // Compared at the parameter's start, so "xcookie=1" does not match; the first match wins.
        if (part.substr(0, 7) == "cookie=") return PercentDecode(part.substr(7));
        pos = amp + 1;
    }
    return {};
}

}  // namespace nqeg
