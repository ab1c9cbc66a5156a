/*
 * Forwards both directions of Base64 to the shared codec and appends decoded bytes to the caller's
 * string as text.
 */
#include "egserver/device/Base64.h"

#include "egserver/device/StationSecrets.h"

namespace kdx::device {

std::string Base64Encode(const void* data, size_t len, const char* alphabet) {
    return kdx::crypto::Base64Encode(data, len, alphabet);
}

void Base64DecodeText(const char* text, const char* alphabet, std::string* out, size_t maxOut) {
    if (!text || !out) return;
    kdx::crypto::Base64LooseGroups(text, alphabet, true, [&](const uint8_t bytes[3], int) {
        // The limit is compared with the whole length of out: with 10 bytes already there and
        // maxOut 16, six more fit.
        for (int i = 0; i < 3 && bytes[i] != 0 && out->size() < maxOut; ++i) *out += char(bytes[i]);
        return true;
    });
}

void DecodeOwnBase64(const char* text, std::string* out, size_t maxOut) {
    Base64DecodeText(text, station::kOwnBase64Alphabet, out, maxOut);
}

}  // namespace kdx::device
