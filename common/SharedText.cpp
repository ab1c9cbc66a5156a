// Shared text functions.
//
// Sections: code pages / lists / texts for other protocols / random text / decoding
#include "common/SharedText.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <random>
#include <stdexcept>

#include "common/crypto/codec.h"
#include "platform/base/codepage.h"

// ---- code pages ----------------------------------------------------------------------------

namespace {
// Counts UTF-16 units although wchar_t may hold a whole code point: a character above 0xFFFF
// counts as two.
size_t Utf16Length(const wchar_t* in) {
    size_t n = 0;
    for (; *in; ++in) n += static_cast<uint32_t>(*in) > 0xFFFF ? 2 : 1;
    return n;
}
}  // namespace

bool WideToAnsi(char* out, size_t outSize, const wchar_t* in) {
    if (!out || !in) return false;
    // The size is checked twice: here in UTF-16 units before converting, and below in the bytes
    // the code page really needs. Either failure leaves an empty text where there is room for one.
    if (outSize < Utf16Length(in) + 1) {
        if (outSize > 0) out[0] = 0;
        return false;
    }
    std::string narrow = kdx::ToNarrow(in);
    if (narrow.size() + 1 > outSize) {
        // A multi-byte code page may need more bytes than there are characters;
        // a cut text would lack its terminator.
        out[0] = 0;
        return false;
    }
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return true;
}

bool AnsiToWide(wchar_t* out, size_t outChars, const char* in) {
    if (!out || !in) return false;
    std::wstring wide = kdx::ToWide(in);
    // Unlike WideToAnsi, a failure leaves out untouched, so the caller must look at the result
    // before reading it.
    if (wide.size() + 1 > outChars) return false;
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    return true;
}

std::wstring AnsiToCString(const char* in) { return in ? kdx::ToWide(in) : std::wstring(); }

std::string WideToStdString(const wchar_t* in) { return in ? kdx::ToNarrow(in) : std::string(); }

// ---- lists ---------------------------------------------------------------------------------

std::vector<int> SplitToInts(const std::string& text, const std::string& sep) {
    std::vector<int> out;
    if (sep.empty()) return out;
    size_t start = 0;
    // Only parts followed by a separator count: "1,2," gives 1 and 2, while "1,2" gives just 1.
    // JoinInts writes the matching form.
    for (size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + sep.size()) {
        try {
            // stoi reads leading digits and ignores the rest, so "12x" gives 12. It throws for a
            // part without a number and for one beyond int; both exceptions are logic_errors.
            out.push_back(std::stoi(text.substr(start, pos - start)));
        } catch (const std::logic_error&) {
            // A list from a client command may hold anything; such a part is skipped.
        }
    }
    return out;
}

std::string JoinInts(const std::vector<int>& values, std::string sep) {
    std::string out;
    // The separator follows each value, the last one too, so that SplitToInts reads back the whole
    // list.
    for (int v : values) out += std::to_string(v) + sep;
    return out;
}

std::vector<std::string> SplitString(std::string text, const std::string& sep) {
    std::vector<std::string> out;
    // Removes spaces only; tabs and line ends stay.
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) return std::string();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    if (sep.empty()) {
        out.push_back(trim(text));
        return out;
    }
    // The added separator closes the last part, so the loop needs no case for the tail. "a, b"
    // gives "a" and "b", "a,,b" keeps an empty middle part, and an empty text gives one empty
    // part.
    text += sep;
    size_t start = 0;
    for (size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + sep.size())
        out.push_back(trim(text.substr(start, pos - start)));
    return out;
}

bool EqualIgnoringLeadingZeros(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    while (*a == '0') ++a;
    while (*b == '0') ++b;
    // "007" equals "7". A text of zeros alone is used up entirely, so "0", "" and null are all
    // equal.
    return std::strcmp(a, b) == 0;
}

// ---- texts for other protocols -------------------------------------------------------------

namespace {
// True for a byte that stays as it is. Spaces, control characters, bytes from 0x7F up and the
// listed marks are escaped.
bool UrlKeeps(unsigned char c) { return c > 0x20 && c < 0x7F && !std::strchr("%&+/=?", c); }
}  // namespace

std::string UrlEncode(const char* text) {
    if (!text) return {};
    // Counts the worst case, three characters for each byte plus a terminator: 3333 bytes give
    // exactly 10000 and pass, 3334 are refused with an empty result.
    if (3 * std::strlen(text) + 1 > 10000) {
        std::printf("Error: Generated URL would be unreasonably large.");
        return {};
    }
    return kdx::crypto::PercentEncode(text, UrlKeeps);
}

bool IsUrlSafeText(const char* text) {
    if (!text) return true;
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        // The loop ends at the terminator, so c is never 0 here, which strchr would find at the
        // end of its list.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::strchr("-_!.~*'()+$", c) != nullptr;
        if (!ok) return false;
    }
    return true;
}

void EscapeSqlQuotes(const char* text, char* out) {
    // The most bytes written to out. No terminator is added, so out must be zeroed beforehand and
    // hold one byte more to be read as a C string.
    constexpr size_t kMax = 129;
    if (!out) return;
    size_t n = 0;
    for (; text && *text; ++text) {
        if (*text == '\'') {
            // Both quotes or none: a lone quote at the cut would end the literal.
            if (n + 2 > kMax) break;
            out[n++] = '\'';
            out[n++] = '\'';
        } else {
            if (n + 1 > kMax) break;
            out[n++] = *text;
        }
    }
}

// ---- random text ---------------------------------------------------------------------------

char* RandomAlnum10(char* out) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 gen(seed());
    // Both ends are included: 62 characters, indexes 0 to 61.
    std::uniform_int_distribution<int> pick(0, 61);
    // Exactly ten characters are written, without a terminator; ending the text is up to the
    // caller.
    for (int i = 0; i < 10; ++i) out[i] = kChars[pick(gen)];
    return out;
}

// ---- decoding ------------------------------------------------------------------------------

int Base64Decode(unsigned char* out, const char* in, int length) {
    if (length < 0 || length % 4 != 0) return -1;
    if (!out) return -1;
    size_t n = 0;
    if (in) {
        // '=' after k characters of a group: k bytes of it, then the end.
        kdx::crypto::Base64LooseGroups(std::string_view(in, size_t(length)), kSecDataAlphabet, false,
                                       [&](const uint8_t bytes[3], int chars) {
                                           // A full group of four characters carries three bytes.
                                           const int count = chars == 4 ? 3 : chars;
                                           for (int i = 0; i < count; ++i) out[n++] = bytes[i];
                                           return chars == 4;
                                       });
    }
    // out needs three bytes for every four characters and one more: 8 characters may take 7 bytes.
    // A zero is added unless the data already ends in one; with null or empty input out becomes an
    // empty text. The decoded length is not returned.
    if (n == 0 || out[n - 1] != 0) out[n] = 0;
    return 0;
}
