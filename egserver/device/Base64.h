#pragma once
// Base64 of the device links: the standard alphabet for station logins, the
// stations' own (StationSecrets.h) for the keep-door-open body. Thin names
// over the one codec of the tree (common/crypto/codec.h).
#include <cstddef>
#include <string>

#include "common/crypto/codec.h"

namespace kdx::device {

inline constexpr const char (&kStdBase64Alphabet)[65] = kdx::crypto::kBase64Alphabet;

// Encodes len bytes; "=" padding, no line breaks.
std::string Base64Encode(const void* data, size_t len, const char* alphabet = kStdBase64Alphabet);

// Decodes text over the alphabet: characters outside it are skipped, "=" ends
// the text, a partial group is completed with zero values. The decoded bytes
// are appended as text, so a zero byte ends what its group contributes.
// At most maxOut bytes are appended.
void Base64DecodeText(const char* text, const char* alphabet, std::string* out, size_t maxOut);

// The stations' own form (alphabet of StationSecrets.h), at most maxOut bytes.
void DecodeOwnBase64(const char* text, std::string* out, size_t maxOut);

}  // namespace kdx::device
