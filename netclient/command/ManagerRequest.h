#pragma once
// Building the manager requests of the server's action API:
//
//   GET /manager?action=<name>&<key>=<value>...&time=<tick> HTTP/1.1
//   <the fixed header block with Content-Length, Host and the cookie line>
//
// Every text value is percent-encoded (RFC 3986: all but letters, digits and
// "-._~"), so that no caller text can add a key, end the line or the header.
// Texts of fixed record fields are read up to their first zero byte and never
// past the field. The cookie line carries the session cookie alone
// ("Cookie: usercookie=<cookie>"): the server tells the operator by it.
//
// Sections: request line / header block
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace netclient::manager {

// ---- request line ---------------------------------------------------------------------
class RequestLine {
public:
    // "GET /manager?action=" and the action's name.
    explicit RequestLine(std::string_view action);
    // Any request line (the picture upload's "POST /upload").
    static RequestLine Verbatim(std::string_view line);

    RequestLine& Int(std::string_view key, long long value);
    RequestLine& Unsigned(std::string_view key, unsigned long long value);
    // One decimal place ("%.1f").
    RequestLine& Float1(std::string_view key, double value);
    // The caller's text up to its zero byte (null: empty).
    RequestLine& Text(std::string_view key, const char* text);
    // A record's fixed text field up to its first zero byte.
    template <size_t N>
    RequestLine& Field(std::string_view key, const char (&field)[N]) {
        return Bytes(key, field, strnlen(field, N));
    }
    RequestLine& Bytes(std::string_view key, const char* data, size_t length);
    // Text that the action's form carries as it stands (the CR LF of the
    // group request).
    RequestLine& Literal(std::string_view text);

    // The line as sent: the keys, then "&time=" with the tick count and
    // " HTTP/1.1" (no CR LF).
    std::string Finish() const;
    // As Finish, with the time given (tests).
    std::string Finish(int32_t tick) const;

private:
    RequestLine() = default;
    std::string line_;
    bool verbatim_ = false;
};

// The value encoded for a query: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string EncodeQueryValue(std::string_view text);

// ---- header block -----------------------------------------------------------------------
// The head of a request to the server (core/TextHelpers.h, ManagerRequestHead)
// with the cookie line "Cookie: usercookie=<cookie>". Empty when host or cookie
// would end a line, or when the head exceeds kMaxHeadBytes.
inline constexpr size_t kMaxHeadBytes = 32768;  // what the server's listener reads of a head
std::string BuildHead(const std::string& requestLine, const char* host, const char* cookie, size_t contentLength,
                      const char* contentType = nullptr);

}  // namespace netclient::manager
