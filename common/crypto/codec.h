#pragma once
// Printable forms of binary values: base64 (RFC 4648, with padding) and
// lowercase hexadecimal.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::crypto {

std::string Base64Encode(const uint8_t* data, size_t len);
// False on any character outside the alphabet or a bad length or padding.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out);

std::string HexEncode(const uint8_t* data, size_t len);
// Accepts lowercase digits only, so that one value has one spelling.
bool HexDecodeLower(std::string_view text, std::vector<uint8_t>& out);

}  // namespace kdx::crypto
