#pragma once
// Challenges, cookies and keys from the OpenSSL random generator.
#include <cstdint>
#include <string>
#include <string_view>

namespace kdx::crypto {

// The 62 characters a-z, A-Z, 0-9 in that order.
inline constexpr std::string_view kAlnum62 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool RandomBytes(uint8_t* out, size_t len);

// len characters, each drawn uniformly from alphabet (1 to 256 characters);
// the empty text when the generator fails or the alphabet is empty or too long.
std::string RandomText(size_t len, std::string_view alphabet = kAlnum62);

}  // namespace kdx::crypto
