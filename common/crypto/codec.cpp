// Sections: base64 / hexadecimal / percent-encoding.
#include "common/crypto/codec.h"

#include <array>

namespace kdx::crypto {

// ---- base64 --------------------------------------------------------------------

namespace {
// Value of each byte in the alphabet, -1 outside it.
std::array<int8_t, 256> ValueTable(const char* alphabet) {
    std::array<int8_t, 256> value;
    value.fill(-1);
    // The cast keeps bytes from 0x80 from becoming negative indexes. alphabet must hold at least
    // 64 characters.
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return value;
}

// Joins four 6-bit values into 24 bits and cuts them into three bytes: 19, 22, 5, 46 give 0x4D,
// 0x61, 0x6E. Values above 63 would spill into their neighbours.
void Split(const uint32_t sextets[4], uint8_t bytes[3]) {
    const uint32_t v = (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6) | sextets[3];
    bytes[0] = uint8_t(v >> 16);
    bytes[1] = uint8_t(v >> 8);
    bytes[2] = uint8_t(v);
}
}  // namespace

std::string Base64Encode(const void* data, size_t len, const char* alphabet) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits: a single 0x4D gives the
    // values 19 and 16, then two '='.
    if (const size_t rest = len - i; rest > 0) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict decoding: the length must be a multiple of 4 and padding may stand only at the very end.
// Empty text succeeds with no bytes. On failure out may keep the groups decoded before the bad
// one, so callers must look at the result first.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out, const char* alphabet) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    const auto value = ValueTable(alphabet);
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t sextets[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // An '=' anywhere else falls through to the table lookup and is refused there, unless
            // the alphabet contains it.
            if (c == '=' && last && k >= 2) {
                ++pad;
                continue;
            }
            if (pad) return false;  // data after padding
            const int d = value[static_cast<uint8_t>(c)];
            if (d < 0) return false;
            sextets[k] = uint32_t(d);
        }
        uint8_t bytes[3];
        Split(sextets, bytes);
        // Each '=' takes one byte off the group: two of them leave a single byte.
        out.insert(out.end(), bytes, bytes + 3 - pad);
    }
    return true;
}

// Tolerant decoding that hands over groups instead of collecting bytes. The first '=' ends the
// text wherever it stands, and a group returning false stops the walk. A character outside the
// alphabet is skipped or counts as 0, depending on skipUnknown.
void Base64LooseGroups(std::string_view text, const char* alphabet, bool skipUnknown,
                       const std::function<bool(const uint8_t bytes[3], int chars)>& group) {
    const auto value = ValueTable(alphabet);
    uint32_t sextets[4] = {0, 0, 0, 0};
    int n = 0;
    auto flush = [&] {
        // Clears the values left from the previous group, which would otherwise leak into a short
        // last one.
        for (int k = n; k < 4; ++k) sextets[k] = 0;
        uint8_t bytes[3];
        Split(sextets, bytes);
        // n is reset before the callback, so the count is kept aside for it.
        const int chars = n;
        n = 0;
        return group(bytes, chars);
    };
    for (const char c : text) {
        if (c == '=') break;
        const int v = value[static_cast<uint8_t>(c)];
        if (v < 0 && skipUnknown) continue;
        sextets[n++] = uint32_t(v < 0 ? 0 : v);
        if (n == 4 && !flush()) return;
    }
    // A short last group still goes out, with chars from 1 to 3, so the receiver can tell how many
    // of the three bytes are filled: 2 characters carry one whole byte, 3 carry two.
    if (n > 0) flush();
}

// ---- hexadecimal -----------------------------------------------------------------

std::string HexEncode(const void* data, size_t len, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An odd length fails with out empty; a bad digit fails later and leaves the pairs before it in
// out. Empty text succeeds.
bool HexDecodeLower(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        // Uppercase digits are refused: HexDigitValue alone would take them.
        if ((text[i] >= 'A' && text[i] <= 'F') || (text[i + 1] >= 'A' && text[i + 1] <= 'F')) return false;
        const int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

// ---- percent-encoding ----------------------------------------------------------------

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Works byte by byte, so a UTF-8 character of two bytes such as C3 A9 becomes %C3%A9. If keep
// accepts '%', the text can no longer be decoded unambiguously.
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hexadecimal digits after it is copied as it stands, so "%4" and "%zz"
        // survive unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                // Skips the digits, so a decoded character is not examined again: "%2541" becomes
                // "%41", and "%2B" stays '+' even when plusIsSpace is set.
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

}  // namespace kdx::crypto
