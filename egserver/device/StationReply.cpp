/*
 * Takes values out of a station's HTTP reply by two separate routes. The single-field functions
 * search the raw text, so the body need not be well-formed XML, while a log page is parsed into a
 * document first and yields no records if that fails. For a page, every converted log element
 * fills a zeroed record through the Element helpers, where an absent or unusable field leaves zero
 * or an empty string instead of rejecting the record.
 */
#include "egserver/device/StationReply.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kdx::device {

// The opening tag must match to the character, so one with attributes is not found. On failure out
// keeps its old content.
bool FindTagText(std::string_view body, std::string_view tag, std::string* out) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    size_t a = body.find(open);
    if (a == std::string_view::npos) return false;
    a += open.size();
    size_t b = body.find(close, a);
    if (b == std::string_view::npos) return false;
    out->assign(body.substr(a, b - a));
    return true;
}

// Searches into a local string, so out changes only once the length check has passed.
bool FindResultCode(std::string_view body, std::string* out) {
    std::string code;
    if (!FindTagText(body, "ResCode", &code)) return false;
    if (code.empty() || code.size() > 65534) return false;
    *out = std::move(code);
    return true;
}

int ResultCodeNumber(const std::string& code) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(code.c_str(), &end, 10);
    // INT32_MIN is refused because its negation does not fit an int. Text after the digits is
    // ignored: "12x" gives 12.
    if (end == code.c_str() || errno == ERANGE || v <= INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int>(v);
}

namespace {

uint32_t ElementNumber(const tinyxml2::XMLElement* item, const char* name) {
    const tinyxml2::XMLElement* e = item->FirstChildElement(name);
    const char* t = e ? e->GetText() : nullptr;
    if (!t) return 0;
    errno = 0;
    long long v = std::strtoll(t, nullptr, 10);
    // Negative values down to INT32_MIN pass and wrap in the cast: "-1" becomes 4294967295. Text
    // without digits gives 0.
    if (errno == ERANGE || v < INT32_MIN || v > UINT32_MAX) return 0;
    return static_cast<uint32_t>(v);
}

// Log ids count up from 1; anything else would poison the pull's cursor.
uint32_t ElementId(const tinyxml2::XMLElement* item) {
    const tinyxml2::XMLElement* e = item->FirstChildElement("id");
    const char* t = e ? e->GetText() : nullptr;
    if (!t) return 0;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t, &end, 10);
    if (errno == ERANGE || end == t || v <= 0 || v > UINT32_MAX) return 0;
    return static_cast<uint32_t>(v);
}

// Copies at most maxChars bytes plus the terminator, so out must hold maxChars + 1.
void ElementText(const tinyxml2::XMLElement* item, const char* name, char* out, size_t maxChars) {
    const tinyxml2::XMLElement* e = item->FirstChildElement(name);
    const char* t = e ? e->GetText() : nullptr;
    if (!t) return;
    size_t n = std::strlen(t);
    if (n > maxChars) n = maxChars;
    std::memcpy(out, t, n);
    out[n] = 0;
}

// "%08d%06d": up to 8 digits of date, then up to 6 digits of time.
void ElementTime(const tinyxml2::XMLElement* item, DEVICE_LOG_UNIT* u) {
    const tinyxml2::XMLElement* e = item->FirstChildElement("time");
    const char* t = e ? e->GetText() : nullptr;
    if (!t) return;
    while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\r') ++t;
    uint32_t date = 0, time = 0;
    int i = 0;
    // "20240131093005" gives date 20240131 and time 93005. The time must follow the date directly:
    // a separator there leaves it 0.
    for (; i < 8 && std::isdigit(static_cast<unsigned char>(t[i])); ++i) date = date * 10 + (t[i] - '0');
    if (i == 0) return;
    u->date = date;
    const char* p = t + i;
    for (int k = 0; k < 6 && std::isdigit(static_cast<unsigned char>(p[k])); ++k) time = time * 10 + (p[k] - '0');
    u->time = time;
}

}  // namespace

int ParseLogPage(const char* body, size_t len, size_t max, std::vector<DEVICE_LOG_UNIT>* out) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!body || doc.Parse(body, len) != tinyxml2::XML_SUCCESS) return -1;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return -1;
    const tinyxml2::XMLElement* res = root->FirstChildElement("ResCode");
    const char* code = res ? res->GetText() : nullptr;
    // Whitespace is preserved by the parser, so " 0" does not count as success.
    if (!code || std::strcmp(code, "0") != 0) return -2;
    int n = 0;
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("log"); item && static_cast<size_t>(n) < max;
         item = item->NextSiblingElement("log")) {
        DEVICE_LOG_UNIT u;
        std::memset(&u, 0, sizeof u);
        u.id = ElementId(item);
        ElementTime(item, &u);
        u.type = ElementNumber(item, "type");
        u.virtualNum = ElementNumber(item, "virtual_num");
        u.door = ElementNumber(item, "door_id");
        ElementText(item, "sip_num", u.text, 512);
        ElementText(item, "card_num", u.cardNum, 23);
        ElementText(item, "name", u.name, 64);
        out->push_back(u);
        ++n;
    }
    return n;
}

}  // namespace kdx::device
