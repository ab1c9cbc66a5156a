#pragma once
// Printable forms of bytes, the one home of each in the tree: base64 (RFC
// 4648 layout over the standard alphabet or a peer's own), hexadecimal and
// percent-encoding. Small pure functions, callable from any thread. MD5 lives
// beside them (MD5Context.h).
//
// Sections: base64 / hexadecimal / percent-encoding.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::crypto {

// ---- base64 --------------------------------------------------------------------

// The standard alphabet, in value order. A peer's own alphabet is passed in
// its place: any 64 distinct characters, never '='.
inline constexpr char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes len bytes with "=" padding and no line breaks.
std::string Base64Encode(const void* data, size_t len, const char* alphabet = kBase64Alphabet);
// Strict: false on any character outside the alphabet or a bad length or
// padding.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out, const char* alphabet = kBase64Alphabet);

// The loose reading that older peers' texts need: groups of four characters
// over the alphabet, up to the first '=' or the end of the text. A character
// outside the alphabet is passed over (skipUnknown) or read as value 0. Each
// group goes to group() with its three bytes (missing characters read as 0)
// and the number of characters it had (1 to 4; only the last may be short);
// group() returns false to stop the reading.
void Base64LooseGroups(std::string_view text, const char* alphabet, bool skipUnknown,
                       const std::function<bool(const uint8_t bytes[3], int chars)>& group);

// ---- hexadecimal -----------------------------------------------------------------

std::string HexEncode(const void* data, size_t len, bool upper = false);
// Accepts lowercase digits only, so that one value has one spelling.
bool HexDecodeLower(std::string_view text, std::vector<uint8_t>& out);
// 0 to 15 for a hexadecimal digit of either case, else -1.
int HexDigitValue(char c);

// ---- percent-encoding ----------------------------------------------------------------

// RFC 3986's unreserved characters: letters, digits, '-', '.', '_', '~'.
bool IsUnreserved(unsigned char c);
// Every byte for which keep() is false becomes "%XX" (uppercase digits).
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char) = IsUnreserved);
// "%XX" with two hexadecimal digits becomes its byte; with plusIsSpace
// (form data) '+' becomes a space; everything else stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace = false);

}  // namespace kdx::crypto
