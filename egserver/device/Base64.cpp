#include "egserver/device/Base64.h"

#include <cstdint>
#include <cstring>

#include "egserver/device/StationSecrets.h"

namespace kdx::device {

const char kStdBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const void* data, size_t len, const char* alphabet) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (size_t rest = len - i; rest > 0) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void Base64DecodeText(const char* text, const char* alphabet, std::string* out, size_t maxOut) {
    if (!text || !out) return;
    int8_t value[256];
    std::memset(value, -1, sizeof value);
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);

    uint32_t group[4];
    int n = 0;
    bool end = false;
    auto flush = [&](int have) {
        for (int k = have; k < 4; ++k) group[k] = 0;
        uint32_t v = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
        char bytes[3] = {char(v >> 16), char(v >> 8), char(v)};
        for (char b : bytes) {
            if (b == 0 || out->size() >= maxOut) break;
            *out += b;
        }
    };
    for (const char* c = text; *c && !end; ++c) {
        if (*c == '=') {
            end = true;
            break;
        }
        int8_t v = value[static_cast<uint8_t>(*c)];
        if (v < 0) continue;
        group[n++] = static_cast<uint32_t>(v);
        if (n == 4) {
            flush(4);
            n = 0;
        }
    }
    if (n > 0) flush(n);
}

void DecodeOwnBase64(const char* text, std::string* out, size_t maxOut) {
    Base64DecodeText(text, station::kOwnBase64Alphabet, out, maxOut);
}

}  // namespace kdx::device
