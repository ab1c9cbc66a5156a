// Small text, encoding and folder routines of the client library.
//
// Sections: reply fields / manager request header / base64 and digests /
//           buffers and folders
#include "netclient/core/TextHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/SharedPath.h"
#include "common/crypto/codec.h"
#include "common/thread/MD5Context.h"
#include "egserver/device/Base64.h"
#include "egserver/device/StationSecrets.h"
#include "netclient/core/PeerAlphabets.h"
#include "platform/base/paths.h"

namespace netclient {

// ---- reply fields ------------------------------------------------------------------

namespace {
// The value of key: its start and the CR LF that ends it, or null.
const char* FindValue(const char* reply, const char* key, const char** lineEnd) {
    // The key matches at its first occurrence anywhere in the reply, not just at the start of a
    // line, and the value begins right after it. The key must therefore include its separator:
    // "Port=" on "Port=80" followed by CR LF gives the two characters "80".
    if (!reply || !key) return nullptr;
    const char* at = std::strstr(reply, key);
    if (!at) return nullptr;
    const char* value = at + std::strlen(key);
    const char* end = std::strstr(value, "\r\n");
    if (!end) return nullptr;
    *lineEnd = end;
    return value;
}

// outSize must be at least 1, since outSize - 1 would wrap at 0; the callers check this first.
// With n = 6 and outSize = 4, three characters and the terminator are written.
void CopyBounded(const char* from, size_t n, char* out, size_t outSize) {
    if (n > outSize - 1) n = outSize - 1;
    std::memcpy(out, from, n);
    out[n] = 0;
}
}  // namespace

int GetReplyInt(const char* reply, const char* key, int* out) {
    const char* end = nullptr;
    const char* value = FindValue(reply, key, &end);
    // atoi stops at the CR and gives 0 for text that is no number, so a return of 1 means the
    // field was found, not that it held digits.
    if (!value || !out) return 0;
    *out = std::atoi(value);
    return 1;
}

int GetReplyText(const char* reply, const char* key, char* out, size_t outSize) {
    const char* end = nullptr;
    const char* value = FindValue(reply, key, &end);
    if (!value || !out || outSize == 0) return 0;
    CopyBounded(value, size_t(end - value), out, outSize);
    return 1;
}

int GetBetween(const char* text, const char* begin, char* out, size_t outSize, const char* end) {
    if (!text || !begin || !end || !out || outSize == 0) return 0;
    const char* at = std::strstr(text, begin);
    if (!at) return 0;
    at += std::strlen(begin);
    // The search for end starts behind begin, so both markers may be the same text. "[12]" with
    // "[" and "]" gives "12"; adjacent markers give an empty string and still return 1.
    const char* stop = std::strstr(at, end);
    if (!stop) return 0;
    CopyBounded(at, size_t(stop - at), out, outSize);
    return 1;
}

// ---- manager request header ------------------------------------------------------------

namespace {
// A header text may not end its line early.
bool SafeHeaderText(const char* text) {
    // Refuses every control byte, tabs included, not just CR and LF. The unsigned conversion lets
    // bytes from 0x80 up pass, which a signed char would make negative and so less than 0x20.
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}
}  // namespace

std::string ManagerRequestHead(const std::string& requestLine, const char* host, const char* cookieLine,
                               const char* cookie, size_t contentLength, const char* contentType, size_t maxBytes) {
    // The null tests come first because SafeHeaderText reads through its pointer. requestLine and
    // cookieLine are taken over as given, so their content is the caller's duty.
    if (!host || !cookieLine || !cookie || !SafeHeaderText(host) || !SafeHeaderText(cookie)) return {};
    if (contentType && !SafeHeaderText(contentType)) return {};
    std::string head;
    head.reserve(requestLine.size() + 512);
    head += requestLine;
    head +=
        "\r\nAccept: text/plain, */*; q=0.01\r\nAccept-Language: zh-CN\r\nAccept-Encoding: gzip, deflate\r\n"
        "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko\r\n";
    if (contentType) {
        head += "Content-Type: ";
        head += contentType;
        head += "\r\n";
    }
    head += "Content-Length: " + std::to_string(contentLength) + "\r\nHost: ";
    head += host;
    head += "\r\nDNT: 1\r\nConnection: Keep-Alive\r\n";
    head += cookieLine;
    head += " usercookie=";
    head += cookie;
    // The first CR LF ends the cookie line and the second is the blank line that closes the head.
    // The contentLength bytes of the body are not added here.
    head += "\r\n\r\n";
    // A head that is too long is dropped whole, never cut, since a cut one would lack its closing
    // blank line.
    if (head.size() > maxBytes) return {};
    return head;
}

bool BuildManagerRequestHeader(char (&out)[kManagerHeaderSize], const char* requestLine, const char* host,
                               const char* cookie, int contentLength) {
    // Emptied first, so that each failure below leaves an empty string.
    out[0] = 0;
    // A negative length must be stopped before the cast to size_t, which would turn -1 into a huge
    // Content-Length.
    if (!requestLine || std::strpbrk(requestLine, "\r\n") || contentLength < 0) return false;
    // The limit is 4095, one less than the buffer, so the copy below fits with its terminator. A
    // null host or cookie also comes back as an empty head.
    const std::string head = ManagerRequestHead(requestLine, host, "Cookie: UserType=admin;", cookie,
                                                size_t(contentLength), nullptr, sizeof out - 1);
    if (head.empty()) return false;
    std::memcpy(out, head.c_str(), head.size() + 1);
    return true;
}

// ---- base64 and digests ---------------------------------------------------------------

std::string Base64EncodeText(const void* data, size_t length) { return kdx::device::Base64Encode(data, length); }

std::string Base64DecodeText(const char* text, size_t maxOut) {
    std::string out;
    if (!text) return out;
    // Every decoded byte is kept, zero bytes too: a short last group gives
    // the bytes its characters carry (2 -> 1, 3 -> 2).
    kdx::crypto::Base64LooseGroups(text, kdx::device::kStdBase64Alphabet, true, [&](const uint8_t bytes[3], int chars) {
        // A full group of four characters gives 4 * 6 / 8 = 3 bytes, and a lone last character
        // gives none. The loop tests maxOut for each byte, so the limit also holds inside a group:
        // with maxOut = 4, the second group adds one byte.
        const int n = chars * 6 / 8;
        for (int i = 0; i < n && out.size() < maxOut; ++i) out += char(bytes[i]);
        return out.size() < maxOut;
    });
    return out;
}

std::string EncodeDeviceText(const void* data, size_t length) {
    return kdx::device::Base64Encode(data, length, kdx::station::kOwnBase64Alphabet);
}

std::string EncodeCredentials(const char* text, size_t length) {
    return kdx::device::Base64Encode(text, length, kRecorderBase64Alphabet);
}

std::string MD5Hex(const char* text) {
    MD5Context ctx;
    MD5Init(&ctx);
    // Null text is hashed as an empty message, so the result still has 32 digits.
    if (text) MD5Update(&ctx, text, static_cast<unsigned>(std::strlen(text)));
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    char hex[33];
    MD5ToHex(digest, hex);
    return hex;
}

// ---- buffers and folders -----------------------------------------------------------------

ZeroBuffer::ZeroBuffer(size_t size) {
    // Sizes outside the range leave data_ null, so get() returns null and size() returns 0;
    // callers must test for that.
    if (size == 0 || size > kMaxSize) return;
    // The trailing parentheses zero the block. A failed allocation gives null instead of throwing,
    // and size() then reports 0 although size_ is set.
    data_.reset(new (std::nothrow) uint8_t[size]());
    size_ = size;
}

bool MakeDirectoryPath(const char* filePath) { return filePath && CreateDirectoryForPath(filePath); }

// A null path gives an empty string, so callers need no test of their own before the call.
std::string FileSystemPath(const char* filePath) { return filePath ? kdx::MapPathA(filePath) : std::string(); }

}  // namespace netclient
